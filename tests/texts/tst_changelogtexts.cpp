// The words scripts read for what the update's comparison could not do: each problem told in turn,
// the log's path where the write failed.
#include "texts/ChangeLogTexts.h"

#include <QTest>

using namespace tl;

using Problems = QList<Problem<ComparisonProblem>>;

// Exact sentences are compared in the table test; the loop test only asks that each kind gives
// some words.
class TestChangeLogTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The path in the expected words is the one comparisonProblemsAreWorded passes in, so the two
    // change together.
    void comparisonProblemsAreWorded_data()
    {
        QTest::addColumn<Problems>("problems");
        QTest::addColumn<QString>("words");
        using P = ComparisonProblem;
        const QString notCompared =
            QStringLiteral("the editions could not be compared: file is not a database");
        QTest::newRow("none") << Problems() << QString();
        // The detail is a full sentence already and must come out unchanged, with no path added.
        QTest::newRow("not compared, the log's own words")
            << Problems{{P::NotCompared, notCompared}} << notCompared;
        QTest::newRow("not written, the log named")
            << Problems{{P::NotWritten, "No space left on device"}}
            << "cannot write /home/u/ChangeLog.json: No space left on device";
        // Two problems are joined with "; " in the order of the list.
        QTest::newRow("not compared and not written, both told")
            << Problems{{P::NotCompared, notCompared}, {P::NotWritten, "Permission denied"}}
            << notCompared + "; cannot write /home/u/ChangeLog.json: Permission denied";
        QTest::newRow("the write threw")
            << Problems{{P::WriteFailed, "std::bad_alloc"}} << "cannot write the change log: std::bad_alloc";
        QTest::newRow("the comparison threw, its message") << Problems{{P::Failed, "boom"}} << "boom";
        // There is no detail to quote here, so the whole sentence has to come from the texts.
        QTest::newRow("the comparison threw no exception")
            << Problems{{P::FailedOddly, {}}} << "the comparison of the editions failed";
    }

    void comparisonProblemsAreWorded()
    {
        QFETCH(Problems, problems);
        QFETCH(QString, words);
        QCOMPARE(ChangeLogTexts::comparisonProblems(problems, QStringLiteral("/home/u/ChangeLog.json")),
                 words);
    }

    // A kind added without words would give scripts an empty or a half-told problem.
    void everyComparisonProblemHasWords()
    {
        // Counts from 0 up to FailedOddly, so a kind declared after it would not be tried; this
        // bound has to name the last one.
        for (int kind = 0; kind <= int(ComparisonProblem::FailedOddly); ++kind) {
            const QString words = ChangeLogTexts::comparisonProblems(
                {{ComparisonProblem(kind), QStringLiteral("detail")}}, QStringLiteral("/log"));
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        }
        // The same holds for NotWritten among the kinds of ChangeLogProblem.
        for (int kind = 0; kind <= int(ChangeLogProblem::NotWritten); ++kind) {
            const QString words = ChangeLogTexts::problem({ChangeLogProblem(kind), QStringLiteral("detail")},
                                                          QStringLiteral("/log"));
            QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        }
    }
};

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestChangeLogTexts)
#include "tst_changelogtexts.moc"
