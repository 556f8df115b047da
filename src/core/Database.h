// The database layer: a connection to an existing SQLite file with Windows-1251 text, statements with
// named parameters, and the program's reading rules. Every failure is a DatabaseError.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
namespace SQLite {
class Database;
} // namespace SQLite

namespace tl {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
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

    // Opens an existing file (never creates one), registers the byte-wise like() and the collating
    // sequences "system" and "systemnocase". No busy time-out: a locked file fails at once.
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
    bool tableExists(const QString& table);
    // The collating sequence declared for a column ("BINARY" when none), or empty when unknown.
    QString declaredCollation(const QString& table, const QString& column);

    sqlite3* handle() const;

private:
    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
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

} // namespace tl
