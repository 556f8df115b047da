// The download of the database update against a real HTTP server on 127.0.0.1: a complete archive
// lands under its name byte for byte, with or without an announced size and after a chain of
// redirects; every other ending (not found, cut short, a stalled server, a redirect refused, a body
// over the cap, a body that is no update archive, a cancel) leaves neither "Data_Update.zip" nor a
// temporary file behind. The redirect rule and the judging of a body are tables of their own.
#include "Fixture.h"
#include "HttpTestServer.h"

#include "texts/UpdateTexts.h"
#include "update/UpdateDownload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tl;
using Outcome = UpdateDownload::Outcome;
using Route = test::HttpTestServer::Route;

namespace {

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

// An update archive as the apply takes it: the database entry, stored, of about size bytes.
QByteArray archiveBytes(int size)
{
    return test::zipArchive({{"Data_Update.dat", randomBytes(size)}});
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the folder besides the archive: temporary files a download left.
QStringList leftovers(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Data_Update.zip"));
    return names;
}

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT
    test::HttpTestServer m_server;
    test::HttpTestServer m_otherPort; // the same host on another port
    QNetworkAccessManager m_network;
    const QByteArray m_archive = archiveBytes(300 * 1024 + 17);

    // Runs one download of path into a fresh folder; calls during(download) on its first progress.
    struct Result {
        Outcome outcome = Outcome::None;
        qint64 expected = -1, received = -1;
        std::optional<Problem<DownloadProblem>> problem;
        QString cause; // the problem in words, for a failed check's message
        Arrival arrival;
        QByteArray file;     // the archive's bytes, empty when there is none
        bool exists = false; // Data_Update.zip is there
        QStringList leftovers;
    };
    Result download(const QString& url, DownloadLimits limits = {},
                    const std::function<void(UpdateDownload&)>& during = {})
    {
        QTemporaryDir folder;
        UpdateDownload d(m_network);
        d.setLimits(limits);
        QSignalSpy done(&d, &UpdateDownload::finished);
        bool called = false;
        QObject::connect(&d, &UpdateDownload::progress, [&] {
            if (during && !called) {
                called = true;
                during(d);
            }
        });
        const QString target = folder.filePath(QStringLiteral("Data_Update.zip"));
        const auto result = [&](QByteArray file, bool exists) {
            const auto problem = d.problem();
            return Result{d.outcome(),
                          d.ExpectedSize,
                          d.ReceivedSize,
                          problem,
                          problem ? UpdateTexts::downloadProblem(*problem, d) : QString(),
                          d.arrival(),
                          std::move(file),
                          exists,
                          leftovers(folder.path())};
        };
        if (!d.start(QUrl(url), target))
            return result({}, false);
        if (!done.wait(20000))
            return {};
        return result(readAll(target), QFile::exists(target));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.route("/complete", Route{200, m_archive, true, -1, false, {}});
        m_server.route("/missing", Route{404, "<html>no such file</html>", true, -1, false, {}});
        m_server.route("/short", Route{200, m_archive, true, m_archive.size() / 2, false, {}});
        m_server.route("/nolength", Route{200, m_archive, false, -1, false, {}});
        m_server.route("/stall", Route{200, m_archive, true, 64 * 1024, true, {}});
        m_server.route(
            "/redirect-away",
            Route{302, {}, true, -1, false, m_server.url(QStringLiteral("/complete"), "localhost").toUtf8()});
        m_server.route("/redirect-here", Route{302, {}, true, -1, false, "/complete"});
        m_server.route("/empty", Route{200, {}, true, -1, false, {}});

        // Redirect chains: /hopN takes N redirects to reach the archive, the last by an absolute
        // address; each redirect has a body of its own, which is not the archive.
        m_server.route("/hop1", Route{301, "<html>moved</html>", true, -1, false,
                                      m_server.url(QStringLiteral("/complete")).toUtf8()});
        for (int n = 2; n <= 6; ++n)
            m_server.route("/hop" + QByteArray::number(n),
                           Route{n % 2 ? 302 : 307, "<html>moved</html>", true, -1, false,
                                 "/hop" + QByteArray::number(n - 1)});
        m_server.route("/loop-a", Route{302, {}, true, -1, false, "/loop-b"});
        m_server.route("/loop-b", Route{303, {}, true, -1, false, "loop-a"});
        m_server.route("/self", Route{302, {}, true, -1, false, "/self#again"});
        QVERIFY(m_otherPort.listen());
        m_otherPort.route("/complete", Route{200, m_archive, true, -1, false, {}});
        m_server.route(
            "/other-port",
            Route{302, {}, true, -1, false, m_otherPort.url(QStringLiteral("/complete")).toUtf8()});

        // Bodies without an announced size: chunked, or ended by closing the connection.
        Route chunked{200, m_archive, false, -1, false, {}};
        chunked.chunked = true;
        m_server.route("/chunked", chunked);
        chunked.sendBytes = m_archive.size() / 2;
        m_server.route("/chunked-cut", chunked);
        m_server.route("/nolength-cut", Route{200, m_archive, false, m_archive.size() / 2, false, {}});

        // Bodies that arrive whole and are no update archive.
        Route html{200, "<!DOCTYPE html>\n<html><body>Сайт на обслуживании</body></html>\n", true, -1, false,
                   {}};
        html.contentType = "text/html; charset=utf-8";
        m_server.route("/html", html);
        m_server.route("/length-too-short", Route{200, m_archive.left(1000), true, -1, false, {}});
        m_server.route("/no-database",
                       Route{200,
                             test::zipArchive({{"readme.txt", "an archive of something else"}}),
                             true,
                             -1,
                             false,
                             {}});
    }

    void completeArchiveLandsWhole_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asked"); // the path whose request count grows by one
        QTest::newRow("announced size") << "/complete"
                                        << "/complete";
        QTest::newRow("one redirect") << "/redirect-here"
                                      << "/complete";
        QTest::newRow("three redirects") << "/hop3"
                                         << "/complete";
        QTest::newRow("five redirects, the most followed") << "/hop5"
                                                           << "/complete";
        QTest::newRow("another port of the same host") << "/other-port"
                                                       << "";
        QTest::newRow("chunked, no size announced") << "/chunked"
                                                    << "/chunked";
        QTest::newRow("ended by closing the connection") << "/nolength"
                                                         << "/nolength";
    }

