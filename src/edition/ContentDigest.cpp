#include "edition/ContentDigest.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "edition/CanonicalRows.h"
#include "edition/Sha256.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace tl::edition {
namespace {

const char kPrefix[] = "telmaris content digest 1\n";
// A table with more rowids than this is read in ranges of about this many, side by side.
constexpr qint64 kRowsPerPart = 1 << 18;

struct Row {
    RowKey key;
    std::uint64_t offset; // in its part's arena
    std::uint32_t size;
    std::uint32_t part;
};

// The rows of one rowid range, their canonical bytes one after the other.
struct Part {
    std::string arena;
    std::vector<Row> rows;
    std::vector<std::pair<RowKey, qint64>> wanted; // for the visitor, in rowid order
};

struct Span {
    qint64 first = 0, last = -1; // rowids; last < first for an empty table
    bool rowids = true;          // false for a table without rowids
};

// Sorts rows by key, then by their bytes: a radix sort on the key's high half (rows arrive in no order
// the key knows, so comparisons would cost a logarithm more), then each run of equal high halves (equal
// rows, or a rare collision) by the full order.
void sortRows(std::vector<Row>& rows, const std::function<bool(const Row&, const Row&)>& less)
{
    if (rows.size() < 256) {
        std::sort(rows.begin(), rows.end(), less);
        return;
    }
    std::vector<Row> other(rows.size());
    for (int shift = 0; shift < 64; shift += 16) {
        std::vector<size_t> count(1 << 16, 0);
        for (const Row& row : rows)
            ++count[(row.key.high >> shift) & 0xffff];
        size_t sum = 0;
        for (size_t& c : count)
            sum += std::exchange(c, sum);
        for (const Row& row : rows)
            other[count[(row.key.high >> shift) & 0xffff]++] = row;
        rows.swap(other);
    }
    for (size_t i = 0; i < rows.size();) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j].key.high == rows[i].key.high)
            ++j;
        if (j - i > 1)
            std::sort(rows.begin() + long(i), rows.begin() + long(j), less);
        i = j;
    }
}

void readPart(const QString& path, const TableShape& table, const Span& span, int parts, int index, Part& part,
              const RowVisitor* visitor)
{
    Database db(path, Database::Access::ReadOnly);
    QByteArray sql = selectStatement(table.name, table.content, span.rowids);
    if (span.rowids)
        sql += " WHERE rowid BETWEEN ?1 AND ?2";
    RawQuery query(db, sql);
    if (span.rowids) {
        const qint64 width = span.last - span.first + 1;
        const qint64 from = span.first + width * index / parts;
        const qint64 to = span.first + width * (index + 1) / parts - 1;
        sqlite3_bind_int64(query.get(), 1, from);
        sqlite3_bind_int64(query.get(), 2, to);
        // Room for the rows the range can hold, so the buffers are not copied as they grow. The rowids
        // of an edition are dense; a sparse range only reserves too much for a moment.
        const size_t expected = size_t(std::min<qint64>(to - from + 1, qint64(1) << 24));
        part.rows.reserve(expected);
        part.arena.reserve(expected * 24);
    }
    const int first = span.rowids ? 1 : 0;
    const int end = first + int(table.content.size());
    while (query.next()) {
        const std::uint64_t start = part.arena.size();
        for (int c = first; c < end; ++c)
            appendValue(part.arena, query.get(), c);
        const std::string_view bytes(part.arena.data() + start, part.arena.size() - start);
        const RowKey key = rowKey(bytes);
        part.rows.push_back({key, start, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(index)});
        if (visitor && visitor->wants(key))
            part.wanted.emplace_back(key, sqlite3_column_int64(query.get(), 0));
    }
}

