// Report records: the record text of one firm line by line, the operation each page runs, the records
// of a source with their progress, and the report's dataset.
#include "Fixture.h"
#include "core/Database.h"
#include "reports/ReportExport.h"
#include "reports/ReportProducer.h"
#include "reports/ReportRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tl;

namespace {

// Gives the SQL that seeds the one database behind these tests. The expected lines of
// recordText_data come from these rows, so a changed value here must be changed there too. Most
// cases rest on what a row lacks: firm 1 names ownership 9, which PRIVATE does not hold, and
// street 3 has an empty name.
QStringList recordFixture()
{
    // The lists of the shared fixture go first because the inserts below need their tables to
    // exist.
    return test::firmTables() + test::cardTables() + QStringList{
        QStringLiteral("INSERT INTO CITY VALUES (1, 'Лазурьевск')"),
        QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Светланская'), (3, '')"),
        QStringLiteral("INSERT INTO PRIVATE VALUES (1, 'ООО'), (2, '')"),
        QStringLiteral("INSERT INTO Phone_Note VALUES (1, 'факс'), (2, '')"),
        QStringLiteral("INSERT INTO ACTIVITY VALUES (1, 'Кафе', 0), (2, 'АВТОСЕРВИС', 0), (3, 'Бары', 0)"),
        // 1: the example of one address, two telephones (the second noted), an e-mail, no ownership row.
        QStringLiteral("INSERT INTO FIRM (ID, NAME, NOTE, PRIVATE_ID) VALUES (1, 'Альфа', 'не видна', 9)"),
        QStringLiteral("INSERT INTO ADDRESS VALUES (10, 1, 1, 12, 'а', '5', '', 1)"),
        QStringLiteral("INSERT INTO Phone VALUES (10, '40-00-01', 0), (10, '40-00-02', 1)"),
        QStringLiteral("INSERT INTO EMAIL VALUES (1, 'info@alfa.ru')"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (10, 1, 'False')"),
        // 2: no addresses; ownership and note.
        QStringLiteral("INSERT INTO FIRM (ID, NAME, NOTE, PRIVATE_ID) VALUES (2, 'Бета', 'Доставка', 1)"),
        QStringLiteral("INSERT INTO WWW VALUES (2, 'beta.ru')"),
        // 3: an address without a street name, with a number, office and note.
        QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (3, 'Гамма')"),
        QStringLiteral("INSERT INTO ADDRESS VALUES (30, 3, 3, 5, 'б', '7', 'вход', 1)"),
        // 4: street and 12 alone; a telephone whose note has an empty name.
        QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (4, 'Дельта')"),
        QStringLiteral("INSERT INTO ADDRESS VALUES (40, 4, 1, 12, '', '', '', 1)"),
        QStringLiteral("INSERT INTO Phone VALUES (40, '40-00-03', 2)"),
        // 5: two addresses sharing a rubric, one with a second; NULL house number; an empty ownership form.
        QStringLiteral("INSERT INTO FIRM (ID, NAME, NOTE, PRIVATE_ID) VALUES (5, 'Эпсилон', '', 2)"),
        QStringLiteral("INSERT INTO ADDRESS VALUES (50, 5, 1, NULL, 'в', '1', 'двор', 1), (51, 5, 1, 0, '', '', '', 1)"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (50, 3, 'False'), (50, 2, 'False'), (51, 2, 'True')"),
    };
}

// Ends each line with CR LF, the last one included, so an empty string in the list becomes a blank
// line: {"a", "", ""} gives "a\r\n\r\n\r\n".
QString joined(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

} // namespace

// The test functions share one database file and one reader, built once and then only read, so
// they do not depend on the order they run in. Members are destroyed in reverse order: the reader
// goes before the database it was built on, and both go before the temporary directory that holds
// the file.
class TestReportRecords : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ReportRecordReader> m_reader;

private Q_SLOTS:
    // Qt Test runs this once before the first test function and runs none of them if it fails, so
    // the tests use m_reader without checking it for null.
    void initTestCase()
    {
        // The file has to be written in full before Database is given its path.
        const QString path = m_dir.filePath(QStringLiteral("Data.dat"));
        QVERIFY(test::writeDatabase(path, recordFixture()));
        m_db = std::make_unique<Database>(path);
        m_reader = std::make_unique<ReportRecordReader>(*m_db);
    }

    void recordText_data()
    {
        QTest::addColumn<int>("firm");
        QTest::addColumn<QStringList>("lines");
        // Address 10 holds street 1, number 12, letter а and office 5, which together read
        // "12а-5". The firm's note and its ownership id 9 leave no line. The two empty strings
        // that close each list are the blank lines after a record.
        QTest::newRow("one address: 12а-5, a noted telephone, e-mail, a lower-cased rubric under its heading")
            << 1
            << QStringList{"Лазурьевск, ул. Светланская, 12а-5", "  40-00-01", "  40-00-02 <i>(факс)</i>",
                           "info@alfa.ru", "Виды деятельности:", "  кафе", "", ""};
        // Ownership id 1 resolves to ООО in PRIVATE, and the note follows it. The site comes
        // first, with no heading.
        QTest::newRow("no addresses: no address, telephone or rubric lines")
            << 2
            << QStringList{"beta.ru", "Форма собственности: ООО", "Дополнительная информация : Доставка", "", ""};
        // Street 3 exists but its name is empty, so 5, б, 7 and вход are dropped along with it.
        QTest::newRow("no street name: the city alone despite number, office and note")
            << 3 << QStringList{"Лазурьевск", "", ""};
        // Note id 2 is found in Phone_Note but its text is empty, so no empty italic brackets may
        // appear after the number.
        QTest::newRow("street and 12 only; a note id naming an empty note gives the plain line")
            << 4 << QStringList{"Лазурьевск, ул. Светланская, 12", "  40-00-03", "", ""};
        // Address 50 has a NULL number, which also drops its letter, office and note, while
        // address 51 has 0, a real value that is printed. Rubric 2 belongs to both addresses and
        // appears once. The empty note and the empty ownership name add no lines.
        QTest::newRow("shared rubric listed once, by name; NULL number ends the line; 0 is shown")
            << 5
            << QStringList{"Лазурьевск, ул. Светланская", "Лазурьевск, ул. Светланская, 0", "Виды деятельности:",
                           "  автосервис", "  бары", "", ""};
    }

    void recordText()
    {
        QFETCH(int, firm);
        QFETCH(QStringList, lines);
        const QString text = m_reader->recordText(firm);
        QCOMPARE(text, joined(lines));
        // Three line ends in a row are the end of the last filled line plus two blank lines. This
        // states the record's ending without relying on joined().
        QVERIFY(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));
    }

    void rubricStatementBindsTheIds()
    {
        // One placeholder is expected per id, so a count of 3 gives "?,?,?", and the sorting by
        // name is left to the database.
        QVERIFY(ReportRecordReader::rubricStatement(3).contains(QStringLiteral("IN (?,?,?) ORDER BY ACTIVITY_NAME ASC")));
    }

    void markupRunsItalics()
    {
        // The text splits at the tags into "  40-00-02 ", "(факс)" and " end"; the tags themselves
        // belong to no run.
        const auto runs = markupRuns(u"  40-00-02 <i>(факс)</i> end");
        QCOMPARE(runs.size(), size_t(3));
        QCOMPARE(runs[1].text, QStringLiteral("(факс)"));
        QVERIFY(runs[1].italic && !runs[0].italic && !runs[2].italic);
        QCOMPARE(withoutMarkup(u"a <i>(b)</i>"), QStringLiteral("a (b)"));
        // A lone "<" of the data is text.
        QCOMPARE(markupRuns(u"a < b").front().text, QStringLiteral("a < b"));
    }

    // The search flag changes the expected operation on page 0 only. The rows for pages 1 and 2
    // carry both values of it and still expect the operation of their page.
    void operations_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("operation");
        QTest::newRow("firm list without search, preview: the selected firm") << 0 << false << false << "ShowReportFirm";
        QTest::newRow("firm list after a search, preview: every firm found") << 0 << false << true << "ShowReportFirms";
        QTest::newRow("firm list without search, export") << 0 << true << false << "SaveFirm";
        QTest::newRow("firm list after a search, export") << 0 << true << true << "SaveFirms";
        QTest::newRow("rubric tab, preview") << 1 << false << true << "ShowReportActivityFirms";
        QTest::newRow("rubric tab, export") << 1 << true << false << "SaveActivityFirms";
        QTest::newRow("bookmarks, preview") << 2 << false << false << "ShowReportFavoreFirms";
        QTest::newRow("bookmarks, export") << 2 << true << true << "SaveFavoreFirms";
    }