    // The body is counted once, whatever the redirects before it, and the two sizes agree at the end
    // also where the server announced none.
    void completeArchiveLandsWhole()
    {
        QFETCH(QString, path);
        QFETCH(QString, asked);
        const int before = m_server.requests(asked.toUtf8());
        const Result r = download(m_server.url(path));
        QVERIFY2(r.outcome == Outcome::Complete, qPrintable(r.cause));
        QVERIFY(r.file == m_archive);
        QCOMPARE(r.received, m_archive.size());
        QCOMPARE(r.expected, m_archive.size());
        QCOMPARE(r.leftovers, QStringList());
        if (!asked.isEmpty())
            QCOMPARE(m_server.requests(asked.toUtf8()), before + 1);
    }

    void completeArchiveLandsByteForByte()
    {
        const Result r = download(m_server.url(QStringLiteral("/complete")));
        QCOMPARE(r.outcome, Outcome::Complete);
        QVERIFY(r.exists);
        QVERIFY(r.file == m_archive);
        QCOMPARE(r.expected, m_archive.size());
        QCOMPARE(r.received, m_archive.size());
        QCOMPARE(r.leftovers, QStringList());
        QCOMPARE(UpdateTexts::downloadOutcome(r.outcome),
                 QStringLiteral("Обновления вступять в силу при следующем запуске программы."));
    }

    void failedDownloadLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("problem"); // -1: any
        QTest::addColumn<QString>("detail"); // null: not looked at

