// telmaris-cli's update commands end to end on a demo program folder: what the first showing would
// announce, the REMEMBER writes (into Data.dat, or into the user's choices file when Data.dat cannot be
// written), and the download from a server on 127.0.0.1 (complete, chunked, held to an expected size
// and SHA-256, not found, an HTML page, killed part-way and resumed, an edition's host that is no host,
// and a read-only program folder).
#include "CliRun.h"
#include "Fixture.h"
#include "HttpTestServer.h"

#include "core/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tl;
using Route = test::HttpTestServer::Route;

namespace {

using test::Run;

// The programs run while this process's event loop keeps serving the test server.
Run runAndServe(const QString& program, const QStringList& args)
{
    // A blocking wait would leave the server without a turn to answer, and a download would hang
    // until some limit ended it.
    return test::run(program, args, test::Wait::ServingEvents);
}

Run cli(const QString& folder, const QStringList& args)
{
    // Only Run is imported from the test namespace, so a plain cli() call in this file means this
    // wrapper and gets the serving wait without asking for it.
    return test::cli(folder, args, test::Wait::ServingEvents);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, which differs from the archive and so fails the
    // comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray storedRemember(const QString& folder, const char* name)
{
    // Opened anew for each call, so the value read is the one the command has just stored.
    Database db(folder + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT REMEMBER FROM SETTINGS WHERE NAME = :N"));
    st.bind(":N", QLatin1String(name));
    // A missing row gives an empty array, which matches neither "True" nor "False".
    return st.next() ? st.bytes(0).toByteArray() : QByteArray();
}

void setRow(const QString& folder, const char* name, const char* remember, const char* set)
{
    Database db(folder + QStringLiteral("/Data.dat"));
    // Set is a keyword of SQL, hence the quotes around the column name.
    auto st = db.prepare(QStringLiteral("UPDATE SETTINGS SET REMEMBER = :R, \"Set\" = :S WHERE NAME = :N"));
    // The date text may hold Cyrillic letters, as "весной" does below, and goes through UTF-8; the
    // other two are plain ASCII.
    st.bind(":R", QLatin1String(remember)).bind(":S", QString::fromUtf8(set)).bind(":N", QLatin1String(name));
    st.run();
}

// The arguments come in pairs, program first and database second: due, remembered, button, dialog.
// The tests compare whole objects, so an additional entry in the answer, such as a note, fails as
// well.
QJsonObject flags(bool prgDue, bool baseDue, bool prgRemember, bool baseRemember, bool prgButton,
                  bool baseButton, bool prgDialog, bool baseDialog)
{
    return {{"prgDue", prgDue},           {"baseDue", baseDue},
            {"prgRemember", prgRemember}, {"baseRemember", baseRemember},
            {"prgButton", prgButton},     {"baseButton", baseButton},
            {"prgDialog", prgDialog},     {"baseDialog", baseDialog}};
}

// Lets a test compare the flags exactly and check the wording of a note separately.
QJsonObject withoutNotes(QJsonObject o)
{
    o.remove(QStringLiteral("prgNote"));
    o.remove(QStringLiteral("baseNote"));
    return o;
}

// telmaris-cli, run so that file modes hold: as root, through setpriv as the unprivileged user 65534,
// which then needs to pass through `parent`. Empty when that cannot be done.
QStringList cliHeldByFileModes(const QString& parent)
{
    QStringList program{QStringLiteral(TELMARIS_CLI)};
    if (geteuid() != 0)
        return program;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || chmod(QFile::encodeName(parent).constData(), 0755) != 0)
        return {};
    return QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups")} +
           program;
}

QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The same bytes on each run, without being constant: index 1 gives 7919 >> 3 = 989, stored as
    // 221. The product must fit an int; the archive's last index, 204802, gives 1621827038, but a
    // size above 271182 would overflow.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

} // namespace

class TestCliUpdate : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_city;
    test::HttpTestServer m_server;
    const QByteArray m_archive = test::zipArchive({{"Data_Update.dat", archiveBytes(200 * 1024 + 3)}});

private Q_SLOTS:
    void initTestCase()
    {
        m_city = m_dir.filePath(QStringLiteral("city"));
        QProcess demo;
        demo.start(QStringLiteral(TELMARIS_DEMO_CITY),
                   {QStringLiteral("--out"), m_city, QStringLiteral("--firms"), QStringLiteral("300")});
        QVERIFY(demo.waitForFinished(120000) && demo.exitCode() == 0);
        // An unsigned edition: no key, so the downloads here are those of an archive alone.
        QFile ini(m_city + QStringLiteral("/Edition.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Edition]\n");
        ini.close();
        QVERIFY(m_server.listen());
        m_server.route("/download/base/rp/Data_Update.zip", Route{200, m_archive, true, -1, false, {}});
        m_server.route("/stall", Route{200, m_archive, true, 50 * 1024, true, {}});
        Route chunked{200, m_archive, false, -1, false, {}};
        chunked.chunked = true;
        m_server.route("/chunked", chunked);
        Route html{200, "<html><body>Страница не найдена</body></html>", true, -1, false, {}};
        html.contentType = "text/html";
        m_server.route("/html", html);
    }

    void announcesWhatTheFirstShowingShows()
    {
        // The demo city's rows lie far in the future.
        Run r = cli(m_city, {QStringLiteral("updates")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json, flags(false, false, false, false, false, false, false, false));

        // Equal to the moment counts as due; a newer program hides the database prompt, due as it is.
        setRow(m_city, "Prg_Update", "False", "15.03.2009 12:30");
        setRow(m_city, "Base_Update", "False", "2009-03-01");
        r = cli(m_city,
                {QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("15.03.2009 12:30")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json, flags(true, true, false, false, true, false, true, false));
        r = cli(m_city,
                {QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("15.03.2009 12:29")});
        QCOMPARE(r.json, flags(false, true, false, false, false, true, false, true));

        // The check box of the database dialog: the button stays, the dialog no longer opens.
        r = cli(m_city, {QStringLiteral("updates"), QStringLiteral("remember"), QStringLiteral("base"),
                         QStringLiteral("true")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("storedIn")).toString(), QStringLiteral("SETTINGS"));
        QCOMPARE(storedRemember(m_city, "Base_Update"), QByteArray("True"));
        QVERIFY(!QFile::exists(m_city + QStringLiteral("/telmaris-update-choices.json")));
        r = cli(m_city, {QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("2009-03-15")});
        QCOMPARE(r.json, flags(false, true, false, true, false, true, false, false));
        cli(m_city, {QStringLiteral("updates"), QStringLiteral("remember"), QStringLiteral("base"),
                     QStringLiteral("false")});
        QCOMPARE(storedRemember(m_city, "Base_Update"), QByteArray("False"));

        // A Set that is no date announces nothing, and says why.
        setRow(m_city, "Base_Update", "False", "весной");
        r = cli(m_city, {QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("2009-03-15")});
        QCOMPARE(withoutNotes(r.json), flags(false, false, false, false, false, false, false, false));
        QCOMPARE(r.json.value(QStringLiteral("baseNote")).toString(),
                 QStringLiteral("Set \"весной\" is not a date"));

        setRow(m_city, "Prg_Update", "False", "31.12.2099");
        setRow(m_city, "Base_Update", "False", "31.12.2099");
    }

    void rememberOfAReadOnlyEditionIsKeptForTheUser()
    {
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        const QString userData = m_dir.filePath(QStringLiteral("userdata"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(userData));
        QVERIFY(QFile::copy(m_city + QStringLiteral("/Data.dat"), folder + QStringLiteral("/Data.dat")));
        setRow(folder, "Base_Update", "False", "01.01.2009");
        const QStringList program = cliHeldByFileModes(m_dir.path());
        if (program.isEmpty())
            QSKIP("no setpriv to run the command line as an unprivileged user");
        QVERIFY(chmod(QFile::encodeName(userData).constData(), 0777) == 0);
        const auto lock = [&](bool locked) {
            return chmod(QFile::encodeName(folder).constData(), locked ? 0555 : 0755) == 0 &&
                   chmod(QFile::encodeName(folder + QStringLiteral("/Data.dat")).constData(),
                         locked ? 0444 : 0644) == 0;
        };
        const QByteArray xdgBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData));
        const auto restore = qScopeGuard([&] {
            lock(false);
            if (xdgBefore.isNull())
                qunsetenv("XDG_DATA_HOME");
            else
                qputenv("XDG_DATA_HOME", xdgBefore);
        });
        const auto run = [&](const QStringList& args) {
            return test::run(program.first(),
                             program.mid(1) + QStringList{QStringLiteral("--folder"), folder} + args);
        };
        const QString choices = userData + QStringLiteral("/Telmaris/telmaris-update-choices.json");

        QVERIFY(lock(true));
        Run r = run({QStringLiteral("updates"), QStringLiteral("remember"), QStringLiteral("base"),
                     QStringLiteral("true")});
        const Run plan =
            run({QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("2009-03-15")});
        // The next edition's announcement: the same row with a new Set.
        QVERIFY(lock(false));
        setRow(folder, "Base_Update", "False", "01.02.2009");
        QVERIFY(lock(true));
        const Run newEdition =
            run({QStringLiteral("updates"), QStringLiteral("--now"), QStringLiteral("2009-03-15")});

        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("remember")).toBool(), true);
        QCOMPARE(r.json.value(QStringLiteral("storedIn")).toString(), QStringLiteral("file"));
        QCOMPARE(r.json.value(QStringLiteral("file")).toString(), choices);
        QVERIFY(QFile::exists(choices));
        QCOMPARE(plan.code, 0);
        QCOMPARE(plan.json, flags(false, true, false, true, false, true, false, false));
        QCOMPARE(newEdition.json, flags(false, true, false, false, false, true, false, true));
        QCOMPARE(storedRemember(folder, "Base_Update"), QByteArray("False"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("remember without a value") << QStringList{"updates", "remember", "base"};
        QTest::newRow("remember of no such row") << QStringList{"updates", "remember", "both", "true"};
        QTest::newRow("remember yes") << QStringList{"updates", "remember", "prg", "yes"};
        QTest::newRow("--now no date") << QStringList{"updates", "--now", "tomorrow"};
        QTest::newRow("download with an argument") << QStringList{"download", "now"};
        QTest::newRow("download with a size and no digest") << QStringList{"download", "--size", "10"};
        QTest::newRow("download with a digest that is no hex")
            << QStringList{"download", "--size", "10", "--sha256", QString(64, QLatin1Char('g'))};
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        const Run r = cli(m_city, args);
        QCOMPARE(r.code, 2);
        // A refused command must not have written anything before it noticed the mistake.
        QCOMPARE(storedRemember(m_city, "Prg_Update"), QByteArray("False"));
    }

    void downloadsTheArchiveFromTheEditionsHost()
    {
        const QString folder = m_dir.filePath(QStringLiteral("download"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_city + QStringLiteral("/Data.dat"), folder + QStringLiteral("/Data.dat")));
        QFile ini(folder + QStringLiteral("/Edition.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Edition]\npublisherScheme=http\npublisherHost=127.0.0.1:" +
                  QByteArray::number(m_server.port()) + "\n");
        ini.close();

        const Run r = cli(folder, {QStringLiteral("download")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Обновления вступять в силу при следующем запуске программы."));
        QCOMPARE(r.json.value(QStringLiteral("received")).toInteger(), m_archive.size());
        QCOMPARE(r.json.value(QStringLiteral("expected")).toInteger(), m_archive.size());
        QCOMPARE(r.json.value(QStringLiteral("resumedFrom")).toInteger(-1), 0);
        QCOMPARE(r.json.value(QStringLiteral("file")).toString(),
                 folder + QStringLiteral("/Data_Update.zip"));
        QVERIFY(readAll(folder + QStringLiteral("/Data_Update.zip")) == m_archive);
    }

    void downloadsAChunkedArchive_data()
    {
        QTest::addColumn<QString>("sha256"); // empty: no expectation
        QTest::addColumn<bool>("ok");
        const QByteArray digest = QCryptographicHash::hash(m_archive, QCryptographicHash::Sha256);
        QTest::newRow("nothing expected") << QString() << true;
        QTest::newRow("of the expected size and SHA-256") << QString::fromLatin1(digest.toHex()) << true;
        QByteArray other = digest;
        other[31] = char(other[31] ^ 1);
        QTest::newRow("of another SHA-256") << QString::fromLatin1(other.toHex()) << false;
    }

    void downloadsAChunkedArchive()
    {
        QFETCH(QString, sha256);
        QFETCH(bool, ok);
        QTemporaryDir folder;
        QStringList args{QStringLiteral("download"), QStringLiteral("--url"),
                         m_server.url(QStringLiteral("/chunked"))};
        if (!sha256.isEmpty())
            args << QStringLiteral("--size") << QString::number(m_archive.size())
                 << QStringLiteral("--sha256") << sha256;
        const Run r = cli(folder.path(), args);
        QCOMPARE(r.code, ok ? 0 : 1);
        QCOMPARE(r.json.value(QStringLiteral("received")).toInteger(), m_archive.size());
        QCOMPARE(r.json.value(QStringLiteral("expected")).toInteger(), m_archive.size());
        QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("Data_Update.zip"))), ok);
        if (ok) {
            QVERIFY(readAll(folder.filePath(QStringLiteral("Data_Update.zip"))) == m_archive);
        } else {
            QCOMPARE(r.json.value(QStringLiteral("file")), QJsonValue());
            QCOMPARE(
                r.json.value(QStringLiteral("message")).toString(),
                QStringLiteral("Загруженный файл не совпадает с файлом обновления издателя и не сохранён. "
                               "Попытайтесь произвести загрузку позже."));
            QVERIFY(r.json.value(QStringLiteral("cause")).toString().contains(QStringLiteral("SHA-256")));
        }
    }

    void downloadOfAnHtmlPageSaysSo()
    {
        const Run r = cli(m_city, {QStringLiteral("download"), QStringLiteral("--url"),
                                   m_server.url(QStringLiteral("/html"))});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Сервер прислал веб-страницу, а не файл обновления. "
                                "Попытайтесь произвести загрузку позже."));
        QVERIFY(r.json.value(QStringLiteral("cause")).toString().contains(QStringLiteral("HTML page")));
        QVERIFY(!QFile::exists(m_city + QStringLiteral("/Data_Update.zip")));
        // The next start has nothing to refuse.
        const Run start = cli(m_city, {QStringLiteral("start")});
        QCOMPARE(start.json.value(QStringLiteral("updateArchiveFound")).toBool(), false);
    }

