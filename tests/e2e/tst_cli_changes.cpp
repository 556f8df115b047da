// telmaris-cli's change log on a demo city and its next edition: the comparison of two files, the log
// an applied update leaves with the bookmarked firms it touches, the step back to the edition before,
// and the refusals and usage errors.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the command line program and the demo city generator as separate processes and checks their
// exit codes, the JSON on standard output and the files they leave. The first slot builds a city
// and its next edition once; the test slots after it reach both through shared paths. Tests that
// apply an update work on a copy, since an update replaces the city's database and later slots
// count on the first edition. State passes between commands through the folder on disk, so the
// order of calls inside a test matters: compare and bookmark before updating, roll back after.
struct Run {
    // Stays -1 when the program did not start or finish in time, a value no test expects, so the
    // first check of the code fails.
    int code = -1;
    QJsonObject json;
};

Run cli(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TELMARIS_CLI), QStringList{QStringLiteral("--folder"), folder} + args);
    if (!p.waitForFinished(120000))
        return {};
    // Output that is not a JSON object gives an empty object, so a key read from it comes back as
    // its default: an empty string, 0, false or an empty array.
    return {p.exitCode(), QJsonDocument::fromJson(p.readAllStandardOutput()).object()};
}

bool demoCity(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TELMARIS_DEMO_CITY), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QSet<qint64> idsOf(const QJsonValue& list)
{
    QSet<qint64> ids;
    for (const QJsonValue& v : list.toArray())
        ids << v.toObject().value(QStringLiteral("id")).toInteger();
    return ids;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first firm of a log's list whose changes include field (any firm when field is empty).
qint64 firmWith(const QJsonObject& log, const char* list, const QString& field = {})
{
    for (const QJsonValue& v : log.value(QLatin1String(list)).toArray()) {
        const QJsonObject firm = v.toObject();
        if (field.isEmpty())
            return firm.value(QStringLiteral("id")).toInteger();
        const QJsonArray changes = firm.value(QStringLiteral("changes")).toArray();
        // The firm must have this one change and no other. One with both a new address and a new
        // phone is passed over, because the bookmark check later expects a single kind for each
        // chosen firm.
        if (changes.size() == 1 && changes[0].toObject().value(QStringLiteral("field")).toString() == field)
            return firm.value(QStringLiteral("id")).toInteger();
    }
    return -1;
}

} // namespace

