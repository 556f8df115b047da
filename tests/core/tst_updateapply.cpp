// Applying Data_Update.zip: what a good archive puts in place, when Data.dat is kept, which archives are
// refused without unpacking anything, and which failures keep the archive for the next start; and the
// step back to the database an update replaced.
#include "Fixture.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"
#include "texts/UpdateTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <sqlite3.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace tl;

Q_DECLARE_METATYPE(tl::UpdateCauseKind)

namespace {

// Whether the apply reported a problem of this kind.
bool reported(const UpdateApplyResult& result, UpdateApplyProblem kind)
{
    return result.problem && result.problem->kind == kind;
}

// Whether the apply reported a problem of this kind for a cause of this kind.
bool reported(const UpdateApplyResult& result, UpdateApplyProblem kind, UpdateCauseKind cause)
{
    return reported(result, kind) && result.cause && result.cause->kind == cause;
}

// A failed check's message: the problem's kind and detail, and the cause's kind, entry and path.
QString shown(const UpdateApplyResult& result)
{
    QString text =
        result.problem
            ? QStringLiteral("problem %1: %2").arg(int(result.problem->kind)).arg(result.problem->detail)
            : QString();
    if (result.cause)
        text += QStringLiteral(" (cause %1, entry \"%2\", path \"%3\")")
                    .arg(int(result.cause->kind))
                    .arg(result.cause->entry, result.cause->path);
    return text;
}

using Files = QMap<QString, QByteArray>; // relative path -> content; folders end with '/' and are empty

// Applies real archives to real program folders and compares the whole folder before and after.
// zipBytes turns ZipEntry lists into archives, databaseBytes makes the SQLite files, installFolder
// lays out an old edition, and snapshot with differences shows what changed. initTestCase must
// have run first, because it fills the databases and the entry list that the tests and their data
// tables share. The tests for waiting and for killed starts run the apply in a helper process,
// since they need a second process to hold up or to kill.
struct ZipEntry {
    enum Kind { File, StoredFile, Folder, Symlink, Encrypted };
    // Raw bytes rather than a QString, so that a test can give a name in code page 866 or with
    // backslashes.
    QByteArray name;
    QByteArray data;
    // The default lets an ordinary file be written as just a name and its data.
    Kind kind = File;
};

// Creates missing parent folders and replaces existing content. Its checks return from this helper
// only, so the calling test goes on after a recorded failure.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// A missing file and an empty one both give an empty array; where the difference matters, the
// tests ask QFileInfo::exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every table the program reads, empty but for what a test puts in.
const char* const kDirectorySchema =
    "CREATE TABLE FIRM (ID integer, NAME text, HTML_BOOL text, HTML_PATH text, NOTE_ID integer,"
    " PRIVATE_ID integer);"
    "CREATE TABLE NOTE (ID integer, NAME text);"
    "CREATE TABLE PRIVATE (ID integer, NAME text);"
    "CREATE TABLE FIRM_FULL_NAME (FIRM_ID integer, FULL_NAME text);"
    "CREATE TABLE ADDRESS (ID integer, FIRM_ID integer, STREET_ID integer, BUILDING_NUMBER integer,"
    " BUILDING_CHAR text, OFFICE text, NOTE text, CITY_ID integer);"
    "CREATE TABLE CITY (ID integer, NAME text);"
    "CREATE TABLE STREET (ID integer, NAME text);"
    "CREATE TABLE Phone (ADDRESS_ID integer, NAME text, NOTE_ID integer);"
    "CREATE TABLE Phone_Note (ID integer, NAME text);"
    "CREATE TABLE EMAIL (FIRM_ID integer, NAME text);"
    "CREATE TABLE WWW (FIRM_ID integer, NAME text);"
    "CREATE TABLE ACTIVITY (ID integer, NAME text, PARENT_ID integer);"
    "CREATE TABLE ADDRESS_ACTIVITY (ADDRESS_ID integer, ACTIVITY_ID integer, BANNER_BOOL text);"
    "CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID integer, ACTIVITY_ID integer,"
    " BANNER_PRIORITY integer, COUNTER integer, COUNTER1 integer, COUNTER2 integer);"
    "CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text);"
    "CREATE TABLE MAP_STREET_NAMES (ID integer, NAME text, X real, Y real);";

// A SQLite file made by the statements.
QByteArray databaseBytes(const QString& scratch, const QByteArray& createAndFill)
{
    // A file left under the same scratch name would already hold the tables, and CREATE TABLE
    // would fail.
    QFile::remove(scratch);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(scratch).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        return {};
    }
    const int rc = sqlite3_exec(db, createAndFill.constData(), nullptr, nullptr, nullptr);
    // The connection is closed before the file is read back, so the bytes are those of a finished
    // database that nobody holds open.
    sqlite3_close(db);
    // A failed statement gives an empty array, which initTestCase checks for its three databases.
    return rc == SQLITE_OK ? readFile(scratch) : QByteArray();
}

// A directory database: the schema, one FIRM row whose NAME tells the editions apart, and notesKiB
// kibibytes of notes.
QByteArray directoryDatabase(const QString& scratch, const QByteArray& edition, int notesKiB = 0)
{
    QByteArray sql = kDirectorySchema;
    // The edition goes into the SQL text as it is, so it must not contain a single quote.
    sql += "INSERT INTO FIRM (ID, NAME) VALUES (1, '" + edition + "');";
    if (notesKiB > 0) {
        // hex(randomblob(128)) is 256 characters, so four rows make a kibibyte: notesKiB of 64
        // gives 256 rows and 65536 characters. The random content differs on each call, so two
        // databases of the same size still differ in their bytes.
        sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
               + QByteArray::number(notesKiB * 4) // rows of 256 characters
               + ") INSERT INTO NOTE SELECT i, hex(randomblob(128)) FROM n;";
    }
    return databaseBytes(scratch, sql);
}

// Tells which edition a database file holds. The result is empty when the file does not open, has
// no FIRM table or has no row, so a comparison with an edition name fails in those cases too.
QByteArray firmName(const QString& path)
{
    sqlite3* db = nullptr;
    QByteArray name;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT NAME FROM FIRM", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            // The text belongs to the statement and is gone after sqlite3_finalize, so it is
            // copied into the QByteArray first.
            name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    // SQLite hands out a connection object even when opening fails, so the close stands outside
    // the condition.
    sqlite3_close(db);
    return name;
}

// The engine's integrity check of the file, opened for writing as the program opens Data.dat, so a
// journal left beside it is played back first.
QString integrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString verdict = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // A sound database gives the single row ok; otherwise the first row describes the first
        // problem found, and that text becomes the verdict.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        } else {
            // The check itself could not run, for instance because the file is not a database, so
            // the engine's error text is returned instead of a row.
            verdict = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return verdict;
}

// Counts the rows of NOTE; -1 means the file or the table could not be read, which keeps it apart
// from an empty table with 0.
qint64 noteCount(const QString& path)
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM NOTE", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            count = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// Lists the side files SQLite may keep next to a database: the rollback journal and the two files
// of write-ahead logging. An empty list means none of them exists.
QStringList journalsBeside(const QString& path)
{
    QStringList found;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            found << QFileInfo(path).fileName() + QLatin1String(suffix);
    }
    return found;
}

// Each banner row's counters: "name/address/rubric/priority" -> "COUNTER,COUNTER1,COUNTER2".
QMap<QString, QString> bannerCounters(const QString& path)
{
    QMap<QString, QString> counters;
    Database db(path, Database::Access::ReadOnly);
    for (auto st = db.prepare(QStringLiteral(
             "SELECT BANNER_NAME, ADDRESS_ID, ACTIVITY_ID, BANNER_PRIORITY, COUNTER, COUNTER1, COUNTER2 "
             "FROM Banners_Tab"));
         st.next();) {
        counters.insert(QStringLiteral("%1/%2/%3/%4").arg(st.text(0), st.text(1), st.text(2), st.text(3)),
                        QStringLiteral("%1,%2,%3").arg(st.text(4), st.text(5), st.text(6)));
    }
    return counters;
}

// The names below root that begin with a dot: what a move left behind.
QStringList hiddenLeftovers(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1Char('.')))
            found << it.filePath().mid(root.size() + 1);
    }
    return found;
}

bool encryptionAvailable()
{
    // The second argument asks about writing encrypted entries, not just reading them; support
    // depends on how libzip was built.
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0;
}