        using P = DownloadProblem;
        const qint64 cap = DownloadLimits{}.maxBytes;
        QTest::newRow("not found") << "/missing" << cap << int(P::HttpStatus) << "404";
        QTest::newRow("body shorter than its Content-Length") << "/short" << cap << -1 << QString();
        QTest::newRow("empty body") << "/empty" << cap << int(P::Incomplete) << QString();
        QTest::newRow("server stalls") << "/stall" << cap << int(P::Stalled) << QString();
        QTest::newRow("redirect to another host")
            << "/redirect-away" << cap << int(P::RedirectOtherHost) << QString();
        QTest::newRow("six redirects") << "/hop6" << cap << int(P::TooManyRedirects) << QString();
        QTest::newRow("two addresses redirecting to each other")
            << "/loop-a" << cap << int(P::RedirectLoop) << m_server.url(QStringLiteral("/loop-a"));
        QTest::newRow("an address redirecting to itself")
            << "/self" << cap << int(P::RedirectLoop) << QString();
        QTest::newRow("announced size over the cap")
            << "/complete" << qint64(100 * 1024) << int(P::TooLarge) << QString();
        QTest::newRow("no announced size, body over the cap")
            << "/nolength" << qint64(100 * 1024) << int(P::TooLarge) << QString();
    }

    void failedDownloadLeavesNothing()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(int, problem);
        QFETCH(QString, detail);
        const int redirectsAway = m_server.requests("/complete");
        DownloadLimits limits;
        limits.maxBytes = maxBytes;
        limits.stallTimeout = std::chrono::milliseconds(300);
        const Result r = download(m_server.url(path), limits);
        QVERIFY2(r.outcome == Outcome::Failed, qPrintable(r.cause));
        QVERIFY(r.problem);
        if (problem >= 0)
            QVERIFY2(int(r.problem->kind) == problem, qPrintable(r.cause));
        if (!detail.isNull())
            QCOMPARE(r.problem->detail, detail);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        QCOMPARE(UpdateTexts::downloadOutcome(r.outcome),
                 QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже."));
        if (path == QLatin1String("/redirect-away"))
            QCOMPARE(m_server.requests("/complete"), redirectsAway); // the other host was never asked
    }

    // The client does not always report a chunked body that lacks its last chunk as cut (the
    // connection closed, the body "ended"); the archive check refuses what it left all the same.
    void chunkedBodyCutShortIsNotKept()
    {
        const Result r = download(m_server.url(QStringLiteral("/chunked-cut")));
        QVERIFY2(r.outcome == Outcome::Failed || r.outcome == Outcome::NotAnArchive, qPrintable(r.cause));
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
    }

    void bodyThatIsNoArchiveIsToldForWhatItIs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("an HTML page") << "/html" << int(Arrival::Kind::HtmlPage)
                                      << "Сервер прислал веб-страницу, а не файл обновления. "
                                         "Попытайтесь произвести загрузку позже.";
        QTest::newRow("a Content-Length shorter than the archive")
            << "/length-too-short" << int(Arrival::Kind::NotZip)
            << "Сервер прислал 1\u00a0000 байт, но это не архив ZIP. Попытайтесь произвести загрузку позже.";
        QTest::newRow("no size announced, connection closed half-way")
            << "/nolength-cut" << int(Arrival::Kind::NotZip) << "";
        QTest::newRow("a ZIP archive without the database")
            << "/no-database" << int(Arrival::Kind::NotAnUpdate)
            << "Сервер прислал архив ZIP, но это не обновление базы данных. "
               "Попытайтесь произвести загрузку позже.";
    }

    // A body that arrived whole but would be refused by the next start never takes the archive's name.
    void bodyThatIsNoArchiveIsToldForWhatItIs()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const Result r = download(m_server.url(path));
        QVERIFY2(r.outcome == Outcome::NotAnArchive, qPrintable(r.cause));
        QCOMPARE(int(r.arrival.kind), kind);
        QCOMPARE(r.arrival.bytes, r.received);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        if (!message.isEmpty())
            QCOMPARE(UpdateTexts::downloadOutcome(r.outcome, r.arrival), message);
    }

    void redirectRule_data()
    {
        QTest::addColumn<QStringList>("chain"); // the addresses asked, the first first
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("verdict");
        using V = RedirectVerdict;
        const QStringList start{QStringLiteral("http://example.ru/download/base/rp/Data_Update.zip")};
        const QStringList secure{QStringLiteral("https://example.ru/download/base/rp/Data_Update.zip")};
        QTest::newRow("same host, another path")
            << start << "http://example.ru/files/u.zip" << int(V::Follow);
        QTest::newRow("same host in capitals") << start << "http://EXAMPLE.RU/files/u.zip" << int(V::Follow);
        QTest::newRow("http up to https") << start << "https://example.ru/u.zip" << int(V::Follow);
        QTest::newRow("another port of the same host")
            << start << "http://example.ru:8080/u.zip" << int(V::Follow);
        QTest::newRow("https to https") << secure << "https://example.ru/u.zip" << int(V::Follow);
        QTest::newRow("https down to http") << secure << "http://example.ru/u.zip" << int(V::Downgrade);
        QTest::newRow("https down to http on another port")
            << secure << "http://example.ru:443/u.zip" << int(V::Downgrade);
        QTest::newRow("a host that ends in the publisher's")
            << start << "http://evil-example.ru/u.zip" << int(V::OtherHost);
        QTest::newRow("a host that begins with the publisher's")
            << start << "http://example.ru.evil.net/u.zip" << int(V::OtherHost);
        QTest::newRow("a name under the publisher's")
            << start << "http://www.example.ru/u.zip" << int(V::OtherHost);
        QTest::newRow("the publisher's parent name")
            << QStringList{QStringLiteral("http://www.example.ru/u.zip")} << "http://example.ru/u.zip"
            << int(V::OtherHost);
        QTest::newRow("the same machine by address")
            << QStringList{QStringLiteral("http://localhost/a")} << "http://127.0.0.1/a" << int(V::OtherHost);
        QTest::newRow("ftp") << start << "ftp://example.ru/u.zip" << int(V::NotWeb);
        QTest::newRow("a local file") << start << "file:///etc/passwd" << int(V::NotWeb);
        QTest::newRow("user info before the host")
            << start << "http://evil@example.ru/u.zip" << int(V::NotWeb);
        QTest::newRow("back to the first address")
            << QStringList{start.first(), QStringLiteral("http://example.ru/b")} << start.first()
            << int(V::Loop);
        QTest::newRow("the same address with its default port")
            << start << "http://example.ru:80/download/base/rp/Data_Update.zip" << int(V::Loop);
        QTest::newRow("the same address with a fragment")
            << start << "http://example.ru/download/base/rp/Data_Update.zip#x" << int(V::Loop);
        QTest::newRow("another query is another address")
            << start << "http://example.ru/download/base/rp/Data_Update.zip?mirror=2" << int(V::Follow);
        QStringList five = start;
        for (int i = 1; i <= 4; ++i)
            five << QStringLiteral("http://example.ru/%1").arg(i);
        QTest::newRow("the fifth redirect") << five << "http://example.ru/5" << int(V::Follow);
        QTest::newRow("the sixth redirect")
            << (five << QStringLiteral("http://example.ru/5")) << "http://example.ru/6" << int(V::TooMany);
    }

    // Kills a host test by suffix or prefix, a missing downgrade check and a loop the chain misses.
    void redirectRule()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, to);
        QFETCH(int, verdict);
        QList<QUrl> urls;
        for (const QString& u : chain)
            urls << QUrl(u);
        QCOMPARE(int(judgeRedirect(urls, QUrl(to), 5)), verdict);
    }

    void judgesWhatArrived_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("kind");
        using K = Arrival::Kind;
        const QByteArray archive = archiveBytes(2000);
        QTest::newRow("the archive") << archive << QByteArray("application/zip") << int(K::Archive);
        QTest::newRow("the archive sent as an HTML page")
            << archive << QByteArray("text/html") << int(K::Archive);
        QTest::newRow("the database entry named in other letter case")
            << test::zipArchive({{"DATA_UPDATE.DAT", "x"}}) << QByteArray() << int(K::Archive);
        QTest::newRow("an HTML page without a content type")
            << QByteArray("\xEF\xBB\xBF \r\n<html><body>404</body></html>") << QByteArray()
            << int(K::HtmlPage);
        QTest::newRow("a text declared as HTML")
            << QByteArray("Not found") << QByteArray("TEXT/HTML") << int(K::HtmlPage);
        QTest::newRow("plain text") << QByteArray("Not found") << QByteArray("text/plain") << int(K::NotZip);
        QTest::newRow("the archive without its last byte")
            << archive.chopped(1) << QByteArray("application/zip") << int(K::NotZip);
        QTest::newRow("the archive's first half")
            << archive.left(archive.size() / 2) << QByteArray() << int(K::NotZip);
        // No entries: only the end of the central directory, which is all such an archive holds.
        QTest::newRow("an empty ZIP archive")
            << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << QByteArray() << int(K::NotAnUpdate);
        QTest::newRow("an entry the apply refuses")
            << test::zipArchive({{"Data_Update.dat", "x"}, {"../outside.txt", "x"}}) << QByteArray()
            << int(K::NotAnUpdate);
    }

    void judgesWhatArrived()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, kind);
        QVERIFY(!body.isEmpty());
        std::optional<Problem<DownloadProblem>> problem;
        const Arrival a = judgeArrival(body, contentType, &problem);
        QVERIFY2(int(a.kind) == kind, problem ? qPrintable(problem->detail) : "");
        QCOMPARE(a.bytes, body.size());
        QCOMPARE(!problem, kind == int(Arrival::Kind::Archive));
    }

    void bytesAreCountedInRussian_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("1") << qint64(1) << "1 байт";
        QTest::newRow("2") << qint64(2) << "2 байта";
        QTest::newRow("4") << qint64(4) << "4 байта";
        QTest::newRow("5") << qint64(5) << "5 байт";
        QTest::newRow("11") << qint64(11) << "11 байт";
        QTest::newRow("12") << qint64(12) << "12 байт";
        QTest::newRow("14") << qint64(14) << "14 байт";
        QTest::newRow("22") << qint64(22) << "22 байта";
        QTest::newRow("112") << qint64(112) << "112 байт";
        QTest::newRow("659243, grouped") << qint64(659243) << "659\u00a0243 байта";
    }

    void bytesAreCountedInRussian()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, said);
        QCOMPARE(
            UpdateTexts::downloadOutcome(Outcome::NotAnArchive, {Arrival::Kind::NotZip, bytes, {}}),
            QStringLiteral("Сервер прислал %1, но это не архив ZIP. Попытайтесь произвести загрузку позже.")
                .arg(said));
    }

    void cancelMidWayLeavesNothing()
    {
        const Result r =
            download(m_server.url(QStringLiteral("/stall")), {}, [](UpdateDownload& d) { d.cancel(); });
        QCOMPARE(r.outcome, Outcome::Cancelled);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        QVERIFY(r.received > 0);
        QCOMPARE(r.expected, m_archive.size());
        QCOMPARE(UpdateTexts::downloadOutcome(r.outcome), QString());
    }

    void sizesStartAgainWithTheNextDownload()
    {
        QTemporaryDir folder;
        UpdateDownload d(m_network);
        QSignalSpy done(&d, &UpdateDownload::finished);
        const QString target = folder.filePath(QStringLiteral("Data_Update.zip"));
        QVERIFY(d.start(QUrl(m_server.url(QStringLiteral("/missing"))), target));
        QVERIFY(done.wait(20000));
        QCOMPARE(d.outcome(), Outcome::Failed);
        QVERIFY(d.start(QUrl(m_server.url(QStringLiteral("/complete"))), target));
        QVERIFY(done.wait(20000));
        QCOMPARE(d.outcome(), Outcome::Complete);
        QCOMPARE(d.ExpectedSize, m_archive.size());
    }

    void temporaryFileOfAKilledDownloadIsRemoved()
    {
        QTemporaryDir folder;
        const QString stale = folder.filePath(QStringLiteral(".Data_Update.zip-abcdef.part"));
        const QString recent = folder.filePath(QStringLiteral(".Data_Update.zip-ghijkl.part"));
        for (const QString& path : {stale, recent}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("partial");
        }
        {
            QFile f(stale);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
        }
        UpdateDownload d(m_network);
        QSignalSpy done(&d, &UpdateDownload::finished);
        QVERIFY(d.start(QUrl(m_server.url(QStringLiteral("/complete"))),
                        folder.filePath(QStringLiteral("Data_Update.zip"))));
        QVERIFY(done.wait(20000));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(recent)); // may be another window's running download
    }

    void refusedBeforeItStarts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<int>("outcome");
        QTest::newRow("folder cannot be written")
            << m_server.url(QStringLiteral("/complete")) << true << int(Outcome::FolderNotWritable);
        QTest::newRow("not a web address") << "file:///etc/passwd" << false << int(Outcome::Failed);
        QTest::newRow("ftp") << "ftp://127.0.0.1/Data_Update.zip" << false << int(Outcome::Failed);
        QTest::newRow("a line break in the host")
            << "http://example.ru\r\nX: y/u.zip" << false << int(Outcome::Failed);
    }

    void refusedBeforeItStarts()
    {
        QFETCH(QString, url);
        QFETCH(bool, readOnlyFolder);
        QFETCH(int, outcome);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("file modes do not hold for root");
        QTemporaryDir folder;
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QVERIFY(!folderWritable(folder.path()));
        } else {
            QVERIFY(folderWritable(folder.path()));
        }
        UpdateDownload d(m_network);
        QSignalSpy done(&d, &UpdateDownload::finished);
        QVERIFY(!d.start(QUrl(url), folder.filePath(QStringLiteral("Data_Update.zip"))));
        QCOMPARE(int(d.outcome()), outcome);
        // The problem names what was given, even when it does not parse.
        if (outcome == int(Outcome::Failed)) {
            QVERIFY(d.problem());
            QCOMPARE(d.problem()->kind, DownloadProblem::NotWebAddress);
            QVERIFY(!d.problem()->detail.isEmpty());
        }
        QCOMPARE(done.count(), 0);
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(leftovers(folder.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
