/*
 * Reads and writes SQLite files whose text is stored as Windows-1251 bytes, converting SQL, bound
 * text and results at this boundary. Database opens the connection, installs byte-wise comparisons
 * on it and hands out Statements, which are bound, stepped with next() and read column by column.
 * Transaction wraps a group of writes and rolls them back unless they were committed. Engine
 * failures become DatabaseError, whose kind is worked out from the result code and the presence of
 * a journal. A Statement uses its Database's connection and must not outlive it.
 */
#include "core/Database.h"

#include "core/Like.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"

#include <sqlite3.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <QFile>

#include <cstring>

namespace tl {
namespace {

// The engine's messages can quote names and SQL in the file's own bytes, so they are decoded as
// Windows-1251, not UTF-8.
QString engineMessage(const std::exception& e) { return fromCp1251(QByteArrayView(e.what())); }

bool journalExists(const QString& databasePath)
{
    return QFile::exists(databasePath + QStringLiteral("-journal"));
}

// What an engine result code means to the program. A hot journal shows itself as the read-only
// connection's SQLITE_READONLY_ROLLBACK, or, on a read-write one whose file or folder cannot be
// written, as a journal that cannot be opened, written or deleted while the journal is there.
DatabaseError::Kind kindOf(int code, const QString& databasePath)
{
    // This needs the full extended code: SQLITE_READONLY_ROLLBACK is 776, and 776 & 0xff is 8,
    // plain SQLITE_READONLY, which the switch would report as ReadOnly.
    if (code == SQLITE_READONLY_ROLLBACK)
        return DatabaseError::Kind::JournalNotRolledBack;
    // The low byte of an extended code is its primary code, so all variants of an I/O error, for
    // example, land in one case.
    switch (code & 0xff) {
    case SQLITE_BUSY:
        return DatabaseError::Kind::Busy;
    case SQLITE_READONLY:
        return DatabaseError::Kind::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        // The path is empty for a database without a file, which has no journal beside it to look
        // for.
        if (!databasePath.isEmpty() && journalExists(databasePath))
            return DatabaseError::Kind::JournalNotRolledBack;
        // A write whose journal cannot be made beside the file: the folder is read-only.
        return (code & 0xff) == SQLITE_CANTOPEN ? DatabaseError::Kind::ReadOnly : DatabaseError::Kind::Other;
    default:
        return DatabaseError::Kind::Other;
    }
}

QString mainPath(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    // The engine gives an empty name for an in-memory or temporary database; that becomes an empty
    // QString.
    return name && *name ? QFile::decodeName(name) : QString();
}

// The error of the last call on the connection.
DatabaseError lastError(sqlite3* db)
{
    // The engine keeps the code and message of its latest call only, so this must run before
    // anything else is called on the connection.
    const int code = sqlite3_extended_errcode(db);
    return DatabaseError(fromCp1251(QByteArrayView(sqlite3_errmsg(db))), kindOf(code, mainPath(db)), code);
}

DatabaseError engineError(const std::exception& e, const QString& databasePath, const QString& prefix = {})
{
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&e);
    // An exception that did not come from the engine has no result code; it gets 0 and the kind
    // Other.
    const int code = engine ? engine->getExtendedErrorCode() : 0;
    return DatabaseError(prefix + engineMessage(e),
                         code ? kindOf(code, databasePath) : DatabaseError::Kind::Other, code);
}

// like(pattern, text[, escape]) on bytes; any NULL argument gives NULL, as the built-in does.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    // -1 means no escape character. A given one is read as an unsigned byte, so it is 0 to 255 and
    // cannot be mistaken for that. In Windows-1251 one byte is one character, which makes the
    // length check below a character check.
    int escape = -1;
    if (argc == 3) {
        const auto* e = sqlite3_value_text(argv[2]);
        if (sqlite3_value_bytes(argv[2]) != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    // The engine turns "text LIKE pattern" into like(pattern, text), so the pattern comes first.
    // Each text is fetched before its size, since fetching may convert the value and change its
    // length.
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternSize = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, likeMatch(QByteArrayView(pattern, patternSize), QByteArrayView(text, textSize),
                                      escape));
}

int compareBytes(void*, int n1, const void* s1, int n2, const void* s2)
{
    // The common part decides first and then the length: "ab" against "abc" is equal over 2 bytes
    // and gives 2 - 3 = -1, so the shorter sorts first.
    const int r = std::memcmp(s1, s2, static_cast<size_t>(std::min(n1, n2)));
    return r != 0 ? r : n1 - n2;
}

// Like compareBytes(), but each byte passes through foldLatin() first; the first pair that still
// differs decides, then the length.
int compareLatinFolded(void*, int n1, const void* s1, int n2, const void* s2)
{
    const auto* a = static_cast<const unsigned char*>(s1);
    const auto* b = static_cast<const unsigned char*>(s2);
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        const int ca = foldLatin(a[i]);
        const int cb = foldLatin(b[i]);
        if (ca != cb)
            return ca - cb;
    }
    return n1 - n2;
}

