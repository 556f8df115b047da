/*
 * Reads a database's tables into a fixed order and turns their rows into bytes that do not depend
 * on how the tables were declared. The shapes come first, a select is built from a shape's
 * columns, and each stepped value is appended to a row buffer, which is then hashed into a key.
 * The engine is called directly, so names and text stay raw bytes, and failures surface as
 * DatabaseError. Any change to the sorting or the encoding changes the bytes, and with them every
 * key and digest built on them.
 */
#include "edition/CanonicalRows.h"

#include "core/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tl::edition {
namespace {

QByteArray folded(const QByteArray& name)
{
    return name.toLower(); // ASCII only, as the engine folds names
}

__extension__ typedef unsigned __int128 Wide;

// Multiplies to the full 128 bits and folds the high half onto the low one, so that high input
// bits also reach the low bits of the result.
std::uint64_t mum(std::uint64_t a, std::uint64_t b)
{
    const Wide r = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(r >> 64) ^ static_cast<std::uint64_t>(r);
}

// Part of the key's definition: other values give every row another key.
constexpr std::uint64_t kSecret[4] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL,
                                      0x589965cc75374cc3ULL};

// The byte comparison breaks ties between names that differ only in case, so the sorted order
// never depends on the order the engine lists them in.
bool lessByName(const QByteArray& a, const QByteArray& b)
{
    const QByteArray fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

} // namespace

bool namesInOrder(const QByteArray& a, const QByteArray& b)
{
    return lessByName(a, b);
}

bool isPerUserColumn(const QByteArray& table, const QByteArray& column)
{
    // Both names are folded first, so the literals below must be written in lower case. A column
    // named here moves from a table's content list to its perUser list.
    const QByteArray t = folded(table), c = folded(column);
    if (t == "banners_tab")
        return c == "counter" || c == "counter1" || c == "counter2";
    if (t == "banners_main_tab")
        return c == "last";
    if (t == "settings")
        return c == "remember";
    return false;
}

QByteArray quotedName(const QByteArray& name)
{
    QByteArray quoted = name;
    // A quote inside the name is doubled: a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray selectStatement(const QByteArray& table, const QList<QByteArray>& columns, bool withRowid)
{
    QByteArray sql = "SELECT ";
    if (withRowid)
        sql += "rowid";
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0 || withRowid)
            sql += ", ";
        sql += quotedName(columns[i]);
    }
    // A select needs at least one expression; NULL keeps the statement valid and still yields one
    // result row per table row, so the rows can be counted.
    if (columns.isEmpty() && !withRowid)
        sql += "NULL";
    return sql + " FROM " + quotedName(table);
}

QList<TableShape> tableShapes(Database& db)
{
    QList<TableShape> tables;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.handle(), "SELECT name, sql FROM sqlite_master WHERE type = 'table'", -1, &st,
                               nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db.handle()));
            sqlite3_finalize(st);
            throw DatabaseError(why);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            TableShape table;
            table.name = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                    sqlite3_column_bytes(st, 0));
            table.createSql = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                         sqlite3_column_bytes(st, 1));
            if (!folded(table.name).startsWith("sqlite_"))
                tables.append(table);
        }
        // The loop above also ends when a step fails; finalizing returns that step's error, so a
        // list cut short is not taken for a complete one.
        const int rc = sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db.handle())));
    }
    for (TableShape& table : tables) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT name FROM pragma_table_info(?1)";
        if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db.handle())));
        }
        sqlite3_bind_text(st, 1, table.name.constData(), int(table.name.size()), SQLITE_TRANSIENT);
        QList<QByteArray> columns;
        while (sqlite3_step(st) == SQLITE_ROW)
            columns.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                      sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        // Sorting by name makes the order in which the columns were declared irrelevant. Both
        // lists filled below inherit this order.
        std::sort(columns.begin(), columns.end(), lessByName);
        for (const QByteArray& column : columns)
            (isPerUserColumn(table.name, column) ? table.perUser : table.content).append(column);
    }
    std::sort(tables.begin(), tables.end(),
              [](const TableShape& a, const TableShape& b) { return lessByName(a.name, b.name); });
    return tables;
}