// Writes the entries with libzip; names are stored byte for byte as given.
QByteArray zipBytes(const QString& scratch, const QList<ZipEntry>& entries)
{
    QFile::remove(scratch);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(scratch).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.kind == ZipEntry::Folder) {
            // libzip ends the name of a folder entry with a slash if it has none, so
            // Data_Update.dat given as a Folder becomes a true folder entry.
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_GUESS);
        } else {
            // The last argument of 0 leaves the buffer with the caller, and libzip reads it only
            // in zip_close. The entries therefore have to stay alive and unchanged until then,
            // which the const reference to the list ensures.
            zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_GUESS);
            // On success the archive takes over the source; on failure it still belongs to the
            // caller and has to be freed here.
            if (index < 0)
                zip_source_free(source);
        }
        // libzip refuses a second entry with exactly the same name, which is why the rows with
        // duplicates spell the second one in other letter case. An empty result marks the failure.
        if (index < 0) {
            zip_discard(archive);
            return {};
        }
        // Without this call libzip compresses where that saves space; a stored entry keeps its
        // bytes as they are.
        if (entry.kind == ZipEntry::StoredFile)
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        // For entries made on Unix the file mode sits in the upper 16 bits of the external
        // attributes, hence the shift. The data of such an entry is the target of the link.
        if (entry.kind == ZipEntry::Symlink)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        if (entry.kind == ZipEntry::Encrypted)
            zip_file_set_encryption(archive, index, ZIP_EM_AES_256, "secret");
    }
    // The archive is written only at this point, so errors in the sources show up here too. A
    // failed zip_close leaves the archive open, and zip_discard then releases it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    return readFile(scratch);
}

quint16 get16(const QByteArray& zip, qsizetype at)
{
    // ZIP numbers are little-endian: the bytes 0x34 0x12 give 0x1234. The casts to quint8 keep a
    // byte of 0x80 or more from turning negative and spoiling the upper half. Both bytes must lie
    // inside the array.
    return quint16(quint8(zip[at]) | (quint8(zip[at + 1]) << 8));
}

// The local header of the entry called name, or -1.
qsizetype localHeader(const QByteArray& zip, const QByteArray& name)
{
    // A local header has 30 fixed bytes followed by the name, whose length stands at offset 26.
    // The signature may also turn up by chance inside packed data, so a hit counts only when the
    // name matches: for Banners/9.jpg the 13 bytes from offset 30 are compared.
    for (qsizetype at = zip.indexOf("PK\3\4"); at >= 0; at = zip.indexOf("PK\3\4", at + 4)) {
        if (zip.mid(at + 30, get16(zip, at + 26)) == name)
            return at;
    }
    return -1;
}

// Where the stored (compressed) data of the entry called name begins.
qsizetype entryData(const QByteArray& zip, const QByteArray& name)
{
    const qsizetype at = localHeader(zip, name);
    // The data follows the 30 fixed bytes, the name and the extra field, whose length stands at
    // offset 28. The entry has to exist, because the -1 of localHeader is not treated separately
    // here.
    return at + 30 + get16(zip, at + 26) + get16(zip, at + 28);
}

// Sets the declared unpacked size of the entry called name, in its local header and in the central
// directory alike, so the archive stays self-consistent and only the size lies.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    const auto put32 = [&zip](qsizetype at, quint32 value) {
        // Writes the lowest byte first, so a size of 4 becomes the bytes 4, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((value >> (8 * i)) & 0xff);
    };
    // The unpacked size stands at offset 22 of the local header. The name must be present in the
    // archive.
    put32(localHeader(zip, name) + 22, size);
    // A central directory record has 46 fixed bytes, with the name length at offset 28 and the
    // unpacked size at offset 24. Both places have to agree, or the archive could be turned down
    // for the contradiction instead of for the data that exceeds its size.
    for (qsizetype at = zip.indexOf("PK\1\2"); at >= 0; at = zip.indexOf("PK\1\2", at + 4)) {
        if (zip.mid(at + 46, get16(zip, at + 28)) == name)
            put32(at + 24, size);
    }
    return zip;
}

// Every file and folder below root, hidden ones included, so a leftover temporary folder shows.
Files snapshot(const QString& root)
{
    Files files;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        // isDir follows links, so a link to a folder needs the second test to be recorded as a
        // link with its target. The trailing slash gives folders keys of their own, so a file that
        // replaced a folder of the same name shows as a difference.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            files.insert(relative + QLatin1Char('/'), {});
        else
            files.insert(relative, it.fileInfo().isSymLink() ? "-> " + it.fileInfo().symLinkTarget().toUtf8()
                                                             : readFile(path));
    }
    return files;
}

// Describes how two snapshots differ, or returns an empty string when they are equal. The first
// loop finds missing and changed entries, the second finds those that should not be there.
QString differences(const Files& actual, const Files& expected)
{
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            lines << QStringLiteral("missing %1").arg(it.key());
        else if (actual.value(it.key()) != it.value())
            lines << QStringLiteral("%1 holds \"%2\"")
                         .arg(it.key(), QString::fromUtf8(actual.value(it.key()).left(40)));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines << QStringLiteral("unexpected %1").arg(it.key());
    }
    return lines.join(QStringLiteral(", "));
}

} // namespace