void registerOnConnection(sqlite3* db)
{
    // The stored bytes are Windows-1251, so every text comparison the program asks for works on bytes.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Functions are told apart by argument count, so both forms are registered to replace the
    // built-in LIKE with and without ESCAPE. After a failure the remaining steps are skipped,
    // which keeps the engine's message that of the failed one.
    int rc = sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation(db, "system", SQLITE_UTF8, nullptr, compareBytes);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation(db, "systemnocase", SQLITE_UTF8, nullptr, compareLatinFolded);
    if (rc != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

DatabaseError::DatabaseError(const QString& message, Kind kind, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind), m_code(code)
{
}

// Accepts the spellings a stored flag may have: "TRUE" and "2" are true; "False", "0" and an empty
// value are false, and so is text that is neither a word known here nor a number.
bool readBoolean(QByteArrayView stored)
{
    if (stored.isEmpty())
        return false;
    if (stored.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare("false", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const qlonglong number = QByteArray(stored.data(), stored.size()).trimmed().toLongLong(&isNumber);
    if (isNumber)
        return number != 0;
    // Reached by fractions and by integers too large for 64 bits: "0.5" is true, "0.0" false.
    const double real = QByteArray(stored.data(), stored.size()).trimmed().toDouble(&isNumber);
    return isNumber && real != 0.0;
}

Database::Database(const QString& path, Access access) : m_path(path)
{
    // The engine's memory statistics take a process-wide lock on every allocation, which serialises
    // connections read on different threads; nothing here reads them. This must precede the engine's
    // initialisation and is refused harmlessly after it.
    static const int memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryStatisticsOff);
    // Read-write access is lowered here without an error; isReadOnly() tells what the connection
    // really got.
    if (access == Access::ReadWrite && inPackageTree(path))
        access = Access::ReadOnly;
    // One thread uses each connection, so the engine's own locking is not needed.
    const int flags = (access == Access::ReadOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    try {
        // No create flag is passed, so a missing file is an error instead of a new empty database.
        m_db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(), flags);
        registerOnConnection(m_db->getHandle());
        // Set before the first query, so that opening waits for another process's lock instead of
        // failing at once.
        setBusyTimeout(kBusyTimeout);
        // The engine opens lazily: read the schema now so a file that is not a database, or one whose
        // interrupted write cannot be undone, fails here. A read-write connection undoes it here.
        m_db->exec("SELECT count(*) FROM sqlite_master");
    } catch (const DatabaseError&) {
        // Already in its final form; engineError() would decode its UTF-8 text as Windows-1251 and
        // lose its kind.
        throw;
    } catch (const std::exception& e) {
        throw engineError(e, path, path + QStringLiteral(": "));
    }
}

Database::~Database() = default;

sqlite3* Database::handle() const { return m_db->getHandle(); }

bool Database::isReadOnly() const
{
    // The engine is asked because it may open a write-protected file read-only although read-write
    // was requested.
    return sqlite3_db_readonly(handle(), "main") == 1;
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout)
{
    sqlite3_busy_timeout(handle(), static_cast<int>(timeout.count()));
}

Statement Database::prepare(const QString& sql)
{
    // Names and literals in the SQL must have the same bytes as the stored text to match it. One
    // statement is compiled per call; text after the first is ignored.
    const QByteArray bytes = toCp1251(sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(), bytes.constData(), static_cast<int>(bytes.size()), &st, nullptr) != SQLITE_OK)
        throw lastError(handle());
    return Statement(st);
}

// Runs SQL whose rows are not needed; unlike prepare(), it carries out several statements
// separated by semicolons.
void Database::execute(const QString& sql)
{
    try {
        m_db->exec(toCp1251(sql).toStdString());
    } catch (const std::exception& e) {
        throw engineError(e, m_path);
    }
}

// The engine leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, including a
// rollback of its own.
bool Database::inTransaction() const { return !sqlite3_get_autocommit(handle()); }

void Database::rollbackQuietly() noexcept
{
    // ROLLBACK outside a transaction is an error, and the engine may have ended this one already.
    if (!inTransaction())
        return;
    try {
        execute(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError&) {
    }
}

bool Database::tableExists(const QString& table)
{
    auto st = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :NAME COLLATE NOCASE"));
    st.bind(":NAME", table);
    return st.next();
}

QString Database::declaredCollation(const QString& table, const QString& column)
{
    const char* collation = nullptr;
    const int rc = sqlite3_table_column_metadata(handle(), nullptr, toCp1251(table).constData(),
                                                 toCp1251(column).constData(), nullptr, &collation, nullptr,
                                                 nullptr, nullptr);
    // Empty when the table or column does not exist; a column declared without COLLATE gives the
    // engine's default, BINARY.
    return rc == SQLITE_OK && collation ? QString::fromLatin1(collation) : QString();
}

std::optional<std::pair<qint64, qint64>> Database::rowidRange(const QString& table)
{
    // min() and max() in one statement scan the whole table; alone, each is one step down the tree.
    auto first = prepare(QStringLiteral("SELECT min(rowid) FROM ") + table);
    if (!first.next() || first.isNull(0))
        return std::nullopt;
    auto last = prepare(QStringLiteral("SELECT max(rowid) FROM ") + table);
    last.next();
    return std::make_pair(first.integer(0), last.integer(0));
}

Transaction::Transaction(Database& db) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so a competing writer shows up here as Busy, before any
    // work is done, and not at some later write.
    m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollbackQuietly();
}

void Transaction::commit()
{
    // Cleared first because commit() ends the transaction either way: the failing paths below
    // leave nothing for the destructor to roll back.
    m_open = false;
    if (!m_db.inTransaction()) // the engine rolled it back itself (a full disk, for one)
        throw DatabaseError(QStringLiteral("the transaction was rolled back by the engine"));
    try {
        m_db.execute(QStringLiteral("COMMIT"));
    } catch (const DatabaseError&) {
        // A COMMIT refused for a lock leaves the transaction open, so it is ended here before the
        // error goes on to the caller.
        m_db.rollbackQuietly();
        throw;
    }
}

// Takes ownership of the compiled statement, which Finalize releases.
Statement::Statement(sqlite3_stmt* statement) : m_st(statement) {}
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;
void Statement::Finalize::operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }

sqlite3_stmt* Statement::handle() const { return m_st.get(); }

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw lastError(sqlite3_db_handle(handle()));
}

