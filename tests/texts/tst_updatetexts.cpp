// The words scripts and the log read for a download's and an update apply's problem: every kind is
// worded, and the figures and names a problem carries land where the words put them.
#include "texts/UpdateTexts.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace tl;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, which has to know these
// types. The macro belongs outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(tl::DownloadProblem)
Q_DECLARE_METATYPE(tl::UpdateApplyProblem)
Q_DECLARE_METATYPE(std::optional<tl::UpdateCause>)

class TestUpdateTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row gives only the kind and its detail. The figures and paths in the expected words come
    // from the download that downloadProblemIsWorded sets up, so a limit or target changed there
    // has to be changed here too.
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
        // The detail is just the system's message; the folder is the target
        // /program/Data_Update.zip without its file name.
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
        // With an empty detail, the 3 can only come from the download's maxRedirects.
        QTest::newRow("too many redirects, the limit's figure")
            << P::TooManyRedirects << QString() << "more than 3 redirects";
        QTest::newRow("too large, the limit's figure")
            << P::TooLarge << QString() << "the archive is larger than 102400 bytes";
        QTest::newRow("not written") << P::NotWritten << "No space left on device"
                                     << "cannot write the download: No space left on device";
        QTest::newRow("not read back") << P::NotReadBack << "Input/output error"
                                       << "cannot read the download back: Input/output error";
        // Here the words name the full target path, where the folder row above names only
        // /program.
        QTest::newRow("not renamed, the target named")
            << P::NotRenamed << QString() << "cannot rename the download to /program/Data_Update.zip";
        // The status travels as text in the detail, so "404" becomes "HTTP status 404".
        QTest::newRow("HTTP status") << P::HttpStatus << "404"
                                     << "HTTP status 404";
        QTest::newRow("no HTTP status") << P::NoHttpStatus << QString() << "no HTTP status";
        QTest::newRow("stalled, the time-out's figure") << P::Stalled << QString() << "no data for 300 ms";
        QTest::newRow("network error, the client's words") << P::NetworkError << "Connection refused"
                                                           << "Connection refused";
        // The download was refused before any request, so the received and the expected size are
        // both 0; the next two rows show the same 0.
        QTest::newRow("incomplete") << P::Incomplete << QString() << "received 0 of 0 bytes";
        QTest::newRow("an HTML page")
            << P::HtmlPage << QString() << "the server sent an HTML page of 0 bytes";
        QTest::newRow("no ZIP archive")
            << P::NotZip << QString() << "the server sent 0 bytes that are not a whole ZIP archive";
        QTest::newRow("no database") << P::NoDatabase << QString()
                                     << "the ZIP archive holds no Data_Update.dat";
    }

    // Passes the row's kind straight to the texts, whatever the download itself failed with. The
    // UpdateDownload is there to supply the limits, the target and the byte counts.
    void downloadProblemIsWorded()
    {
        QFETCH(DownloadProblem, kind);
        QFETCH(QString, detail);
        QFETCH(QString, words);
        // Declared before the download that is built on it, so it is destroyed after it.
        QNetworkAccessManager network;
        UpdateDownload download(network);
        DownloadLimits limits;
        // Each limit shows up in one row: 102400 in "larger than 102400 bytes", 3 in "more than 3
        // redirects" and 300 in "no data for 300 ms".
        limits.maxBytes = 102400;
        limits.maxRedirects = 3;
        limits.stallTimeout = std::chrono::milliseconds(300);
        download.setLimits(limits);
        // Refused before anything is asked, the download still knows its target.
        QVERIFY(!download.start(QUrl(QStringLiteral("ftp://example.ru/u.zip")),
                                QStringLiteral("/program/Data_Update.zip")));
        QCOMPARE(UpdateTexts::downloadProblem({kind, detail}, download), words);
    }

    // Causes are filled by position: the kind, the archive entry, the file in the program folder,
    // a count, a limit and a message. Fields a kind doesn't use stay empty or 0 and must not show
    // in the words.
    void applyProblemIsWorded_data()
    {
        QTest::addColumn<UpdateApplyProblem>("kind");
        QTest::addColumn<std::optional<UpdateCause>>("cause");
        QTest::addColumn<QString>("words");
        using P = UpdateApplyProblem;
        using K = UpdateCauseKind;
        // These two frame the cause's own words: a refusal opens with the first, and a kept
        // archive closes with the second.
        const QString refused = QStringLiteral("update archive refused, nothing was put in place: ");
        const QString kept = QStringLiteral("; the update archive is kept for the next start");
        // This row and the next two carry no cause, so the kind alone has to give the full
        // sentence.
        QTest::newRow("another start applying")
            << P::AnotherStartApplying << std::optional<UpdateCause>()
            << "another start is applying the update; the update archive is kept";
        QTest::newRow("an installed folder")
            << P::FolderInstalled << std::optional<UpdateCause>()
            << "the program folder is installed and is not changed; Data_Update.zip is not applied";
        QTest::newRow("applied, the archive left")
            << P::ArchiveNotDeleted << std::optional<UpdateCause>() << "the update archive cannot be deleted";
        QTest::newRow("refused, the entry quoted")
            << P::Refused << std::optional<UpdateCause>({K::ParentComponent, "Banners/../x", {}, 0, 0, {}})
            << refused + "entry \"Banners/../x\" has a \"..\" component";
        // Both figures are quoted, the 10001 entries found and the 10000 accepted, and the failed
        // deletion follows after "; ".
        QTest::newRow("refused and left, the count and the limit")
            << P::RefusedNotDeleted
            << std::optional<UpdateCause>({K::TooManyEntries, {}, {}, 10001, 10000, {}})
            << refused + "the update archive has 10001 entries, at most 10000 are accepted; "
                         "the update archive cannot be deleted";
        // The entry's HTML/FIRMS and the file's Html/Firms differ only in case, and each has to
        // appear in its own spelling.
        QTest::newRow("refused, the entry and the installed file in its way")
            << P::Refused
            << std::optional<UpdateCause>(
                   {K::FolderOverInstalledFile, "HTML/FIRMS/7.html", "Html/Firms", 0, 0, {}})
            << refused + "entry \"HTML/FIRMS/7.html\" needs a folder where the program folder has the file "
                         "Html/Firms";
        // Only the limit, 255, is set; the count stays 0 and is not mentioned.
        QTest::newRow("refused, the system's limit")
            << P::Refused << std::optional<UpdateCause>({K::LongComponent, "Map/x", {}, 0, 255, {}})
            << refused + "entry \"Map/x\" has a component longer than 255 bytes";
        QTest::newRow("refused, the check's message")
            << P::Refused
            << std::optional<UpdateCause>({K::DataFilesUnusable, {}, {}, 0, 0, "Map/Roads.dat: truncated"})
            << refused + "the update's data files cannot be used: Map/Roads.dat: truncated";
        QTest::newRow("kept, the file and the system's message")
            << P::Kept
            << std::optional<UpdateCause>(
                   {K::NotPutInPlace, {}, "Map/Roads.dat", 0, 0, "No space left on device"})
            << "cannot put Map/Roads.dat in place: No space left on device" + kept;
        // The message goes in brackets inside the sentence, not after a colon as in the row above,
        // and two things are reported kept: Data.dat and the archive.
        QTest::newRow("kept, the old database kept too")
            << P::Kept
            << std::optional<UpdateCause>({K::OldDatabaseNotSettled, {}, {}, 0, 0, "database is locked"})
            << "the old Data.dat cannot be settled (database is locked); Data.dat is kept" + kept;
    }

    // The cause is handed over as an optional, so the rows without one test the wording for a
    // missing cause as well.
    void applyProblemIsWorded()
    {
        QFETCH(UpdateApplyProblem, kind);
        QFETCH(std::optional<UpdateCause>, cause);
        QFETCH(QString, words);
        // The problem's detail repeats the cause's message, and is empty when there is no cause.
        const Problem<UpdateApplyProblem> problem{kind, cause ? cause->detail : QString()};
        QCOMPARE(UpdateTexts::applyProblem(problem, cause), words);
    }

    // A kind added without words would give scripts and the log an empty reason.
    void everyUpdateCauseHasWords()
    {
        // PreviousNotKept has to be the last kind for this loop to reach them all. Every other
        // field is empty or 0, so a kind whose words were nothing but its message would fail here.
        for (int kind = 0; kind <= int(UpdateCauseKind::PreviousNotKept); ++kind) {
            const QString words = UpdateTexts::updateCause({UpdateCauseKind(kind), {}, {}, 0, 0, {}});
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        }
    }

    // A rollback's refusal is told to the user in the window's words and to scripts in English; a kind
    // added without either would leave one of them with an empty reason.
    void everyRollbackProblemHasWords()
    {
        // NotPutBack is the upper bound, so a kind declared after it would be skipped. Each kind
        // is put through both wordings, and the number printed on a failure is the kind's value.
        for (int kind = 0; kind <= int(RollbackProblem::NotPutBack); ++kind) {
            const Problem<RollbackProblem> problem{RollbackProblem(kind), QStringLiteral("detail")};
            QVERIFY2(!UpdateTexts::rollbackProblem(problem).isEmpty(), qPrintable(QString::number(kind)));
            QVERIFY2(!UpdateTexts::rollbackOutcome({false, problem}).isEmpty(), qPrintable(QString::number(kind)));
        }
        // One outcome is compared exactly, since the loop would also accept words in the wrong
        // language. The detail is empty, so the Russian sentence stands by itself.
        QCOMPARE(UpdateTexts::rollbackOutcome({false, Problem<RollbackProblem>{RollbackProblem::NoPreviousBase, {}}}),
                 QStringLiteral("Прежней базы нет"));
    }

    // A kind added without words would give scripts an empty cause. A refused archive's words are
    // the apply's (above).
    void everyDownloadProblemHasWords()
    {
        // This download is never started, so it has no target and keeps its default limits; the
        // words must not come out empty even then.
        QNetworkAccessManager network;
        const UpdateDownload download(network);
        // Unlike the loops above, the bound is exclusive and leaves ArchiveRefused out. A new kind
        // is tried only if it is declared before ArchiveRefused.
        for (int kind = 0; kind < int(DownloadProblem::ArchiveRefused); ++kind) {
            const QString words =
                UpdateTexts::downloadProblem({DownloadProblem(kind), QStringLiteral("detail")}, download);
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        }
    }
};

// The network manager needs an application object, and QCoreApplication is enough, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestUpdateTexts)
#include "tst_updatetexts.moc"