class TestUpdateApply : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    // The edition that installFolder puts in place as Data.dat.
    QByteArray m_oldDatabase;
    // The edition carried by the good archive. Tests compare Data.dat with these bytes, so it has
    // to be placed unaltered.
    QByteArray m_newDatabase;
    // A sound SQLite file that has only a STREET table, so it opens and yet cannot serve as a
    // directory.
    QByteArray m_noFirmDatabase;
    // The Data_Update.dat entry must stay last: one test removes the last entry to leave the
    // database out, and the kill test swaps the last entry's data for a larger database.
    QList<ZipEntry> m_goodEntries;

    QString scratch(const char* name) const { return m_scratch.filePath(QLatin1String(name)); }
    // Each call overwrites the same scratch file, which does no harm because the bytes are
    // returned and the file is not needed afterwards.
    QByteArray zip(const QList<ZipEntry>& entries) const { return zipBytes(scratch("fixture.zip"), entries); }

    // An installed program folder: the old edition's database and one file in each data folder, the
    // banner read-only as installers tend to leave it.
    Files installFolder(const QString& root)
    {
        writeFile(root + QStringLiteral("/Data.dat"), m_oldDatabase);
        writeFile(root + QStringLiteral("/User.dat"), "bookmarks");
        writeFile(root + QStringLiteral("/Banners/1.jpg"), "old banner");
        writeFile(root + QStringLiteral("/Html/Slujbi/Spravka.html"), "old page");
        writeFile(root + QStringLiteral("/Map/Roads.dat"), "old roads");
        // The good archive brings a new Banners/1.jpg, so the apply has to replace a file it may
        // not open for writing. The permissions are set last because writeFile has to write the
        // content first.
        QFile::setPermissions(root + QStringLiteral("/Banners/1.jpg"),
                              QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // The snapshot is taken before a test adds its archive, so comparing with it also demands
        // that the archive is gone afterwards.
        return snapshot(root);
    }

    // What the good entries put in place, on top of an installed folder.
    static Files withGoodFiles(Files files)
    {
        files.insert(QStringLiteral("Banners/1.jpg"), "new banner");
        files.insert(QStringLiteral("Banners/2.jpg"), "second banner");
        files.insert(QStringLiteral("Html/Slujbi/Spravka.html"), "new page");
        // The folder needs a key of its own because the installed folder lacks it and snapshot
        // records folders. Data.dat is left out on purpose: some tests expect the new database and
        // others the old one.
        files.insert(QStringLiteral("Html/Firms/"), {});
        files.insert(QStringLiteral("Html/Firms/7.html"), "firm page");
        files.insert(QStringLiteral("Map/Roads.dat"), "new roads");
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        m_oldDatabase = directoryDatabase(scratch("old.dat"), "old edition");
        m_newDatabase = directoryDatabase(scratch("new.dat"), "new edition");
        m_noFirmDatabase =
            databaseBytes(scratch("nofirm.dat"), "CREATE TABLE STREET (ID integer, NAME text);"
                                                 "INSERT INTO STREET VALUES (1, 'new edition');");
        // The helpers report failure by an empty array; without this check later tests would fail
        // for a reason that is hard to trace.
        QVERIFY(!m_oldDatabase.isEmpty() && !m_newDatabase.isEmpty() && !m_noFirmDatabase.isEmpty());
        m_goodEntries = {
            {"Banners/", {}, ZipEntry::Folder},    {"Banners/1.jpg", "new banner"},
            {"Banners/2.jpg", "second banner"},    {"Html/Slujbi/Spravka.html", "new page"},
            {"Html/Firms/", {}, ZipEntry::Folder}, {"Html/Firms/7.html", "firm page"},
            {"Map/Roads.dat", "new roads"},        {"Data_Update.dat", m_newDatabase},
        };
    }

    void noArchiveChangesNothing()
    {
        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(!result.archiveFound);
        QVERIFY(!result.databaseReplaced);
        QVERIFY(!result.problem);
        const QString diff = differences(snapshot(dir.path()), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void goodArchiveIsApplied_data()
    {
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<Files>("placed"); // beyond the good entries' files

        // An empty last column stands for the complete set of good files; a row that fills it
        // lists everything its own archive places, apart from Data.dat.
        QTest::newRow("names as spelt") << "Data_Update.zip" << zip(m_goodEntries) << Files();
        QTest::newRow("archive named in other letter case")
            << "DATA_UPDATE.ZIP" << zip(m_goodEntries) << Files();
        // Existing names keep their spelling on disk: BANNERS/1.JPG replaces Banners/1.jpg. The
        // new file banners/7.jpg goes into the existing Banners folder instead of a second folder
        // beside it.
        QTest::newRow("entries named in other letter case go into the installed folders")
            << "Data_Update.zip"
            << zip({{"BANNERS/1.JPG", "new banner"},
                    {"banners/7.jpg", "seventh banner"},
                    {"html/SLUJBI/spravka.HTML", "new page"},
                    {"map/", {}, ZipEntry::Folder},
                    {"MAP/roads.dat", "new roads"},
                    {"DATA_UPDATE.DAT", m_newDatabase}})
            << Files{{"Banners/1.jpg", "new banner"},
                     {"Banners/7.jpg", "seventh banner"},
                     {"Html/Slujbi/Spravka.html", "new page"},
                     {"Map/Roads.dat", "new roads"}};
        QTest::newRow("backslash separators")
            << "Data_Update.zip"
            << zip({{"Banners\\3.jpg", "third banner"},
                    {"Html\\Slujbi\\Gosorgany.html", "bodies"},
                    {"Data_Update.dat", m_newDatabase}})
            << Files{{"Banners/3.jpg", "third banner"}, {"Html/Slujbi/Gosorgany.html", "bodies"}};
        QTest::newRow("name in UTF-8")
            << "Data_Update.zip" << zip({{"Html/Справка.html", "page"}, {"Data_Update.dat", m_newDatabase}})
            << Files{{"Html/Справка.html", "page"}};
        // These bytes are not valid UTF-8, so the name has to be read by the code page instead and
        // must give the same file as the row above.
        QTest::newRow("name in code page 866")
            << "Data_Update.zip"
            << zip({{"Html/\x91\xAF\xE0\xA0\xA2\xAA\xA0.html", "page"}, {"Data_Update.dat", m_newDatabase}})
            << Files{{"Html/Справка.html", "page"}};
    }

    void goodArchiveIsApplied()
    {
        QFETCH(QString, archiveName);
        QFETCH(QByteArray, archive);
        QFETCH(Files, placed);
        QVERIFY(!archive.isEmpty());

        QTemporaryDir dir;
        Files expected = installFolder(dir.path());
        writeFile(dir.filePath(archiveName), archive);

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.archiveFound);
        QVERIFY(result.databaseReplaced);
        QVERIFY2(!result.problem, qPrintable(shown(result)));
        QCOMPARE(firmName(dir.filePath(QStringLiteral("Data.dat"))), QByteArray("new edition"));

        if (placed.isEmpty())
            expected = withGoodFiles(expected);
        for (auto it = placed.cbegin(); it != placed.cend(); ++it)
            expected.insert(it.key(), it.value());
        expected.insert(QStringLiteral("Data.dat"), m_newDatabase);
        // The one step back: the database it replaced, under its kept name.
        expected.insert(QStringLiteral("Data.prev.dat"), m_oldDatabase);
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Another window still has the old Data.dat open when a start applies the update. Its writes must
    // not reach the new file, nor leave a journal beside it that would be played back onto it: the
    // engine sees that its file was renamed over and refuses them as read-only, so that window keeps
    // its banner counters in memory.
    void aWindowOpenOnTheOldDatabaseCannotWriteIntoTheNewOne()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        Database other(data);
        QVERIFY(other.tableExists(QStringLiteral("FIRM")));
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY2(result.databaseReplaced, qPrintable(shown(result)));
        try {
            other.execute(QStringLiteral("UPDATE FIRM SET NAME = 'written by the old window'"));
            QFAIL("the write into the renamed-over file went through");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ReadOnly);
        }
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("-journal")));
        QCOMPARE(firmName(data), QByteArray("new edition"));
    }

    void leftoverOfAnInterruptedStartIsRemoved()
    {
        QTemporaryDir dir;
        Files expected = withGoodFiles(installFolder(dir.path()));
        expected.insert(QStringLiteral("Data.dat"), m_newDatabase);
        expected.insert(QStringLiteral("Data.prev.dat"), m_oldDatabase);
        writeFile(dir.filePath(QStringLiteral(".Data_Update-a1b2c3/3")), "half a page");
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.databaseReplaced);
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A start killed while it moved the data files into place: some are new, the database is old, and its
    // temporary folder still holds the other files and a link to an installed file it read them with.
    // The next start clears the folder without touching what the link points to, and ends in the new state.
    void startKilledAmongTheRenamesEndsNew()
    {
        QTemporaryDir dir;
        Files expected = withGoodFiles(installFolder(dir.path()));
        writeFile(dir.filePath(QStringLiteral("Map/Roads.mid")), "installed attributes");
        expected.insert(QStringLiteral("Map/Roads.mid"), "installed attributes");
        expected.insert(QStringLiteral("Data.dat"), m_newDatabase);
        expected.insert(QStringLiteral("Data.prev.dat"), m_oldDatabase);
        writeFile(dir.filePath(QStringLiteral("Banners/2.jpg")), "second banner");
        const QString leftover = dir.filePath(QStringLiteral(".Data_Update-k1l2m3/files/Map"));
        writeFile(leftover + QStringLiteral("/Roads.dat"), "new roads");
        QCOMPARE(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("Map/Roads.mid"))).constData(),
                           QFile::encodeName(leftover + QStringLiteral("/Roads.mid")).constData()),
                 0);
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY2(result.databaseReplaced, qPrintable(shown(result)));
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A database that cannot be the directory refuses the whole archive: its data files are unpacked
    // and thrown away with it, and the installation stays as it was.
    void refusedDatabaseChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("update"); // the Data_Update.dat entry; null for none
        QTest::addColumn<UpdateCauseKind>("cause");
        QTest::addColumn<QString>("reason"); // a part of the engine's or the schema check's message

        using K = UpdateCauseKind;
        QTest::newRow("no Data_Update.dat") << QByteArray() << K::NoDatabase << QString();
        QTest::newRow("Data_Update.dat is not SQLite")
            << QByteArray("not a database at all") << K::DatabaseNotSqlite << QString();
        QTest::newRow("Data_Update.dat is empty")
            << QByteArray("") << K::NotADirectory << "the table FIRM is missing";
        QTest::newRow("SQLite without FIRM")
            << m_noFirmDatabase << K::NotADirectory << "the table FIRM is missing";

        // A page of the notes overwritten: the file still opens and its schema is whole.
        QByteArray damaged = directoryDatabase(scratch("damaged.dat"), "new edition", 64);
        const qsizetype page = (damaged.size() / 4096 - 2) * 4096;
        damaged.replace(page, 200, QByteArray(200, '\x55'));
        QTest::newRow("a damaged page") << damaged << K::DatabaseDamaged << QString();

        // An index whose entries belong to another column: every page reads and no statement fails, only
        // the engine's integrity check finds it.
        QByteArray stale = kDirectorySchema;
        stale +=
            "INSERT INTO FIRM (ID, NAME) VALUES (1, 'new edition');"
            "INSERT INTO NOTE VALUES (1, 'first'), (2, 'second'), (3, 'third');"
            "CREATE INDEX NOTE_NAME ON NOTE (NAME);"
            "PRAGMA writable_schema = ON;"
            "UPDATE sqlite_schema SET sql = 'CREATE INDEX NOTE_NAME ON NOTE (ID)' WHERE name = 'NOTE_NAME';";
        QTest::newRow("an index that disagrees with its table")
            << databaseBytes(scratch("stale-index.dat"), stale) << K::DatabaseDamaged
            << "missing from index NOTE_NAME";

        const QByteArray schema(kDirectorySchema);
        QTest::newRow("no Banners_Tab")
            << databaseBytes(scratch("nobanners.dat"),
                             QByteArray(schema).replace("TABLE Banners_Tab ", "TABLE Banners_Old "))
            << K::NotADirectory << "the table Banners_Tab is missing";
        QTest::newRow("ADDRESS without CITY_ID")
            << databaseBytes(scratch("nocity.dat"), QByteArray(schema).replace(", CITY_ID integer", ""))
            << K::NotADirectory << "the table ADDRESS has no column CITY_ID";
    }

    void refusedDatabaseChangesNothing()
    {
        QFETCH(QByteArray, update);
        QFETCH(UpdateCauseKind, cause);
        QFETCH(QString, reason);

        QList<ZipEntry> entries = m_goodEntries;
        entries.removeLast();
        if (!update.isNull())
            entries.append({"Data_Update.dat", update});
        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(entries));

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.archiveFound);
        QVERIFY(!result.databaseReplaced);
        QVERIFY2(reported(result, UpdateApplyProblem::Refused, cause) &&
                     result.cause->detail.contains(reason),
                 qPrintable(shown(result)));
        // The archive is gone, everything installed stays and no Data_Update.dat is left behind.
        const QString diff = differences(snapshot(dir.path()), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The caller's check sees the data files unpacked under the names they will be installed as, with
    // the installed files that share a layer's base name beside them, while nothing installed has
    // changed yet.
    void filesCheckSeesTheFilesAsInstalled()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Map/Roads.mid")), "installed attributes");
        writeFile(dir.filePath(QStringLiteral("Map/Forest.dat")), "installed forest");
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip({{"MAP/roads.DAT", "new roads"},
                                                                        {"banners/7.jpg", "seventh banner"},
                                                                        {"Html/Firms/", {}, ZipEntry::Folder},
                                                                        {"Html/Firms/7.html", "firm page"},
                                                                        {"Data_Update.dat", m_newDatabase}}));

        Files seen;
        QStringList listed;
        Files installedMeanwhile;
        const UpdateFilesCheck check = [&](const StagedUpdateFiles& staged) {
            listed = staged.files;
            seen = snapshot(staged.folder);
            installedMeanwhile = snapshot(dir.path());
            return QString();
        };
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()), {}, {}, check);
        QVERIFY2(result.databaseReplaced, qPrintable(shown(result)));

        QCOMPARE(listed, (QStringList{QStringLiteral("Map/Roads.dat"), QStringLiteral("Banners/7.jpg"),
                                      QStringLiteral("Html/Firms/7.html")}));
        QCOMPARE(seen.value(QStringLiteral("Map/Roads.dat")), QByteArray("new roads"));
        QCOMPARE(seen.value(QStringLiteral("Banners/7.jpg")), QByteArray("seventh banner"));
        QVERIFY(seen.contains(QStringLiteral("Html/Firms/")));
        // The companion is the installed file itself, which the apply leaves alone.
        QCOMPARE(seen.value(QStringLiteral("Map/Roads.mid")),
                 "-> " + dir.filePath(QStringLiteral("Map/Roads.mid")).toUtf8());
        QVERIFY(!seen.contains(QStringLiteral("Map/Forest.dat")));
        QVERIFY(!seen.contains(QStringLiteral("Banners/1.jpg")));

        QCOMPARE(installedMeanwhile.value(QStringLiteral("Map/Roads.dat")), QByteArray("old roads"));
        QCOMPARE(installedMeanwhile.value(QStringLiteral("Data.dat")), m_oldDatabase);
        QVERIFY(!installedMeanwhile.contains(QStringLiteral("Banners/7.jpg")));

        QCOMPARE(readFile(dir.filePath(QStringLiteral("Map/Roads.dat"))), QByteArray("new roads"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Map/Roads.mid"))), QByteArray("installed attributes"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Banners/7.jpg"))), QByteArray("seventh banner"));
        QVERIFY(!snapshot(dir.path()).contains(QStringLiteral("Data_Update.zip")));
    }

    // Data files the caller's check refuses (a layer that does not read, a picture that does not load)
    // refuse the whole archive, the good database with them.
    void refusedDataFilesChangeNothing_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("the check says why") << false;
        QTest::newRow("the check throws") << true;
    }

    void refusedDataFilesChangeNothing()
    {
        QFETCH(bool, throws);
        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));

        const UpdateFilesCheck check = [&](const StagedUpdateFiles& staged) -> QString {
            const QString why = staged.folder + QStringLiteral("Map/Roads.dat: the layer is truncated");
            if (throws)
                throw std::runtime_error(why.toStdString());
            return why;
        };
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()), {}, {}, check);
        QVERIFY(!result.databaseReplaced);
        // The file is named as installed, not by its temporary path.
        QVERIFY2(reported(result, UpdateApplyProblem::Refused, UpdateCauseKind::DataFilesUnusable),
                 qPrintable(shown(result)));
        QCOMPARE(result.cause->detail, QStringLiteral("Map/Roads.dat: the layer is truncated"));
        const QString diff = differences(snapshot(dir.path()), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Another window writes into the old Data.dat (a banner counter) while a start applies the update: the
    // apply waits for the write to end instead of giving up, and the new database takes the name.
    void busyWriterIsWaitedFor()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));

        sqlite3* writer = nullptr;
        QCOMPARE(
            sqlite3_open_v2(QFile::encodeName(data).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE FIRM SET NAME = 'counted'", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        int committed = -1;
        std::unique_ptr<QThread> release(QThread::create([&] {
            QThread::msleep(1000);
            committed = sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        }));
        QElapsedTimer clock;
        clock.start();
        release->start();
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        const qint64 waited = clock.elapsed();
        release->wait();
        sqlite3_close(writer);

        QCOMPARE(committed, SQLITE_OK);
        QVERIFY2(result.databaseReplaced, qPrintable(shown(result)));
        QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
        QCOMPARE(journalsBeside(data), QStringList());
        QCOMPARE(readFile(data), m_newDatabase);
    }

    void unsafeArchiveIsRefused_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<UpdateCauseKind>("cause"); // -1: any, as long as the entry is named
        using K = UpdateCauseKind;

        // The bad entry comes last, after entries that would be unpacked if checking went along.
        const auto goodAnd = [this](QList<ZipEntry> bad) { return zip(m_goodEntries + bad); };
        QTest::newRow("absolute path") << goodAnd({{"/Banners/9.jpg", "x"}}) << K::AbsolutePath;
        QTest::newRow("parent component")
            << goodAnd({{"Banners/../../outside.txt", "x"}}) << K::ParentComponent;
        QTest::newRow("parent component at the top") << goodAnd({{"../Data.dat", "x"}}) << K::ParentComponent;
        QTest::newRow("backslash traversal")
            << goodAnd({{"Banners\\..\\..\\outside.txt", "x"}}) << K::ParentComponent;
        QTest::newRow("parent component in a folder entry")
            << goodAnd({{"Map/../..", {}, ZipEntry::Folder}}) << K::ParentComponent;
        QTest::newRow("dot component") << goodAnd({{"Banners/./9.jpg", "x"}}) << K::DotComponent;
        QTest::newRow("empty component") << goodAnd({{"Banners//9.jpg", "x"}}) << K::EmptyComponent;
        QTest::newRow("drive letter") << goodAnd({{"C:/Banners/9.jpg", "x"}}) << K::Drive;
        QTest::newRow("drive-relative name") << goodAnd({{"c:Data_Update.dat", "x"}}) << K::Drive;
        QTest::newRow("symbolic link")
            << goodAnd({{"Banners/9.jpg", "../../outside", ZipEntry::Symlink}}) << K::SymbolicLink;
        QTest::newRow("program file") << goodAnd({{"telmaris", "\x7f"
                                                               "ELF"}})
                                      << K::OutsideDataFolders;
        QTest::newRow("library in its own folder") << goodAnd({{"lib/x.so", "\x7f"
                                                                            "ELF"}})
                                                   << K::OutsideDataFolders;
        QTest::newRow("Data_Update.dat below another folder")
            << goodAnd({{"Other/Data_Update.dat", "x"}}) << K::OutsideDataFolders;
        QTest::newRow("Data_Update.dat as a folder")
            << goodAnd({{"Data_Update.dat", {}, ZipEntry::Folder}}) << K::OutsideDataFolders;
        QTest::newRow("file named like a data folder") << goodAnd({{"Map", "x"}}) << K::FileAsDataFolder;
        QTest::newRow("same file twice in other letter case")
            << goodAnd({{"BANNERS/1.JPG", "x"}}) << K::Twice;
        QTest::newRow("file where another entry needs a folder")
            << goodAnd({{"Map/Layers", "x"}, {"Map/Layers/Forest.dat", "y"}}) << K::FileWhereEntryNeedsFolder;

        QList<ZipEntry> many;
        for (int i = 0; i < 10001; ++i)
            many.append({"Banners/" + QByteArray::number(i) + ".jpg", {}});
        QTest::newRow("10,001 entries") << zip(many) << K::TooManyEntries;

        // Declared 4 bytes, holds 10: once stored as is, once deflated.
        QTest::newRow("stored entry larger than declared")
            << withDeclaredSize(goodAnd({{"Banners/9.jpg", "0123456789", ZipEntry::StoredFile}}),
                                "Banners/9.jpg", 4)
            << K(-1);
        QTest::newRow("deflated entry larger than declared")
            << withDeclaredSize(goodAnd({{"Banners/9.jpg", QByteArray(10000, 'a')}}), "Banners/9.jpg", 4)
            << K::MoreThanDeclared;

        QByteArray damaged = goodAnd({{"Banners/9.jpg", QByteArray(10000, 'a')}});
        const qsizetype data = entryData(damaged, "Banners/9.jpg");
        damaged[data + 2] = char(damaged[data + 2] ^ 0x55);
        QTest::newRow("damaged entry data") << damaged << K::EntryNotRead;

        const QByteArray good = zip(m_goodEntries);
        QTest::newRow("not a ZIP archive") << QByteArray("this is no archive") << K::NotOpened;
        QTest::newRow("truncated ZIP archive") << good.left(good.size() / 2) << K::NotOpened;

        if (encryptionAvailable())
            QTest::newRow("encrypted entry")
                << goodAnd({{"Banners/9.jpg", "x", ZipEntry::Encrypted}}) << K::Encrypted;
    }

    void unsafeArchiveIsRefused()
    {
        QFETCH(QByteArray, archive);
        QFETCH(UpdateCauseKind, cause);
        QVERIFY(!archive.isEmpty());

        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.archiveFound);
        QVERIFY(!result.databaseReplaced);
        if (int(cause) >= 0) {
            QVERIFY2(reported(result, UpdateApplyProblem::Refused, cause), qPrintable(shown(result)));
        } else {
            QVERIFY2(reported(result, UpdateApplyProblem::Refused) && result.cause,
                     qPrintable(shown(result)));
            QCOMPARE(result.cause->entry, QStringLiteral("Banners/9.jpg"));
        }
        if (cause == UpdateCauseKind::TooManyEntries)
            QCOMPARE(result.cause->figure, qint64(10001));
        // Nothing unpacked, nothing left over, and the archive removed so the next start does not retry it.
        const QString diff = differences(snapshot(dir.path()), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The fuzzer's entry point sees the archive as the apply does: the same entries are accepted and
    // refused, with the same reason, without a program folder.
    void archiveProblemFromBytes_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<int>("cause"); // -1 when accepted

        using K = UpdateCauseKind;
        QTest::newRow("good archive") << zip(m_goodEntries) << -1;
        QTest::newRow("code page 866 name")
            << zip({{"Html/\x91\xAF\xE0\xA0\xA2\xAA\xA0.html", "page"}}) << -1;
        QTest::newRow("parent component")
            << zip({{"Banners/../../outside.txt", "x"}}) << int(K::ParentComponent);
        QTest::newRow("symbolic link")
            << zip({{"Banners/9.jpg", "../../outside", ZipEntry::Symlink}}) << int(K::SymbolicLink);
        QTest::newRow("same file twice")
            << zip(m_goodEntries + QList<ZipEntry>{{"BANNERS/1.JPG", "x"}}) << int(K::Twice);
        QTest::newRow("not a ZIP archive") << QByteArray("this is no archive") << int(K::NotOpened);
        QTest::newRow("empty input reads as an archive without entries") << QByteArray("") << -1;
    }

    void archiveProblemFromBytes()
    {
        QFETCH(QByteArray, archive);
        QFETCH(int, cause);
        const std::optional<UpdateCause> problem = updateArchiveProblem(archive);
        QCOMPARE(problem ? int(problem->kind) : -1, cause);
    }

    void limits_data()
    {
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxUnpackedBytes");
        QTest::addColumn<bool>("accepted");

        // Two entries: the new database and a 10-byte banner.
        const qint64 total = m_newDatabase.size() + 10;
        QTest::newRow("entries and unpacked size at the limits") << qint64(2) << total << true;
        QTest::newRow("unpacked size one byte over the limit") << qint64(2) << total - 1 << false;
        QTest::newRow("one entry over the limit") << qint64(1) << total << false;
    }

    void limits()
    {
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, maxUnpackedBytes);
        QFETCH(bool, accepted);

        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")),
                  zip({{"Banners/1.jpg", "0123456789"}, {"Data_Update.dat", m_newDatabase}}));

        const UpdateApplyResult result =
            applyPendingUpdate(ProgramFolder(dir.path()), {maxEntries, maxUnpackedBytes});
        QCOMPARE(result.databaseReplaced, accepted);
        QCOMPARE(reported(result, UpdateApplyProblem::Refused), !accepted);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Banners/1.jpg"))),
                 accepted ? QByteArray("0123456789") : QByteArray("old banner"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Data_Update.zip"))));
        if (!accepted) {
            const QString diff = differences(snapshot(dir.path()), before);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // A signed edition's check of a pending archive decides before anything is unpacked: refused, the
    // archive goes with its manifest; a local fault keeps both; vouched for, the archive may unpack to
    // the vouched limit, over the one an archive nothing vouches for is held to.
    void signedArchiveFollowsItsCheck_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("kept"); // the archive and its manifest stay for the next start
        using V = EditionCheck::Verdict;
        QTest::newRow("vouched for: unpacks over the plain limit") << int(V::Passed) << true << false;
        QTest::newRow("no manifest: held to the plain limit") << int(V::NotChecked) << false << false;
        QTest::newRow("refused") << int(V::Refused) << false << false;
        QTest::newRow("not checked on this machine") << int(V::LocalFault) << false << true;
    }

    void signedArchiveFollowsItsCheck()
    {
        QFETCH(int, verdict);
        QFETCH(bool, replaced);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        const QByteArray archive = zip({{"Data_Update.dat", m_newDatabase}});
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);
        writeFile(dir.filePath(QStringLiteral("Data_Update.json")), "{}");
        QStringList asked;
        SignedUpdateHooks hooks;
        hooks.vouch = [&](UpdateForm form, const QString& pending, const QString& manifest) {
            asked << QStringLiteral("%1 %2 %3")
                         .arg(form == UpdateForm::Full ? "full" : "delta", QFileInfo(pending).fileName(),
                              QFileInfo(manifest).fileName());
            return EditionCheck{EditionCheck::Verdict(verdict), 7, QStringLiteral("why")};
        };
        UpdateLimits limits;
        limits.maxUnpackedBytes = m_newDatabase.size() - 1;
        limits.maxVouchedUnpackedBytes = m_newDatabase.size();

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()), limits, {}, {}, {}, hooks);
        QCOMPARE(asked, QStringList{"full Data_Update.zip Data_Update.json"});
        QCOMPARE(result.databaseReplaced, replaced);
        QCOMPARE(result.applied == UpdateForm::Full, replaced);
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("Data_Update.zip"))), kept);
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("Data_Update.json"))), kept);
        if (EditionCheck::Verdict(verdict) == EditionCheck::Verdict::Refused) {
            QVERIFY(reported(result, UpdateApplyProblem::Refused, UpdateCauseKind::EditionRefused));
            QCOMPARE(result.cause->figure, 7);
        }
        if (replaced) {
            QCOMPARE(readFile(dir.filePath(QStringLiteral("Data.dat"))), m_newDatabase);
        } else {
            Files expected = before;
            if (kept) {
                expected.insert(QStringLiteral("Data_Update.zip"), archive);
                expected.insert(QStringLiteral("Data_Update.json"), "{}");
            }
            const QString diff = differences(snapshot(dir.path()), expected);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // A pending delta is applied only through the hooks, to a copy: what they answer decides what stays.
    void pendingDeltaFollowsItsHooks_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QStringList>("left"); // the update's files left in the folder
        QTest::addColumn<bool>("replaced");
        using V = EditionCheck::Verdict;
        const QStringList pending{"Data_Update.delta", "Data_Update.json"};
        QTest::newRow("Data.dat is the target already") << int(V::Installed) << QStringList() << true;
        QTest::newRow("refused: the next download takes the archive")
            << int(V::Refused) << QStringList{".Data_Update.delta-refused"} << false;
        QTest::newRow("not applied on this machine") << int(V::LocalFault) << pending << false;
    }

    void pendingDeltaFollowsItsHooks()
    {
        QFETCH(int, verdict);
        QFETCH(QStringList, left);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        installFolder(dir.path());
        const QByteArray installed = readFile(dir.filePath(QStringLiteral("Data.dat")));
        writeFile(dir.filePath(QStringLiteral("Data_Update.delta")), "delta");
        writeFile(dir.filePath(QStringLiteral("Data_Update.json")), "{}");
        // Without the hooks a delta is no archive: left alone.
        QVERIFY(!applyPendingUpdate(ProgramFolder(dir.path())).archiveFound);

        QByteArray copied;
        SignedUpdateHooks hooks;
        hooks.applyDelta = [&](const QString& copy, const QString&, const QString&) {
            copied = readFile(copy);
            writeFile(copy, "changed"); // whatever the delta did to the copy, it is not put in place
            return EditionCheck{EditionCheck::Verdict(verdict), 0, {}};
        };
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()), {}, {}, {}, {}, hooks);
        QVERIFY(result.archiveFound);
        QCOMPARE(copied, installed);
        QCOMPARE(result.databaseReplaced, replaced);
        QCOMPARE(result.applied == UpdateForm::Delta, replaced);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Data.dat"))), installed);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*Data_Update*")}, QDir::Files | QDir::Hidden, QDir::Name),
                 left);
    }

    // A delta keeps no step back of its own, so the base an earlier full update kept, two editions back
    // once the delta is in place, goes with its log rather than be offered as the previous one.
    void deltaDropsAnOlderStepBack()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const ProgramFolder folder(dir.path());
        const QString log = dir.filePath(QStringLiteral("ChangeLog.json"));
        writeFile(dir.filePath(QStringLiteral("Data.prev.dat")), readFile(dir.filePath(QStringLiteral("Data.dat"))));
        writeFile(dir.filePath(QStringLiteral("ChangeLog.prev.json")), "the log of the edition before");
        writeFile(dir.filePath(QStringLiteral("Data_Update.delta")), "delta");
        writeFile(dir.filePath(QStringLiteral("Data_Update.json")), "{}");
        QVERIFY(previousDatabaseKept(folder));
        SignedUpdateHooks hooks;
        // The next edition's rows, with the banners a delta's result is checked for against the installed
        // pictures.
        QByteArray sql = kDirectorySchema;
        sql += "INSERT INTO FIRM (ID, NAME) VALUES (1, 'next edition');"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33)"
               " INSERT INTO Banners_Tab (BANNER_NAME, ADDRESS_ID) SELECT i, i FROM n;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
               " INSERT INTO Banners_Main_Tab (ID) SELECT i FROM n;";
        const QByteArray next = databaseBytes(scratch("next-with-banners.dat"), sql);
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Banners")));
        for (int i = 1; i <= 33; ++i)
            writeFile(dir.filePath(QStringLiteral("Banners/%1.jpg").arg(i)), "jpeg");
        hooks.applyDelta = [&](const QString& copy, const QString&, const QString&) {
            writeFile(copy, next);
            return EditionCheck{EditionCheck::Verdict::Passed, 0, {}};
        };
        const UpdateApplyResult result = applyPendingUpdate(folder, {}, {}, {}, log, hooks);
        QVERIFY2(result.databaseReplaced && !result.problem,
                 qPrintable(result.problem ? UpdateTexts::applyProblem(*result.problem, result.cause) : QString()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Data.dat"))), next);
        QVERIFY(!previousDatabaseKept(folder));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("ChangeLog.prev.json"))));
    }

    // An entry the installed folder has no room for would stop every start half-way: the archive is
    // refused whole before anything is unpacked, and removed.
    void collidingArchiveIsRefused_data()
    {
        QTest::addColumn<QString>("obstacle"); // a file written at this relative path, or none
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<UpdateCauseKind>("cause");
        QTest::addColumn<QString>("path"); // the installed file in the way, as it is spelt there

        using K = UpdateCauseKind;
        QTest::newRow("a file over an installed folder")
            << "Map/Roads.dat/Layer.dat" << zip(m_goodEntries) << K::FileEntryOverFolder << QString();
        QTest::newRow("a folder entry over an installed file")
            << "Html/Firms" << zip(m_goodEntries) << K::FolderEntryOverFile << QString();
        QTest::newRow("a file below an installed file")
            << "Html/Firms" << zip({{"Html/Firms/7.html", "firm page"}, {"Data_Update.dat", m_newDatabase}})
            << K::FolderOverInstalledFile << "Html/Firms";
        QTest::newRow("a file below an installed file in other letter case")
            << "Html/Firms" << zip({{"HTML/FIRMS/7.html", "firm page"}, {"Data_Update.dat", m_newDatabase}})
            << K::FolderOverInstalledFile << "Html/Firms";

        // Every component within the system's limit, the whole path beyond it.
        QByteArray deep = "Html";
        for (int i = 0; i < PATH_MAX / 200 + 1; ++i)
            deep += '/' + QByteArray(200, 'a' + char(i % 26));
        QTest::newRow("a path longer than the system takes") << QString()
                                                             << zip({{"Banners/1.jpg", "new banner"},
                                                                     {deep + "/page.html", "page"},
                                                                     {"Data_Update.dat", m_newDatabase}})
                                                             << K::LongPath << QString();
    }

    void collidingArchiveIsRefused()
    {
        QFETCH(QString, obstacle);
        QFETCH(QByteArray, archive);
        QFETCH(UpdateCauseKind, cause);
        QFETCH(QString, path);
        QVERIFY(!archive.isEmpty());

        QTemporaryDir dir;
        installFolder(dir.path());
        if (!obstacle.isEmpty()) {
            QFile::remove(dir.filePath(QStringLiteral("Map/Roads.dat")));
            writeFile(dir.filePath(obstacle), "in the way");
        }
        const Files before = snapshot(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.archiveFound);
        QVERIFY(!result.databaseReplaced);
        QVERIFY2(reported(result, UpdateApplyProblem::Refused, cause), qPrintable(shown(result)));
        QCOMPARE(result.cause->path, path);
        const QString diff = differences(snapshot(dir.path()), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Data.dat cannot be replaced (here a folder stands in its name), which is this machine's fault:
    // the old state stays with the archive for the next start, and no new database lies about.
    void failedReplacementKeepsArchive()
    {
        QTemporaryDir dir;
        Files expected = installFolder(dir.path());
        QFile::remove(dir.filePath(QStringLiteral("Data.dat")));
        writeFile(dir.filePath(QStringLiteral("Data.dat/inside")), "x");
        expected.remove(QStringLiteral("Data.dat"));
        expected.insert(QStringLiteral("Data.dat/"), {});
        expected.insert(QStringLiteral("Data.dat/inside"), "x");
        const QByteArray archive = zip(m_goodEntries);
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(result.archiveFound);
        QVERIFY(!result.databaseReplaced);
        QVERIFY2(reported(result, UpdateApplyProblem::Kept),
                 qPrintable(shown(result)));
        expected = withGoodFiles(expected);
        expected.insert(QStringLiteral("Data_Update.zip"), archive);
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A temporary folder of a start killed while unpacking goes at the next start, archive or not.
    void leftoverWithoutArchiveIsRemoved()
    {
        QTemporaryDir dir;
        const Files expected = installFolder(dir.path());
        // No archive is written in this test, so the clearing must not depend on finding one.
        writeFile(dir.filePath(QStringLiteral(".Data_Update-x9y8z7/8")), "half a database");
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(!result.archiveFound);
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A full disk, stood in for by a file size limit: the unpack error gives the system's reason, and the
    // archive stays for the next start.
    void writeFailureGivesSystemReason()
    {
        QTemporaryDir dir;
        const Files before = installFolder(dir.path());
        const QByteArray archive =
            zip({{"Banners/9.jpg", QByteArray(256 * 1024, 'b')}, {"Data_Update.dat", m_newDatabase}});
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Not a multiple of the writes, so one of them falls short first, as on a disk that fills up.
        small.rlim_cur = 100 * 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        QVERIFY(!result.databaseReplaced);
        QVERIFY2(reported(result, UpdateApplyProblem::Kept, UpdateCauseKind::EntryNotUnpacked),
                 qPrintable(shown(result)));
        QCOMPARE(result.cause->entry, QStringLiteral("Banners/9.jpg"));
        QCOMPARE(result.cause->detail, QString::fromLocal8Bit(std::strerror(EFBIG)));
        Files expected = before;
        expected.insert(QStringLiteral("Data_Update.zip"), archive);
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A banner counter write killed part-way leaves Data.dat changed and its rollback journal hot. The
    // journal belongs to the old file: played back into the new one it would damage it.
    void hotJournalOfTheOldDatabaseIsSettled()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        writeFile(data, directoryDatabase(scratch("busy.dat"), "old edition", 1024));
        QVERIFY(test::killMidWrite(data, "UPDATE NOTE SET NAME = 'changed ' || NAME"));
        QVERIFY2(QFileInfo(data + QStringLiteral("-journal")).size() > 0, "the writer left no journal");

        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));
        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY2(result.databaseReplaced, qPrintable(shown(result)));
        QCOMPARE(journalsBeside(data), QStringList());
        QCOMPARE(integrityOf(data), QStringLiteral("ok"));
        QCOMPARE(firmName(data), QByteArray("new edition"));
        QCOMPARE(readFile(data), m_newDatabase);
    }

    // A journal that cannot be settled (here a folder stands in its name; a read-only program folder
    // does the same for a real one) keeps the old database, the old data files and the archive, and
    // says why.
    void unsettledJournalKeepsEverything()
    {
        QTemporaryDir dir;
        Files expected = installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data.dat-journal/inside")), "x");
        expected.insert(QStringLiteral("Data.dat-journal/"), {});
        expected.insert(QStringLiteral("Data.dat-journal/inside"), "x");
        const QByteArray archive = zip(m_goodEntries);
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), archive);
        expected.insert(QStringLiteral("Data_Update.zip"), archive);

        const UpdateApplyResult result = applyPendingUpdate(ProgramFolder(dir.path()));
        QVERIFY(!result.databaseReplaced);
        QVERIFY2(reported(result, UpdateApplyProblem::Kept, UpdateCauseKind::OldDatabaseNotSettled),
                 qPrintable(shown(result)));
        const QString diff = differences(snapshot(dir.path()), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Two starts on one folder: the second waits for the first, instead of clearing its temporary
    // folder or applying the archive beside it.
    void secondStartWaitsForTheFirst()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        writeFile(dir.filePath(QStringLiteral("Data_Update.zip")), zip(m_goodEntries));
        // The name looks like a leftover of an interrupted start, which the second start would
        // clear away if it did not wait.
        const QString staging = dir.filePath(QStringLiteral(".Data_Update-first/0"));
        writeFile(staging, "the first start's file");

        // This process stands in for the first start, holding the program folder's lock.
        const int folderFd =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folderFd >= 0);
        QCOMPARE(::flock(folderFd, LOCK_EX), 0);
        QProcess second;
        second.start(QStringLiteral(UPDATEAPPLY_HELPER), {QStringLiteral("apply"), dir.path()});
        QVERIFY(second.waitForStarted(10000));
        // Still running after half a second means that the helper is waiting; the two checks below
        // show that it has changed nothing so far.
        QVERIFY(!second.waitForFinished(500));
        QVERIFY(QFileInfo::exists(staging));
        QCOMPARE(firmName(dir.filePath(QStringLiteral("Data.dat"))), QByteArray("old edition"));

        ::close(folderFd);
        // Closing the descriptor has released the lock, so the helper now gets its turn, clears
        // the leftover folder and applies the archive.
        QVERIFY(second.waitForFinished(30000));
        QVERIFY2(second.exitCode() == 0, second.readAllStandardOutput().constData());
        QVERIFY(!QFileInfo::exists(staging));
        QCOMPARE(firmName(dir.filePath(QStringLiteral("Data.dat"))), QByteArray("new edition"));
    }

    // Starts killed at random moments of an apply. After each kill Data.dat passes the integrity check
    // and is wholly the old edition with the archive still there, or wholly the new one; the next start
    // then ends with the new one, the old one kept as the step back. TELMARIS_KILL_TEST_RUNS and
    // TELMARIS_KILL_TEST_MB make it a longer run by hand (say 300 runs of 40 MB); by default it runs for
    // a few seconds on small databases.
    void killedApplyLeavesOldOrNew()
    {
        const int runs = qEnvironmentVariableIntValue("TELMARIS_KILL_TEST_RUNS");
        const int mebibytes = qEnvironmentVariableIsSet("TELMARIS_KILL_TEST_MB")
                                  ? qMax(1, qEnvironmentVariableIntValue("TELMARIS_KILL_TEST_MB"))
                                  : 4;
        const QByteArray oldDatabase =
            directoryDatabase(scratch("kill-old.dat"), "old edition", mebibytes * 1024);
        const QByteArray newDatabase =
            directoryDatabase(scratch("kill-new.dat"), "new edition", mebibytes * 1024);
        const qint64 oldNotes = noteCount(scratch("kill-old.dat"));
        const qint64 newNotes = noteCount(scratch("kill-new.dat"));
        QList<ZipEntry> entries = m_goodEntries;
        entries.last().data = newDatabase;
        const QString archive = scratch("kill.zip");
        writeFile(archive, zip(entries));

        QTemporaryDir root;
        int folderNumber = 0;
        const auto freshFolder = [&]() {
            const QString folder = root.filePath(QString::number(folderNumber++));
            installFolder(folder);
            writeFile(folder + QStringLiteral("/Data.dat"), oldDatabase);
            QFile::copy(archive, folder + QStringLiteral("/Data_Update.zip"));
            return folder;
        };
        const auto start = [](const QString& folder) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(UPDATEAPPLY_HELPER), {QStringLiteral("apply"), folder});
            return process;
        };

        // How long an apply takes here, so the kills fall over the whole of it.
        QElapsedTimer clock;
        {
            const QString folder = freshFolder();
            clock.start();
            auto process = start(folder);
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
        }
        const qint64 applyMicroseconds = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);

        QMap<QString, int> outcomes;
        clock.start();
        for (int run = 0; runs > 0 ? run < runs : clock.elapsed() < 4000; ++run) {
            const QString folder = freshFolder();
            const QString data = folder + QStringLiteral("/Data.dat");
            const QString pending = folder + QStringLiteral("/Data_Update.zip");
            auto process = start(folder);
            QVERIFY(process->waitForStarted(10000));
            QThread::usleep(QRandomGenerator::global()->bounded(applyMicroseconds * 6 / 5));
            process->kill();
            QVERIFY(process->waitForFinished(10000));

            QCOMPARE(journalsBeside(data), QStringList());
            QCOMPARE(integrityOf(data), QStringLiteral("ok"));
            const QByteArray edition = firmName(data);
            const bool archiveThere = QFileInfo::exists(pending);
            if (edition == "old edition") {
                QVERIFY2(archiveThere, "the old edition is left without the archive");
                QCOMPARE(noteCount(data), oldNotes);
            } else {
                QCOMPARE(edition, QByteArray("new edition"));
                QCOMPARE(noteCount(data), newNotes);
            }
            // Killed among the renames of the data files: those moved are new, the archive redoes the rest.
            const bool newFiles = readFile(folder + QStringLiteral("/Map/Roads.dat")) == "new roads";
            ++outcomes[QString::fromLatin1(edition) +
                       (edition == "old edition" && newFiles ? ", new files," : "") +
                       (archiveThere ? " with the archive" : " without it")];

            auto next = start(folder);
            QVERIFY(next->waitForFinished(60000));
            QCOMPARE(readFile(data), newDatabase);
            // However the first start ended, the step back is the old edition, whole.
            const QString previous = folder + QStringLiteral("/Data.prev.dat");
            QCOMPARE(firmName(previous), QByteArray("old edition"));
            QCOMPARE(noteCount(previous), oldNotes);
            const Files after = snapshot(folder);
            QVERIFY(!after.contains(QStringLiteral("Data_Update.zip")));
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                QVERIFY2(!it.key().startsWith(QLatin1Char('.')), qPrintable(it.key()));
            QCOMPARE(after.value(QStringLiteral("Map/Roads.dat")), QByteArray("new roads"));
            QDir(folder).removeRecursively();
        }
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            qInfo("%s: %d", qPrintable(it.key()), it.value());
        qInfo("apply of %d MiB databases: %lld ms", mebibytes, applyMicroseconds / 1000);
    }

    // The step back and forth on one folder. An update keeps the database it replaces and that one's
    // change log; a rollback puts both back with the banner counters of the session since, leaves the
    // bookmarks and the data files as they are, and leaves no previous base, so a second rollback is
    // refused without a change; an update after it keeps the rolled-back base as the step back.
    void stepBackAndForth()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const ProgramFolder folder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        const QString previous = dir.filePath(QStringLiteral("Data.prev.dat"));
        const QString log = dir.filePath(QStringLiteral("ChangeLog.json"));
        const QString previousLog = dir.filePath(QStringLiteral("ChangeLog.prev.json"));
        const QString archive = dir.filePath(QStringLiteral("Data_Update.zip"));
        // Banner 1 is in every edition, 2 only in A, 3 only in B and C.
        const auto edition = [&](const QByteArray& name, const QByteArray& banners) {
            return databaseBytes(scratch("edition.dat"), QByteArray(kDirectorySchema)
                                                             + "INSERT INTO FIRM (ID, NAME) VALUES (1, '" + name
                                                             + "'); INSERT INTO Banners_Tab VALUES " + banners + ";");
        };
        const auto update = [&](const QByteArray& name) {
            QList<ZipEntry> entries = m_goodEntries;
            entries.last().data = edition(name, "(1, 10, 5, 4, 0, 0, 0), (3, 30, 5, 4, 0, 0, 0)");
            writeFile(archive, zip(entries));
        };
        const UpdateComparison compare = [&](const QString&, const QString& newDatabase) {
            writeFile(log, "changes up to " + firmName(newDatabase));
            return QList<Problem<ComparisonProblem>>();
        };
        writeFile(data, edition("edition A", "(1, 10, 5, 4, 0, 0, 0), (2, 20, 5, 4, 3, 3, 3)"));
        writeFile(log, "changes up to edition A");

        QVERIFY(!previousDatabaseKept(folder));
        RollbackResult rolled = rollbackUpdate(folder, log);
        QVERIFY(!rolled.rolledBack && rolled.problem && rolled.problem->kind == RollbackProblem::NoPreviousBase);

        update("edition B");
        UpdateApplyResult applied = applyPendingUpdate(folder, {}, compare, {}, log);
        QVERIFY2(applied.databaseReplaced && !applied.problem, qPrintable(shown(applied)));
        QVERIFY(previousDatabaseKept(folder));
        QCOMPARE(firmName(previous), QByteArray("edition A"));
        QCOMPARE(readFile(log), QByteArray("changes up to edition B"));
        QCOMPARE(readFile(previousLog), QByteArray("changes up to edition A"));
        // The session on edition B shows banner 1 and 3.
        Database(data).execute(QStringLiteral(
            "UPDATE Banners_Tab SET COUNTER = 7 + BANNER_NAME, COUNTER1 = 8, COUNTER2 = 9"));

        const Files beforeRollback = snapshot(dir.path());
        rolled = rollbackUpdate(folder, log);
        QVERIFY2(rolled.rolledBack && !rolled.problem,
                 qPrintable(rolled.problem ? UpdateTexts::rollbackProblem(*rolled.problem) : QString()));
        QCOMPARE(firmName(data), QByteArray("edition A"));
        QCOMPARE(integrityOf(data), QStringLiteral("ok"));
        const QMap<QString, QString> carried{{QStringLiteral("1/10/5/4"), QStringLiteral("8,8,9")},
                                             {QStringLiteral("2/20/5/4"), QStringLiteral("3,3,3")}};
        QCOMPARE(bannerCounters(data), carried);
        QCOMPARE(readFile(log), QByteArray("changes up to edition A"));
        QVERIFY(!QFileInfo::exists(previous) && !QFileInfo::exists(previousLog));
        QVERIFY(!previousDatabaseKept(folder));
        for (const char* untouched : {"User.dat", "Banners/2.jpg", "Map/Roads.dat"}) {
            const QString name = QLatin1String(untouched);
            QCOMPARE(readFile(dir.filePath(name)), beforeRollback.value(name));
        }
        QCOMPARE(hiddenLeftovers(dir.path()), QStringList());

        const Files afterRollback = snapshot(dir.path());
        rolled = rollbackUpdate(folder, log);
        QVERIFY(!rolled.rolledBack && rolled.problem && rolled.problem->kind == RollbackProblem::NoPreviousBase);
        QCOMPARE(UpdateTexts::rollbackOutcome(rolled), QStringLiteral("Прежней базы нет"));
        const QString diff = differences(snapshot(dir.path()), afterRollback);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        update("edition C");
        applied = applyPendingUpdate(folder, {}, compare, {}, log);
        QVERIFY2(applied.databaseReplaced && !applied.problem, qPrintable(shown(applied)));
        QCOMPARE(firmName(data), QByteArray("edition C"));
        QCOMPARE(firmName(previous), QByteArray("edition A"));
        QCOMPARE(bannerCounters(previous), carried);
        QCOMPARE(readFile(log), QByteArray("changes up to edition C"));
        QCOMPARE(readFile(previousLog), QByteArray("changes up to edition A"));
        QVERIFY(rollbackUpdate(folder, log).rolledBack);
        QCOMPARE(firmName(data), QByteArray("edition A"));
    }

    // A process killed at each point between the moves of an apply (edition A in place, B in the
    // archive, Z kept from before) or of a rollback. Right after the kill Data.dat is wholly one edition
    // with no journal beside it, and the old edition still has its archive; what comes next (a start,
    // or a rollback, which finishes or undoes the killed moves first) ends with the pairs of database
    // and change log intact and nothing hidden left behind.
    void killAtEveryPointEndsInOneEdition_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QByteArray>("inPlace"); // Data.dat's edition right after the kill
        QTest::addColumn<QString>("then");

        const std::pair<const char*, const char*> applyPoints[] = {
            {"journal written", "edition A"},       {"log written", "edition A"},
            {"data files in place", "edition A"},   {"old database linked", "edition A"},
            {"database put in place", "edition B"}, {"previous edition kept", "edition B"},
            {"archive removed", "edition B"}};
        for (const auto& [point, inPlace] : applyPoints) {
            for (const char* then : {"start", "rollback"}) {
                QTest::addRow("apply killed after %s, then a %s", point, then)
                    << "apply" << point << QByteArray(inPlace) << then;
            }
        }
        const std::pair<const char*, const char*> rollbackPoints[] = {{"counters carried", "edition A"},
                                                                      {"journal written", "edition A"},
                                                                      {"database put back", "edition Z"},
                                                                      {"change log put back", "edition Z"}};
        for (const auto& [point, inPlace] : rollbackPoints)
            QTest::addRow("rollback killed after %s, then a start", point)
                << "rollback" << point << QByteArray(inPlace) << "start";
    }

    void killAtEveryPointEndsInOneEdition()
    {
        QFETCH(QString, operation);
        QFETCH(QString, point);
        QFETCH(QByteArray, inPlace);
        QFETCH(QString, then);

        QTemporaryDir dir;
        installFolder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        const QString previous = dir.filePath(QStringLiteral("Data.prev.dat"));
        const QString log = dir.filePath(QStringLiteral("ChangeLog.json"));
        const QString previousLog = dir.filePath(QStringLiteral("ChangeLog.prev.json"));
        const QString archive = dir.filePath(QStringLiteral("Data_Update.zip"));
        writeFile(data, directoryDatabase(scratch("kill-a.dat"), "edition A"));
        writeFile(previous, directoryDatabase(scratch("kill-z.dat"), "edition Z"));
        writeFile(log, "changes up to edition A");
        writeFile(previousLog, "changes up to edition Z");
        if (operation == QLatin1String("apply")) {
            QList<ZipEntry> entries = m_goodEntries;
            entries.last().data = directoryDatabase(scratch("kill-b.dat"), "edition B");
            writeFile(archive, zip(entries));
        }
        const auto helper = [&](const QString& what, const QStringList& killAt) {
            QProcess process;
            process.start(QStringLiteral(UPDATEAPPLY_HELPER), QStringList{what, dir.path(), log} + killAt);
            process.waitForFinished(60000);
            return process.exitStatus();
        };

        // The point is reached: the process dies there.
        QCOMPARE(helper(operation, {point}), QProcess::CrashExit);
        QCOMPARE(journalsBeside(data), QStringList());
        QCOMPARE(integrityOf(data), QStringLiteral("ok"));
        QCOMPARE(firmName(data), inPlace);
        if (operation == QLatin1String("apply") && inPlace == "edition A")
            QVERIFY(QFileInfo::exists(archive));

        QCOMPARE(helper(then == QLatin1String("start") ? QStringLiteral("apply") : QStringLiteral("rollback"), {}),
                 QProcess::NormalExit);
        // Each database with its own log, and the previous pair only where a step back is kept.
        const auto expect = [&](const QByteArray& current, const QByteArray& kept) {
            QCOMPARE(firmName(data), current);
            QCOMPARE(readFile(log), "changes up to " + current);
            QCOMPARE(QFileInfo::exists(previous), !kept.isEmpty());
            QCOMPARE(readFile(previousLog), kept.isEmpty() ? QByteArray() : "changes up to " + kept);
            if (!kept.isEmpty())
                QCOMPARE(firmName(previous), kept);
        };
        if (operation == QLatin1String("apply") && then == QLatin1String("start")) {
            expect("edition B", "edition A");
            QVERIFY(!QFileInfo::exists(archive));
        } else if (operation == QLatin1String("apply")) {
            // The rollback goes back one step from what was in place; an archive not yet applied stays.
            expect(inPlace == "edition B" ? "edition A" : "edition Z", {});
            QCOMPARE(QFileInfo::exists(archive), inPlace == "edition A");
        } else if (inPlace == "edition Z") {
            expect("edition Z", {});
        } else {
            expect("edition A", "edition Z");
        }
        QCOMPARE(journalsBeside(data), QStringList());
        const QStringList left = hiddenLeftovers(dir.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // A counter write into the kept base killed part-way (a rollback killed while it carried the
    // counters) leaves a journal beside Data.prev.dat. The next rollback plays it back before the file
    // takes the name Data.dat, where the journal would no longer be found.
    void killedWriteIntoTheKeptBaseIsPlayedBackFirst()
    {
        QTemporaryDir dir;
        installFolder(dir.path());
        const QString data = dir.filePath(QStringLiteral("Data.dat"));
        const QString previous = dir.filePath(QStringLiteral("Data.prev.dat"));
        writeFile(previous, directoryDatabase(scratch("kept.dat"), "edition Z", 1024));
        QVERIFY(test::killMidWrite(previous, "UPDATE NOTE SET NAME = 'changed ' || NAME"));
        QVERIFY2(QFileInfo(previous + QStringLiteral("-journal")).size() > 0, "the writer left no journal");

        const RollbackResult result =
            rollbackUpdate(ProgramFolder(dir.path()), dir.filePath(QStringLiteral("ChangeLog.json")));
        QVERIFY(result.rolledBack);
        QCOMPARE(journalsBeside(previous), QStringList());
        QCOMPARE(journalsBeside(data), QStringList());
        QCOMPARE(integrityOf(data), QStringLiteral("ok"));
        Database db(data, Database::Access::ReadOnly);
        auto changed = db.prepare(QStringLiteral("SELECT count(*) FROM NOTE WHERE NAME LIKE 'changed %'"));
        QVERIFY(changed.next());
        QCOMPARE(changed.integer(0), 0);
        QCOMPARE(noteCount(data), noteCount(scratch("kept.dat")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateApply)
#include "tst_updateapply.moc"