namespace {
int parameterIndex(sqlite3_stmt* st, const char* name)
{
    // The name includes its prefix, as in ":NAME". Parameters count from 1, so 0 means the
    // statement has none of that name.
    const int index = sqlite3_bind_parameter_index(st, name);
    if (index == 0)
        throw DatabaseError(QStringLiteral("no parameter %1 in the statement").arg(QLatin1String(name)));
    return index;
}
} // namespace

Statement& Statement::bind(const char* name, qint64 value) { return bind(parameterIndex(handle(), name), value); }
Statement& Statement::bind(const char* name, const QString& text) { return bind(parameterIndex(handle(), name), text); }
Statement& Statement::bindNull(const char* name)
{
    check(sqlite3_bind_null(handle(), parameterIndex(handle(), name)));
    return *this;
}
// Parameter indexes start at 1, column indexes at 0. A statement that has been stepped must be
// reset() before it is bound again, or the engine refuses and check() throws.
Statement& Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(handle(), index, value));
    return *this;
}
Statement& Statement::bind(int index, const QString& text)
{
    const QByteArray bytes = toCp1251(text);
    // SQLITE_TRANSIENT makes the engine copy the text, as bytes is gone when this returns.
    // constData() is not null even for an empty string, so that is stored as empty text; NULL
    // takes bindNull().
    check(sqlite3_bind_text(handle(), index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::next()
{
    const int rc = sqlite3_step(handle());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is copied before the reset, which is itself a call on the connection. The reset
    // ends the failed run and releases the locks it held.
    const DatabaseError error = lastError(sqlite3_db_handle(handle()));
    sqlite3_reset(handle());
    throw error;
}

int Statement::run()
{
    while (next()) {
    }
    // The count belongs to the connection's latest INSERT, UPDATE or DELETE, so it means nothing
    // after a SELECT.
    return sqlite3_changes(sqlite3_db_handle(handle()));
}

void Statement::reset()
{
    // The result is ignored because it repeats the error of the last step, which next() has
    // already thrown. Bound values stay in place.
    sqlite3_reset(handle());
}

int Statement::columnCount() const { return sqlite3_column_count(handle()); }
bool Statement::isNull(int column) const { return sqlite3_column_type(handle(), column) == SQLITE_NULL; }

qint64 Statement::integer(int column) const
{
    // NULL reads 0; a stored text is read as a decimal number, as the engine converts it.
    return sqlite3_column_int64(handle(), column);
}

double Statement::real(int column) const { return sqlite3_column_double(handle(), column); }

// The view points into the engine's memory and ends with the next step, reset or destruction of
// the statement; copy what must last longer. A number is given as its decimal text, and NULL as a
// null view.
QByteArrayView Statement::bytes(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle(), column));
    if (!data)
        return {};
    return QByteArrayView(data, sqlite3_column_bytes(handle(), column));
}

QString Statement::text(int column, int maxChars) const
{
    QByteArrayView b = bytes(column);
    // Cutting the bytes before decoding is correct because each character is one byte: 10 bytes
    // with maxChars 4 give 4 characters. A negative maxChars sets no limit.
    if (maxChars >= 0 && b.size() > maxChars)
        b = b.first(maxChars);
    return fromCp1251(b);
}

bool Statement::boolean(int column) const
{
    // Works for flags stored as numbers too, since bytes() gives 1 as "1"; NULL arrives empty and
    // reads false.
    return readBoolean(bytes(column));
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(handle(), column));
    // Returns a copy that outlives the row. The engine gives a null pointer for a zero-length blob
    // as well, so it cannot be told from NULL here; isNull() can.
    return data ? QByteArray(data, sqlite3_column_bytes(handle(), column)) : QByteArray();
}

} // namespace tl
