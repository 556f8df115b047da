// The words scripts and the log read for a download's problem: every kind is worded, and the
// figures a problem names come from the download it belongs to.
#include "texts/UpdateTexts.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace tl;

Q_DECLARE_METATYPE(tl::DownloadProblem)

class TestUpdateTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void downloadProblemIsWorded_data()
    {
        QTest::addColumn<DownloadProblem>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("words");
        using P = DownloadProblem;
        const QString url = QStringLiteral("http://example.ru/u.zip");
        QTest::newRow("running") << P::Running << QString() << "a download is running";
        QTest::newRow("not a web address") << P::NotWebAddress << "ftp://example.ru/u.zip"
                                           << "not an http or https address: ftp://example.ru/u.zip";
        QTest::newRow("folder not writable") << P::FolderNotWritable << "Permission denied"
                                             << "cannot write in /program: Permission denied";
        QTest::newRow("redirect to no web address")
            << P::RedirectNotWeb << url << "redirected to an address that is not plain http or https: " + url;
        QTest::newRow("redirect to another host")
            << P::RedirectOtherHost << url << "redirected to another host: " + url;
        QTest::newRow("redirect down to http")
            << P::RedirectDowngrade << url << "redirected from https down to http: " + url;
        QTest::newRow("redirect loop")
            << P::RedirectLoop << url << "redirect loop: " + url + " was asked already";
        QTest::newRow("too many redirects, the limit's figure")
            << P::TooManyRedirects << QString() << "more than 3 redirects";
        QTest::newRow("too large, the limit's figure")
            << P::TooLarge << QString() << "the archive is larger than 102400 bytes";
        QTest::newRow("not written") << P::NotWritten << "No space left on device"
                                     << "cannot write the download: No space left on device";
        QTest::newRow("not read back") << P::NotReadBack << "Input/output error"
                                       << "cannot read the download back: Input/output error";
        QTest::newRow("not renamed, the target named")
            << P::NotRenamed << QString() << "cannot rename the download to /program/Data_Update.zip";
        QTest::newRow("HTTP status") << P::HttpStatus << "404"
                                     << "HTTP status 404";
        QTest::newRow("no HTTP status") << P::NoHttpStatus << QString() << "no HTTP status";
        QTest::newRow("stalled, the time-out's figure") << P::Stalled << QString() << "no data for 300 ms";
        QTest::newRow("network error, the client's words") << P::NetworkError << "Connection refused"
                                                           << "Connection refused";
        QTest::newRow("incomplete") << P::Incomplete << QString() << "received 0 of 0 bytes";
        QTest::newRow("an HTML page")
            << P::HtmlPage << QString() << "the server sent an HTML page of 0 bytes";
        QTest::newRow("no ZIP archive")
            << P::NotZip << QString() << "the server sent 0 bytes that are not a whole ZIP archive";
        QTest::newRow("no database") << P::NoDatabase << QString()
                                     << "the ZIP archive holds no Data_Update.dat";
        QTest::newRow("refused by the apply's check") << P::ArchiveRefused << "entry \"x\" is encrypted"
                                                      << "entry \"x\" is encrypted";
    }

    void downloadProblemIsWorded()
    {
        QFETCH(DownloadProblem, kind);
        QFETCH(QString, detail);
        QFETCH(QString, words);
        QNetworkAccessManager network;
        UpdateDownload download(network);
        DownloadLimits limits;
        limits.maxBytes = 102400;
        limits.maxRedirects = 3;
        limits.stallTimeout = std::chrono::milliseconds(300);
        download.setLimits(limits);
        // Refused before anything is asked, the download still knows its target.
        QVERIFY(!download.start(QUrl(QStringLiteral("ftp://example.ru/u.zip")),
                                QStringLiteral("/program/Data_Update.zip")));
        QCOMPARE(UpdateTexts::downloadProblem({kind, detail}, download), words);
    }

    // A kind added without words would give scripts an empty cause.
    void everyDownloadProblemHasWords()
    {
        QNetworkAccessManager network;
        const UpdateDownload download(network);
        for (int kind = 0; kind <= int(DownloadProblem::ArchiveRefused); ++kind) {
            const QString words =
                UpdateTexts::downloadProblem({DownloadProblem(kind), QStringLiteral("detail")}, download);
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateTexts)
#include "tst_updatetexts.moc"
