/*
 * Makes the inputs other tests read, calling SQLite and libzip directly. A test takes the CREATE
 * TABLE lists, adds its own INSERT statements and runs them into a file; that same file can then
 * be left with an unfinished transaction. Nothing is shared between calls, since each one opens
 * and gives up its own handles. Errors come back as false or as an empty result, so callers have
 * to check what they get.
 */
#include "Fixture.h"

#include "core/Text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <zip.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::test {

// Without a BEGIN in the list each statement commits by itself, so those before a failing one stay
// in the file.
bool writeDatabase(const QString& path, const QStringList& statements)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        qWarning("cannot create %s", qPrintable(path));
        // A failed open can still hand back a handle, which has to be closed as well.
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    for (const QString& sql : statements) {
        char* error = nullptr;
        // SQLite stores the bytes of a text literal as given, so converting the whole statement
        // puts Windows-1251 text in the rows.
        if (sqlite3_exec(db, toCp1251(sql).constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            qWarning("%s: %s", qPrintable(sql), error);
            sqlite3_free(error);
            ok = false;
            break;
        }
    }
    sqlite3_close(db);
    return ok;
}

// The argument replaces %1 as a whole column declaration, type included: "NAME text" gives "(ID
// integer, NAME text, HTML_BOOL text, ...".
QStringList firmTables(const QString& nameDeclaration)
{
    return {
        QStringLiteral("CREATE TABLE FIRM (ID integer, %1, HTML_BOOL text, HTML_PATH text, NOTE_ID integer, "
                       "NOTE text, PRIVATE_ID integer)").arg(nameDeclaration),
        QStringLiteral("CREATE TABLE NOTE (ID integer, NAME text)"),
    };
}

// Shares no table with firmTables, so both lists can go into one file. No keys or constraints are
// declared: rows may come in any order, repeat an ID or point at nothing.
QStringList cardTables()
{
    return {
        QStringLiteral("CREATE TABLE PRIVATE (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE FIRM_FULL_NAME (FIRM_ID integer, FULL_NAME text)"),
        QStringLiteral("CREATE TABLE ADDRESS (ID integer, FIRM_ID integer, STREET_ID integer, BUILDING_NUMBER integer, "
                       "BUILDING_CHAR text, OFFICE text, NOTE text, CITY_ID integer)"),
        QStringLiteral("CREATE TABLE CITY (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE STREET (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE Phone (ADDRESS_ID integer, NAME text, NOTE_ID integer)"),
        QStringLiteral("CREATE TABLE Phone_Note (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE EMAIL (FIRM_ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE WWW (FIRM_ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE ACTIVITY (ID integer, NAME text, PARENT_ID integer)"),
        QStringLiteral("CREATE TABLE ADDRESS_ACTIVITY (ADDRESS_ID integer, ACTIVITY_ID integer, BANNER_BOOL text)"),
        QStringLiteral("CREATE TABLE MAP_STREET_LINKS (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE MAP_STREET_PREFIX_LINKS (ID integer)"),
        QStringLiteral("CREATE TABLE MAP_LINK_TAB (ID integer, prefix_id integer, street_id integer, NUMBER text, X real, Y real)"),
        QStringLiteral("CREATE TABLE MAP_STREET_NAMES (ID integer, NAME text, X real, Y real)"),
    };
}

// Needs an existing database, because the child opens it without SQLITE_OPEN_CREATE.
bool killMidWrite(const QString& path, const char* statements)
{
    const QByteArray file = QFile::encodeName(path);
    // BEGIN has no matching COMMIT, so the transaction is still open when the child stops.
    const QByteArray sql = QByteArray("PRAGMA cache_size=2; BEGIN; ") + statements;
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        // The byte tells the parent that the statements have run; pause then holds the transaction
        // open until the kill.
        const char byte = 1;
        if (write(ready[1], &byte, 1) == 1)
            pause();
        // _exit skips the exit handlers and stdio buffers inherited from the test process.
        _exit(1);
    }
    // With this copy of the write end open, read would never see end of file if the child died
    // before writing.
    close(ready[1]);
    char byte = 0;
    const bool blocked = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // WIFSIGNALED tells the kill from the child's own _exit(1).
    return blocked && WIFSIGNALED(status) && QFile::exists(path + QStringLiteral("-journal"));
}

// Goes through a temporary file that disappears with dir. A repeated entry name makes zip_file_add
// fail, and the result is then empty.
QByteArray zipArchive(const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const auto& [name, data] : entries) {
        // The last argument, 0, leaves the buffer with the caller; libzip reads it only in
        // zip_close, so entries must live until then.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive owns the source only once zip_file_add has succeeded.
            zip_source_free(source);
            zip_discard(archive);
            return {};
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The file is written here, and a failed close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tl::test