    // A host with user info would send the request to the address after "@": nothing is asked.
    void editionsHostThatIsNoHostIsRefused()
    {
        const QString folder = m_dir.filePath(QStringLiteral("badhost"));
        QVERIFY(QDir().mkpath(folder));
        QFile ini(folder + QStringLiteral("/Edition.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Edition]\npublisherScheme=http\npublisherHost=evil.example@127.0.0.1:" +
                  QByteArray::number(m_server.port()) + "\n");
        ini.close();
        const int before = m_server.requests("/download/base/rp/Data_Update.zip");
        const Run r = cli(folder, {QStringLiteral("download")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже."));
        QVERIFY2(r.json.value(QStringLiteral("cause")).toString().contains(QStringLiteral("evil.example@")),
                 qPrintable(r.json.value(QStringLiteral("cause")).toString()));
        QCOMPARE(m_server.requests("/download/base/rp/Data_Update.zip"), before);
    }

    void downloadNotFound()
    {
        const Run r = cli(m_city, {QStringLiteral("download"), QStringLiteral("--url"),
                                   m_server.url(QStringLiteral("/nothing"))});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже."));
        QCOMPARE(r.json.value(QStringLiteral("cause")).toString(), QStringLiteral("HTTP status 404"));
        QCOMPARE(r.json.value(QStringLiteral("expected")), QJsonValue()); // nothing was announced
        QVERIFY(!QFile::exists(m_city + QStringLiteral("/Data_Update.zip")));
    }

    // The partial body is never the archive the next start applies, and the next download asks only for
    // the rest.
    void downloadKilledPartWayIsResumed()
    {
        const QString folder = m_city;
        const auto removeArchive =
            qScopeGuard([&] { QFile::remove(folder + QStringLiteral("/Data_Update.zip")); });
        const QString record = folder + QStringLiteral("/.Data_Update.zip.part.json");
        Route stalled{200, m_archive, true, 50 * 1024, true, {}};
        stalled.etag = "\"edition-2\"";
        stalled.ranges = true;
        m_server.route("/killed", stalled);
        const QStringList args{QStringLiteral("--folder"), folder, QStringLiteral("download"),
                               QStringLiteral("--url"), m_server.url(QStringLiteral("/killed"))};
        QProcess p;
        p.start(QStringLiteral(TELMARIS_CLI), args);
        QVERIFY(p.waitForStarted());
        // Killed once the server has sent part of the body, stopped, and the download has recorded it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        QVERIFY(p.waitForFinished());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data_Update.zip")));
        const Run start = cli(folder, {QStringLiteral("start")});
        QCOMPARE(start.code, 0);
        QCOMPARE(start.json.value(QStringLiteral("updateArchiveFound")).toBool(), false);

        Route whole = stalled;
        whole.sendBytes = -1;
        whole.stall = false;
        m_server.route("/killed", whole);
        const Run r = cli(folder, args.mid(2));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("resumedFrom")).toInteger(), 50 * 1024);
        QCOMPARE(r.json.value(QStringLiteral("received")).toInteger(), m_archive.size());
        QCOMPARE(r.json.value(QStringLiteral("expected")).toInteger(), m_archive.size());
        QCOMPARE(r.json.value(QStringLiteral("file")).toString(),
                 folder + QStringLiteral("/Data_Update.zip"));
        QVERIFY(readAll(folder + QStringLiteral("/Data_Update.zip")) == m_archive);
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".Data_Update*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void readOnlyFolderIsToldBeforeTheDownloadStarts()
    {
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_city + QStringLiteral("/Data.dat"), folder + QStringLiteral("/Data.dat")));
        const QStringList program = cliHeldByFileModes(m_dir.path());
        if (program.isEmpty())
            QSKIP("no setpriv to run the command line as an unprivileged user");
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        QVERIFY(chmod(QFile::encodeName(folder + QStringLiteral("/Data.dat")).constData(), 0444) == 0);
        const int before = m_server.requests("/download/base/rp/Data_Update.zip");
        const Run r = runAndServe(
            program.first(),
            program.mid(1) + QStringList{QStringLiteral("--folder"), folder, QStringLiteral("download"),
                                         QStringLiteral("--url"),
                                         m_server.url(QStringLiteral("/download/base/rp/Data_Update.zip"))});
        chmod(QFile::encodeName(folder).constData(), 0755);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Для загрузки обновления необходимы права на запись в папку программы."));
        QCOMPARE(m_server.requests("/download/base/rp/Data_Update.zip"), before);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data_Update.zip")));
    }
};

// No display is needed; the core application still provides the event loop that serves the
// downloads.
QTEST_GUILESS_MAIN(TestCliUpdate)
#include "tst_cli_update.moc"