    void operations()
    {
        QFETCH(int, page);
        QFETCH(bool, exporting);
        QFETCH(bool, filter);
        QFETCH(QString, operation);
        const ReportOperation op = reportOperation(page, exporting, filter);
        QCOMPARE(QString::fromLatin1(operationName(op)), operation);
        // The input flag doubles as the expected answer: the Save operations are exports and the
        // ShowReport ones are not.
        QCOMPARE(isExportOperation(op), exporting);
        // Only ShowReportFirm and SaveFirm, page 0 without a search, work on a single firm.
        QCOMPARE(isOneFirmOperation(op), page == 0 && !filter);
    }

    void recordsFollowTheSourceWithProgress()
    {
        QStringList progress;
        // The ids run 4, 3, 1, so records sorted by id would fail the comparison of names below.
        const ReportRecords r = produceRecords(*m_reader, {{4, "Дельта"}, {3, "Гамма"}, {1, "Альфа"}},
                                               [&](int i, int n) { progress << reportProgressText(i, n); });
        QCOMPARE(r.ReportNames, (QStringList{"Дельта", "Гамма", "Альфа"}));
        QCOMPARE(r.ReportTexts[1], m_reader->recordText(3));
        QCOMPARE(progress, (QStringList{"Обработанно фирм: 1 из 3", "Обработанно фирм: 2 из 3",
                                        "Обработанно фирм: 3 из 3"}));

        MasterDS ds(r);
        ds.MasterDSFirst();
        QCOMPARE(ds.MasterDSGetValue(QStringLiteral("Firm_name")), QStringLiteral("Дельта"));
        // Two steps from the first of three records reach the last one, where the end is not yet
        // reported; it takes a third step to pass it.
        ds.MasterDSNext();
        ds.MasterDSNext();
        QVERIFY(!ds.MasterDSCheckEOF());
        QCOMPARE(ds.MasterDSGetValue(QStringLiteral("Full_Address")), m_reader->recordText(1));
        ds.MasterDSNext();
        QVERIFY(ds.MasterDSCheckEOF());
        // Stepping back from the end lands on the last record, not on the one before it.
        ds.MasterDSPrior();
        QCOMPARE(ds.MasterDSGetValue(QStringLiteral("Firm_name")), QStringLiteral("Альфа"));

        // A rubric without firms: a report with no records.
        const ReportRecords none = produceRecords(*m_reader, {});
        MasterDS empty(none);
        // With no records the end is reported straight after moving to the first.
        empty.MasterDSFirst();
        QVERIFY(empty.MasterDSCheckEOF());
    }

