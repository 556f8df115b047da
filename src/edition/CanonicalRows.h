// The canonical form of a directory database's rows, shared by the content digest and the delta: which
// tables and columns count (sorted by name, the per-user columns left out), how a value is written
// (typed, self-delimiting), and the 128-bit key of a row that orders and identifies it.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace tl {
class Database;
}

namespace tl::edition {

// A table as the canonical form sees it. Names are the stored bytes.
struct TableShape {
    QByteArray name;
    QByteArray createSql;        // its CREATE TABLE statement as stored
    QList<QByteArray> content;   // the columns that count, sorted by name without case
    QList<QByteArray> perUser;   // the columns an installed copy changes by itself, in the same order
};

// True for the columns the program itself writes into an installed Data.dat: the banner counters
// (Banners_Tab COUNTER, COUNTER1, COUNTER2), the toolbar banner shown last (Banners_Main_Tab Last) and
// the announcement's "do not ask again" (SETTINGS REMEMBER). Names compare without case.
bool isPerUserColumn(const QByteArray& table, const QByteArray& column);

// The order of table names in the canonical form: without case, then by the bytes of the name.
bool namesInOrder(const QByteArray& a, const QByteArray& b);

// The tables of the database that count: every ordinary table except the engine's own (sqlite_*),
// sorted by name without case, then by the bytes of the name.
QList<TableShape> tableShapes(Database& db);

// "SELECT c1, c2, ... FROM t" over the given columns; with rowid, the rowid comes first.
QByteArray selectStatement(const QByteArray& table, const QList<QByteArray>& columns, bool withRowid = false);
// The name as an SQL identifier in double quotes.
QByteArray quotedName(const QByteArray& name);

// Writes one value of a stepped statement: a type byte (0 NULL, 1 integer, 2 real, 3 text, 4 blob) and
// its payload (integer as a zigzag varint, real as its 8 IEEE bytes big-endian, text and blob as a
// varint length and the bytes).
void appendValue(std::string& out, sqlite3_stmt* st, int column);
void appendVarint(std::string& out, std::uint64_t value);
void appendBytes(std::string& out, std::string_view bytes);

// A prepared statement over raw bytes, finalized however the scope ends; a failing step throws
// DatabaseError with the engine's message.
class RawQuery {
public:
    RawQuery(Database& db, const QByteArray& sql);
    ~RawQuery();
    RawQuery(const RawQuery&) = delete;
    RawQuery& operator=(const RawQuery&) = delete;
    // Steps to the next row; false at the end.
    bool next();
    // Runs a statement that returns no rows, then makes it ready to run again with new bindings.
    void run();
    sqlite3_stmt* get() const { return m_st; }

private:
    [[noreturn]] void fail();
    Database& m_db;
    sqlite3_stmt* m_st = nullptr;
};

// Runs SQL given as bytes (several statements allowed). Throws DatabaseError.
void executeRaw(Database& db, const QByteArray& sql);

// A row's 128-bit key over its canonical bytes: fast, not keyed, and good at telling rows apart; the
// digest and the delta order rows by it, and the delta names removed rows by it.
struct RowKey {
    std::uint64_t high = 0, low = 0;
    friend bool operator==(const RowKey&, const RowKey&) = default;
    friend auto operator<=>(const RowKey&, const RowKey&) = default;
};
RowKey rowKey(std::string_view bytes);

struct RowKeyHash {
    std::size_t operator()(const RowKey& key) const noexcept { return static_cast<std::size_t>(key.low); }
};

} // namespace tl::edition
