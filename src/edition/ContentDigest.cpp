/*
 * Computes a digest of a database's content from its canonical rows, reading large tables in rowid
 * ranges in parallel. One connection first collects the table shapes and rowid spans; the spans
 * are cut into parts, and each part is read over its own connection into its own sum. The parts
 * are then merged per table, and the table hashes are hashed in list order into the result. A
 * caller may supply a visitor per table, which picks rows by key during the reading and receives
 * them after it.
 */
#include "edition/ContentDigest.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "edition/CanonicalRows.h"
#include "edition/Sha256.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tl::edition {
namespace {

// Hashed ahead of the tables, so changing this text changes every digest.
const char kPrefix[] = "telmaris content digest 2\n";
// A table with more rowids than this is read in ranges of about this many, side by side with the
// ranges of every other table.
constexpr qint64 kRowsPerPart = 1 << 18;

struct Span {
    qint64 first = 0, last = -1; // rowids; last < first for an empty table
    bool rowids = true;          // false for a table without rowids
};

// One rowid range of one table, read on a thread of its own.
struct Part {
    int table = 0;
    // Both ends are inclusive; to below from is an empty range.
    qint64 from = 0, to = -1;
    qint64 rows = 0;
    RowSum::Accumulator sum;
    std::vector<std::pair<RowKey, qint64>> wanted; // for the visitor, in rowid order
};

// The visitor's wants() is called from here, possibly for several parts of one table at once, so
// it must tolerate concurrent calls. Its row() is called only later, during the merge.
void readPart(const QString& path, const TableShape& table, bool rowids, Part& part, const RowVisitor* visitor)
{
    Database db(path, Database::Access::ReadOnly);
    QByteArray sql = selectStatement(table.name, table.content, rowids);
    if (rowids)
        sql += " WHERE rowid BETWEEN ?1 AND ?2";
    RawQuery query(db, sql);
    if (rowids) {
        sqlite3_bind_int64(query.get(), 1, part.from);
        sqlite3_bind_int64(query.get(), 2, part.to);
    }
    // The rowid, when selected, is column 0 and stays out of the row's bytes: renumbering rows
    // does not change the digest.
    const int first = rowids ? 1 : 0;
    const int end = first + int(table.content.size());
    std::string row;
    while (query.next()) {
        row.clear();
        for (int c = first; c < end; ++c)
            appendValue(row, query.get(), c);
        part.sum.add(row);
        ++part.rows;
        if (visitor) {
            const RowKey key = rowKey(row);
            // Rows of a table without rowids are reported with 0.
            if (visitor->wants(key))
                part.wanted.emplace_back(key, rowids ? sqlite3_column_int64(query.get(), 0) : 0);
        }
    }
}

Span spanOf(Database& db, const QByteArray& table)
{
    Span span;
    try {
        RawQuery query(db, "SELECT min(rowid), max(rowid) FROM " + quotedName(table));
        // On an empty table the aggregates still return one row, holding NULLs; the span then
        // keeps its default, which is empty.
        if (query.next() && sqlite3_column_type(query.get(), 0) != SQLITE_NULL) {
            span.first = sqlite3_column_int64(query.get(), 0);
            span.last = sqlite3_column_int64(query.get(), 1);
        }
    } catch (const DatabaseError&) {
        span.rowids = false; // WITHOUT ROWID: read whole, on one thread
        span.last = 0;
    }
    return span;
}

QByteArray tableHash(const TableDigest& table)
{
    // Name, column count, column names and row count go in ahead of the sum, each self-delimiting,
    // so a renamed column or table changes the hash even when the rows are the same.
    std::string head;
    appendBytes(head, std::string_view(table.name.constData(), size_t(table.name.size())));
    appendVarint(head, size_t(table.content.size()));
    for (const QByteArray& column : table.content)
        appendBytes(head, std::string_view(column.constData(), size_t(column.size())));
    appendVarint(head, std::uint64_t(table.rows));
    const QByteArray sum = table.sum.bytes();
    Sha256 state;
    state.update(head.data(), head.size());
    state.update(sum.constData(), size_t(sum.size()));
    QByteArray digest(Sha256::kBytes, Qt::Uninitialized);
    state.final(reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

DigestParts digestParts(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor)
{
    QList<TableShape> tables;
    std::vector<Span> spans;
    {
        Database db(databasePath, Database::Access::ReadOnly);
        tables = tableShapes(db);
        for (const TableShape& table : std::as_const(tables))
            spans.push_back(spanOf(db, table.name));
    }
    std::vector<RowVisitor*> visitors;
    std::vector<Part> parts;
    for (int t = 0; t < int(tables.size()); ++t) {
        visitors.push_back(visitorFor ? visitorFor(tables[t].name) : nullptr);
        const Span& span = spans[size_t(t)];
        const qint64 width = span.last - span.first + 1;
        // The width counts rowids, not rows, so gaps make some parts lighter. Rowids 1 to 600000
        // give three parts: 1 to 200000, 200001 to 400000 and 400001 to 600000. An empty table
        // still gets one part, with the range 0 to -1.
        const qint64 count = span.rowids ? std::max<qint64>(1, (width + kRowsPerPart - 1) / kRowsPerPart) : 1;
        for (qint64 i = 0; i < count; ++i) {
            Part part;
            part.table = t;
            part.from = span.first + width * i / count;
            part.to = span.first + width * (i + 1) / count - 1;
            parts.push_back(std::move(part));
        }
    }
    // The widest ranges first, so the last to end is a short one.
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return parts[a].to - parts[a].from > parts[b].to - parts[b].from;
    });
    // Each task writes only to its own Part and the vector no longer grows, so the tasks need no
    // lock.
    parallel::run(int(parts.size()), [&](int i) {
        Part& part = parts[order[size_t(i)]];
        readPart(databasePath, tables[part.table], spans[size_t(part.table)].rowids, part, visitors[size_t(part.table)]);
    });

    DigestParts out;
    for (const TableShape& table : std::as_const(tables))
        out.tables.append({table.name, table.content, 0, {}});
    // The merge follows the order in which the parts were created, not the order they were read
    // in, so a visitor gets a table's rows by ascending rowid however the threads finished. The
    // sums must add up to the same total wherever a table was cut.
    for (const Part& part : parts) {
        TableDigest& table = out.tables[part.table];
        table.rows += part.rows;
        table.sum.add(part.sum.sum());
        if (RowVisitor* visitor = visitors[size_t(part.table)]) {
            for (const auto& [key, rowid] : part.wanted)
                visitor->row(key, rowid);
        }
    }
    out.digest = digestOfTables(out.tables);
    return out;
}

} // namespace

// The table hashes go in as listed, so the caller must pass the tables in canonical order; the
// same tables in another order give another digest.
QByteArray digestOfTables(const QList<TableDigest>& tables)
{
    Sha256 state;
    // The size less one leaves out the terminating zero.
    state.update(kPrefix, sizeof kPrefix - 1);
    for (const TableDigest& table : tables) {
        const QByteArray hash = tableHash(table);
        state.update(hash.constData(), size_t(hash.size()));
    }
    QByteArray digest(Sha256::kBytes, Qt::Uninitialized);
    state.final(reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

DigestParts contentDigestParts(const QString& databasePath)
{
    // The empty function means no visitors, so no row keys are computed.
    return digestParts(databasePath, {});
}

QByteArray contentDigest(const QString& databasePath)
{
    return digestParts(databasePath, {}).digest;
}

QByteArray contentDigest(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor)
{
    return digestParts(databasePath, visitorFor).digest;
}

} // namespace tl::edition