class TestCliChanges : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_city holds the first edition as Data.dat, the starting point the tests copy; m_next holds
    // the update, both as Data_Update.dat and packed as Data_Update.zip.
    QString m_city, m_next;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_city = m_dir.filePath(QStringLiteral("city"));
        m_next = m_dir.filePath(QStringLiteral("next"));
        // The size matters to appliedUpdateLeavesItsLog, which needs the next edition to hold a
        // firm with just a new address, one with just a new phone and one with just a new name.
        QVERIFY(demoCity({QStringLiteral("--out"), m_city, QStringLiteral("--firms"), QStringLiteral("2000"),
                          QStringLiteral("--seed"), QStringLiteral("3")}));
        QVERIFY(demoCity({QStringLiteral("--next-edition-of"), m_city, QStringLiteral("--out"), m_next}));
    }

    // The edition made in initTestCase and the one made here both leave out the seed, so they must
    // match; a run with seed 4 must differ. The last check also guards the first: files that could
    // not be read would be empty and equal, and fail it.
    void nextEditionIsTheSameForTheSameSeed()
    {
        const QString again = m_dir.filePath(QStringLiteral("again"));
        QVERIFY(demoCity({QStringLiteral("--next-edition-of"), m_city, QStringLiteral("--out"), again}));
        QCOMPARE(readFile(again + QStringLiteral("/Data_Update.dat")), readFile(m_next + QStringLiteral("/Data_Update.dat")));
        const QString other = m_dir.filePath(QStringLiteral("other"));
        QVERIFY(demoCity({QStringLiteral("--next-edition-of"), m_city, QStringLiteral("--out"), other,
                          QStringLiteral("--seed"), QStringLiteral("4")}));
        QVERIFY(readFile(other + QStringLiteral("/Data_Update.dat")) != readFile(m_next + QStringLiteral("/Data_Update.dat")));
    }

    void sameEditionTwiceComparesEmpty()
    {
        const QString data = m_city + QStringLiteral("/Data.dat");
        const Run r = cli(m_city, {QStringLiteral("changes"), QStringLiteral("--compare"), data, data});
        QCOMPARE(r.code, 0);
        for (const char* list : {"bookmarks", "new", "closed", "changed"})
            QVERIFY2(r.json.value(QLatin1String(list)).toArray().isEmpty(), list);
    }

    // The comparison made before the update serves as the expected value for the log the update
    // writes. Four firms are picked from it, one closed and three with a single change each, and
    // bookmarked while the first edition is still in place. After the update the log must name the
    // same firms and give each bookmark its kind of change.
    void appliedUpdateLeavesItsLog()
    {
        // A copy of the city, so the other tests keep the first edition.
        const QString folder = m_dir.filePath(QStringLiteral("applied"));
        // cp -r makes the copy under this very name because the folder does not exist yet; were it
        // there, the city would land in a subfolder of it.
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), m_city, folder}) == 0);
        const QString next = m_next + QStringLiteral("/Data_Update.dat");
        const Run compared = cli(folder, {QStringLiteral("changes"), QStringLiteral("--compare"),
                                          folder + QStringLiteral("/Data.dat"), next});
        QCOMPARE(compared.code, 0);
        const QJsonObject& log = compared.json;
        // The next edition closes, adds, moves and re-numbers firms, and renames one under its id.
        QVERIFY(!log.value(QStringLiteral("new")).toArray().isEmpty());
        QVERIFY(!log.value(QStringLiteral("closed")).toArray().isEmpty());
        const qint64 closed = firmWith(log, "closed");
        const qint64 moved = firmWith(log, "changed", QStringLiteral("address"));
        const qint64 renumbered = firmWith(log, "changed", QStringLiteral("phone"));
        const qint64 renamed = firmWith(log, "changed", QStringLiteral("name"));
        QVERIFY(closed > 0 && moved > 0 && renumbered > 0 && renamed > 0);

        QCOMPARE(cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("create"), QStringLiteral("Наши партнёры")}).code, 0);
        const Run lists = cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("lists")});
        qint64 suppliers = -1;
        for (const QJsonValue& v : lists.json.value(QStringLiteral("lists")).toArray()) {
            if (v.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("Наши партнёры"))
                suppliers = v.toObject().value(QStringLiteral("id")).toInteger();
        }
        QVERIFY(suppliers > 0);
        for (const qint64 firm : {closed, moved, renumbered, renamed})
            QCOMPARE(cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("add"), QString::number(suppliers),
                                  QString::number(firm)}).code, 0);

        // The start command picks the archive up under this name in the city's folder. QFile::copy
        // does not overwrite, so it fails if an archive is already there.
        QVERIFY(QFile::copy(m_next + QStringLiteral("/Data_Update.zip"), folder + QStringLiteral("/Data_Update.zip")));
        const Run start = cli(folder, {QStringLiteral("start")});
        QCOMPARE(start.code, 0);
        QVERIFY(start.json.value(QStringLiteral("databaseReplaced")).toBool());
        QVERIFY(!start.json.contains(QStringLiteral("comparisonProblem")));

        const Run shown = cli(folder, {QStringLiteral("changes")});
        QCOMPARE(shown.code, 0);
        QCOMPARE(shown.json.value(QStringLiteral("edition")).toString(), QDate::currentDate().toString(Qt::ISODate));
        for (const char* list : {"new", "closed", "changed"})
            QCOMPARE(idsOf(shown.json.value(QLatin1String(list))), idsOf(log.value(QLatin1String(list))));

        QMap<qint64, QString> kinds;
        for (const QJsonValue& v : shown.json.value(QStringLiteral("bookmarks")).toArray()) {
            const QJsonObject b = v.toObject();
            // Appending rather than assigning exposes duplicates: two rows for one firm in this
            // list would give a text like "movedphone", which equals none of the expected kinds.
            if (b.value(QStringLiteral("list")).toString() == QStringLiteral("Наши партнёры"))
                kinds[b.value(QStringLiteral("id")).toInteger()] += b.value(QStringLiteral("change")).toString();
            for (const char* key : {"list", "id", "name", "change", "old", "new"})
                QVERIFY2(b.contains(QLatin1String(key)), key);
        }
        QCOMPARE(kinds.value(closed), QStringLiteral("closed"));
        // A changed address is called "moved" here, while the log's field is "address"; phone and
        // name keep the field's word.
        QCOMPARE(kinds.value(moved), QStringLiteral("moved"));
        QCOMPARE(kinds.value(renumbered), QStringLiteral("phone"));
        QCOMPARE(kinds.value(renamed), QStringLiteral("name"));
        // The bookmark of the closed firm stays in its list.
        const Run show = cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("show"), QString::number(suppliers)});
        QCOMPARE(show.code, 0);
    }

    // "rollback" on a copy of the city: refused before any update, then after each update the edition
    // before is back, named by its change log (null for the edition the program came with), with the
    // bookmarks made meanwhile; a second one in a row is refused.
    void rollbackPutsTheEditionBeforeBack()
    {
        const QString folder = m_dir.filePath(QStringLiteral("rolled"));
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), m_city, folder}) == 0);
        // The number of firms serves as the mark of the edition in use, read anew by a fresh
        // process at each call.
        const auto firmCount = [&] {
            return cli(folder, {QStringLiteral("firms")}).json.value(QStringLiteral("count")).toInt();
        };
        // A failed check inside this lambda leaves the lambda, not the test; Qt Test still records
        // the failure and the steps after the call go on.
        const auto refused = [&] {
            const Run r = cli(folder, {QStringLiteral("rollback")});
            QCOMPARE(r.code, 1);
            // The default is true so that a reply without the key fails the check as well.
            QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(true), false);
            QCOMPARE(r.json.value(QStringLiteral("message")).toString(), QStringLiteral("Прежней базы нет"));
            QCOMPARE(r.json.value(QStringLiteral("error")).toString(), QStringLiteral("Прежней базы нет"));
        };
        const auto applied = [&](const QString& archive) {
            QVERIFY(QFile::copy(archive, folder + QStringLiteral("/Data_Update.zip")));
            const Run start = cli(folder, {QStringLiteral("start")});
            QCOMPARE(start.code, 0);
            QVERIFY(start.json.value(QStringLiteral("databaseReplaced")).toBool());
        };
        const QString back = QStringLiteral("Прежняя база возвращена. Программа откроет её при следующем запуске.");

        refused();
        const int firstCount = firmCount();
        applied(m_next + QStringLiteral("/Data_Update.zip"));
        const int nextCount = firmCount();
        QVERIFY(nextCount != firstCount);
        // Made after the update and looked up after the step back, this list shows that the
        // bookmarks are not rolled back with the database.
        QCOMPARE(cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("create"), QStringLiteral("После обновления")}).code, 0);

        Run r = cli(folder, {QStringLiteral("rollback")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(r.json.contains(QStringLiteral("edition")) && r.json.value(QStringLiteral("edition")).isNull());
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(), back);
        QCOMPARE(firmCount(), firstCount);
        QCOMPARE(cli(folder, {QStringLiteral("changes")}).code, 1); // the first edition has no log
        const Run lists = cli(folder, {QStringLiteral("bookmarks"), QStringLiteral("lists")});
        QVERIFY(QJsonDocument(lists.json).toJson().contains("После обновления"));
        refused();

        // Two updates: the step back goes to the first one's edition, named as its log names it.
        const QString nextFolder = m_dir.filePath(QStringLiteral("next-folder"));
        QVERIFY(QDir().mkpath(nextFolder));
        QVERIFY(QFile::copy(m_next + QStringLiteral("/Data_Update.dat"), nextFolder + QStringLiteral("/Data.dat")));
        const QString afterNext = m_dir.filePath(QStringLiteral("after-next"));
        QVERIFY(demoCity({QStringLiteral("--next-edition-of"), nextFolder, QStringLiteral("--out"), afterNext}));
        // The folder is back on the first edition, so this brings it to the next one and the
        // second call to a third. Stepping back must then land on nextCount, not on firstCount.
        applied(m_next + QStringLiteral("/Data_Update.zip"));
        applied(afterNext + QStringLiteral("/Data_Update.zip"));
        QVERIFY(firmCount() != nextCount);
        r = cli(folder, {QStringLiteral("rollback")});
        QCOMPARE(r.code, 0);
        // This time the edition is a date, not null: the restored one came by an update, applied
        // today, and its log is back with it.
        QCOMPARE(r.json.value(QStringLiteral("edition")).toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(firmCount(), nextCount);
        QCOMPARE(cli(folder, {QStringLiteral("changes")}).json.value(QStringLiteral("edition")).toString(),
                 QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(cli(folder, {QStringLiteral("rollback"), QStringLiteral("now")}).code, 2);
    }

    // A damaged log is refused with the reason of the reader, as the window's message names it.
    void aDamagedLogIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        QTest::newRow("not JSON") << QByteArray("{\"new\": [")
                                  << "the change log is not JSON (unterminated array)";
        QTest::newRow("an array") << QByteArray("[]") << "the change log is not a JSON object";
        // 1e12 is a proper JSON number but far above 2,147,483,647, the largest signed 32-bit
        // value. One such id gets the whole log refused rather than the entry dropped.
        QTest::newRow("an id out of range") << QByteArray(R"({"new":[{"id":1e12,"name":"x"}],"closed":[],"changed":[]})")
                                            << "the change log's firm lists are malformed";
    }

    void aDamagedLogIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        const QString folder = m_dir.filePath(QStringLiteral("damaged"));
        QVERIFY(QDir().mkpath(folder));
        // The folder holds this log and no database. The rows share it, so Truncate is there to
        // clear the bytes of the row before.
        QFile log(folder + QStringLiteral("/ChangeLog.json"));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(bytes);
        log.close();
        const Run r = cli(folder, {QStringLiteral("changes")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("error")).toString(), QStringLiteral("the change log cannot be read"));
        QCOMPARE(r.json.value(QStringLiteral("cause")).toString(), cause);
    }

    void refusalsAndUsage_data()
    {
        // Code 1 is for a well-formed command that cannot be carried out, 2 for arguments that do
        // not fit the command.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Holds because the tests that apply updates do so on copies, leaving m_city without a
        // log.
        QTest::newRow("no update applied yet: no log") << QStringList{QStringLiteral("changes")} << 1;
        QTest::newRow("compare with one file") << QStringList{QStringLiteral("changes"), QStringLiteral("--compare"), QStringLiteral("a.dat")} << 2;
        QTest::newRow("compare a missing file") << QStringList{QStringLiteral("changes"), QStringLiteral("--compare"), QStringLiteral("missing-old.dat"), QStringLiteral("missing-new.dat")} << 1;
        QTest::newRow("compare a file that is no database") << QStringList{QStringLiteral("changes"), QStringLiteral("--compare"), QStringLiteral("@junk"), QStringLiteral("@junk")} << 1;
        QTest::newRow("an unknown argument") << QStringList{QStringLiteral("changes"), QStringLiteral("--all")} << 2;
    }

    void refusalsAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const QString junk = m_dir.filePath(QStringLiteral("junk.dat"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
        args.replaceInStrings(QStringLiteral("@junk"), junk);
        const QString missing = m_dir.filePath(QStringLiteral("missing-old.dat"));
        // The full path lets the check at the end look in the very place the program did.
        args.replaceInStrings(QStringLiteral("missing-old.dat"), missing);
        QCOMPARE(cli(m_city, args).code, code);
        // Opening a database for writing can create it; a comparison must leave no file behind
        // where the old one was missing.
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestCliChanges)
#include "tst_cli_changes.moc"