// Seven bits per byte, lowest first, with the top bit set on every byte but the last: 300 becomes
// AC 02.
void appendVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void appendBytes(std::string& out, std::string_view bytes)
{
    // The length in front keeps neighbouring values apart: "ab" then "c" differs from "a" then
    // "bc".
    appendVarint(out, bytes.size());
    out.append(bytes);
}

void appendValue(std::string& out, sqlite3_stmt* st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: {
        const auto v = static_cast<std::uint64_t>(sqlite3_column_int64(st, column));
        out.push_back(1);
        // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The unsigned
        // type keeps the shift and the subtraction well defined.
        appendVarint(out, (v << 1) ^ (0 - (v >> 63)));
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, column);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out.push_back(2);
        // Shifting out the highest byte first gives the same bytes whatever the machine's byte
        // order.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(bits >> shift));
        break;
    }
    case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching may convert the value and so
        // change its byte count.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        out.push_back(3);
        appendBytes(out, std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, column))));
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, column));
        const int n = sqlite3_column_bytes(st, column);
        out.push_back(4);
        // The engine returns a null pointer for an empty blob, hence the substitute "".
        appendBytes(out, std::string_view(n > 0 ? p : "", static_cast<size_t>(n)));
        break;
    }
    default:
        out.push_back(0);
        break;
    }
}

RawQuery::RawQuery(Database& db, const QByteArray& sql) : m_db(db)
{
    // When preparing fails the engine leaves m_st null, so nothing is left to finalize although
    // the destructor does not run after a throwing constructor.
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &m_st, nullptr) != SQLITE_OK)
        fail();
}

RawQuery::~RawQuery()
{
    sqlite3_finalize(m_st);
}

bool RawQuery::next()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

void RawQuery::run()
{
    while (next()) {
    }
    // The engine refuses new bindings on a statement stepped since its last reset. The old
    // bindings survive the reset.
    sqlite3_reset(m_st);
}

void RawQuery::fail()
{
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db.handle())), DatabaseError::Kind::Other,
                        sqlite3_extended_errcode(m_db.handle()));
}

void executeRaw(Database& db, const QByteArray& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to the engine's allocator, so it is copied before being freed.
        const QString why = QString::fromUtf8(error ? error : sqlite3_errmsg(db.handle()));
        sqlite3_free(error);
        throw DatabaseError(why, DatabaseError::Kind::Other, sqlite3_extended_errcode(db.handle()));
    }
}

RowKey rowKey(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    // The length enters both halves of the state at the start, so rows that differ only in
    // trailing zero bytes start out differently despite the padded tail.
    std::uint64_t a = kSecret[0] ^ n, b = kSecret[1] + n;
    const auto load = [](const unsigned char* q) {
        std::uint64_t w;
        std::memcpy(&w, q, sizeof w);
        return w;
    };
    while (n >= 16) {
        const std::uint64_t w0 = load(p), w1 = load(p + 8);
        // Both new halves need the old a and b, so neither is overwritten until both are computed.
        const std::uint64_t na = mum(w0 ^ a ^ kSecret[2], w1 ^ b ^ kSecret[3]);
        const std::uint64_t nb = mum(w1 ^ a ^ kSecret[1], w0 ^ b ^ kSecret[0]) + w0;
        a = na;
        b = nb;
        p += 16;
        n -= 16;
    }
    // Fewer than 16 bytes remain, possibly none; the rest of the block stays zero. A row of 40
    // bytes takes two rounds above and leaves 8 bytes here.
    unsigned char tail[16] = {};
    std::memcpy(tail, p, n);
    const std::uint64_t w0 = load(tail) ^ n, w1 = load(tail + 8);
    a = mum(w0 ^ a ^ kSecret[2], w1 ^ b ^ kSecret[3]);
    b = mum(w1 ^ a ^ kSecret[1], w0 ^ b ^ kSecret[0]) + w0;
    return {mum(a ^ kSecret[0], b ^ kSecret[3]), mum(b ^ kSecret[2], a ^ kSecret[1]) ^ a};
}

} // namespace tl::edition