// The digest of one table, its rowid ranges read on threads: parallel ranges for a large table, one
// range for a small one read beside the others.
QByteArray tableDigest(const QString& path, const TableShape& table, const Span& span, RowVisitor* visitor,
                       bool spread)
{
    const qint64 width = span.last - span.first + 1;
    const int parts = spread && span.rowids && width > kRowsPerPart
                          ? int(std::min<qint64>((width + kRowsPerPart - 1) / kRowsPerPart, 4 * parallel::processorCount()))
                          : 1;
    std::vector<Part> read(static_cast<size_t>(parts));
    const auto sortPart = [](Part& part) {
        const auto bytesOf = [&](const Row& row) { return std::string_view(part.arena.data() + row.offset, row.size); };
        sortRows(part.rows, [&](const Row& a, const Row& b) {
            return a.key != b.key ? a.key < b.key : bytesOf(a) < bytesOf(b);
        });
    };
    const auto readOne = [&](int i) {
        readPart(path, table, span, parts, i, read[size_t(i)], visitor);
        sortPart(read[size_t(i)]);
    };
    if (parts > 1)
        parallel::run(parts, readOne);
    else
        readOne(0);
    if (visitor && span.rowids) {
        for (const Part& part : read) {
            for (const auto& [key, rowid] : part.wanted)
                visitor->row(key, rowid);
        }
    }

    const auto bytesOf = [&](const Row& row) {
        return std::string_view(read[row.part].arena.data() + row.offset, row.size);
    };
    const auto less = [&](const Row& a, const Row& b) { return a.key != b.key ? a.key < b.key : bytesOf(a) < bytesOf(b); };
    std::vector<Row> rows;
    if (parts == 1) {
        rows = std::move(read[0].rows);
    } else {
        size_t total = 0;
        for (const Part& part : read)
            total += part.rows.size();
        rows.reserve(total);
        std::vector<size_t> bounds{0};
        for (Part& part : read) {
            rows.insert(rows.end(), part.rows.begin(), part.rows.end());
            std::vector<Row>().swap(part.rows);
            bounds.push_back(rows.size());
        }
        // Sorted runs merged pairwise until one is left.
        for (size_t step = 1; step < size_t(parts); step *= 2) {
            for (size_t i = 0; i + step < size_t(parts); i += 2 * step) {
                const size_t end = bounds[std::min(i + 2 * step, size_t(parts))];
                std::inplace_merge(rows.begin() + long(bounds[i]), rows.begin() + long(bounds[i + step]),
                                   rows.begin() + long(end), less);
            }
        }
    }

    const size_t chunks = (rows.size() + kDigestChunkRows - 1) / kDigestChunkRows;
    std::vector<unsigned char> chunkDigests(chunks * Sha256::kBytes);
    const auto hashChunk = [&](int c) {
        const size_t from = size_t(c) * kDigestChunkRows, to = std::min(rows.size(), from + kDigestChunkRows);
        Sha256 chunk;
        // The rows lie in the arena in the order they were read, so in this order each is a cache miss:
        // the ones a little ahead are fetched while this one is hashed.
        constexpr size_t kAhead = 16;
        for (size_t i = from; i < to; ++i) {
            if (i + kAhead < to)
                __builtin_prefetch(read[rows[i + kAhead].part].arena.data() + rows[i + kAhead].offset);
            const std::string_view bytes = bytesOf(rows[i]);
            chunk.update(bytes.data(), bytes.size());
        }
        chunk.final(&chunkDigests[size_t(c) * Sha256::kBytes]);
    };
    if (parts > 1)
        parallel::run(int(chunks), hashChunk);
    else
        for (size_t c = 0; c < chunks; ++c)
            hashChunk(int(c));

    std::string header;
    appendBytes(header, std::string_view(table.name.constData(), size_t(table.name.size())));
    appendVarint(header, size_t(table.content.size()));
    for (const QByteArray& column : table.content)
        appendBytes(header, std::string_view(column.constData(), size_t(column.size())));
    appendVarint(header, rows.size());
    Sha256 state;
    state.update(header.data(), header.size());
    state.update(chunkDigests.data(), chunkDigests.size());
    QByteArray digest(Sha256::kBytes, Qt::Uninitialized);
    state.final(reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

Span spanOf(Database& db, const QByteArray& table)
{
    Span span;
    try {
        RawQuery query(db, "SELECT min(rowid), max(rowid) FROM " + quotedName(table));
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

} // namespace

QByteArray contentDigest(const QString& databasePath)
{
    return contentDigest(databasePath, {});
}

QByteArray contentDigest(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor)
{
    QList<TableShape> tables;
    std::vector<Span> spans;
    {
        Database db(databasePath, Database::Access::ReadOnly);
        tables = tableShapes(db);
        for (const TableShape& table : std::as_const(tables))
            spans.push_back(spanOf(db, table.name));
    }
    const auto width = [&](int t) { return spans[size_t(t)].last - spans[size_t(t)].first + 1; };
    std::vector<int> large, small;
    for (int t = 0; t < int(tables.size()); ++t)
        (spans[size_t(t)].rowids && width(t) > kRowsPerPart ? large : small).push_back(t);
    // The small tables start largest first, so the last to end is a small one.
    std::stable_sort(small.begin(), small.end(), [&](int a, int b) { return width(a) > width(b); });

    std::vector<QByteArray> digests(size_t(tables.size()));
    const auto digestOf = [&](int t, bool spread) {
        RowVisitor* visitor = visitorFor ? visitorFor(tables[t].name) : nullptr;
        digests[size_t(t)] = tableDigest(databasePath, tables[t], spans[size_t(t)], visitor, spread);
    };
    for (const int t : large)
        digestOf(t, true);
    parallel::run(int(small.size()), [&](int i) { digestOf(small[size_t(i)], false); });

    Sha256 state;
    state.update(kPrefix, sizeof kPrefix - 1);
    for (const QByteArray& digest : digests)
        state.update(digest.constData(), size_t(digest.size()));
    QByteArray digest(Sha256::kBytes, Qt::Uninitialized);
    state.final(reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace tl::edition
