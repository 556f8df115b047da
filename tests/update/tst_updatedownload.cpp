// The download of the database update against a real HTTP server on 127.0.0.1: a complete archive
// lands under its name byte for byte; every other ending (not found, cut short, no announced size,
// a stalled server, a redirect to another host, a body over the cap, a cancel) leaves neither
// "Data_Update.zip" nor a temporary file behind.
#include "HttpTestServer.h"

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

// A xorshift generator with a fixed, non-zero start, so each run gives the same bytes. From zero
// it would yield nothing but zeros, as shifts and XORs of zero stay zero.
QByteArray archiveBytes(int size)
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

// Gives an empty array both for a missing file and for an empty one, which is why Result has a
// separate exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the folder besides the archive: temporary files a download left.
QStringList leftovers(const QString& folder)
{
    // Hidden is needed because the temporary files start with a dot, as in
    // ".Data_Update.zip-abcdef.part"; without it they would be passed over and the check would
    // prove nothing.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Data_Update.zip"));
    return names;
}

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT
    test::HttpTestServer m_server;
    QNetworkAccessManager m_network;
    // 307217 bytes: large enough to exceed the 102400 byte cap used below, and with a last piece
    // that fills no block.
    const QByteArray m_archive = archiveBytes(300 * 1024 + 17);

    // Runs one download of path into a fresh folder; calls during(download) on its first progress.
    struct Result {
        // The defaults are what download() returns when no ending arrives in time. None and -1
        // match no expectation in the tests, so a hang shows up as a failure.
        Outcome outcome = Outcome::None;
        qint64 expected = -1, received = -1;
        QString problem;
        QByteArray file;     // the archive's bytes, empty when there is none
        bool exists = false; // Data_Update.zip is there
        QStringList leftovers;
    };
    // Waits for the ending and gathers all that can be checked afterwards. The folder vanishes on
    // return, so the file and the leftovers are read into the Result first.
    Result download(const QString& url, DownloadLimits limits = {},
                    const std::function<void(UpdateDownload&)>& during = {})
    {
        QTemporaryDir folder;
        UpdateDownload d(m_network);
        d.setLimits(limits);
        // Has to listen before start(), or an early finished would be missed and the wait would
        // run to its limit.
        QSignalSpy done(&d, &UpdateDownload::finished);
        bool called = false;
        QObject::connect(&d, &UpdateDownload::progress, [&] {
            if (during && !called) {
                // Set before the call, so that a progress signal raised from within during()
                // cannot call it a second time.
                called = true;
                during(d);
            }
        });
        const QString target = folder.filePath(QStringLiteral("Data_Update.zip"));
        // A refused start emits no finished, so the result is returned at once instead of waiting
        // 20 seconds for it.
        if (!d.start(QUrl(url), target))
            return {d.outcome(), d.ExpectedSize, d.ReceivedSize,          d.problem(),
                    {},          false,          leftovers(folder.path())};
        if (!done.wait(20000))
            return {};
        // Evaluated while d still exists. A temporary file that went away only with the object
        // would therefore be listed as a leftover.
        return {d.outcome(),     d.ExpectedSize,        d.ReceivedSize,          d.problem(),
                readAll(target), QFile::exists(target), leftovers(folder.path())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first because the redirect below contains the server's full address, which is
        // settled once it listens.
        QVERIFY(m_server.listen());
        m_server.route("/complete", Route{200, m_archive, true, -1, false, {}});
        m_server.route("/missing", Route{404, "<html>no such file</html>", true, -1, false, {}});
        m_server.route("/short", Route{200, m_archive, true, m_archive.size() / 2, false, {}});
        m_server.route("/nolength", Route{200, m_archive, false, -1, false, {}});
        m_server.route("/stall", Route{200, m_archive, true, 64 * 1024, true, {}});
        // The target is this same server under the name "localhost". To the download that is a
        // different host, yet the server can still count whether the request arrived.
        m_server.route(
            "/redirect-away",
            Route{302, {}, true, -1, false, m_server.url(QStringLiteral("/complete"), "localhost").toUtf8()});
        m_server.route("/redirect-here", Route{302, {}, true, -1, false, "/complete"});
        m_server.route("/empty", Route{200, {}, true, -1, false, {}});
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
        QCOMPARE(downloadOutcomeText(r.outcome),
                 QStringLiteral("Обновления вступять в силу при следующем запуске программы."));
    }

    void redirectOnTheSameHostIsFollowed()
    {
        const Result r = download(m_server.url(QStringLiteral("/redirect-here")));
        QCOMPARE(r.outcome, Outcome::Complete);
        QVERIFY(r.file == m_archive);
        // The size must be that of the final answer, not that of the redirect, whose body is
        // empty.
        QCOMPARE(r.expected, m_archive.size());
    }

    void failedDownloadLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("problem"); // a part of it

        const qint64 cap = DownloadLimits{}.maxBytes;
        QTest::newRow("not found") << "/missing" << cap << "HTTP status 404";
        // An empty text is contained in every string, so this row checks the outcome and the clean
        // folder but not the wording.
        QTest::newRow("body shorter than its Content-Length") << "/short" << cap << "";
        // A missing length is reported as 0. The archive may have arrived whole, but without an
        // announced size nothing can confirm it, so it fails.
        QTest::newRow("no Content-Length never counts as complete") << "/nolength" << cap << "of 0 bytes";
        // Here the announced and the received size agree, 0 and 0, and it must still fail:
        // equality alone is not enough.
        QTest::newRow("empty body") << "/empty" << cap << "received 0 of 0 bytes";
        QTest::newRow("server stalls") << "/stall" << cap << "no data for 300 ms";
        QTest::newRow("redirect to another host") << "/redirect-away" << cap << "redirected to another host";
        // The announced 307217 bytes already exceed the cap of 102400. The next row announces
        // nothing, so there the bytes have to be counted as they arrive.
        QTest::newRow("announced size over the cap")
            << "/complete" << qint64(100 * 1024) << "larger than 102400";
        QTest::newRow("no announced size, body over the cap")
            << "/nolength" << qint64(100 * 1024) << "larger than 102400";
    }

    void failedDownloadLeavesNothing()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, problem);
        // Earlier tests have requested this path too, so the count is compared before and after
        // and not with zero.
        const int redirectsAway = m_server.requests("/complete");
        DownloadLimits limits;
        limits.maxBytes = maxBytes;
        // Must agree with the "no data for 300 ms" expected in the stall row.
        limits.stallTimeout = std::chrono::milliseconds(300);
        const Result r = download(m_server.url(path), limits);
        QCOMPARE(r.outcome, Outcome::Failed);
        QVERIFY2(r.problem.contains(problem), qPrintable(r.problem));
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        QCOMPARE(downloadOutcomeText(r.outcome),
                 QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже."));
        if (path == QLatin1String("/redirect-away"))
            QCOMPARE(m_server.requests("/complete"), redirectsAway); // the other host was never asked
    }

    // The cancel comes from inside the download's own progress signal, so it has to cope with
    // being called in the middle of its work. The silent route keeps the transfer from completing
    // first.
    void cancelMidWayLeavesNothing()
    {
        const Result r =
            download(m_server.url(QStringLiteral("/stall")), {}, [](UpdateDownload& d) { d.cancel(); });
        QCOMPARE(r.outcome, Outcome::Cancelled);
        QVERIFY(!r.exists);
        QCOMPARE(r.leftovers, QStringList());
        // The sizes remain readable after a cancel: something has arrived, and the full size is
        // known from the header.
        QVERIFY(r.received > 0);
        QCOMPARE(r.expected, m_archive.size());
        QCOMPARE(downloadOutcomeText(r.outcome), QString());
    }

    // One object runs twice, first to a 404 and then to a complete archive. Sizes or an outcome
    // kept from the first run would spoil the second.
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
            // Done after the file was written and closed, because writing would set the time to
            // now again. setFileTime() needs an open file, hence the second opening.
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
        // The two names have the same form, so age decides: the file dated an hour back goes, the
        // one just written stays.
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
    }

    void refusedBeforeItStarts()
    {
        QFETCH(QString, url);
        QFETCH(bool, readOnlyFolder);
        QFETCH(int, outcome);
        // Root can write to the folder whatever its mode says, so the refusal could not be
        // provoked.
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("file modes do not hold for root");
        QTemporaryDir folder;
        if (readOnlyFolder) {
            // Takes away the right to write but keeps reading and entering, so the folder can
            // still be listed at the end.
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QVERIFY(!folderWritable(folder.path()));
        } else {
            QVERIFY(folderWritable(folder.path()));
        }
        UpdateDownload d(m_network);
        QSignalSpy done(&d, &UpdateDownload::finished);
        // The refusal is told by the return value and outcome() straight away, without finished. A
        // caller that waits for the signal alone would wait in vain.
        QVERIFY(!d.start(QUrl(url), folder.filePath(QStringLiteral("Data_Update.zip"))));
        QCOMPARE(int(d.outcome()), outcome);
        QCOMPARE(done.count(), 0);
        // Given back so that the temporary folder can be cleared when it goes out of scope.
        QFile::setPermissions(folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(leftovers(folder.path()), QStringList());
    }
};

// A QCoreApplication is enough here: the network needs an event loop but no display.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
