// The download of the database update against a real HTTP server on 127.0.0.1: a complete archive
// lands under its name byte for byte, with or without an announced size and after a chain of
// redirects; every other ending (not found, cut short, a stalled server, a redirect refused, a body
// over the cap, a body that is no update archive, a cancel) leaves neither "Data_Update.zip" nor a
// temporary file behind, unless it broke off with a validator: then the partial file and its resume
// record wait, and the next download asks for the rest, or starts over where the server cannot give
// it. A body expected of a size and SHA-256 must be exactly that, and a body too large for the disk is
// refused first. The redirect rule and the judging of a body are tables of their own.
#include "Fixture.h"
#include "HttpTestServer.h"

#include "texts/UpdateTexts.h"
#include "update/UpdateDownload.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <zip.h>

using namespace tl;
using Outcome = UpdateDownload::Outcome;
using Route = test::HttpTestServer::Route;

namespace {

// Marsaglia's 32-bit xorshift from a fixed seed, so the bytes look random yet are the same on each
// run and for each call. A shorter result is therefore a prefix of a longer one: archives of
// different sizes hold entries that begin alike, and tests must tell them apart by the whole body.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed may be any number but zero: shifts and exclusive ors of zero stay zero, and the
    // whole array would be filled with it.
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The cast keeps the lowest eight bits of the state; the full 32 bits carry on to the next
        // round.
        c = static_cast<char>(x);
    }
    return bytes;
}

// An update archive as the apply takes it: the database entry, stored, of about size bytes.
QByteArray archiveBytes(int size)
{
    // Random data entered as stored makes the archive a little larger than size: the ZIP headers
    // and the central directory come on top. Tests therefore compare with the archive's own
    // size(), not with the number given here.
    return test::zipArchive({{"Data_Update.dat", randomBytes(size)}});
}

// A file that cannot be opened and an empty file both give an empty array. Callers that must know
// the difference ask QFile::exists as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the folder besides the archive: temporary files a download left.
QStringList leftovers(const QString& folder)
{
    // The temporary names begin with a dot, so without QDir::Hidden the listing would skip them
    // and every check for leftovers would pass. QDir sorts by name unless told otherwise, which
    // lets the result be compared with kKept as a list.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Data_Update.zip"));
    return names;
}

// What a download broken off leaves for the next one.
const QStringList kKept{QStringLiteral(".Data_Update.zip.part"),
                        QStringLiteral(".Data_Update.zip.part.json")};

// The digest is the 32 raw bytes that hash() returns, not its hex text;
// expectationRefusedBeforeItStarts() relies on the difference.
BodyExpectation expectationOf(const QByteArray& body)
{
    return {body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256)};
}

// An update archive whose database entry is deflated: a few kilobytes that unpack to unpacked bytes.
QByteArray deflatedArchive(qint64 unpacked)
{
    // The folder is deleted when the function returns. The return expression reads the file into
    // memory before that.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    // libzip does not copy this buffer, it reads from it while zip_close() writes the archive. The
    // array has to live until then and must not become a temporary in the call below.
    const QByteArray zeros(unpacked, '\0');
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The final 0 tells libzip not to free the data, which belongs to the QByteArray. Once
    // zip_file_add() succeeds the archive owns the source, so there is no zip_source_free() here.
    zip_source_t* source = zip_source_buffer(archive, zeros.constData(), zip_uint64_t(zeros.size()), 0);
    const zip_int64_t index = zip_file_add(archive, "Data_Update.dat", source, ZIP_FL_ENC_UTF_8);
    // Deflate has to be asked for: only zeros that are really compressed give a small archive with
    // a large unpacked size, which unpackLimitFollowsTheExpectation() needs.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    // The compression and the writing happen here. Before this call there is no finished file to
    // read back.
    zip_close(archive);
    return readAll(dir.filePath(QStringLiteral("a.zip")));
}

} // namespace

// Qt Test runs the private slots that take no arguments and return void, initTestCase() first, and
// calls each test's _data function for its rows. Helpers such as asked() and breakOff() stand
// among the slots but have parameters and results, so they are not taken for tests. One object
// serves all of them: the servers, their request counts and the network manager are shared, so
// tests compare counts before and after instead of absolute numbers.
class TestUpdateDownload : public QObject {
    Q_OBJECT
    test::HttpTestServer m_server;
    test::HttpTestServer m_otherPort; // the same host on another port
    QNetworkAccessManager m_network;
    // Built once with the object, before any test runs. The half sizes, the 100 KiB caps and the
    // message with "300,1 Кб" further down depend on this size; changing it means going through
    // them.
    const QByteArray m_archive = archiveBytes(300 * 1024 + 17);

