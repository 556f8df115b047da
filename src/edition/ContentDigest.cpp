#include "edition/ContentDigest.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "edition/CanonicalRows.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tl::edition {
namespace {

const char kPrefix[] = "telmaris content digest 1\n";

struct Row {
    RowKey key;
    std::uint64_t offset;
    std::uint32_t size;
};

void update(crypto_hash_sha256_state& state, std::string_view bytes)
{
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The digest of one table, read on a connection of its own.
QByteArray tableDigest(const QString& path, const TableShape& table, RowVisitor* visitor)
{
    Database db(path, Database::Access::ReadOnly);
    std::string arena;
    std::vector<Row> rows;
    {
        // The rowid comes first only for a visitor: a table without rowids digests all the same.
        RawQuery query(db, selectStatement(table.name, table.content, visitor != nullptr));
        const int first = visitor ? 1 : 0;
        const int end = first + int(table.content.size());
        while (query.next()) {
            const std::uint64_t start = arena.size();
            for (int c = first; c < end; ++c)
                appendValue(arena, query.get(), c);
            const std::string_view bytes(arena.data() + start, arena.size() - start);
            rows.push_back({rowKey(bytes), start, static_cast<std::uint32_t>(bytes.size())});
            if (visitor)
                visitor->row(rows.back().key, sqlite3_column_int64(query.get(), 0));
        }
    }
    const auto bytesOf = [&](const Row& row) { return std::string_view(arena.data() + row.offset, row.size); };
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return a.key != b.key ? a.key < b.key : bytesOf(a) < bytesOf(b);
    });

    std::string header;
    appendBytes(header, std::string_view(table.name.constData(), size_t(table.name.size())));
    appendVarint(header, size_t(table.content.size()));
    for (const QByteArray& column : table.content)
        appendBytes(header, std::string_view(column.constData(), size_t(column.size())));
    appendVarint(header, rows.size());

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    update(state, header);
    for (size_t from = 0; from < rows.size(); from += kDigestChunkRows) {
        const size_t to = std::min(rows.size(), from + kDigestChunkRows);
        crypto_hash_sha256_state chunk;
        crypto_hash_sha256_init(&chunk);
        for (size_t i = from; i < to; ++i)
            update(chunk, bytesOf(rows[i]));
        unsigned char chunkDigest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&chunk, chunkDigest);
        crypto_hash_sha256_update(&state, chunkDigest, sizeof chunkDigest);
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace

QByteArray contentDigest(const QString& databasePath)
{
    return contentDigest(databasePath, {});
}

QByteArray contentDigest(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor)
{
    if (sodium_init() < 0)
        throw DatabaseError(QStringLiteral("the hash library cannot start"));
    QList<TableShape> tables;
    std::vector<qint64> spans;
    {
        Database db(databasePath, Database::Access::ReadOnly);
        tables = tableShapes(db);
        // The largest tables start first, so the last to end is a small one.
        for (const TableShape& table : std::as_const(tables)) {
            RawQuery span(db, "SELECT max(rowid) - min(rowid) FROM " + quotedName(table.name));
            spans.push_back(span.next() ? sqlite3_column_int64(span.get(), 0) : 0);
        }
    }
    std::vector<int> order(size_t(tables.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return spans[size_t(a)] > spans[size_t(b)]; });

    std::vector<QByteArray> digests(order.size());
    parallel::run(int(order.size()), [&](int i) {
        const int t = order[size_t(i)];
        digests[size_t(t)] = tableDigest(databasePath, tables[t], visitorFor ? visitorFor(tables[t].name) : nullptr);
    });

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kPrefix), sizeof kPrefix - 1);
    for (const QByteArray& digest : digests)
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(digest.constData()),
                                  size_t(digest.size()));
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

} // namespace tl::edition
