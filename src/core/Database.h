// The database layer: a connection to an existing SQLite file with Windows-1251 text, statements with
// named parameters, and the program's reading rules. Every failure is a DatabaseError.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
namespace SQLite {
class Database;
} // namespace SQLite

namespace tl {

class DatabaseError : public std::runtime_error {
public:
    // What the failure means for the caller, beyond the engine's message.
    enum class Kind {
        Other,
        Busy,     // another connection held its lock for the whole busy time-out
        ReadOnly, // the file, or its folder (where the journal goes), cannot be written
        // An interrupted write left a rollback journal that this connection cannot play back, because
        // the file or its folder cannot be written; nothing can be read until a writer opens it.
        JournalNotRolledBack,
    };

    explicit DatabaseError(const QString& message, Kind kind = Kind::Other, int code = 0);
    QString message() const { return m_message; }
    Kind kind() const { return m_kind; }
    // The engine's extended result code; 0 when the error did not come from the engine.
    int code() const { return m_code; }
    bool busy() const { return m_kind == Kind::Busy; }

private:
    QString m_message;
    Kind m_kind;
    int m_code;
};

// Reading rules shared by every reader of stored values.
// Booleans: "True"/"False" in any letter case, or a decimal number (0 false, anything else true);
// NULL, empty or any other text reads false.
bool readBoolean(QByteArrayView stored);
inline const char* writtenBoolean(bool value) { return value ? "True" : "False"; }

class Statement;

class Database {
public:
    enum class Access { ReadOnly, ReadWrite };

    // How long a statement waits for a lock another connection holds (another window of the program,
    // the command line) before it fails as busy. Long enough to outlast any write of the program.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // Opens an existing file (never creates one), registers the byte-wise like() and the collating
    // sequences "system" and "systemnocase", and sets the busy time-out. The schema is read at once, so
    // a file that is not a database fails here, and so does a rollback journal left by a killed write
    // that cannot be played back (JournalNotRolledBack). A read-write connection plays such a journal
    // back by itself; a read-only one cannot, so whatever opens a file that a write may have been
    // killed on opens it read-write. A file in the package tree (inPackageTree: an installed program's
    // Data.dat) is always opened read-only, for root too: nothing writes there, so no journal is left
    // to play back, and every writer meets the read-only connection it meets on an unwritable folder.
    explicit Database(const QString& path, Access access = Access::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return m_path; }

    // The statement text is encoded to Windows-1251 before it reaches the engine.
    Statement prepare(const QString& sql);
    // Runs statements that return no rows.
    void execute(const QString& sql);
    // True inside a transaction; false again once the engine has rolled one back by itself (a full
    // disk, for one).
    bool inTransaction() const;
    // Rolls the open transaction back, if there is one; a failing ROLLBACK is ignored, as this runs
    // where another error is already being reported.
    void rollbackQuietly() noexcept;
    // True when the engine opened the file read-only: asked to, or because the file cannot be written.
    bool isReadOnly() const;
    // Shortens or lengthens the busy time-out of this connection (tests use short ones).
    void setBusyTimeout(std::chrono::milliseconds timeout);
    bool tableExists(const QString& table);
    // The collating sequence declared for a column ("BINARY" when none), or empty when unknown.
    QString declaredCollation(const QString& table, const QString& column);
    // The smallest and the largest rowid of a table of the program's (a name of the code, never one
    // from outside), each found from the end of the table's tree; empty for an empty table.
    std::optional<std::pair<qint64, qint64>> rowidRange(const QString& table);

    sqlite3* handle() const;

private:
    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
};

// A write transaction that takes the write lock at its start (BEGIN IMMEDIATE), waiting out another
// writer for the busy time-out. A transaction that reads and then writes must start this way: a
// deferred one that meets another writer when it turns from reading to writing fails as busy at once,
// since waiting could deadlock. Rolled back on destruction unless committed; a failing COMMIT is
// rolled back and thrown.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

// One prepared statement. Text is bound and read as Windows-1251 bytes.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Named parameters such as ":ID_FIRM"; integers bound as integers, text as text.
    Statement& bind(const char* name, qint64 value);
    Statement& bind(const char* name, const QString& text);
    Statement& bindNull(const char* name);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, const QString& text);

    // Advances to the next row; false when there is none.
    bool next();
    // Runs to completion (INSERT, UPDATE, DELETE); returns the number of changed rows.
    int run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    // Integer NULL reads 0.
    qint64 integer(int column) const;
    double real(int column) const;
    // Text NULL reads empty; maxChars cuts a "text (n)" column to its n characters.
    QString text(int column, int maxChars = -1) const;
    // The stored bytes as they are, valid until the next step; NULL reads empty.
    QByteArrayView bytes(int column) const;
    bool boolean(int column) const;
    QByteArray blob(int column) const;

    sqlite3_stmt* handle() const;

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* statement);
    void check(int rc) const;
    struct Finalize {
        void operator()(sqlite3_stmt* st) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> m_st;
};

// Resets a statement however the scope that uses it ends. A statement left on a row keeps its
// connection's read of the file, which stops every other connection's write (another window's banner
// counters, the command line's bookmarks) until it is reset; a kept statement that is stepped without
// running to its end is therefore rewound by this guard.
class Rewind {
public:
    explicit Rewind(Statement& st) : m_st(st) {}
    ~Rewind() { m_st.reset(); }
    Rewind(const Rewind&) = delete;
    Rewind& operator=(const Rewind&) = delete;

private:
    Statement& m_st;
};

} // namespace tl