    // Runs one download of path into a fresh folder; calls during(download) on its first progress.
    struct Result {
        // None stays only when the wait for the end ran out and an empty Result came back, so a
        // check for any real ending fails in that case.
        Outcome outcome = Outcome::None;
        // Minus one keeps "never filled in" apart from a download that truly received zero bytes.
        qint64 expected = -1, received = -1;
        std::optional<Problem<DownloadProblem>> problem;
        QString cause; // the problem in words, for a failed check's message
        Arrival arrival;
        qint64 resumedFrom = -1;
        SpaceShortage shortage;
        QString message;     // the message box's text
        QByteArray file;     // the archive's bytes, empty when there is none
        bool exists = false; // Data_Update.zip is there
        QStringList leftovers;
    };
    // The folder is removed on return, so nothing on disk outlives the call. What the tests look
    // at, the file's bytes and the names left over, has been copied into the Result by then. Tests
    // that need a second download in the same folder call downloadInto() with a folder of their
    // own.
    Result download(const QString& url, DownloadLimits limits = {},
                    const std::function<void(UpdateDownload&)>& during = {})
    {
        QTemporaryDir folder;
        return downloadInto(folder.path(), url, limits, {}, during);
    }
    // The same into a given folder, where an earlier download may have left its partial file; the
    // folder's free space is freeSpace when it is not negative.
    Result downloadInto(const QString& folderPath, const QString& url, DownloadLimits limits = {},
                        const std::optional<BodyExpectation>& expectation = {},
                        const std::function<void(UpdateDownload&)>& during = {}, qint64 freeSpace = -1)
    {
        struct {
            QString path() const { return p; }
            QString filePath(const QString& name) const { return p + QLatin1Char('/') + name; }
            QString p;
        } folder{folderPath};
        // A new object for each download: whatever a resumed download knows of the earlier one it
        // has to read from the folder, as after a restart of the program.
        UpdateDownload d(m_network);
        d.setLimits(limits);
        // Zero is a valid amount of free space, so only a negative number means that the real disk
        // is asked.
        if (freeSpace >= 0)
            d.setFreeSpaceSource([freeSpace](const QString&) { return freeSpace; });
        // The spy is connected before start(), so that no finished signal can slip by between the
        // two.
        QSignalSpy done(&d, &UpdateDownload::finished);
        bool called = false;
        QObject::connect(&d, &UpdateDownload::progress, [&] {
            if (during && !called) {
                // Set before the call and not after it: during() may cancel the download, and a
                // progress signal sent from inside that call would otherwise enter during() a
                // second time.
                called = true;
                during(d);
            }
        });
        const QString target = folder.filePath(QStringLiteral("Data_Update.zip"));
        // Collects the state of d at the moment it is called, for both exits below: a download
        // refused by start() and one that ended. The outcome, problem and arrival are read from d
        // here, while it still exists.
        const auto result = [&](QByteArray file, bool exists) {
            const auto problem = d.problem();
            // The values are given by position and follow the order of the fields in Result. A
            // field added there needs its value at the same place here; two neighbours of the same
            // type, such as the sizes, would be swapped without a compiler error.
            return Result{d.outcome(),
                          d.ExpectedSize,
                          d.ReceivedSize,
                          problem,
                          problem ? UpdateTexts::downloadProblem(*problem, d) : QString(),
                          d.arrival(),
                          d.resumedFrom(),
                          d.shortage(),
                          UpdateTexts::downloadOutcome(d),
                          std::move(file),
                          exists,
                          leftovers(folder.path())};
        };
        // A refused start sends no finished signal, as refusedBeforeItStarts() checks, so waiting
        // for one would only use up the twenty seconds. The outcome and the problem are already
        // set at this point.
        if (!d.start(QUrl(url), target, expectation))
            return result({}, false);
        // wait() runs the event loop, in which both the client and the test server do their work
        // on this thread. After 20 seconds without an end the default Result is returned and the
        // test's outcome check fails.
        if (!done.wait(20000))
            return {};
        // The bytes and the existence are passed separately, since readAll() gives an empty array
        // for a missing file and for an empty one alike.
        return result(readAll(target), QFile::exists(target));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Listening comes first because the routes below that need an absolute address take it
        // from url() of the running server.
        QVERIFY(m_server.listen());
        // The positional values of a Route are the status, the body, whether a Content-Length is
        // announced, how many bytes of the body are sent (-1 for all), whether the server then
        // holds the connection open instead of closing it, and the redirect's target.
        m_server.route("/complete", Route{200, m_archive, true, -1, false, {}});
        m_server.route("/missing", Route{404, "<html>no such file</html>", true, -1, false, {}});
        // The full size is announced but half the bytes are sent before the connection closes, so
        // the client can see that the rest is missing.
        m_server.route("/short", Route{200, m_archive, true, m_archive.size() / 2, false, {}});
        m_server.route("/nolength", Route{200, m_archive, false, -1, false, {}});
        // Sends 64 KiB of roughly 300 and then nothing more, with the connection open. This gives
        // a download that has made progress and cannot finish by itself, for the stall timeout,
        // the cancel and the second window.
        m_server.route("/stall", Route{200, m_archive, true, 64 * 1024, true, {}});
        // "localhost" reaches this same server under another host name than the one url() uses by
        // default. Were the redirect followed, the request count of /complete would rise, and that
        // is how failedDownloadLeavesNothing() notices.
        m_server.route(
            "/redirect-away",
            Route{302, {}, true, -1, false, m_server.url(QStringLiteral("/complete"), "localhost").toUtf8()});
        m_server.route("/redirect-here", Route{302, {}, true, -1, false, "/complete"});
        m_server.route("/empty", Route{200, {}, true, -1, false, {}});

        // Redirect chains: /hopN takes N redirects to reach the archive, the last by an absolute
        // address; each redirect has a body of its own, which is not the archive.
        m_server.route("/hop1", Route{301, "<html>moved</html>", true, -1, false,
                                      m_server.url(QStringLiteral("/complete")).toUtf8()});
        // Even steps answer 307 and odd ones 302, with 301 at /hop1, so a chain mixes the kinds.
        // /hop3 answers 302 to /hop2, that 307 to /hop1, that 301 to /complete: three redirects.
        // /hop5 uses up the five allowed and /hop6 needs one more.
        for (int n = 2; n <= 6; ++n)
            m_server.route("/hop" + QByteArray::number(n),
                           Route{n % 2 ? 302 : 307, "<html>moved</html>", true, -1, false,
                                 "/hop" + QByteArray::number(n - 1)});
        m_server.route("/loop-a", Route{302, {}, true, -1, false, "/loop-b"});
        // The target has no leading slash and must be resolved against the current address:
        // "loop-a" seen from /loop-b is /loop-a, which closes the loop.
        m_server.route("/loop-b", Route{303, {}, true, -1, false, "loop-a"});
        // The fragment makes the text of the address differ from the one asked, though it is not
        // part of the request. A loop check on the plain text would miss it.
        m_server.route("/self", Route{302, {}, true, -1, false, "/self#again"});
        QVERIFY(m_otherPort.listen());
        // Requests for this copy are counted by m_otherPort, not by m_server. That is why the row
        // for the other port names no path whose count should grow.
        m_otherPort.route("/complete", Route{200, m_archive, true, -1, false, {}});
        m_server.route(
            "/other-port",
            Route{302, {}, true, -1, false, m_otherPort.url(QStringLiteral("/complete")).toUtf8()});

        // Bodies without an announced size: chunked, or ended by closing the connection.
        Route chunked{200, m_archive, false, -1, false, {}};
        chunked.chunked = true;
        m_server.route("/chunked", chunked);
        // The object registered for /chunked is changed and used again. Now the body stops
        // half-way and the last chunk, which marks the end in this encoding, does not come.
        chunked.sendBytes = m_archive.size() / 2;
        m_server.route("/chunked-cut", chunked);
        // With no size announced, closing the connection is the regular end of a body. HTTP cannot
        // show that half is missing, so only the look at the archive itself can refuse it.
        m_server.route("/nolength-cut", Route{200, m_archive, false, m_archive.size() / 2, false, {}});

        // Bodies that arrive whole and are no update archive.
        Route html{200, "<!DOCTYPE html>\n<html><body>Сайт на обслуживании</body></html>\n", true, -1, false,
                   {}};
        html.contentType = "text/html; charset=utf-8";
        m_server.route("/html", html);
        // The announced size agrees with the 1000 bytes sent, so the transfer is complete for
        // HTTP. The bytes begin like a ZIP archive but lack the central directory at its end.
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
        // The limit itself is still allowed; /hop6 among the failing rows is the first chain
        // beyond it.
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
        // Other tests ask for the same paths, so the count is taken just before the download and
        // only its growth is checked.
        const int before = m_server.requests(asked.toUtf8());
        const Result r = download(m_server.url(path));
        QVERIFY2(r.outcome == Outcome::Complete, qPrintable(r.cause));
        QVERIFY(r.file == m_archive);
        QCOMPARE(r.received, m_archive.size());
        // Here the expected size equals the body also for /chunked and /nolength, whose servers
        // sent no number: it is filled in from what was received.
        QCOMPARE(r.expected, m_archive.size());
        QCOMPARE(r.leftovers, QStringList());
        // A growth of exactly one shows that the address at the end of the chain was asked once
        // and its body not fetched twice.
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
        // The text needs nothing but the outcome; an overload that takes the download itself fills
        // Result::message.
        QCOMPARE(UpdateTexts::downloadOutcome(r.outcome),
                 QStringLiteral("Обновления вступять в силу при следующем запуске программы."));
    }