    void longListReadInTwoPartsKeepsItsOrderAndProgress()
    {
        // Long enough for its second part to be read on another connection: the records come back in
        // the list's order, and the progress counts every firm once, in order, on this thread.
        std::vector<ReportFirm> firms;
        for (int i = 0; i < kParallelFirms + 7; ++i) {
            // The ids cycle through 1, 4, 2, 5, 3, so neighbouring records differ and each fixture
            // firm is used.
            const qint32 id = (i * 3) % 5 + 1;
            // Ids repeat every five firms, but the numbered names are unique, so a record
            // displaced by a multiple of five is still noticed.
            firms.push_back({id, QStringLiteral("Фирма %1").arg(i)});
        }
        std::vector<int> progress;
        const Qt::HANDLE caller = QThread::currentThreadId();
        bool elsewhere = false;
        // A failed QCOMPARE in here returns from the callback only, not from the test. The
        // callback changes plain locals with no lock, which relies on it being called on this
        // thread.
        const ReportRecords r = produceRecords(*m_reader, firms, [&](int i, int n) {
            QCOMPARE(n, static_cast<int>(firms.size()));
            elsewhere = elsewhere || QThread::currentThreadId() != caller;
            progress.push_back(i);
        });
        QVERIFY(!elsewhere);
        QCOMPARE(r.size(), static_cast<int>(firms.size()));
        for (int i = 0; i < r.size(); ++i) {
            QCOMPARE(r.ReportNames[i], firms[i].name);
            // Each text is compared with the same firm read singly through the reader.
            QCOMPARE(r.ReportTexts[i], m_reader->recordText(firms[i].id));
        }
        // The sizes are compared first, so the loop below cannot pass on a short list of calls.
        QCOMPARE(progress.size(), firms.size());
        for (std::size_t i = 0; i < progress.size(); ++i)
            QCOMPARE(progress[i], static_cast<int>(i) + 1);
    }

