// The real programs end to end: telmaris-demo-city makes a program folder, telmaris-cli starts on it,
// applies an update archive, lists and searches the firms and the rubrics, rotates the banners, and keeps
// bookmark lists; several runs at once on one folder, reads after a write killed part-way, and a
// read-only folder.
#include "CliRun.h"
#include "core/Database.h"
#include "core/Text.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricList.h"
#include "directory/RubricStatements.h"
#include "Fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace tl;

namespace {

using test::cli;
using test::Run;
using test::makeCity;
using test::run;

// Runs of the command line started together, then waited for.
QList<Run> cliAtOnce(const QString& folder, const QList<QStringList>& commands)
{
    // Each process sits behind a unique_ptr because a QProcess, being a QObject, can be neither
    // copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : commands) {
        processes.push_back(std::make_unique<QProcess>());
        // start() returns without waiting for the child to finish, so every command is launched
        // before the first wait below; waiting inside this loop would run them one after another.
        processes.back()->start(QStringLiteral(TELMARIS_CLI),
                                QStringList{QStringLiteral("--folder"), folder} + args);
    }
    QList<Run> runs;
    // Results are collected in the order of the commands, not in the order of finishing, so
    // runs[i] belongs to commands[i]. severalRunsAtOnceOnOneFolder counts on those positions.
    for (const auto& p : processes) {
        // The limit of 120000 ms, two minutes, applies to each wait and not to the whole batch. A
        // run that times out still gets an entry, a default Run, so the later results keep their
        // index.
        if (!p->waitForFinished(120000))
            runs.append(Run{});
        else
            runs.append({p->exitCode(), QJsonDocument::fromJson(p->readAllStandardOutput()).object()});
    }
    return runs;
}

// A file that cannot be opened gives the same empty bytes as an empty file, so callers compare
// contents and do not look here for an error.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncating matters when the new content is shorter than the old, whose tail would otherwise
// stay. The file is closed when f goes out of scope, which is before the caller starts a process
// that reads it.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The total of a counter column, and how many rows each banner number has (a raise counts them all).
qint64 counterTotal(const QString& folder)
{
    // The connection lives only for this call, so none stays open here while the next command
    // writes to the same folder.
    Database db(folder + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT sum(COUNTER) FROM Banners_Tab"));
    // sum() without GROUP BY yields one row even for an empty table, so -1 is left for a query
    // that gives no row at all.
    return st.next() ? st.integer(0) : -1;
}

// A banner number may stand on several rows, and one choice of it raises COUNTER on each. A number
// with 3 rows therefore adds 3 to counterTotal for a single choice; the concurrency test uses this
// map to turn choices into the expected rise.
std::map<qint64, int> rowsPerBanner(const QString& folder)
{
    Database db(folder + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
    std::map<qint64, int> rows;
    for (auto st =
             db.prepare(QStringLiteral("SELECT BANNER_NAME, count(*) FROM Banners_Tab GROUP BY BANNER_NAME"));
         st.next();)
        rows[st.integer(0)] = static_cast<int>(st.integer(1));
    return rows;
}

// The command line as an unprivileged user, for whom file modes hold: as root, through setpriv as
// nobody; otherwise as the user running the tests. Empty when neither can be done.
QStringList asUnprivileged(const QStringList& args)
{
    const QStringList cliArgs = QStringList{QStringLiteral(TELMARIS_CLI)} + args;
    // The effective user decides, because root passes over the permission bits and a folder of
    // mode 0555 would still be writable to it.
    if (geteuid() != 0)
        return cliArgs;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    // The supplementary groups are cleared along with the user and group ids, so no access is left
    // over from root's groups. The program and its arguments follow the options, and the caller
    // splits off the first element as the executable.
    return QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups")} +
           cliArgs;
}

// Sets the mode of the folder and of every file in it.
bool chmodTree(const QString& folder, mode_t dirMode, mode_t fileMode)
{
    // The folder's own mode is set before its entries are listed, so dirMode must include read and
    // search permission. Otherwise an ordinary user would get an empty listing and the files below
    // would keep their old modes. Both 0555 and 0755, used here, meet this.
    bool ok = chmod(QFile::encodeName(folder).constData(), dirMode) == 0;
    // chmod stands before "&& ok", so one failure is remembered but does not stop the remaining
    // files from being changed.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        ok = chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), fileMode) == 0 && ok;
    // Leaving out "." and ".." keeps the recursion from entering the same folder again or climbing
    // to its parent.
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ok = chmodTree(folder + QLatin1Char('/') + name, dirMode, fileMode) && ok;
    return ok;
}

// An update archive of the city's Data.dat as Data_Update.dat, with its banner pictures when asked.
bool zipUpdate(const QString& archive, const QString& city, bool withBanners)
{
    // The database changes its name on the way in: Data.dat of the city becomes the entry
    // Data_Update.dat, the name under which an update carries it.
    QList<std::pair<QString, QString>> entries{
        {city + QStringLiteral("/Data.dat"), QStringLiteral("Data_Update.dat")}};
    if (withBanners) {
        for (const QString& name : QDir(city + QStringLiteral("/Banners")).entryList(QDir::Files))
            entries.append({city + QStringLiteral("/Banners/") + name, QStringLiteral("Banners/") + name});
    }
    int error = 0;
    // ZIP_CREATE allows the archive not to exist yet, and ZIP_TRUNCATE drops the entries of one
    // that does, so the result holds exactly the entries given.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    bool ok = true;
    for (const auto& [file, entry] : entries) {
        // Offset 0 and length -1 mean the whole file. libzip only notes the path here and reads
        // the content in zip_close, so the city's files must stay in place until then. Once added,
        // a source belongs to the archive.
        zip_source_t* src = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
        ok = ok && src && zip_file_add(z, entry.toUtf8().constData(), src, ZIP_FL_OVERWRITE) >= 0;
    }
    // zip_close is the step that writes the archive, so it comes first in the condition and runs
    // even when an entry has failed.
    return zip_close(z) == 0 && ok;
}

// The order of the array is kept, so comparing the result with a statement's rows checks the
// sorting as well as the content. A missing key gives an empty list. Callers pass "rubrics" or
// "lists" for the other outputs.
QList<qint32> ids(const QJsonObject& o, const QString& key = QStringLiteral("firms"))
{
    QList<qint32> out;
    for (const QJsonValue v : o.value(key).toArray())
        out << v.toObject().value(QStringLiteral("id")).toInt();
    return out;
}

// The first column of every row of a prepared statement.
QList<qint32> firstColumn(Statement st)
{
    // The statement is taken by value and is used up by the call. A fresh prepare() goes straight
    // in, while a chain that ends in bind() has to be wrapped in std::move.
    QList<qint32> out;
    // Ids are narrowed to 32 bits here so that the list has the same type as the one ids() takes
    // from the JSON.
    while (st.next())
        out << static_cast<qint32>(st.integer(0));
    return out;
}

// Empty when the names of the list's firms are in ascending byte order, else the first pair out of it.
QString byteOrderBreak(const QJsonObject& o)
{
    // Starting from empty bytes lets the first name pass, since nothing sorts before an empty
    // string.
    QByteArray previous;
    for (const QJsonValue v : o.value(QStringLiteral("firms")).toArray()) {
        const QString text = v.toObject().value(QStringLiteral("name")).toString();
        // The comparison is made on CP1251 bytes because Unicode order differs from them. For
        // example "ё" is byte B8 and comes before "А" at C0, while in Unicode U+0451 comes after
        // U+0410.
        const QByteArray name = toCp1251(text);
        // The comparison is strict, so two firms with the same name next to each other are in
        // order.
        if (name < previous)
            return QStringLiteral("\"%1\" after \"%2\"").arg(text, fromCp1251(previous));
        previous = name;
    }
    return {};
}

// An update archive of the given entries: name -> content.
bool zipEntries(const QString& archive, const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    int error = 0;
    // Works as zipUpdate does, but takes contents from memory, which lets a test pack damaged data
    // under any entry name.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        // The last argument 0 tells libzip not to free the buffer, and libzip does not copy it
        // either. The bytes must therefore live until zip_close. They do, because the loop binds
        // references into the caller's list and not copies.
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ok = ok && src && zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE) >= 0;
    }
    // As in zipUpdate, closing comes first so that it happens whatever ok says; the buffers are
    // read during this call.
    return zip_close(z) == 0 && ok;
}

// Every file below folder with its content, by '/'-separated relative path.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    // A QMap keeps its keys sorted, so the key lists of two snapshots can be compared directly,
    // and a walk over it meets the files in the same order each time.
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders are included, so anything a refused update might leave behind
    // shows up as an extra key.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the folder, so snapshots of two different cities line up:
        // "Map/buildings.dat" is the same key in both.
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

} // namespace