    void failedDownloadLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("problem");    // -1: any
        QTest::addColumn<QString>("detail"); // null: not looked at

        using P = DownloadProblem;
        // The default cap, for the rows in which the size must not be the reason for the failure.
        const qint64 cap = DownloadLimits{}.maxBytes;
        QTest::newRow("not found") << "/missing" << cap << int(P::HttpStatus) << "404";
        // The kind is left open here; the row asks only that the download fails with some problem
        // and leaves nothing.
        QTest::newRow("body shorter than its Content-Length") << "/short" << cap << -1 << QString();
        QTest::newRow("empty body") << "/empty" << cap << int(P::Incomplete) << QString();
        QTest::newRow("server stalls") << "/stall" << cap << int(P::Stalled) << QString();
        QTest::newRow("redirect to another host")
            << "/redirect-away" << cap << int(P::RedirectOtherHost) << QString();
        QTest::newRow("six redirects") << "/hop6" << cap << int(P::TooManyRedirects) << QString();
        // The chain is /loop-a, /loop-b, /loop-a. The detail must be the address that came up a
        // second time, here the very one the download began with.
        QTest::newRow("two addresses redirecting to each other")
            << "/loop-a" << cap << int(P::RedirectLoop) << m_server.url(QStringLiteral("/loop-a"));
        QTest::newRow("an address redirecting to itself")
            << "/self" << cap << int(P::RedirectLoop) << QString();
        // The cap of 102400 bytes is below the archive's size, which the server announces. In the
        // next row no size is announced, so the excess can only be noticed from the bytes as they
        // come in.
        QTest::newRow("announced size over the cap")
            << "/complete" << qint64(100 * 1024) << int(P::TooLarge) << QString();
        QTest::newRow("no announced size, body over the cap")
            << "/nolength" << qint64(100 * 1024) << int(P::TooLarge) << QString();
    }

    // None of these routes sends an ETag or a Last-Modified. A break-off, as with /short and
    // /stall, therefore leaves no means to resume, and the partial file has to go too.
    void failedDownloadLeavesNothing()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(int, problem);
        QFETCH(QString, detail);
        // The count for /complete before the download, looked at again at the end for
        // /redirect-away only. The rows for /complete itself raise it.
        const int redirectsAway = m_server.requests("/complete");
        DownloadLimits limits;
        limits.maxBytes = maxBytes;
        // Shortened for the /stall row, which would otherwise wait for the default timeout. The
        // other routes answer and end on their own.
        limits.stallTimeout = std::chrono::milliseconds(300);
        const Result r = download(m_server.url(path), limits);
        QVERIFY2(r.outcome == Outcome::Failed, qPrintable(r.cause));
        QVERIFY(r.problem);
        if (problem >= 0)
            QVERIFY2(int(r.problem->kind) == problem, qPrintable(r.cause));
        // isNull() and not isEmpty(): a row that gives an empty text would still be compared, only
        // QString() switches the check off.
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
        // Both endings are accepted because it depends on the client whether the missing last
        // chunk is reported. Complete is not accepted, and the file must be gone in either case.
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
        // The empty message means that the text is not compared. It would contain half the size of
        // the test archive.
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
        // The size told to the user comes from the judged body and must be the one the transfer
        // counted.
        QCOMPARE(r.arrival.bytes, r.received);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        if (!message.isEmpty())
            QCOMPARE(UpdateTexts::downloadOutcome(r.outcome, r.arrival), message);
    }

    // These rows go straight to judgeRedirect() without any network, so hosts and schemes can be
    // tried that the test server cannot offer.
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
        // The port is the usual one of https but the scheme is still http. The scheme decides, so
        // this counts as a downgrade.
        QTest::newRow("https down to http on another port")
            << secure << "http://example.ru:443/u.zip" << int(V::Downgrade);
        // "evil-example.ru" ends in "example.ru", so a check with endsWith() would follow it. The
        // next row does the same to a check with startsWith(). Only the whole host name may be
        // compared.
        QTest::newRow("a host that ends in the publisher's")
            << start << "http://evil-example.ru/u.zip" << int(V::OtherHost);
        QTest::newRow("a host that begins with the publisher's")
            << start << "http://example.ru.evil.net/u.zip" << int(V::OtherHost);
        QTest::newRow("a name under the publisher's")
            << start << "http://www.example.ru/u.zip" << int(V::OtherHost);
        QTest::newRow("the publisher's parent name")
            << QStringList{QStringLiteral("http://www.example.ru/u.zip")} << "http://example.ru/u.zip"
            << int(V::OtherHost);
        // Host names are compared as text and not looked up, so two names of one machine are still
        // two hosts.
        QTest::newRow("the same machine by address")
            << QStringList{QStringLiteral("http://localhost/a")} << "http://127.0.0.1/a" << int(V::OtherHost);
        QTest::newRow("ftp") << start << "ftp://example.ru/u.zip" << int(V::NotWeb);
        QTest::newRow("a local file") << start << "file:///etc/passwd" << int(V::NotWeb);
        // The host behind the @ is the right one, yet the address is refused: user info has no
        // place in the address of a download.
        QTest::newRow("user info before the host")
            << start << "http://evil@example.ru/u.zip" << int(V::NotWeb);
        // The target equals the first address of the chain and not the last one, so the whole
        // chain has to be searched and not just the step before.
        QTest::newRow("back to the first address")
            << QStringList{start.first(), QStringLiteral("http://example.ru/b")} << start.first()
            << int(V::Loop);
        // Port 80 is what http means without a port, so both spellings are one address and must be
        // made equal before they are compared.
        QTest::newRow("the same address with its default port")
            << start << "http://example.ru:80/download/base/rp/Data_Update.zip" << int(V::Loop);
        QTest::newRow("the same address with a fragment")
            << start << "http://example.ru/download/base/rp/Data_Update.zip#x" << int(V::Loop);
        QTest::newRow("another query is another address")
            << start << "http://example.ru/download/base/rp/Data_Update.zip?mirror=2" << int(V::Follow);
        // The chain holds the addresses asked, which is one more than the redirects followed. The
        // start plus /1 to /4 make five addresses and four redirects, so going to /5 is the fifth
        // redirect and is allowed.
        QStringList five = start;
        for (int i = 1; i <= 4; ++i)
            five << QStringLiteral("http://example.ru/%1").arg(i);
        QTest::newRow("the fifth redirect") << five << "http://example.ru/5" << int(V::Follow);
        // The stream operator adds /5 to the list itself, which then has six addresses; going to
        // /6 would be the sixth redirect. This row has to stay behind the one that needs the list
        // with five.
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
        // The limit is passed as a plain 5, so this table does not change with the download's own
        // settings; the rows at its end are counted for this number.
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
        // The content decides before the header: a server that labels a good archive wrongly must
        // not make the update fail.
        QTest::newRow("the archive sent as an HTML page")
            << archive << QByteArray("text/html") << int(K::Archive);
        QTest::newRow("the database entry named in other letter case")
            << test::zipArchive({{"DATA_UPDATE.DAT", "x"}}) << QByteArray() << int(K::Archive);
        // The byte order mark of UTF-8, a blank and a line break stand before the tag. The look
        // for HTML has to skip them, as nothing else here hints at a web page.
        QTest::newRow("an HTML page without a content type")
            << QByteArray("\xEF\xBB\xBF \r\n<html><body>404</body></html>") << QByteArray()
            << int(K::HtmlPage);
        // The media type is compared without regard to letter case. Here the header alone makes it
        // a web page, as the body has no tag.
        QTest::newRow("a text declared as HTML")
            << QByteArray("Not found") << QByteArray("TEXT/HTML") << int(K::HtmlPage);
        QTest::newRow("plain text") << QByteArray("Not found") << QByteArray("text/plain") << int(K::NotZip);
        // The last byte belongs to the record that ends the central directory, and a ZIP reader
        // finds its way from that record. One missing byte is enough to make the archive
        // unreadable.
        QTest::newRow("the archive without its last byte")
            << archive.chopped(1) << QByteArray("application/zip") << int(K::NotZip);
        QTest::newRow("the archive's first half")
            << archive.left(archive.size() / 2) << QByteArray() << int(K::NotZip);
        // No entries: only the end of the central directory, which is all such an archive holds.
        QTest::newRow("an empty ZIP archive")
            << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << QByteArray() << int(K::NotAnUpdate);
        // The database entry is there and in order, but "../outside.txt" would be unpacked outside
        // the target folder. One such entry refuses the whole archive.
        QTest::newRow("an entry the apply refuses")
            << test::zipArchive({{"Data_Update.dat", "x"}, {"../outside.txt", "x"}}) << QByteArray()
            << int(K::NotAnUpdate);
    }

    void judgesWhatArrived()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, kind);
        // Guards the table: a row with an empty body would test something else than the judging of
        // content.
        QVERIFY(!body.isEmpty());
        std::optional<Problem<DownloadProblem>> problem;
        const Arrival a = judgeArrival(body, contentType, &problem);
        QVERIFY2(int(a.kind) == kind, problem ? qPrintable(problem->detail) : "");
        QCOMPARE(a.bytes, body.size());
        // A problem must be set for every kind but Archive, and must stay unset for an archive, so
        // a caller may go by either of the two.
        QCOMPARE(!problem, kind == int(Arrival::Kind::Archive));
    }

    // Russian picks the form by the last digit, except that 11 to 14 take the form of 5. So 2, 4
    // and 22 give "байта", while 12 gives "байт". In 112 the last two digits are 12, which again
    // gives "байт"; 659243 ends in 43 and gives "байта".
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
        // The Arrival is made by hand, so the wording is tested for any number of bytes without a
        // download of that size.
        QCOMPARE(
            UpdateTexts::downloadOutcome(Outcome::NotAnArchive, {Arrival::Kind::NotZip, bytes, {}}),
            QStringLiteral("Сервер прислал %1, но это не архив ZIP. Попытайтесь произвести загрузку позже.")
                .arg(said));
    }

    void cancelMidWayLeavesNothing()
    {
        // The cancel comes from inside the progress signal, while the download is still in the
        // code that sent it. /stall makes sure that the rest of the body cannot arrive first.
        const Result r =
            download(m_server.url(QStringLiteral("/stall")), {}, [](UpdateDownload& d) { d.cancel(); });
        QCOMPARE(r.outcome, Outcome::Cancelled);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        // Some bytes had arrived, so there was a temporary file to clean up; a cancel before the
        // first byte would prove less.
        QVERIFY(r.received > 0);
        QCOMPARE(r.expected, m_archive.size());
        // A cancel is the user's own wish, so there is no text to show for it.
        QCOMPARE(UpdateTexts::downloadOutcome(r.outcome), QString());
    }

    // The same object is started twice. The first run meets the short body of the 404 page; its
    // numbers and its failure must not show in the second, whose expected size has to be that of
    // the archive.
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
        // These names carry a random part, unlike the fixed ".Data_Update.zip.part" that is kept
        // for resuming. They have no resume record, so all that can be done with them is to remove
        // them.
        const QString stale = folder.filePath(QStringLiteral(".Data_Update.zip-abcdef.part"));
        const QString recent = folder.filePath(QStringLiteral(".Data_Update.zip-ghijkl.part"));
        for (const QString& path : {stale, recent}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("partial");
        }
        {
            // The age is set through a second opening, after the first file object has written its
            // data and closed. Set earlier, it could be overwritten with the current time by that
            // writing. ReadWrite does not truncate the file.
            QFile f(stale);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // One hour back counts as abandoned, a file written just now does not. The test fixes
            // only these two points and not where the limit between them lies.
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

    // The values of a header the requests for path carried, from the request numbered from on.
    QList<QByteArray> asked(const QByteArray& path, const QByteArray& name, int from)
    {
        QList<QByteArray> values = m_server.headers(path, name, from);
        // A request that did not carry the header shows up as an empty value. Without those, the
        // list tells how many requests had the header and what they said, even if the client
        // repeated a plain request by itself.
        values.removeAll(QByteArray());
        return values;
    }

    // Routes path as a server that sends half of body with the validators and closes the connection,
    // runs a download of it into folder, then routes path as the same server sending the whole body.
    // Returns the broken-off download.
    Result breakOff(const QString& folder, const QByteArray& path, const QByteArray& body,
                    const QByteArray& etag, const std::optional<BodyExpectation>& expectation = {})
    {
        // The whole size is announced and half is sent before the connection closes. Together with
        // the ETag this is a break-off that can be resumed.
        Route r{200, body, true, body.size() / 2, false, {}};
        r.etag = etag;
        r.ranges = true;
        m_server.route(path, r);
        const Result broken = downloadInto(folder, m_server.url(QString::fromLatin1(path)), {}, expectation);
        // Only the amount sent changes. Body and ETag stay the same, so a request with If-Range
        // finds the file unchanged and can be given its second half.
        r.sendBytes = -1;
        m_server.route(path, r);
        return broken;
    }

    void resumesWhereItBrokeOff_data()
    {
        QTest::addColumn<QString>("broken"); // how the first download ended: closed, stalled, ended
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<bool>("ranges"); // the second answer honours a range
        // Of the second answer: 0 none, 1 a 416, 2 a range from elsewhere, 3 a range of whatever body the
        // server has now, If-Range or not.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("changed"); // the file changed in between: another body, another ETag
        QTest::addColumn<bool>("expect");  // both downloads are given the body's size and SHA-256
        QTest::addColumn<bool>("resumed");

        const QByteArray lm = "Mon, 04 Jan 2027 03:00:00 GMT";
        QTest::newRow("connection closed, the rest asked by ETag")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << true << 0 << false << false << true;
        // Without an ETag the date is the only validator. In the next row both are there, and the
        // check on If-Range at the end of the test demands the ETag.
        QTest::newRow("server stalled, the rest asked by Last-Modified")
            << "stalled" << QByteArray() << lm << true << 0 << false << false << true;
        QTest::newRow("program ended, resumed with an expectation")
            << "ended" << QByteArray("\"v1\"") << lm << true << 0 << false << true << true;
        // The second server answers the range request with the whole body. It must replace the
        // kept half and not be appended to it.
        QTest::newRow("a server without ranges sends it all again")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << false << 0 << false << false << false;
        QTest::newRow("a changed file is sent whole")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << true << 0 << true << false << false;
        // Unlike the row before, the server sends a piece of the new body despite If-Range. The
        // client has to see for itself, from what the answer says of the body, that the piece does
        // not fit the kept half.
        QTest::newRow("a range of a changed file starts over")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << true << 3 << true << false << false;
        QTest::newRow("a 416 starts over")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << true << 1 << false << false << false;
        // The answer is a range that starts 7 bytes away from the one asked for. Appended as it
        // is, it would leave a body with bytes missing or repeated.
        QTest::newRow("a Content-Range from elsewhere starts over")
            << "closed" << QByteArray("\"v1\"") << QByteArray() << true << 2 << false << true << false;
        // If-Range may not carry a weak ETag, and with nothing else the body cannot be resumed.
        QTest::newRow("a weak ETag is no validator")
            << "closed" << QByteArray("W/\"v1\"") << QByteArray() << true << 0 << false << false << false;
    }

    // The result is the server's body byte for byte, whichever way the second download went, and the
    // partial file and its record are gone.
    void resumesWhereItBrokeOff()
    {
        QFETCH(QString, broken);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, lastModified);
        QFETCH(bool, ranges);
        QFETCH(int, fault);
        QFETCH(bool, changed);
        QFETCH(bool, expect);
        QFETCH(bool, resumed);
        // Each row gets an address of its own, made from its name, so request counts and routes of
        // the rows do not mix. The encoding takes care of the blanks and commas in the names.
        const QByteArray path = "/resume/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        const QString url = m_server.url(QString::fromLatin1(path));
        const qint64 half = m_archive.size() / 2;
        // Shorter than m_archive but longer than its half, so the kept length still lies inside
        // the new body and a server can answer the range. With a body shorter than that, the row
        // for a range of a changed file would test another case.
        const QByteArray changedBody = archiveBytes(200 * 1024 + 5);
        const QByteArray body = changed ? changedBody : m_archive;
        const std::optional<BodyExpectation> expectation =
            expect ? std::optional(expectationOf(body)) : std::nullopt;
        QTemporaryDir folder;

        // The server holds the connection for "stalled" and for "ended". For "closed" it hangs up
        // after the first half.
        Route first{200, m_archive, true, half, broken != QLatin1String("closed"), {}};
        first.etag = etag;
        first.lastModified = lastModified;
        first.ranges = true;
        m_server.route(path, first);
        // The download object is destroyed at the end of this block without a cancel, while the
        // server still holds the connection, much as when the program ends. Waiting for the
        // received size first makes sure that exactly half is there to be kept.
        if (broken == QLatin1String("ended")) {
            UpdateDownload d(m_network);
            QVERIFY(d.start(QUrl(url), folder.filePath(QStringLiteral("Data_Update.zip")), expectation));
            QTRY_COMPARE_WITH_TIMEOUT(d.ReceivedSize, half, 20000);
        } else {
            DownloadLimits limits;
            limits.stallTimeout = std::chrono::milliseconds(300);
            const Result r = downloadInto(folder.path(), url, limits, expectation);
            QVERIFY2(r.outcome == Outcome::Failed, qPrintable(r.cause));
            QCOMPARE(r.received, half);
        }
        // A weak ETag begins with W/. In that row no date is sent either, so no validator is left
        // and nothing may be kept.
        const bool kept = !etag.startsWith("W/");
        QCOMPARE(leftovers(folder.path()), kept ? kKept : QStringList());
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("Data_Update.zip"))));

        Route second{200, body, true, -1, false, {}};
        second.etag = changed ? QByteArray("\"v2\"") : etag;
        second.lastModified = lastModified;
        second.ranges = ranges;
        second.rangeNotSatisfiable = fault == 1;
        second.rangeShift = fault == 2 ? 7 : 0;
        second.ignoresIfRange = fault == 3;
        m_server.route(path, second);
        // Taken after the first download, so that only the headers of requests made by the second
        // one are looked at.
        const int before = m_server.requests(path);
        const Result r = downloadInto(folder.path(), url, {}, expectation);
        QVERIFY2(r.outcome == Outcome::Complete, qPrintable(r.cause));
        QVERIFY(r.file == body);
        QCOMPARE(r.resumedFrom, resumed ? half : 0);
        // The kept bytes count as received too: the total is the size of the whole body, also when
        // only its second half was transferred.
        QCOMPARE(r.received, body.size());
        QCOMPARE(r.expected, body.size());
        QCOMPARE(r.leftovers, QStringList());
        // The rest was asked for once, of the body kept; the client may also send a broken-off request
        // again on its own, which carries no range.
        const QList<QByteArray> rangesAsked = asked(path, "Range", before);
        const QList<QByteArray> validators = asked(path, "If-Range", before);
        // One open-ended range, from the first byte that is missing to the end: with 500 bytes
        // kept it reads "bytes=500-". It is also expected in the rows that start over, since the
        // client learns only from the answer that it cannot resume, and the fresh request then
        // carries no range.
        QCOMPARE(rangesAsked,
                 kept ? QList<QByteArray>{"bytes=" + QByteArray::number(half) + '-'} : QList<QByteArray>{});
        QCOMPARE(validators,
                 kept ? QList<QByteArray>{etag.isEmpty() ? lastModified : etag} : QList<QByteArray>{});
    }

    // The kept half followed by another body's second half: the whole is checked, not what arrived last.
    void resumedBodyOfAnotherDigestIsRefused()
    {
        QTemporaryDir folder;
        const auto expectation = expectationOf(m_archive);
        const Result broken = breakOff(folder.path(), "/tampered", m_archive, "\"v1\"", expectation);
        QCOMPARE(broken.outcome, Outcome::Failed);
        QByteArray tampered = m_archive;
        // One bit near the end is flipped, well inside the half that is still to come. Size and
        // ETag stay the same, so nothing but the digest of the whole body can show the difference.
        tampered[tampered.size() - 100] = char(tampered[tampered.size() - 100] ^ 1);
        Route r{200, tampered, true, -1, false, {}};
        r.etag = "\"v1\"";
        r.ranges = true;
        m_server.route("/tampered", r);
        const Result res =
            downloadInto(folder.path(), m_server.url(QStringLiteral("/tampered")), {}, expectation);
        QCOMPARE(res.outcome, Outcome::Mismatch);
        QVERIFY(res.problem && res.problem->kind == DownloadProblem::DigestMismatch);
        // Shows that the download did resume. Had it started over, the digest would fail as well
        // and the test would say nothing about the joined halves.
        QCOMPARE(res.resumedFrom, m_archive.size() / 2);
        QVERIFY(!res.exists);
        // The body came with a validator, yet nothing is kept: a resume record here would have the
        // next download build on bytes that are already known to be wrong.
        QCOMPARE(res.leftovers, QStringList());
        QCOMPARE(res.message,
                 QStringLiteral("Загруженный файл не совпадает с файлом обновления издателя и не "
                                "сохранён. Попытайтесь произвести загрузку позже."));
    }

    // A partial file is resumed only for the address and expectation it was fetched for.
    void partialOfAnotherExpectationStartsOver()
    {
        QTemporaryDir folder;
        // Broken off without an expectation; the next download has one. The address and the ETag
        // are the same, so only the expectation in the record can rule out the resume.
        breakOff(folder.path(), "/other-expectation", m_archive, "\"v1\"");
        const int before = m_server.requests("/other-expectation");
        const Result r = downloadInto(folder.path(), m_server.url(QStringLiteral("/other-expectation")), {},
                                      expectationOf(m_archive));
        QVERIFY2(r.outcome == Outcome::Complete, qPrintable(r.cause));
        QCOMPARE(r.resumedFrom, 0);
        QCOMPARE(asked("/other-expectation", "Range", before), QList<QByteArray>());
    }

    void expectationDecidesTheBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("sizeOff"); // the expected size less the body's
        QTest::addColumn<bool>("digestRight");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("problem"); // -1: none
        using P = DownloadProblem;
        QTest::newRow("chunked, of the expected size and digest")
            << "/chunked" << qint64(0) << true << int(Outcome::Complete) << -1;
        // The cap of a body nothing was expected of is 100 KiB here.
        QTest::newRow("over the cap of an unexpected body, of the expected size and digest")
            << "/complete" << qint64(0) << true << int(Outcome::Complete) << -1;
        // The size is one byte more than the server announces, so the contradiction is already in
        // the headers. The chunked rows below announce nothing and have to be decided by counting
        // the body.
        QTest::newRow("announced, another size than expected")
            << "/complete" << qint64(1) << true << int(Outcome::Mismatch) << int(P::SizeMismatch);
        // One byte less is expected than the body has, so the limit is crossed by its very last
        // byte. In the next row one byte more is expected, and the end of the body comes too
        // early.
        QTest::newRow("chunked, longer than expected")
            << "/chunked" << qint64(-1) << true << int(Outcome::Mismatch) << int(P::BodyLonger);
        QTest::newRow("chunked, ended short of the expected size")
            << "/chunked" << qint64(1) << true << int(Outcome::Mismatch) << int(P::BodyShorter);
        QTest::newRow("chunked, the expected size with another digest")
            << "/chunked" << qint64(0) << false << int(Outcome::Mismatch) << int(P::DigestMismatch);
        QTest::newRow("announced, the expected size with another digest")
            << "/complete" << qint64(0) << false << int(Outcome::Mismatch) << int(P::DigestMismatch);
    }

    void expectationDecidesTheBody()
    {
        QFETCH(QString, path);
        QFETCH(qint64, sizeOff);
        QFETCH(bool, digestRight);
        QFETCH(int, outcome);
        QFETCH(int, problem);
        BodyExpectation expectation = expectationOf(m_archive);
        expectation.size += sizeOff;
        // One flipped bit leaves a digest of the right length, so the expectation itself is
        // accepted and the failure comes only when the body has been hashed.
        if (!digestRight)
            expectation.sha256[0] = char(expectation.sha256[0] ^ 1);
        DownloadLimits limits;
        // Below the archive's size in every row. The rows that end as Complete show that an
        // expectation puts its own size in place of this cap.
        limits.maxBytes = 100 * 1024;
        QTemporaryDir folder;
        const Result r = downloadInto(folder.path(), m_server.url(path), limits, expectation);
        QVERIFY2(int(r.outcome) == outcome, qPrintable(r.cause));
        QCOMPARE(r.problem ? int(r.problem->kind) : -1, problem);
        // The expected size stays the one the caller gave, also where the server announced
        // another.
        QCOMPARE(r.expected, expectation.size);
        QCOMPARE(r.exists, outcome == int(Outcome::Complete));
        if (r.exists)
            QVERIFY(r.file == m_archive);
        QCOMPARE(r.leftovers, QStringList());
    }

    void expectationRefusedBeforeItStarts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("digestInHex");
        QTest::addColumn<int>("problem");
        QTest::newRow("over the ceiling of 8 GiB")
            << (qint64(8) << 30) + 1 << false << int(DownloadProblem::OverCeiling);
        QTest::newRow("no size") << qint64(0) << false << int(DownloadProblem::BadExpectation);
        QTest::newRow("the digest's hex text for its bytes")
            << qint64(1000) << true << int(DownloadProblem::BadExpectation);
    }

    void expectationRefusedBeforeItStarts()
    {
        QFETCH(qint64, size);
        QFETCH(bool, digestInHex);
        QFETCH(int, problem);
        BodyExpectation expectation = expectationOf(m_archive);
        expectation.size = size;
        // The hex text has 64 characters where the digest has 32 bytes, so its length alone gives
        // the mistake away before anything is asked of the server.
        if (digestInHex)
            expectation.sha256 = expectation.sha256.toHex();
        const int before = m_server.requests("/complete");
        QTemporaryDir folder;
        const Result r =
            downloadInto(folder.path(), m_server.url(QStringLiteral("/complete")), {}, expectation);
        QCOMPARE(r.outcome, Outcome::Failed);
        QVERIFY(r.problem);
        QCOMPARE(int(r.problem->kind), problem);
        // An unchanged count shows that the refusal came before the first request and not from the
        // answer.
        QCOMPARE(m_server.requests("/complete"), before);
        QCOMPARE(r.leftovers, QStringList());
    }

    // An archive expected of its size and digest may unpack to the ceiling, not to the apply's default.
    void unpackLimitFollowsTheExpectation()
    {
        // 1 MiB of zeros shrinks to a few kilobytes at most.
        const QByteArray archive = deflatedArchive(1 << 20);
        // Catches an archive that could not be built, and makes sure that its own size is far
        // below both ceilings. Only the unpacked size can then make the difference.
        QVERIFY(!archive.isEmpty() && archive.size() < 64 * 1024);
        m_server.route("/deflated", Route{200, archive, true, -1, false, {}});
        // 512 KiB is less than the 1 MiB the entry unpacks to, 2 MiB is more. The same archive is
        // refused under the first ceiling and accepted under the second.
        for (const auto& [ceiling, outcome] : {std::pair{qint64(512) << 10, Outcome::NotAnArchive},
                                               std::pair{qint64(2) << 20, Outcome::Complete}}) {
            DownloadLimits limits;
            limits.ceilingBytes = ceiling;
            QTemporaryDir folder;
            const Result r = downloadInto(folder.path(), m_server.url(QStringLiteral("/deflated")), limits,
                                          expectationOf(archive));
            QVERIFY2(r.outcome == outcome, qPrintable(QString::number(ceiling) + QLatin1Char(' ') + r.cause));
        }
    }

    void bodyLargerThanTheFreeSpaceIsRefusedFirst_data()
    {
        QTest::addColumn<bool>("expect");
        QTest::addColumn<bool>("resume");      // half of the body was kept by a download broken off
        QTest::addColumn<qint64>("spaceOff");  // the free space less the rest of the body
        QTest::addColumn<bool>("askedServer"); // the server was asked
        QTest::addColumn<int>("outcome");
        const qint64 half = m_archive.size() / 2;
        // The free space comes out as the archive's size less its larger half, which is half. An
        // expected size is known before any request, so the server is not asked.
        QTest::newRow("an expected body, the disk half as large")
            << true << false << -(m_archive.size() - half) << false << int(Outcome::NoDiskSpace);
        // Without an expectation the size is known only from the answer, so one request has to be
        // made before the refusal.
        QTest::newRow("an announced body, a byte too many")
            << false << false << qint64(-1) << true << int(Outcome::NoDiskSpace);
        // Exactly as much room as the body needs is enough; together with the row before this
        // fixes the limit to the byte.
        QTest::newRow("an announced body that just fits")
            << false << false << qint64(0) << true << int(Outcome::Complete);
        QTest::newRow("resumed: only the rest needs room")
            << true << true << qint64(0) << true << int(Outcome::Complete);
        // The expected size less what is kept gives the rest without asking the server, so this
        // too is refused before a request.
        QTest::newRow("resumed, a byte too many")
            << true << true << qint64(-1) << false << int(Outcome::NoDiskSpace);
    }

    void bodyLargerThanTheFreeSpaceIsRefusedFirst()
    {
        QFETCH(bool, expect);
        QFETCH(bool, resume);
        QFETCH(qint64, spaceOff);
        QFETCH(bool, askedServer);
        QFETCH(int, outcome);
        const QByteArray path = "/space/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        const std::optional<BodyExpectation> expectation =
            expect ? std::optional(expectationOf(m_archive)) : std::nullopt;
        QTemporaryDir folder;
        const qint64 kept = resume ? m_archive.size() / 2 : 0;
        // The first download runs with the real disk's free space and has to succeed in keeping
        // its half; the limited space applies only to the second one below.
        if (resume)
            QCOMPARE(breakOff(folder.path(), path, m_archive, "\"v1\"", expectation).received, kept);
        else
            m_server.route(path, Route{200, m_archive, true, -1, false, {}});
        const qint64 rest = m_archive.size() - kept;
        const int before = m_server.requests(path);
        // The pretended free space is measured against what is still to come, so a resumed
        // download is not charged again for the bytes already on the disk.
        const Result r = downloadInto(folder.path(), m_server.url(QString::fromLatin1(path)), {}, expectation,
                                      {}, rest + spaceOff);
        QVERIFY2(int(r.outcome) == outcome, qPrintable(r.cause));
        // A broken-off request the client sends again by itself asks no range.
        if (resume)
            QCOMPARE(asked(path, "Range", before).size(), askedServer ? 1 : 0);
        else
            QCOMPARE(m_server.requests(path), before + (askedServer ? 1 : 0));
        if (r.outcome == Outcome::NoDiskSpace) {
            QCOMPARE(r.shortage.needed, rest);
            QCOMPARE(r.shortage.available, rest + spaceOff);
            // The technical cause names the exact number of bytes and the folder, while the
            // message below gives rounded sizes for the user.
            QVERIFY2(r.cause.contains(QString::number(rest)) && r.cause.contains(folder.path()),
                     qPrintable(r.cause));
            // What was kept waits for the disk to have room.
            QCOMPARE(r.leftovers, resume ? kKept : QStringList());
        }
        // Only the first row has an expectation and nothing kept. The figures follow from
        // m_archive: 300 * 1024 + 17 bytes plus the ZIP headers are about 300,1 Кб, and half of
        // that is the free space.
        if (expect && !resume)
            QCOMPARE(r.message, QStringLiteral("Недостаточно места на диске для загрузки обновления: нужно "
                                               "300,1 Кб, свободно 150,1 Кб."));
    }

    // A second window on the folder would write into the same partial file.
    void secondDownloadIntoTheFolderIsRefused()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("Data_Update.zip"));
        UpdateDownload first(m_network);
        QVERIFY(first.start(QUrl(m_server.url(QStringLiteral("/stall"))), target));
        UpdateDownload second(m_network);
        // No event loop has run since the first start(), so the folder must be claimed inside
        // start() itself and not when the first bytes arrive.
        QVERIFY(!second.start(QUrl(m_server.url(QStringLiteral("/complete"))), target));
        QCOMPARE(second.outcome(), Outcome::Failed);
        QVERIFY(second.problem() && second.problem()->kind == DownloadProblem::AnotherDownload);
        first.cancel();
        // The end after a cancel may need a turn of the event loop, so it is waited for. After
        // that even the mark that claimed the folder must be gone from it.
        QTRY_VERIFY(!first.isRunning());
        QCOMPARE(leftovers(folder.path()), QStringList());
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
        // Root may write regardless of the mode bits, so the folder would not be read-only for it
        // and the row would fail for no fault of the download.
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("file modes do not hold for root");
        QTemporaryDir folder;
        if (readOnlyFolder) {
            // Read and execute stay, so the folder can still be entered and listed; only creating
            // files in it is forbidden.
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Checks the setup before the download is blamed: on a file system that ignores modes
            // the test stops here.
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
            // All the rows with Outcome::Failed are addresses that are not http or https or do not
            // parse, hence a single kind of problem for them.
            QCOMPARE(d.problem()->kind, DownloadProblem::NotWebAddress);
            QVERIFY(!d.problem()->detail.isEmpty());
        }
        // start() has already said no by its return value. A finished signal on top would report
        // the same refusal twice.
        QCOMPARE(done.count(), 0);
        // Gives the write permission back before the temporary folder goes out of scope and is
        // deleted.
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(leftovers(folder.path()), QStringList());
    }
};

// Starts a QCoreApplication, whose event loop the network and the spies need, without requiring a
// display. The moc output is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