    void streamInChunksKeepsOrderAndProgress_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("chunks of 300, each read in two parts") << 300;
        QTest::newRow("chunks of one firm, too short to share") << 1;
        // The list has kParallelFirms + 7 firms, so this size leaves exactly one for the second
        // chunk.
        QTest::newRow("a last chunk of one firm") << kParallelFirms + 6;
    }

    // A long list read chunk by chunk gives the records of the list in its order, each chunk's second
    // part read on the other connection, and the progress counts every firm once, in order, across the
    // chunks.
    void streamInChunksKeepsOrderAndProgress()
    {
        QFETCH(int, chunk);
        const std::vector<ReportFirm> firms = longList();
        std::vector<int> progress;
        FirmRecordStream stream(*m_reader, firms, [&](int i, int n) {
            QCOMPARE(n, static_cast<int>(firms.size()));
            progress.push_back(i);
        }, chunk);
        ReportRecords part;
        int at = 0;
        while (stream.next(part)) {
            // Here at is still the index of the chunk's first firm, so the expected size is a full
            // chunk or, at the end, whatever is left.
            QCOMPARE(part.size(), std::min(chunk, static_cast<int>(firms.size()) - at));
            // When next() returns, progress has been reported for the firms handed over so far and
            // for none beyond them.
            QCOMPARE(static_cast<int>(progress.size()), at + part.size());
            for (int i = 0; i < part.size(); ++i, ++at) {
                QCOMPARE(part.ReportNames[i], firms[at].name);
                QCOMPARE(part.ReportTexts[i], m_reader->recordText(firms[at].id));
            }
        }
        // The call that returns false also leaves part empty instead of keeping the previous
        // chunk.
        QCOMPARE(part.size(), 0);
        QCOMPARE(at, static_cast<int>(firms.size()));
        QCOMPARE(progress.size(), firms.size());
        for (std::size_t i = 0; i < progress.size(); ++i)
            QCOMPARE(progress[i], static_cast<int>(i) + 1);
    }

    void exportsReadInChunksEqualOneChunk_data()
    {
        // The kind travels through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::newRow("plain text") << int(ExportKind::Text);
        QTest::newRow("the CSV table") << int(ExportKind::Csv);
    }

    // An export that reads and writes its firms a few at a time writes the file of one that reads them
    // all first, with the same progress.
    void exportsReadInChunksEqualOneChunk()
    {
        QFETCH(int, kind);
        const std::vector<ReportFirm> firms = longList();
        // Exports the list with the given chunk size and returns the bytes of the file written.
        const auto exported = [&](int chunk) {
            const QString path = m_dir.filePath(QStringLiteral("chunks-%1").arg(chunk));
            int calls = 0;
            // calls grows only when i is the next number expected: 1, 2, 3 gives 3, while 1, 3
            // stays at 1. Reaching the firm count therefore proves that no number was skipped.
            const ExportResult r = exportFirms(*m_reader, firms, static_cast<ExportKind>(kind), path, ReportTitle{},
                                               ExportInfo{}, [&](int i, int) { calls += i == calls + 1; }, chunk);
            // The check macros return without a value on failure, which a lambda returning
            // QByteArray cannot do, so they sit in a void lambda of their own. A failure there is
            // recorded, but exported() carries on.
            [&] {
                QVERIFY2(r.ok, qPrintable(r.error));
                QCOMPARE(r.records, static_cast<int>(firms.size()));
                QCOMPARE(calls, static_cast<int>(firms.size()));
            }();
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // A chunk as long as the list reads the firms in one go and serves as the reference.
        const QByteArray whole = exported(static_cast<int>(firms.size()));
        // A file that cannot be opened comes back as an empty array, and two empty arrays would
        // compare equal; the minimum size rules that out.
        QVERIFY(whole.size() > 10000);
        QVERIFY(exported(300) == whole);
        QVERIFY(exported(1) == whole);
    }

private:
    // Ids cycle through the five fixture firms while the names stay unique. The length is tied to
    // kParallelFirms so that the list stays above that threshold if the constant changes.
    static std::vector<ReportFirm> longList()
    {
        std::vector<ReportFirm> firms;
        for (int i = 0; i < kParallelFirms + 7; ++i)
            firms.push_back({(i * 3) % 5 + 1, QStringLiteral("Фирма %1").arg(i)});
        return firms;
    }
};

// Supplies main() with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReportRecords)
#include "tst_reportrecords.moc"