// Runs the built command line as a child process for each check and compares its exit code and
// JSON with the SQLite files. Tests that only read, or that only move banner counters, share
// m_city; tests that replace data, change bookmarks or break files make a folder of their own
// below m_dir. Qt Test uses one object for all tests and data rows, so members set in one row are
// still there in the next.
class TestCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Its 3000 firms and its rubrics must stay as made: updateArchiveFoundAndApplied counts on
    // exactly 3000 after packing this city as an update.
    QString m_city;
    // Empty until the first row of readsAfterAKilledWrite has made its folder, which is also how
    // later rows know not to make it again.
    QByteArray m_cleanData;                 // Data.dat of the killed-write folder before the write
    // Maps the words FIRM, RUBRIC and STREET of the data rows to actual values, once they have
    // been read from that folder.
    QHash<QString, QString> m_placeholders; // a firm, rubric and street of that folder

private Q_SLOTS:
    // Qt Test calls this before any test, and a failure here keeps the tests from running, so they
    // may take the shared city for granted.
    void initTestCase()
    {
        m_city = m_dir.filePath(QStringLiteral("city"));
        QVERIFY(makeCity(m_city, 3000, 1));
    }

    void startsOnTheDemoCity()
    {
        // The exit codes mean the same throughout these tests: 0 for done, 1 for a refusal or a
        // failure, 2 for a command line that is not accepted.
        const Run r = cli(m_city, {QStringLiteral("start")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(r.json.value(QStringLiteral("updateArchiveFound")).toBool(), false);
        QCOMPARE(r.json.value(QStringLiteral("databaseReplaced")).toBool(), false);
    }

    void listsAndSearchesAsTheStatementsDo()
    {
        // The expected lists come from the program's own statements, run in this process on the
        // same file. The test thus checks that the command line passes on their rows in full and
        // in order, without a fixed list of firms.
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const QList<qint32> all = firstColumn(db.prepare(FirmDirectory::allFirmsStatement()));

        const Run list = cli(m_city, {QStringLiteral("firms")});
        QCOMPARE(list.code, 0);
        QCOMPARE(list.json.value(QStringLiteral("count")).toInt(), all.size());
        // The number in the header is that of the listed firms, so the full list of this city ends
        // in "(3000)".
        QCOMPARE(list.json.value(QStringLiteral("header")).toString(),
                 QStringLiteral("Наименование предприятия (%1)").arg(all.size()));
        QCOMPARE(ids(list.json), all);

        // The texts include an apostrophe, which would end an SQL literal if it were pasted into
        // the query, an underscore, which is a wildcard to LIKE, and Latin and Cyrillic words in
        // different letter case.
        for (const QString& text :
             {QStringLiteral("АПТЕКА"), QStringLiteral("Д'А"), QStringLiteral("_"), QStringLiteral("alfa"),
              QStringLiteral("Доставка"), QStringLiteral("ЯЯЯЯЯ")}) {
            // The command gets the bare text, the statement a pattern: "АПТЕКА" is bound as
            // "%АПТЕКА%". Wildcards typed by the user are not escaped on either side. bind()
            // returns a reference, hence the std::move.
            const QList<qint32> expected =
                firstColumn(std::move(db.prepare(FirmDirectory::nameSearchStatement())
                                          .bind(":P", QStringLiteral("%") + text + QStringLiteral("%"))));
            const Run found = cli(m_city, {QStringLiteral("firms"), QStringLiteral("--search"), text});
            QCOMPARE(found.code, 0);
            QCOMPARE(ids(found.json), expected);
            QCOMPARE(found.json.value(QStringLiteral("count")).toInt(), expected.size());
        }
    }

    void updateArchiveReplacesTheDatabaseBeforeTheBannerCheck()
    {
        // The new edition has only 32 banner rows: if the check ran on the old data, start-up would pass.
        const QString folder = m_dir.filePath(QStringLiteral("update"));
        const QString next = m_dir.filePath(QStringLiteral("next"));
        // The two cities differ in the number of firms, 300 here and 400 in the update, so a count
        // afterwards tells which database is in place.
        QVERIFY(makeCity(folder, 300, 3));
        QVERIFY(makeCity(next, 400, 4));
        {
            // The inner block closes the connection before the file is packed, so the archive gets
            // Data.dat with the deletion finished.
            Database db(next + QStringLiteral("/Data.dat"));
            // Plain SQLite builds have no LIMIT on DELETE, so a subquery picks the 32 rowids to
            // keep.
            db.execute(QStringLiteral(
                "DELETE FROM Banners_Tab WHERE rowid NOT IN (SELECT rowid FROM Banners_Tab LIMIT 32)"));
        }
        QVERIFY(zipUpdate(folder + QStringLiteral("/Data_Update.zip"), next, true));
        const Run r = cli(folder, {QStringLiteral("start")});
        // Exit code 1 alone would not show the order of the steps. Together with the 400 firms
        // counted below it does: the replacement took place, and then the check failed on the new
        // rows.
        QCOMPARE(r.code, 1);
        // The archive is gone although the start failed, so the next start does not unpack it a
        // second time.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data_Update.zip")));
        Database replaced(folder + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto count = replaced.prepare(QStringLiteral("SELECT count(*) FROM FIRM"));
        QVERIFY(count.next());
        QCOMPARE(count.integer(0), 400);
    }

    void updateArchiveFoundAndApplied()
    {
        const QString folder = m_dir.filePath(QStringLiteral("applied"));
        QVERIFY(makeCity(folder, 300, 5));
        // The shared city serves as the new edition, so the firm count goes from 300 to 3000.
        QVERIFY(zipUpdate(folder + QStringLiteral("/Data_Update.zip"), m_city, true));
        const Run r = cli(folder, {QStringLiteral("start")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("updateArchiveFound")).toBool(), true);
        QCOMPARE(r.json.value(QStringLiteral("databaseReplaced")).toBool(), true);
        // A second process does the counting, which shows that the new database is on disk and not
        // just in the memory of the run that applied it.
        QCOMPARE(cli(folder, {QStringLiteral("firms")}).json.value(QStringLiteral("count")).toInt(), 3000);
    }

    // The data files of an update are read as the program reads them before any is put in place: real
    // layers and pictures of another edition go in, and a file that would break the map or the banner
    // strip refuses the whole archive, the database with it, so the next start still shows the map.
    void updateDataFilesAreCheckedBeforeAnyIsPlaced_data()
    {
        QTest::addColumn<QString>("replaced"); // the entry that differs from the other edition's own
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("alone"); // the archive brings that entry and the database only
        QTest::addColumn<bool>("goodDatabase");
        QTest::addColumn<QString>("reason"); // empty when the update is applied

        // An empty entry name means that nothing is replaced: all map and banner files of the
        // shared city go in as they are.
        QTest::newRow("another edition's layers and pictures")
            << QString() << QByteArray() << false << true << QString();
        // Read with the installed .dat and .shx it will be read with.
        QTest::newRow("a layer's attribute table alone, as installed")
            << "Map/buildings.dbf" << QByteArray() << true << true << QString();
        // With goodDatabase false, the few bytes "no database" take the place of the SQLite file.
        // The layers and pictures beside it are good, and they must still not be placed.
        QTest::newRow("a damaged database beside them")
            << QString() << QByteArray() << false << false
            << "Data_Update.dat is not a readable SQLite database";
        // The 4096 bytes give the entry a plausible size but no valid shapefile header.
        QTest::newRow("a layer that is no shapefile")
            << "Map/buildings.dat" << QByteArray(4096, 'x') << false << true << "Map/buildings.dat";
        QTest::newRow("a layer's attribute table cut short")
            << "Map/buildings.dbf" << QByteArray("cut") << false << true << "buildings";
        // The content is left out, as in the row that sends the table as installed, but the reason
        // is not empty. That makes the test send the shared city's own table, which does not fit
        // the .dat and .shx already in the folder.
        QTest::newRow("another edition's attribute table alone")
            << "Map/buildings.dbf" << QByteArray() << true << true << "Map/buildings.dbf: holds";
        QTest::newRow("a MapInfo layer that is no MapInfo text")
            << "Map/Roads.dat" << QByteArray("junk\n") << false << true << "Roads";
        // The wildcard stands for whichever picture comes first in key order; only that one is
        // replaced, and one bad picture must be enough to refuse the archive.
        QTest::newRow("a banner that is no picture")
            << "Banners/*.jpg" << QByteArray("not a JPEG") << false << true << "the picture cannot be read";
    }

    void updateDataFilesAreCheckedBeforeAnyIsPlaced()
    {
        QFETCH(QString, replaced);
        QFETCH(QByteArray, content);
        QFETCH(bool, alone);
        QFETCH(bool, goodDatabase);
        QFETCH(QString, reason);

        // The row's tag is part of the path, so each row starts from a fresh folder that no
        // earlier row has updated.
        const QString folder = m_dir.filePath(QStringLiteral("checked-%1").arg(QTest::currentDataTag()));
        QVERIFY(makeCity(folder, 300, 6));
        // The snapshot has two uses: it supplies the installed file for the row that sends it
        // back, and it is the state the folder must still be in after a refusal.
        const QMap<QString, QByteArray> before = filesBelow(folder);

        // The other edition's database, map and banners, one of them replaced by the row's content (or,
        // where the row gives none and the entry comes alone, by the installed file itself).
        QList<std::pair<QByteArray, QByteArray>> entries{
            {"Data_Update.dat",
             goodDatabase ? readAll(m_city + QStringLiteral("/Data.dat")) : QByteArray("no database")}};
        const QMap<QString, QByteArray> next = filesBelow(m_city);
        // Starts as true when there is nothing to replace. The match in the loop is then never
        // tried, and the check after the loop passes.
        bool replacedOne = replaced.isEmpty();
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            // Only the map and the banners are copied under their own names. The database has gone
            // in already as Data_Update.dat, and other files such as User.dat are no part of an
            // update.
            if (!it.key().startsWith(QLatin1String("Map/")) &&
                !it.key().startsWith(QLatin1String("Banners/")))
                continue;
            const bool isReplaced = !replacedOne && QDir::match(replaced, it.key());
            // An entry that comes alone travels with the database only, so every other file of the
            // edition is passed over.
            if (alone && !isReplaced)
                continue;
            QByteArray data = it.value();
            if (isReplaced) {
                // A null array means that the row gives no content. Then an entry sent alone with
                // no reason is the installed file from before, and one sent alone with a reason
                // stays the other edition's. "cut" or "junk" is not null and is used as it stands.
                data = !content.isNull()           ? content
                       : alone && reason.isEmpty() ? before.value(it.key())
                                                   : data;
                replacedOne = true;
            }
            entries.append({it.key().toUtf8(), data});
        }
        // Fails when the city has no file under the wanted name; without this check the row would
        // go on with an archive that has no damaged entry.
        QVERIFY(replacedOne);
        QVERIFY(zipEntries(folder + QStringLiteral("/Data_Update.zip"), entries));

        const Run r = cli(folder, {QStringLiteral("start")});
        // A refused update is not a failed start: the program runs on with the old data, exits
        // with 0, and reports the refusal in updateProblem.
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("updateArchiveFound")).toBool(), true);
        const QString problem = r.json.value(QStringLiteral("updateProblem")).toString();
        // The archive is removed whether it was applied or refused, so a refused one does not come
        // up again at each start.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data_Update.zip")));
        // Taken before the render at the end, which puts map.png into this same folder and would
        // otherwise count as a file left by the update.
        QMap<QString, QByteArray> after = filesBelow(folder);
        if (reason.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(r.json.value(QStringLiteral("databaseReplaced")).toBool(), true);
            // A lone entry brings no buildings.dat, so the layer can be compared with the other
            // edition's only when the whole edition was sent.
            if (!alone)
                QCOMPARE(after.value(QStringLiteral("Map/buildings.dat")),
                         next.value(QStringLiteral("Map/buildings.dat")));
        } else {
            QCOMPARE(r.json.value(QStringLiteral("databaseReplaced")).toBool(), false);
            // The message must name the cause as well as the refusal. The row's reason is only a
            // part of the text, such as a file name.
            QVERIFY2(problem.contains(QLatin1String("refused")) && problem.contains(reason),
                     qPrintable(problem));
            // The start wrote its banner mark into Data.dat; every other file is as it was.
            after.remove(QStringLiteral("Data.dat"));
            QMap<QString, QByteArray> expected = before;
            expected.remove(QStringLiteral("Data.dat"));
            // Going file by file lets a failure name the file that changed. This loop alone would
            // not notice added files; the comparison of the key lists after it does.
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
            QCOMPARE(after.keys(), expected.keys());
        }
        // Rendering reads the layers as they now lie in the folder, so it shows after an applied
        // update, and after a refusal too, that the map can still be drawn.
        const Run map = cli(folder, {QStringLiteral("map"), QStringLiteral("render"), QStringLiteral("--out"),
                                     folder + QStringLiteral("/map.png"), QStringLiteral("--size"),
                                     QStringLiteral("200x150")});
        QCOMPARE(map.code, 0);
        // Each row makes a whole city, so it is removed here and not kept until the end. A failing
        // row returns earlier and leaves its folder in place until m_dir is deleted.
        QDir(folder).removeRecursively();
    }

    void cardAndCopyOfAFirm()
    {
        const Run found =
            cli(m_city, {QStringLiteral("firms"), QStringLiteral("--search"), QStringLiteral("Д'АРТАНЬЯН")});
        // Exactly one firm must match, because the first entry of the array is taken below as the
        // firm to look at.
        QCOMPARE(found.json.value(QStringLiteral("count")).toInt(), 1);
        const QJsonObject firm = found.json.value(QStringLiteral("firms")).toArray().at(0).toObject();
        const QString id = QString::number(firm.value(QStringLiteral("id")).toInt());

        const Run card = cli(m_city, {QStringLiteral("card"), id});
        QCOMPARE(card.code, 0);
        const QJsonArray nodes = card.json.value(QStringLiteral("nodes")).toArray();
        QVERIFY(!nodes.isEmpty());
        // Collects the card's text in reading order: each node, then that node's children, and
        // after all nodes the rubrics. The copy is compared with exactly this order.
        QStringList lines;
        for (const QJsonValue n : nodes) {
            lines << n.toObject().value(QStringLiteral("text")).toString();
            for (const QJsonValue c : n.toObject().value(QStringLiteral("children")).toArray())
                lines << c.toObject().value(QStringLiteral("text")).toString();
        }
        for (const QJsonValue r : card.json.value(QStringLiteral("rubrics")).toArray())
            lines << r.toString();

        // The copy is the name, then every line of the card, joined by CR LF.
        const Run copy = cli(m_city, {QStringLiteral("copy"), id});
        QCOMPARE(copy.code, 0);
        // For a node A with a child B and a rubric C the expected text is the firm's name, A, B
        // and C, with CR LF between them and none at the end.
        QCOMPARE(copy.json.value(QStringLiteral("text")).toString(),
                 (QStringList{firm.value(QStringLiteral("name")).toString()} + lines)
                     .join(QStringLiteral("\r\n")));

        // The rubric tab's card has no rubric tree and no map; its copy keeps the stored letter case.
        const Run reduced =
            cli(m_city, {QStringLiteral("card"), id, QStringLiteral("--context"), QStringLiteral("rubric")});
        // The same id gave the full card above, so the empty arrays come from the context and not
        // from the firm.
        QVERIFY(reduced.json.value(QStringLiteral("rubrics")).toArray().isEmpty());
        QVERIFY(reduced.json.value(QStringLiteral("markers")).toArray().isEmpty());
        // An id that is no number, and a context the command does not know, are usage errors with
        // code 2 and not failures with code 1.
        QCOMPARE(cli(m_city, {QStringLiteral("card"), QStringLiteral("x")}).code, 2);
        QCOMPARE(cli(m_city, {QStringLiteral("card"), id, QStringLiteral("--context"), QStringLiteral("map")})
                     .code,
                 2);
    }

    void rubricsAndTheFirmsOfARubric()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto count = db.prepare(QStringLiteral("SELECT count(*) FROM ACTIVITY"));
        QVERIFY(count.next());
        // Counted straight from the table, so the list is checked against the data and not just
        // against the program's own statement.
        const int rubricCount = static_cast<int>(count.integer(0));
        QVERIFY(rubricCount > 0);

        const Run all = cli(m_city, {QStringLiteral("rubrics")});
        QCOMPARE(all.code, 0);
        QCOMPARE(all.json.value(QStringLiteral("count")).toInt(), rubricCount);
        QCOMPARE(all.json.value(QStringLiteral("header")).toString(),
                 QStringLiteral("Виды деятельности (%1)").arg(rubricCount));
        QCOMPARE(ids(all.json, QStringLiteral("rubrics")),
                 firstColumn(db.prepare(rubricsql::rubricListStatement())));

        // A piece from inside a rubric's name finds that rubric, and exactly what the search statement finds.
        const QJsonArray rubrics = all.json.value(QStringLiteral("rubrics")).toArray();
        // The middle entry is taken, whatever the city holds, so no rubric name has to be written
        // into the test.
        const QJsonObject some = rubrics.at(rubrics.size() / 2).toObject();
        // Skips two characters and takes four, so "АПТЕКИ" would give "ТЕКИ". A search that only
        // matched the beginning of a name would miss it.
        const QString piece = some.value(QStringLiteral("name")).toString().mid(2, 4);
        const Run found = cli(m_city, {QStringLiteral("rubrics"), QStringLiteral("--search"), piece});
        QCOMPARE(found.code, 0);
        const QList<qint32> foundIds = ids(found.json, QStringLiteral("rubrics"));
        QVERIFY(foundIds.contains(some.value(QStringLiteral("id")).toInt()));
        QCOMPARE(foundIds,
                 firstColumn(std::move(db.prepare(rubricsql::rubricSearchStatement())
                                           .bind(":P", QStringLiteral("%") + piece + QStringLiteral("%")))));
        QCOMPARE(found.json.value(QStringLiteral("header")).toString(),
                 QStringLiteral("Виды деятельности (%1)").arg(foundIds.size()));
        // A lone percent sign becomes the pattern "%%%", which matches every name, so the whole
        // list comes back.
        QCOMPARE(cli(m_city, {QStringLiteral("rubrics"), QStringLiteral("--search"), QStringLiteral("%")})
                     .json.value(QStringLiteral("count"))
                     .toInt(),
                 rubricCount);

        // A rubric in which one firm has several addresses: that firm is listed once, the list is in name
        // byte order, and it is the set of firms with an address under the rubric.
        auto pick = db.prepare(QStringLiteral(
            "SELECT ADDRESS_ACTIVITY.ACTIVITY_ID FROM ADDRESS_ACTIVITY JOIN ADDRESS ON ADDRESS.ID = "
            "ADDRESS_ACTIVITY.ADDRESS_ID "
            "GROUP BY ADDRESS_ACTIVITY.ACTIVITY_ID, ADDRESS.FIRM_ID HAVING count(*) > 1 LIMIT 1"));
        // The rows are grouped by rubric and firm, so a count above 1 means one firm with two or
        // more addresses under one rubric. A plain join would list that firm once for each
        // address. Without such a rubric the test could not show anything, so it fails here.
        QVERIFY(pick.next());
        const qint32 rubric = static_cast<qint32>(pick.integer(0));
        const Run firms = cli(m_city, {QStringLiteral("rubric-firms"), QString::number(rubric)});
        QCOMPARE(firms.code, 0);
        const QList<qint32> firmIds = ids(firms.json);
        QCOMPARE(firmIds, firstColumn(std::move(
                              db.prepare(rubricsql::rubricFirmsStatement()).bind(":ACTIVITY", rubric))));
        QCOMPARE(firms.json.value(QStringLiteral("count")).toInt(), firmIds.size());
        QCOMPARE(firms.json.value(QStringLiteral("header")).toString(),
                 QStringLiteral("Наименование предприятия (%1)").arg(firmIds.size()));
        // This query is written out in the test and is independent of the program's own statement,
        // so a mistake in that statement would not hide itself.
        const QList<qint32> owners = firstColumn(std::move(
            db.prepare(
                  QStringLiteral("SELECT DISTINCT FIRM.ID FROM ADDRESS_ACTIVITY JOIN ADDRESS ON ADDRESS.ID = "
                                 "ADDRESS_ACTIVITY.ADDRESS_ID JOIN FIRM ON FIRM.ID = ADDRESS.FIRM_ID WHERE "
                                 "ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY ORDER BY FIRM.ID"))
                .bind(":ACTIVITY", rubric)));
        // A copy is sorted, as the original order is by name and is needed no further than the
        // comparison above. Equality with the DISTINCT ids also rules out duplicates, because one
        // repeated firm would make the list longer.
        QList<qint32> sorted = firmIds;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, owners);
        // Comparing with an empty string, and not testing a flag, makes a failure print the two
        // names that are out of order.
        QCOMPARE(byteOrderBreak(firms.json), QString());

        // A rubric id that does not exist is no error: the answer is an empty list whose header
        // shows 0.
        QCOMPARE(cli(m_city, {QStringLiteral("rubric-firms"), QStringLiteral("999999")})
                     .json.value(QStringLiteral("header"))
                     .toString(),
                 QStringLiteral("Наименование предприятия (0)"));
        // A missing id, an id that is no number, a surplus word and an option without its value
        // all count as usage errors.
        QCOMPARE(cli(m_city, {QStringLiteral("rubric-firms")}).code, 2);
        QCOMPARE(cli(m_city, {QStringLiteral("rubric-firms"), QStringLiteral("x")}).code, 2);
        QCOMPARE(cli(m_city, {QStringLiteral("rubrics"), QStringLiteral("extra")}).code, 2);
        QCOMPARE(cli(m_city, {QStringLiteral("rubrics"), QStringLiteral("--search")}).code, 2);
    }

    void bannerChoicesAndTheToolbarBanner()
    {
        const QString data = m_city + QStringLiteral("/Data.dat");
        qint64 leastShown = 0, counterBefore = 0, firmAddress = 0;
        QList<qint64> firmNumbers, toolbarIds;
        {
            // Everything expected is read in this block before the first choice is made, and the
            // connection is closed again before the command line starts to raise counters.
            Database db(data, Database::Access::ReadOnly);
            // The least shown banner comes first, and among equal counters the lowest number,
            // which is the choice the rotation must make first.
            auto st = db.prepare(QStringLiteral(
                "SELECT BANNER_NAME, COUNTER FROM Banners_Tab ORDER BY COUNTER, BANNER_NAME ASC"));
            QVERIFY(st.next());
            leastShown = st.integer(0);
            counterBefore = st.integer(1);
            // Takes the address with the most banner rows, so the firm's own sequence is as long
            // as this city allows.
            auto firm = db.prepare(QStringLiteral(
                "SELECT ADDRESS_ID FROM Banners_Tab GROUP BY ADDRESS_ID ORDER BY count(*) DESC"));
            QVERIFY(firm.next());
            firmAddress = firm.integer(0);
            auto rows =
                db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab WHERE ADDRESS_ID = :A"));
            // The numbers are kept in the order in which the table gives them, which is the stored
            // order the program has to follow.
            for (rows.bind(":A", firmAddress); rows.next();)
                firmNumbers << rows.integer(0);
            for (auto ids = db.prepare(QStringLiteral("SELECT ID FROM Banners_Main_Tab")); ids.next();)
                toolbarIds << ids.integer(0);
        }

        // Two consecutive general choices differ; the first is the least shown, and its counter rose.
        const Run general = cli(m_city, {QStringLiteral("banners"), QStringLiteral("next"),
                                         QStringLiteral("--count"), QStringLiteral("2")});
        QCOMPARE(general.code, 0);
        const QJsonArray two = general.json.value(QStringLiteral("banners")).toArray();
        QCOMPARE(two.size(), 2);
        // leastShown was read before the run; after it the raised counter may have put another
        // banner first.
        QCOMPARE(two[0].toObject().value(QStringLiteral("number")).toInteger(), leastShown);
        QVERIFY(two[0].toObject().value(QStringLiteral("number")) !=
                two[1].toObject().value(QStringLiteral("number")));
        {
            // A new connection is opened after the process has ended, so the value read is the one
            // it committed.
            Database db(data, Database::Access::ReadOnly);
            auto st = db.prepare(QStringLiteral("SELECT COUNTER FROM Banners_Tab WHERE BANNER_NAME = :N"));
            st.bind(":N", leastShown);
            QVERIFY(st.next());
            // The rise is exactly 1 although two banners were chosen, because the second choice
            // was a different one.
            QCOMPARE(st.integer(0), counterBefore + 1);
        }

        // A firm's banners in stored order, then the general rotation.
        const Run firm = cli(m_city, {QStringLiteral("banners"), QStringLiteral("next"),
                                      QStringLiteral("--count"), QString::number(firmNumbers.size() + 1),
                                      QStringLiteral("--firm-address"), QString::number(firmAddress)});
        QCOMPARE(firm.code, 0);
        const QJsonArray shown = firm.json.value(QStringLiteral("banners")).toArray();
        // The command was asked for one banner more than the firm has. The loop compares the
        // firm's own; the extra one comes from the general rotation.
        for (qsizetype i = 0; i < firmNumbers.size(); ++i) {
            QCOMPARE(shown[i].toObject().value(QStringLiteral("number")).toInteger(), firmNumbers[i]);
            QCOMPARE(shown[i].toObject().value(QStringLiteral("address")).toInteger(), firmAddress);
        }

        // Each start shows the toolbar banner after the one the previous start showed.
        const Run first = cli(m_city, {QStringLiteral("start")});
        // The position must be kept in the folder, since the two starts are separate processes
        // with no memory in common.
        const Run second = cli(m_city, {QStringLiteral("start")});
        QCOMPARE(second.code, 0);
        // The default of -1 keeps a missing key from being read as banner 0; the next check then
        // finds that it is no toolbar id.
        const qint64 before = first.json.value(QStringLiteral("toolbarBanner")).toInteger(-1);
        QVERIFY(toolbarIds.contains(before));
        // The remainder wraps the sequence round: with 3 banners, after the one at index 2 comes
        // (2 + 1) % 3 = 0, the first again.
        QCOMPARE(second.json.value(QStringLiteral("toolbarBanner")).toInteger(),
                 toolbarIds[(toolbarIds.indexOf(before) + 1) % toolbarIds.size()]);

        // The three cases are a missing count, a page that is not accepted and an unknown
        // subcommand.
        for (const QStringList& args :
             {QStringList{QStringLiteral("next")},
              QStringList{QStringLiteral("next"), QStringLiteral("--count"), QStringLiteral("1"),
                          QStringLiteral("--page"), QStringLiteral("5")},
              QStringList{QStringLiteral("again"), QStringLiteral("--count"), QStringLiteral("1")}})
            QCOMPARE(cli(m_city, QStringList{QStringLiteral("banners")} + args).code, 2);
    }

    // A list made, filled from a search and a rubric, shown, thinned, cleared and removed, as the
    // bookmarks tab and the menus do it.
    void bookmarkListsFromCreateToRemove()
    {
        const QString folder = m_dir.filePath(QStringLiteral("bookmarks"));
        QVERIFY(makeCity(folder, 600, 6));
        // Each call is a process of its own, so what one step sees of the step before it has gone
        // through the files on disk.
        const auto bookmarks = [&](const QStringList& args) {
            return cli(folder, QStringList{QStringLiteral("bookmarks")} + args);
        };
        const auto listIds = [&] {
            return ids(bookmarks({QStringLiteral("lists")}).json, QStringLiteral("lists"));
        };
        // A new city has the lists 0 and 1. The id 2 expected below for the first list made
        // follows from that.
        QCOMPARE(listIds(), (QList<qint32>{0, 1}));

        const Run created = bookmarks({QStringLiteral("create"), QStringLiteral("  Кафе 'У моста'  ")});
        QCOMPARE(created.code, 0);
        QCOMPARE(created.json.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(created.json.value(QStringLiteral("id")).toInt(), 2);
        // The name was first given with spaces around it and now comes without them. It is still a
        // duplicate, because the trimmed name is what is stored and compared. The apostrophe has
        // to get through the query unharmed as well.
        const Run twice = bookmarks({QStringLiteral("create"), QStringLiteral("Кафе 'У моста'")});
        QCOMPARE(twice.code, 1);
        QCOMPARE(twice.json.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(twice.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Такое название списка уже существует, введите пожалуйста другое название!"));
        const QJsonArray lists =
            bookmarks({QStringLiteral("lists")}).json.value(QStringLiteral("lists")).toArray();
        // The new list stands first although its id is the highest, so the listing is not in the
        // order of ids.
        QCOMPARE(lists.at(0).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Кафе 'У моста'"));

        // Every firm the name search finds, each once; run again, nothing more.
        const QString text = QStringLiteral("А");
        QList<qint32> found =
            ids(cli(folder, {QStringLiteral("firms"), QStringLiteral("--search"), text}).json);
        // Sorting puts equal ids side by side so that unique can drop repeats, and it also makes
        // the list comparable with the sorted ids of the shown list below.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        QVERIFY(found.size() > 50);
        const Run all =
            bookmarks({QStringLiteral("add-all"), QStringLiteral("2"), QStringLiteral("--search"), text});
        QCOMPARE(all.code, 0);
        QCOMPARE(all.json.value(QStringLiteral("status")).toString(), QStringLiteral("Фирмы добавлены"));
        // "added" counts the firms newly stored, not those found; that is why the same command
        // reports 0 when it is run again.
        QCOMPARE(all.json.value(QStringLiteral("added")).toInt(), found.size());
        const Run again =
            bookmarks({QStringLiteral("add-all"), QStringLiteral("2"), QStringLiteral("--search"), text});
        QCOMPARE(again.json.value(QStringLiteral("status")).toString(),
                 QStringLiteral("Фирмы в избранном уже есть!"));
        QCOMPARE(again.json.value(QStringLiteral("added")).toInt(), 0);

        // Shown by name bytes, with the count in the header.
        const Run shown = bookmarks({QStringLiteral("show"), QStringLiteral("2")});
        QCOMPARE(shown.code, 0);
        QCOMPARE(shown.json.value(QStringLiteral("count")).toInt(), found.size());
        QCOMPARE(shown.json.value(QStringLiteral("header")).toString(),
                 QStringLiteral("Наименование предприятия (%1)").arg(found.size()));
        QList<qint32> shownIds = ids(shown.json);
        // Content and order are checked apart: sorted ids against the search result here, and then
        // the names in their printed order.
        std::sort(shownIds.begin(), shownIds.end());
        QCOMPARE(shownIds, found);
        QCOMPARE(byteOrderBreak(shown.json), QString());

        // One firm: already there, then deleted, then added back.
        const QString firm = QString::number(found.first());
        // The steps on this firm build on each other: it is in the list from the bulk add, so
        // adding is refused; deleting leaves one firm fewer; after that adding succeeds.
        QCOMPARE(bookmarks({QStringLiteral("add"), QStringLiteral("2"), firm})
                     .json.value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("Фирма в избранном уже есть!"));
        QCOMPARE(bookmarks({QStringLiteral("delete"), QStringLiteral("2"), firm})
                     .json.value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("Фирма удалена из избранного"));
        QCOMPARE(bookmarks({QStringLiteral("show"), QStringLiteral("2")})
                     .json.value(QStringLiteral("count"))
                     .toInt(),
                 found.size() - 1);
        QCOMPARE(bookmarks({QStringLiteral("add"), QStringLiteral("2"), firm})
                     .json.value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("Фирма добавлена"));

        // A rubric into the emptied list, then again.
        const QJsonObject rubric = cli(folder, {QStringLiteral("rubrics")})
                                       .json.value(QStringLiteral("rubrics"))
                                       .toArray()
                                       .at(0)
                                       .toObject();
        const QString rubricId = QString::number(rubric.value(QStringLiteral("id")).toInt());
        // This command lists a firm once even if it has several addresses under the rubric, so the
        // count equals the number of bookmarks the rubric will add.
        const int rubricFirms = cli(folder, {QStringLiteral("rubric-firms"), rubricId})
                                    .json.value(QStringLiteral("count"))
                                    .toInt();
        QVERIFY(rubricFirms > 0);
        // The list is emptied first, because firms already in it would not be counted as added and
        // the number would fall short of rubricFirms.
        QCOMPARE(bookmarks({QStringLiteral("clear"), QStringLiteral("2")})
                     .json.value(QStringLiteral("ok"))
                     .toBool(),
                 true);
        QCOMPARE(bookmarks({QStringLiteral("show"), QStringLiteral("2")})
                     .json.value(QStringLiteral("header"))
                     .toString(),
                 QStringLiteral("Наименование предприятия (0)"));
        const Run byRubric = bookmarks({QStringLiteral("add-rubric"), QStringLiteral("2"), rubricId});
        QCOMPARE(byRubric.json.value(QStringLiteral("status")).toString(),
                 QStringLiteral("Рубрика добавлена"));
        QCOMPARE(byRubric.json.value(QStringLiteral("added")).toInt(), rubricFirms);
        QCOMPARE(bookmarks({QStringLiteral("add-rubric"), QStringLiteral("2"), rubricId})
                     .json.value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("Рубрика в избранном уже есть!"));
        // An id that no rubric has is answered in the same way as a rubric without firms.
        QCOMPARE(bookmarks({QStringLiteral("add-rubric"), QStringLiteral("2"), QStringLiteral("999999")})
                     .json.value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("Рубрика пустая!"));

        // Removed with its bookmarks; the next list gets its id back and starts empty.
        QCOMPARE(bookmarks({QStringLiteral("remove"), QStringLiteral("2")})
                     .json.value(QStringLiteral("ok"))
                     .toBool(),
                 true);
        QCOMPARE(listIds(), (QList<qint32>{0, 1}));
        // Since the id 2 is given out again, bookmarks left over from the removed list would turn
        // up in the new one. The show after this and the query on the table both look for such
        // rows.
        QCOMPARE(bookmarks({QStringLiteral("create"), QStringLiteral("Снова")})
                     .json.value(QStringLiteral("id"))
                     .toInt(),
                 2);
        QCOMPARE(bookmarks({QStringLiteral("show"), QStringLiteral("2")})
                     .json.value(QStringLiteral("count"))
                     .toInt(),
                 0);
        {
            Database user(folder + QStringLiteral("/User.dat"), Database::Access::ReadOnly);
            QCOMPARE(firstColumn(user.prepare(
                         QStringLiteral("SELECT FIRM_ID FROM Favore_firms WHERE Favore_ID = 2"))),
                     QList<qint32>{});
        }

        // List 7 is a well-formed number but does not exist, so this is a refusal with code 1,
        // unlike the usage errors that follow.
        QCOMPARE(bookmarks({QStringLiteral("add"), QStringLiteral("7"), firm}).code, 1);
        // Among these are removing list 0, which the command does not accept at all, a name of
        // nothing but spaces, which is empty once trimmed, and a subcommand that does not exist.
        for (const QStringList& args :
             {QStringList{}, QStringList{QStringLiteral("remove"), QStringLiteral("0")},
              QStringList{QStringLiteral("add-all"), QStringLiteral("2")},
              QStringList{QStringLiteral("add-all"), QStringLiteral("2"), QStringLiteral("--search")},
              QStringList{QStringLiteral("show"), QStringLiteral("x")},
              QStringList{QStringLiteral("add"), QStringLiteral("2")},
              QStringList{QStringLiteral("create"), QStringLiteral("   ")},
              QStringList{QStringLiteral("lists"), QStringLiteral("extra")},
              QStringList{QStringLiteral("rename"), QStringLiteral("2")}})
            QVERIFY2(bookmarks(args).code == 2, qPrintable(args.join(QLatin1Char(' '))));
    }

    // The map as the window paints it: the full extent with the zoom table's row, the firm's markers,
    // the street search's marker, and a click on a mapped house that names its address.
    void mapRenderAndStreetSearch()
    {
        Database data(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const QString png = m_dir.filePath(QStringLiteral("map.png"));
        const Run whole =
            cli(m_city, {QStringLiteral("map"), QStringLiteral("render"), QStringLiteral("--out"), png,
                         QStringLiteral("--size"), QStringLiteral("640x480")});
        QCOMPARE(whole.code, 0);
        // Reading the file back shows that it is a complete picture of the size asked for, not
        // just that a file was written.
        QCOMPARE(QImage(png).size(), QSize(640, 480));
        const double z = whole.json.value(QStringLiteral("z")).toDouble();
        // At a device pixel ratio of 2 the same view has twice the pixels and the same scale.
        const Run sharp =
            cli(m_city, {QStringLiteral("map"), QStringLiteral("render"), QStringLiteral("--out"), png,
                         QStringLiteral("--size"), QStringLiteral("640x480"), QStringLiteral("--scale"),
                         QStringLiteral("2")});
        QCOMPARE(sharp.code, 0);
        // Twice 640x480 is 1280x960, while the scale z, compared next, stays the same: the ratio
        // adds pixels and does not zoom in.
        QCOMPARE(QImage(png).size(), QSize(1280, 960));
        QCOMPARE(sharp.json.value(QStringLiteral("z")).toDouble(), z);
        // The scale is 15 times the zoom value, so zoom 2 gives 30, the figure expected further
        // down. The tolerance allows for rounding in floating point.
        QVERIFY(qAbs(z - 15 * whole.json.value(QStringLiteral("zoom")).toDouble()) < 1e-9);
        QVERIFY(z > 0 && z <= 8); // a town fits at a small scale: few labels, pale buildings
        // Nothing was clicked, so there is no callout.
        QCOMPARE(whole.json.value(QStringLiteral("callout")).toString(), QString());

        // A street of the own city with a label point, found by the search and marked.
        auto street =
            data.prepare(QStringLiteral("SELECT s.NAME FROM STREET s JOIN ADDRESS a ON a.STREET_ID = s.ID "
                                        "WHERE a.CITY_ID = 1 ORDER BY s.ID LIMIT 1"));
        QVERIFY(street.next());
        QString name = street.text(0);
        // The search is given the bare name, as a user would type it: a stored "ул.Садовая"
        // becomes "Садовая".
        name.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
        const Run found = cli(m_city, {QStringLiteral("map"), QStringLiteral("street"), name});
        QCOMPARE(found.code, 0);
        QVERIFY(found.json.value(QStringLiteral("found")).toBool());
        const Run marked = cli(m_city, {QStringLiteral("map"), QStringLiteral("render"),
                                        QStringLiteral("--out"), png, QStringLiteral("--street"), name});
        const QJsonObject marker = marked.json.value(QStringLiteral("streetMarker")).toObject();
        QVERIFY(marker.value(QStringLiteral("shown")).toBool());
        // Two separate processes must arrive at the same point, one printing it and one drawing a
        // marker there.
        QCOMPARE(marker.value(QStringLiteral("x")).toDouble(),
                 found.json.value(QStringLiteral("x")).toDouble());

        // A firm with a mapped house: its marker, and at street scale the house's callout.
        FirmCardReader reader(data);
        // 0 stands for "none found yet" and keeps the loop below going; after the loop it would
        // mean that no firm in the town has a usable marker.
        qint32 firm = 0;
        MapEntry mapped;
        auto firms = data.prepare(
            QStringLiteral("SELECT DISTINCT FIRM_ID FROM ADDRESS WHERE CITY_ID = 1 ORDER BY FIRM_ID"));
        while (firm == 0 && firms.next()) {
            // The card is read in this process through the same reader class, which gives the
            // house's coordinates to aim the click at.
            const FirmCard card =
                reader.read(static_cast<qint32>(firms.integer(0)), CardOptions::firmsTab(), 0);
            // The markers are optional, so a card without them is treated as one with an empty
            // list. A house counts when x is not 0 and its number has no space, since the callout
            // is compared below with that number as its ending.
            for (const MapEntry& e : card.markers.value_or(std::vector<MapEntry>{}))
                if (e.x != 0 && !e.houseNumber.contains(QLatin1Char(' '))) {
                    firm = card.firmId;
                    mapped = e;
                    // Leaves only the inner loop; the outer one stops because firm is no longer 0.
                    break;
                }
        }
        QVERIFY(firm != 0);
        // Three decimals are written with a point whatever the locale, because the command line
        // splits the pair at the comma.
        const QString centre = QStringLiteral("%1,%2").arg(mapped.x, 0, 'f', 3).arg(mapped.y, 0, 'f', 3);
        const Run clicked =
            cli(m_city, {QStringLiteral("map"), QStringLiteral("render"), QStringLiteral("--out"), png,
                         QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--zoom"),
                         QStringLiteral("2"), QStringLiteral("--center"), centre, QStringLiteral("--firm"),
                         QString::number(firm), QStringLiteral("--click"), QStringLiteral("200,150")});
        QCOMPARE(clicked.code, 0);
        // Zoom 2 times 15 is 30. With a picture of 400x300 centred on the house, the click at
        // 200,150 falls on the house itself.
        QCOMPARE(clicked.json.value(QStringLiteral("z")).toDouble(), 30.0);
        QVERIFY(clicked.json.value(QStringLiteral("addressMarkers")).toInt() >= 1);
        // The hyphen belongs to the comparison: for house 12 the callout must end in "-12", which
        // "-112" does not.
        QVERIFY2(clicked.json.value(QStringLiteral("callout"))
                     .toString()
                     .endsWith(QLatin1Char('-') + mapped.houseNumber),
                 qPrintable(clicked.json.value(QStringLiteral("callout")).toString()));

        // The cases are no output file, a centre without a zoom, a picture of width 0 and a street
        // search without a name.
        for (const QStringList& bad : {QStringList{QStringLiteral("render")},
                                       {QStringLiteral("render"), QStringLiteral("--out"), png,
                                        QStringLiteral("--center"), QStringLiteral("1,2")},
                                       {QStringLiteral("render"), QStringLiteral("--out"), png,
                                        QStringLiteral("--size"), QStringLiteral("0x5")},
                                       {QStringLiteral("street")}})
            QCOMPARE(cli(m_city, QStringList{QStringLiteral("map")} + bad).code, 2);
    }

    // Three banner rotations, a start and two bulk adds of bookmarks at once on one folder, as two
    // windows and the command line may run: every run succeeds, the counters rise by exactly the
    // choices made, and the two adds into one list are serialised, each firm stored once.
    void severalRunsAtOnceOnOneFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("together"));
        QVERIFY(makeCity(folder, 600, 7));
        // Read once before the runs and still true after them, because the rotation changes
        // counters and neither adds nor removes banner rows.
        const std::map<qint64, int> rows = rowsPerBanner(folder);
        // Opens a new connection for each call, so no reader is left on User.dat while the two
        // bulk adds compete for it.
        const auto listOne = [&] {
            Database user(folder + QStringLiteral("/User.dat"), Database::Access::ReadOnly);
            return firstColumn(
                user.prepare(QStringLiteral("SELECT FIRM_ID FROM Favore_firms WHERE Favore_ID = 1")));
        };
        const qsizetype storedBefore = listOne().size();
        const qint64 before = counterTotal(folder);
        // Each choice is a commit of its own, some milliseconds of disk sync: a hundred each overlap.
        const QStringList rotation{QStringLiteral("banners"), QStringLiteral("next"),
                                   QStringLiteral("--count"), QStringLiteral("100")};
        const QStringList addAll{QStringLiteral("bookmarks"), QStringLiteral("add-all"), QStringLiteral("1"),
                                 QStringLiteral("--search"), QStringLiteral("А")};
        // The positions are used below: 0 to 2 are the rotations, 3 is the start, 4 and 5 are the
        // two adds into the same list.
        const QList<Run> runs =
            cliAtOnce(folder, {rotation,
                               rotation + QStringList{QStringLiteral("--page"), QStringLiteral("2")},
                               rotation,
                               {QStringLiteral("start")},
                               addAll,
                               addAll});
        for (const Run& r : runs)
            QVERIFY2(r.code == 0, QJsonDocument(r.json).toJson().constData());
        qint64 raised = 0;
        for (int i = 0; i < 3; ++i) {
            const QJsonArray banners = runs[i].json.value(QStringLiteral("banners")).toArray();
            QCOMPARE(banners.size(), 100);
            // One choice of a number raises all its rows, so choosing a banner with 1 row and one
            // with 2 rows adds 3. at() throws for a number that was not in the table.
            for (const QJsonValue b : banners)
                raised += rows.at(b.toObject().value(QStringLiteral("number")).toInteger());
        }
        // A raise lost between two processes would make the left side smaller. The equality also
        // shows that the start beside them raises none of these counters.
        QCOMPARE(counterTotal(folder) - before, raised);
        QCOMPARE(runs[3].json.value(QStringLiteral("ok")).toBool(), true);
        // How the firms divide between the two adds depends on timing, so only their sum is fixed.
        const int added = runs[4].json.value(QStringLiteral("added")).toInt() +
                          runs[5].json.value(QStringLiteral("added")).toInt();
        QList<qint32> stored = listOne();
        QVERIFY(added > 50);
        QCOMPARE(stored.size(), storedBefore + added);
        std::sort(stored.begin(), stored.end());
        // After sorting, a firm stored twice would stand next to itself, and adjacent_find would
        // stop at it.
        QVERIFY(std::adjacent_find(stored.begin(), stored.end()) == stored.end());
    }

    // Every read command after a write killed part-way on Data.dat: it plays the journal back and
    // prints exactly what it prints on the data as it was before the write.
    void readsAfterAKilledWrite_data()
    {
        QTest::addColumn<QStringList>("args"); // FIRM, RUBRIC and STREET stand for ones of the city
        QTest::newRow("firm list") << QStringList{QStringLiteral("firms")};
        QTest::newRow("name search") << QStringList{QStringLiteral("firms"), QStringLiteral("--search"),
                                                    QStringLiteral("А")};
        QTest::newRow("rubric list") << QStringList{QStringLiteral("rubrics")};
        QTest::newRow("firms of a rubric")
            << QStringList{QStringLiteral("rubric-firms"), QStringLiteral("RUBRIC")};
        QTest::newRow("card") << QStringList{QStringLiteral("card"), QStringLiteral("FIRM")};
        QTest::newRow("copy") << QStringList{QStringLiteral("copy"), QStringLiteral("FIRM")};
        QTest::newRow("firms of a bookmark list")
            << QStringList{QStringLiteral("bookmarks"), QStringLiteral("show"), QStringLiteral("0")};
        QTest::newRow("street search")
            << QStringList{QStringLiteral("map"), QStringLiteral("street"), QStringLiteral("STREET")};
    }
    void readsAfterAKilledWrite()
    {
        QFETCH(QStringList, args);
        const QString folder = m_dir.filePath(QStringLiteral("killed"));
        // SQLite keeps its rollback journal beside the database under the same name with
        // "-journal" added, and looks for it there when the database is next read.
        const QString data = folder + QStringLiteral("/Data.dat"),
                      journal = data + QStringLiteral("-journal");
        // Only the first row to run makes the folder; the others bring it back from the saved
        // bytes, which is quicker than making a city for each command.
        if (m_cleanData.isEmpty()) {
            QVERIFY(makeCity(folder, 600, 8));
            m_cleanData = readAll(data);
            Database db(data, Database::Access::ReadOnly);
            auto firm = db.prepare(QStringLiteral("SELECT ID FROM FIRM ORDER BY ID LIMIT 1 OFFSET 10"));
            // The rubric with the most addresses is taken, so the list of its firms is certain not
            // to be empty.
            auto rubric =
                db.prepare(QStringLiteral("SELECT ACTIVITY_ID FROM ADDRESS_ACTIVITY GROUP BY ACTIVITY_ID "
                                          "ORDER BY count(*) DESC LIMIT 1"));
            auto street =
                db.prepare(QStringLiteral("SELECT s.NAME FROM STREET s JOIN ADDRESS a ON a.STREET_ID = s.ID "
                                          "WHERE a.CITY_ID = 1 ORDER BY s.ID LIMIT 1"));
            // Each statement is stepped once here, so the values below can be read straight from
            // its current row.
            QVERIFY(firm.next() && rubric.next() && street.next());
            m_placeholders = {{QStringLiteral("FIRM"), QString::number(firm.integer(0))},
                              {QStringLiteral("RUBRIC"), QString::number(rubric.integer(0))},
                              {QStringLiteral("STREET"),
                               street.text(0).remove(QStringLiteral("ул."), Qt::CaseInsensitive)}};
        }
        // The word itself is the default of the lookup, so arguments that are no placeholder, such
        // as "--search", pass unchanged.
        for (QString& a : args)
            a = m_placeholders.value(a, a);

        // The data as it was: the expected output.
        QFile::remove(journal);
        // The leftover journal has to go before the clean bytes are written: one from an earlier
        // row would be played back onto the restored file at the next read. The write replaces the
        // whole file, so each row starts from the same data.
        QVERIFY(writeAll(data, m_cleanData));
        // The reference output is made anew for each row with the same arguments, just before the
        // damage.
        const Run expected = cli(folder, args);
        QCOMPARE(expected.code, 0);

        // The helper must leave both traces of an interrupted write: changed pages in Data.dat and
        // the journal that holds the old ones.
        QVERIFY(test::killMidWrite(folder + QStringLiteral("/Data.dat"),
                                   "UPDATE FIRM SET NAME = 'CHANGED'; "
                                   "UPDATE Banners_Tab SET COUNTER = COUNTER + 1000"));
        {
            // The premise: the file alone holds the killed write's changes; only its journal undoes them.
            const QString bare = m_dir.filePath(QStringLiteral("bare.dat"));
            // QFile::copy does not overwrite an existing file, and the row before has left its
            // copy here.
            QFile::remove(bare);
            QVERIFY(QFile::copy(data, bare));
            // Under the new name SQLite finds no journal, so it shows the pages as they are and
            // does not restore them.
            Database copy(bare, Database::Access::ReadOnly);
            auto changed = copy.prepare(QStringLiteral("SELECT count(*) FROM FIRM WHERE NAME = 'CHANGED'"));
            QVERIFY(changed.next() && changed.integer(0) > 0);
        }
        const Run after = cli(folder, args);
        QVERIFY2(after.code == 0, QJsonDocument(after.json).toJson().constData());
        // The whole JSON is compared, so a single changed name anywhere in the output fails the
        // row.
        QCOMPARE(after.json, expected.json);
        // Playing the journal back ends with its removal. If it were still there, the command
        // would have read past it without restoring the file.
        QVERIFY(!QFile::exists(journal));
    }

    // A folder the user cannot write: a journal left by a killed write cannot be played back, and the
    // command line says so in plain words, not as a broken installation; once it is played back, reads
    // work, the banners rotate with their counters in memory, and the bookmarks go to the user's own copy.
    void aReadOnlyFolder()
    {
        // An empty answer means root without setpriv. In every other case the list holds at least
        // the program itself.
        if (asUnprivileged({}).isEmpty())
            QSKIP("running as root without setpriv: file modes cannot be made to hold");
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(makeCity(folder, 300, 9));
        // Taken before the killed write, so the 1000 added to each counter must be gone again
        // after the playback for the later comparisons to hold.
        const qint64 counters = counterTotal(folder);
        QVERIFY(test::killMidWrite(folder + QStringLiteral("/Data.dat"),
                                   "UPDATE FIRM SET NAME = 'CHANGED'; "
                                   "UPDATE Banners_Tab SET COUNTER = COUNTER + 1000"));
        // QTemporaryDir makes its folder accessible to its owner only, so the other user could not
        // even reach the city inside it without this.
        QVERIFY(chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        const auto unprivileged = [&](const QStringList& args) {
            const QStringList command =
                asUnprivileged(QStringList{QStringLiteral("--folder"), folder} + args);
            return run(command.first(), command.mid(1));
        };
        const QString plain = QStringLiteral(
            "Прерванную запись в базу данных справочника нельзя отменить: папка программы или её файлы "
            "доступны только для чтения. Откройте программу с правом записи в её папку.");

        // Neither the folder nor its files can be written now, so the journal can be neither
        // played back nor deleted.
        QVERIFY(chmodTree(folder, 0555, 0444));
        for (const QStringList& args :
             {QStringList{QStringLiteral("firms")}, QStringList{QStringLiteral("start")}}) {
            const Run r = unprivileged(args);
            QCOMPARE(r.code, 1);
            QCOMPARE(r.json.value(QStringLiteral("error")).toString(), plain);
        }
        // The failed runs must leave the journal where it is, because it holds the only copy of
        // the old pages.
        QVERIFY(QFile::exists(folder + QStringLiteral("/Data.dat-journal")));

        // Played back by a user who may write, then read-only again.
        QVERIFY(chmodTree(folder, 0755, 0644));
        // A plain read command is enough for the repair, provided that its user may write to the
        // folder.
        QCOMPARE(cli(folder, {QStringLiteral("rubrics")}).code, 0);
        // The total is back at the value from before the killed write, which shows that the
        // counters were restored along with the names.
        QCOMPARE(counterTotal(folder), counters);
        QVERIFY(chmodTree(folder, 0555, 0444));
        QCOMPARE(unprivileged({QStringLiteral("firms")}).code, 0);
        const Run banners = unprivileged({QStringLiteral("banners"), QStringLiteral("next"),
                                          QStringLiteral("--count"), QStringLiteral("5")});
        QVERIFY2(banners.code == 0, QJsonDocument(banners.json).toJson().constData());
        QCOMPARE(banners.json.value(QStringLiteral("banners")).toArray().size(), 5);
        // The five choices succeeded, yet the counters on disk have not moved, since they were
        // raised in memory only.
        QCOMPARE(counterTotal(folder), counters);
        // A folder that cannot be written keeps the bookmarks in the user's data folder: the first write
        // copies the edition's User.dat there, and the edition's file stays as it was.
        const QString userData = m_dir.filePath(QStringLiteral("readonly-user-data"));
        QVERIFY(QDir().mkpath(userData));
        // The program runs under another user id here, so that user needs write access to a folder
        // made by the one running the tests.
        QVERIFY(chmod(QFile::encodeName(userData).constData(), 0777) == 0);
        // The old value is kept so that the variable can be put back. A null array means that it
        // was not set at all, which is different from being set to nothing.
        const QByteArray xdgBefore = qgetenv("XDG_DATA_HOME");
        // Child processes inherit the variable, and on Linux the user's data folder is derived
        // from it, so the run does not touch the home folder of whoever runs the tests.
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData));
        QFile edition(folder + QStringLiteral("/User.dat"));
        QVERIFY(edition.open(QIODevice::ReadOnly));
        const QByteArray editionBytes = edition.readAll();
        edition.close();
        // Goes through the command line and not through either file, so it sees whichever User.dat
        // the program itself chooses.
        const auto shown = [&] {
            const Run r =
                unprivileged({QStringLiteral("bookmarks"), QStringLiteral("show"), QStringLiteral("0")});
            return r.json.value(QStringLiteral("firms")).toArray().size();
        };
        // At this point nothing has been written yet, so this is the number of bookmarks in the
        // edition's own list 0.
        const qsizetype before = shown();
        const Run add = unprivileged({QStringLiteral("bookmarks"), QStringLiteral("add-all"),
                                      QStringLiteral("0"), QStringLiteral("--search"), QStringLiteral("А")});
        QVERIFY2(add.code == 0, QJsonDocument(add.json).toJson().constData());
        QVERIFY(QFile::exists(userData + QStringLiteral("/Telmaris/User.dat")));
        QVERIFY(shown() > before);
        QVERIFY(edition.open(QIODevice::ReadOnly));
        QCOMPARE(edition.readAll(), editionBytes);
        edition.close();
        if (xdgBefore.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdgBefore);
        // Write permission is given back because files cannot be deleted from a folder without it,
        // and m_dir has to remove this one at the end.
        QVERIFY(chmodTree(folder, 0755, 0644));
    }

    // Numbers typed on the command line are whole or finite and in range, or a usage error that says so.
    void numbersOutOfRange_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString png = QStringLiteral("out.png");
        // Supplies a complete command with a valid count, so that the option under test is the
        // only thing that can be refused.
        const auto banners = [](const QString& option, const QString& value) {
            return QStringList{QStringLiteral("banners"),
                               QStringLiteral("next"),
                               QStringLiteral("--count"),
                               QStringLiteral("1"),
                               option,
                               value};
        };
        // Does the same for a render. The output path is relative, but these commands are expected
        // to be refused before any picture is drawn.
        const auto render = [&](const QStringList& more) {
            return QStringList{QStringLiteral("map"), QStringLiteral("render"), QStringLiteral("--out"),
                               png} +
                   more;
        };
        // 2147483647 is the largest signed 32-bit number, so it can be read as an int and has to
        // be stopped by a limit of its own.
        QTest::newRow("a count that would run for ever")
            << QStringList{QStringLiteral("banners"), QStringLiteral("next"), QStringLiteral("--count"),
                           QStringLiteral("2147483647")};
        // The highest count accepted is thus 1000000, and this row checks the edge just beyond it.
        QTest::newRow("a count one past the cap")
            << QStringList{QStringLiteral("banners"), QStringLiteral("next"), QStringLiteral("--count"),
                           QStringLiteral("1000001")};
        QTest::newRow("a negative count") << QStringList{QStringLiteral("banners"), QStringLiteral("next"),
                                                         QStringLiteral("--count"), QStringLiteral("-1")};
        QTest::newRow("a count that is no number")
            << QStringList{QStringLiteral("banners"), QStringLiteral("next"), QStringLiteral("--count"),
                           QStringLiteral("ten")};
        // 4294967296 is 2 to the power of 32; cut down to 32 bits it would turn into 0 without a
        // word and pass for a valid id.
        QTest::newRow("a rubric past 32 bits")
            << banners(QStringLiteral("--rubric"), QStringLiteral("4294967296"));
        QTest::newRow("a click far outside the image")
            << render({QStringLiteral("--click"), QStringLiteral("1e300,1e300")});
        QTest::newRow("a click left of the image")
            << render({QStringLiteral("--click"), QStringLiteral("-1,5")});
        QTest::newRow("a scale below 1") << render({QStringLiteral("--scale"), QStringLiteral("0.5")});
        // Neither value is refused for itself: 5000 pixels times the scale 2 makes a picture 10000
        // pixels wide, so the check has to look at the product.
        QTest::newRow("a scale that makes the picture too large")
            << render({QStringLiteral("--size"), QStringLiteral("5000x100"), QStringLiteral("--scale"),
                       QStringLiteral("2")});
        // "nan" is text that a number parser may well accept, and it fails every comparison, so a
        // range check written as "less than" or "greater than" would let it through.
        QTest::newRow("a zoom that is not a number")
            << render({QStringLiteral("--zoom"), QStringLiteral("nan")});
        QTest::newRow("an infinite zoom") << render({QStringLiteral("--zoom"), QStringLiteral("inf")});
        QTest::newRow("a huge zoom") << render({QStringLiteral("--zoom"), QStringLiteral("1e300")});
        // The zoom is given as well, because a centre without one is already a usage error and
        // would hide the check meant here.
        QTest::newRow("a centre far off the map")
            << render({QStringLiteral("--zoom"), QStringLiteral("1"), QStringLiteral("--center"),
                       QStringLiteral("1e300,0")});
        QTest::newRow("a huge size") << render({QStringLiteral("--size"), QStringLiteral("100000x100000")});
        QTest::newRow("a size in fractions") << render({QStringLiteral("--size"), QStringLiteral("10.5x10")});
        QTest::newRow("a dpi that is not a number")
            << render({QStringLiteral("--dpi"), QStringLiteral("nan")});
        QTest::newRow("a firm id past 32 bits")
            << QStringList{QStringLiteral("card"), QStringLiteral("99999999999")};
        QTest::newRow("a bookmark of no number") << QStringList{
            QStringLiteral("bookmarks"), QStringLiteral("add"), QStringLiteral("0"), QStringLiteral("x")};
    }
    void numbersOutOfRange()
    {
        QFETCH(QStringList, args);
        const Run r = cli(m_city, args);
        // The message is required as well as the code, so that the user learns that the number was
        // not accepted.
        QCOMPARE(r.code, 2);
        QVERIFY(!r.json.value(QStringLiteral("error")).toString().isEmpty());
    }

    // The window offers only the firms the directory holds; the command line refuses the others.
    void bookmarksOnlyOfFirmsTheDirectoryHolds()
    {
        const QString folder = m_dir.filePath(QStringLiteral("nofirm"));
        QVERIFY(makeCity(folder, 200, 10));
        // The id is a proper number within 32 bits, so the command line is well formed and the
        // refusal comes from the directory, with code 1.
        const Run missing = cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("add"),
                                         QStringLiteral("0"), QStringLiteral("987654321")});
        QCOMPARE(missing.code, 1);
        QVERIFY(!missing.json.value(QStringLiteral("error")).toString().isEmpty());
        // Reads the table itself, to show that the refused bookmark was not stored in any list.
        Database user(folder + QStringLiteral("/User.dat"), Database::Access::ReadOnly);
        QCOMPARE(firstColumn(user.prepare(
                     QStringLiteral("SELECT FIRM_ID FROM Favore_firms WHERE FIRM_ID = 987654321"))),
                 QList<qint32>{});
        // An id from the firm list is accepted by the same command, so the refusal above was for
        // the unknown firm and not for the folder.
        const qint32 firm = ids(cli(folder, {QStringLiteral("firms")}).json).value(3);
        QCOMPARE(cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("add"), QStringLiteral("1"),
                              QString::number(firm)})
                     .code,
                 0);
    }

    void refusalsAndUsage()
    {
        const QString empty = m_dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        // The folder exists but holds no data files, which the program reports as a broken
        // installation.
        const Run broken = cli(empty, {QStringLiteral("start")});
        QCOMPARE(broken.code, 1);
        QCOMPARE(
            broken.json.value(QStringLiteral("error")).toString(),
            QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!"));
        // The check is not confined to start: listing the firms in such a folder fails in the same
        // way.
        QCOMPARE(cli(empty, {QStringLiteral("firms")}).code, 1);

        // A directory that lacks a column the card reads is a broken installation, found at start
        // rather than at the first card.
        const QString lacking = m_dir.filePath(QStringLiteral("lacking"));
        QVERIFY(makeCity(lacking, 200, 3));
        {
            // The block ends the connection, so the changed table is on disk before the command
            // line opens the file.
            Database data(lacking + QStringLiteral("/Data.dat"));
            data.execute(QStringLiteral("ALTER TABLE ADDRESS DROP COLUMN OFFICE"));
        }
        const Run noColumn = cli(lacking, {QStringLiteral("start")});
        QCOMPARE(noColumn.code, 1);
        // The user sees the same message as for an empty folder, while the separate "cause" field
        // names the column that is lacking.
        QCOMPARE(noColumn.json.value(QStringLiteral("error")).toString(),
                 broken.json.value(QStringLiteral("error")).toString());
        QVERIFY2(noColumn.json.value(QStringLiteral("cause")).toString().contains(QLatin1String("OFFICE")),
                 qPrintable(noColumn.json.value(QStringLiteral("cause")).toString()));
        QCOMPARE(cli(m_city, {QStringLiteral("no-such-command")}).code, 2);
        QCOMPARE(cli(m_city, {QStringLiteral("firms"), QStringLiteral("--search")}).code, 2);
        // Uses run() and not cli(), because here the program has to start without any argument,
        // not even a folder.
        QCOMPARE(run(QStringLiteral(TELMARIS_CLI), {}).code, 2);
    }
};

// The guiless main makes a QCoreApplication only, so the tests themselves need no display; QImage
// can read the rendered pictures without one.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
