/*
 * Creates an SQLite database from nothing and fills it through reusable prepared statements,
 * turning engine errors into exceptions that name the file and the step or SQL. SqlFile owns the
 * connection and SqlInsert borrows it, so an insert must be destroyed before the file is closed:
 * SQLite refuses to close a connection that still has statements.
 */
#include "SqlFile.h"

#include "core/Database.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace tl::demo {

namespace {

[[noreturn]] void fail(const QString& path, const char* what, const char* message)
{
    // All three values go into one arg() call, so a "%2" inside a path is not taken for a
    // placeholder.
    throw std::runtime_error(QStringLiteral("%1: %2: %3")
                                 .arg(path, QString::fromLatin1(what), QString::fromUtf8(message))
                                 .toStdString());
}

} // namespace

SqlFile::SqlFile(const QString& path) : m_path(path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        fail(path, "cannot replace the file", "permission denied");
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // Copied before closing, since the text belongs to the connection. The handle is null only
        // if SQLite could not allocate it. Closing happens here because a throwing constructor
        // gets no destructor call.
        const QByteArray message = m_db ? QByteArray(sqlite3_errmsg(m_db)) : QByteArray(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        fail(path, "cannot create the database", message.constData());
    }
}

SqlFile::~SqlFile()
{
    sqlite3_close(m_db);
}

void SqlFile::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied so that SQLite's buffer can be freed before fail() throws.
        const QByteArray message(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        fail(m_path, sql, message.constData());
    }
}

// Reports a failed close, which the destructor cannot do. A second call does nothing.
void SqlFile::close()
{
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        fail(m_path, "cannot close the database", sqlite3_errmsg(m_db));
    m_db = nullptr;
}

SqlInsert::SqlInsert(SqlFile& file, const char* sql) : m_file(file)
{
    if (sqlite3_prepare_v2(file.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(file.path(), sql, sqlite3_errmsg(file.handle()));
}

SqlInsert::~SqlInsert()
{
    sqlite3_finalize(m_stmt);
}

void SqlInsert::check(int rc, const char* what)
{
    if (rc != SQLITE_OK)
        fail(m_file.path(), what, sqlite3_errmsg(m_file.handle()));
}

SqlInsert& SqlInsert::add(long long value)
{
    // SQLite numbers parameters from 1, hence the increment before use.
    check(sqlite3_bind_int64(m_stmt, ++m_index, value), sqlite3_sql(m_stmt));
    return *this;
}

SqlInsert& SqlInsert::add(double value)
{
    check(sqlite3_bind_double(m_stmt, ++m_index, value), sqlite3_sql(m_stmt));
    return *this;
}

SqlInsert& SqlInsert::add(std::string_view cp1251Text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may be gone by the time
    // run() is called.
    check(sqlite3_bind_text(m_stmt, ++m_index, cp1251Text.data(), static_cast<int>(cp1251Text.size()),
                            SQLITE_TRANSIENT),
          sqlite3_sql(m_stmt));
    return *this;
}

SqlInsert& SqlInsert::addBoolean(bool value)
{
    return add(std::string_view(writtenBoolean(value)));
}

SqlInsert& SqlInsert::addNull()
{
    check(sqlite3_bind_null(m_stmt, ++m_index), sqlite3_sql(m_stmt));
    return *this;
}

SqlInsert& SqlInsert::addBlob(const QByteArray& bytes)
{
    check(sqlite3_bind_blob(m_stmt, ++m_index, bytes.constData(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT),
          sqlite3_sql(m_stmt));
    return *this;
}

void SqlInsert::run()
{
    if (sqlite3_step(m_stmt) != SQLITE_DONE)
        fail(m_file.path(), sqlite3_sql(m_stmt), sqlite3_errmsg(m_file.handle()));
    // A reset keeps the bound values. Each row must therefore add every column, with addNull() for
    // gaps, or the previous row's value is stored again.
    sqlite3_reset(m_stmt);
    m_index = 0;
}

} // namespace tl::demo
