// The banner choice: the general rotation, a firm's own banners, the rubric rotations with their passes,
// the dispatch by page, the fall-backs, a read-only Data.dat, and the toolbar banner of each start.
#include "banners/BannerChooser.h"
#include "banners/ToolbarBanner.h"
#include "core/Database.h"
#include "Fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <thread>

using namespace tl;

namespace {

// One row of Banners_Tab.
struct Banner {
    // The cases fill this struct with designated initialisers, which must name the fields in the
    // order declared here. The number need not be unique: several rows may carry the same one.
    int number = 0;
    int address = 0;
    // Stored as ACTIVITY_ID, with 0 for no rubric. The general rotation does not filter on it: the
    // cases below expect it to choose rows of rubric 3 too.
    int rubric = 0;
    // The rubric rotations use the levels 1 to 4 and begin at the highest one present. A case that
    // leaves the priority out gets a row at level 4.
    int priority = 4;
    // Raised by the general rotation.
    int counter = 0;  // COUNTER
    // Raised by the rotation that follows a search with a rubric.
    int counter1 = 0; // COUNTER1
    // Raised by the rotation of the rubric tab.
    int counter2 = 0; // COUNTER2
};

// Builds the table and then one INSERT per row in list order. The expected counter lists below are
// written in that same order, so reordering a fixture's rows means reordering its expectations.
QStringList bannerStatements(const QList<Banner>& rows)
{
    QStringList sql{QStringLiteral(
        "CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID integer, ACTIVITY_ID integer, "
        "BANNER_PRIORITY integer, COUNTER integer, COUNTER1 integer, COUNTER2 integer, IMAGE blob)")};
    for (const Banner& b : rows)
        sql << QStringLiteral("INSERT INTO Banners_Tab VALUES (%1, %2, %3, %4, %5, %6, %7, NULL)")
                   .arg(b.number)
                   .arg(b.address)
                   .arg(b.rubric)
                   .arg(b.priority)
                   .arg(b.counter)
                   .arg(b.counter1)
                   .arg(b.counter2);
    return sql;
}

// "5:2 3:0": banners of no rubric as number:COUNTER, each at address number * 10.
QList<Banner> generalBanners(const QString& list)
{
    QList<Banner> rows;
    // "5:2" becomes number 5, address 50, COUNTER 2. An item must contain the colon, because the
    // second part is read without a check.
    for (const QString& item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        rows.append(
            {.number = parts[0].toInt(), .address = parts[0].toInt() * 10, .counter = parts[1].toInt()});
    }
    return rows;
}

// "41@3:5 42@3": banners of rubric 7 as number@priority, optionally :shown in the counter column named.
QList<Banner> rubricBanners(const QString& list, const QString& column)
{
    QList<Banner> rows;
    for (const QString& item : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Splitting at either mark turns "41@3:5" into 41, 3 and 5: number 41, address 410,
        // priority 3, shown 5 times.
        const QStringList parts = item.split(QRegularExpression(QStringLiteral("[@:]")));
        Banner b{.number = parts[0].toInt(),
                 .address = parts[0].toInt() * 10,
                 .rubric = 7,
                 .priority = parts[1].toInt()};
        // Without a third part the count is 0. The conditional below yields the field itself, so
        // the assignment goes to counter1 for "COUNTER1" and to counter2 for any other column
        // name.
        const int shown = parts.size() > 2 ? parts[2].toInt() : 0;
        (column == QLatin1String("COUNTER1") ? b.counter1 : b.counter2) = shown;
        rows.append(b);
    }
    return rows;
}

// One column of Banners_Tab for every row, in stored order.
QList<int> column(Database& db, const QString& name)
{
    QList<int> values;
    // The name is put into the statement as text because a column name cannot be a bound value.
    // There is no ORDER BY, so the values come as the table yields them.
    for (auto st = db.prepare(QStringLiteral("SELECT %1 FROM Banners_Tab").arg(name)); st.next();)
        values << static_cast<int>(st.integer(0));
    return values;
}

// CurrentBanner is text, and toInt() gives 0 when it is empty or no number. No fixture uses number
// 0, so a choice that was not made cannot pass for a real one.
int shownNumber(const BannerState& s)
{
    return s.CurrentBanner.toInt();
}

// What the firm card of a newly selected firm does: the firm-banner reset, then the hand-off of its
// banner address.
void selectFirm(BannerState& s, qint32 bannerAddress)
{
    // The three fields belong together: the mode turns the firm's banners on, the address says
    // whose they are, and index 1 starts them at the first.
    s.FirmBannerMode = true;
    s.FirmBannerAddress = bannerAddress;
    s.FirmBannerIndex = 1;
}

// The rubric context named, as the rubric list or the extended search sets it up.
BannerPage giveRubric(BannerState& s, const QString& rotation, qint32 rubric)
{
    // The clear comes before the new id, since it sets RubricId to 0 and would wipe an id given
    // earlier. BannerPriorityClear also ends firm-banner mode, so a test that wants both calls
    // selectFirm after this. Any rotation name other than "tab" means the search.
    if (rotation == QLatin1String("tab")) {
        BannerChooser::BannerPriorityClear(s);
        s.TabRotation.RubricId = rubric;
        return BannerPage::Rubrics;
    }
    // This clear switches SearchRubricMode off and zeroes the search's RubricId, so both are set
    // after it. It leaves firm-banner mode and the tab's rotation alone.
    BannerChooser::BannerFirmsPriorityClear(s);
    s.SearchRubricMode = true;
    s.SkipFirmBannerOnce = true;
    s.SearchRotation.RubricId = rubric;
    // The search's rotation is shown on the firm list, so the caller has to choose for that page
    // to reach it.
    return BannerPage::Firms;
}

} // namespace

// Each test function builds its own database file, so counters raised in one case never reach
// another. The state is fresh as well, and only the choices within one case build on each other.
class TestBannerChoice : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the files, so that the data rows of one function, which share this object and its
    // folder, do not meet each other's file.
    int m_files = 0;

    // Returns an empty path when the file could not be written. The files go with m_dir when the
    // test object is destroyed.
    QString databaseFile(const QStringList& statements)
    {
        const QString path = m_dir.filePath(QStringLiteral("Data%1.dat").arg(++m_files));
        return test::writeDatabase(path, statements) ? path : QString();
    }
    QString bannerFile(const QList<Banner>& rows) { return databaseFile(bannerStatements(rows)); }

private Q_SLOTS:
    void generalRotation_data()
    {
        QTest::addColumn<QString>("banners"); // number:COUNTER
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QList<int>>("counters"); // COUNTER of every row afterwards, in stored order
        // Counts start as 5:2 3:0 9:0 1:1. Number 3 wins the tie at 0, then 9, since 3 is on show.
        // Now 3 and 1 tie at 1 and 1 wins, being smaller; then come 3 and 9. At last 5, 3 and 1
        // stand at 2 and 1 is taken, which leaves 2, 2, 2, 3 in stored order.
        QTest::newRow("least shown first, ties by the smaller number")
            << "5:2 3:0 9:0 1:1" << QList<int>{3, 9, 1, 3, 9, 1} << QList<int>{2, 2, 2, 3};
        // After 1 is shown, 2 is the only other number, so it is taken at 10 although 1 stands at
        // 1. Each is chosen twice: 0 becomes 2 and 10 becomes 12.
        QTest::newRow("the banner shown is never chosen next, however little shown")
            << "1:0 2:10" << QList<int>{1, 2, 1, 2} << QList<int>{2, 12};
        // The first choice raises both rows of number 7. With no other number to change to, the
        // later choices keep 7 and count nothing, so both rows stay at 1.
        QTest::newRow("one number in every row stays, counted once")
            << "7:0 7:0" << QList<int>{7, 7, 7} << QList<int>{1, 1};
    }
    void generalRotation()
    {
        QFETCH(QString, banners);
        QFETCH(QList<int>, choices);
        QFETCH(QList<int>, counters);
        Database db(bannerFile(generalBanners(banners)));
        BannerChooser chooser(db);
        // One state serves the whole loop, because the next choice depends on the CurrentBanner
        // the last one left.
        BannerState s;
        QList<int> chosen;
        for (qsizetype i = 0; i < choices.size(); ++i) {
            chooser.BannerChoose(s, BannerPage::Firms);
            chosen << shownNumber(s);
            QCOMPARE(s.CurrentBannerAddress, shownNumber(s) * 10);
        }
        QCOMPARE(chosen, choices);
        QCOMPARE(column(db, QStringLiteral("COUNTER")), counters);
        // The general rotation must leave the two rubric counters at 0 in every row.
        QCOMPARE(column(db, QStringLiteral("COUNTER1")), QList<int>(counters.size(), 0));
        QCOMPARE(column(db, QStringLiteral("COUNTER2")), QList<int>(counters.size(), 0));
    }

    // Three rows share number 4 at different addresses, one of them in rubric 3. A single choice
    // of 4 raises COUNTER in all three and leaves number 5 at 0, giving 1, 0, 1, 1.
    void sharedNumberRaisesEveryRow()
    {
        Database db(bannerFile({{.number = 4, .address = 40},
                                {.number = 5, .address = 50},
                                {.number = 4, .address = 41},
                                {.number = 4, .address = 42, .rubric = 3, .counter = 0}}));
        BannerChooser chooser(db);
        BannerState s;
        chooser.BannerChoose(s, BannerPage::Firms);
        QCOMPARE(s.CurrentBanner, QStringLiteral("4"));
        QCOMPARE(s.CurrentBannerAddress, 40); // of the rows that tie, the first stored
        QCOMPARE(column(db, QStringLiteral("COUNTER")), (QList<int>{1, 0, 1, 1}));
    }

    void firmBannersThenTheRotation_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("searchRubric");
        QTest::addColumn<int>("afterwards"); // the choice after the firm's banners and one general choice
        QTest::newRow("firm list") << int(BannerPage::Firms) << false << 2;
        QTest::newRow("bookmarks") << int(BannerPage::Bookmarks) << false << 2;
        // The first general choice is the same here as in the other rows; only the choice after it
        // comes from rubric 9's rotation, whose one banner is 90.
        QTest::newRow("firm list after a search with a rubric: then its rotation")
            << int(BannerPage::Firms) << true << 90;
    }
    void firmBannersThenTheRotation()
    {
        // The rows other than 1 and 2 start at COUNTER 5, which keeps them out of the general
        // rotation for the whole test. So 60, 50, 70 or 90 can only come from a firm's own banners
        // or the rubric's rotation.
        QFETCH(int, page);
        QFETCH(bool, searchRubric);
        QFETCH(int, afterwards);
        // Address 100 has two banners, stored out of number order; address 200 one; address 300 none.
        Database db(bannerFile({{.number = 1, .address = 10},
                                {.number = 2, .address = 20},
                                {.number = 60, .address = 100, .counter = 5},
                                {.number = 50, .address = 100, .counter = 5},
                                {.number = 70, .address = 200, .counter = 5},
                                {.number = 90, .address = 900, .rubric = 9, .counter = 5}}));
        BannerChooser chooser(db);
        BannerState s;
        if (searchRubric)
            giveRubric(s, QStringLiteral("search"), 9);
        const auto choose = [&] {
            chooser.BannerChoose(s, BannerPage(page));
            return std::pair{shownNumber(s), s.CurrentBannerAddress};
        };

        selectFirm(s, 100);
        // The firm's banners come in stored order, 60 before 50, not by number. Firm-banner mode
        // is still on after the second one: it ends only with the next call, which finds none
        // left.
        QCOMPARE(choose(), std::pair(60, 100));
        QVERIFY(s.FirmBannerMode);
        QCOMPARE(choose(), std::pair(50, 100));
        QVERIFY(s.FirmBannerMode);
        QCOMPARE(choose(), std::pair(1, 10)); // used up: the general choice, and firm-banner mode ends
        QVERIFY(!s.FirmBannerMode);
        QCOMPARE(choose().first, afterwards);
        // Rows 2 to 4 of the table are 60, 50 and 70, the banners of the two firms.
        QCOMPARE(column(db, QStringLiteral("COUNTER")).mid(2, 3),
                 (QList<int>{5, 5, 5})); // a firm's banners count nothing

        // Another firm, then back: its banners start again from the first.
        selectFirm(s, 200);
        QCOMPARE(choose(), std::pair(70, 200));
        selectFirm(s, 100);
        QCOMPARE(choose(), std::pair(60, 100));

        // An address without banner rows falls through to the general choice at once.
        selectFirm(s, 300);
        chooser.BannerChoose(s, BannerPage(page));
        QVERIFY(!s.FirmBannerMode);
        // Which of the two is chosen depends on the data row. Without a rubric search both stand
        // at COUNTER 1 and the smaller number, 1, wins; with one, the earlier choice of 90 left 2
        // at 0, so 2 is taken.
        QVERIFY(shownNumber(s) == 1 || shownNumber(s) == 2);
        QCOMPARE(s.CurrentBannerAddress, shownNumber(s) * 10);
    }

    void dispatchByPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("searchRubric");
        QTest::addColumn<bool>("firmBanners");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("raised"); // the counter column raised for the chosen banner; empty: none
        QTest::addColumn<bool>("firmModeAfter");
        const int firms = int(BannerPage::Firms), rubrics = int(BannerPage::Rubrics),
                  bookmarks = int(BannerPage::Bookmarks);
        QTest::newRow("firm list: general rotation") << firms << false << false << 1 << "COUNTER" << false;
        QTest::newRow("firm list after a rubric search: the search rotation")
            << firms << true << false << 11 << "COUNTER1" << false;
        QTest::newRow("bookmarks: general rotation, whatever the search")
            << bookmarks << true << false << 1 << "COUNTER" << false;
        QTest::newRow("rubric tab: its rubric's rotation")
            << rubrics << false << false << 81 << "COUNTER2" << false;
        // The firm's banners are passed over, not used up, so firm-banner mode stays on for the
        // next choice on another page.
        QTest::newRow("rubric tab: never the firm's banners")
            << rubrics << false << true << 81 << "COUNTER2" << true;
        // An empty column name expects no counter to rise. The mode is still on afterwards,
        // because address 500's only banner has just been shown and the next call is the one that
        // finds the list used up.
        QTest::newRow("firm list: the firm's banners first") << firms << false << true << 55 << "" << true;
        QTest::newRow("firm list after a rubric search: the firm's banners first")
            << firms << true << true << 55 << "" << true;
        QTest::newRow("bookmarks: the firm's banners first")
            << bookmarks << false << true << 55 << "" << true;
    }
    void dispatchByPage()
    {
        QFETCH(int, page);
        QFETCH(bool, searchRubric);
        QFETCH(bool, firmBanners);
        QFETCH(int, chosen);
        QFETCH(QString, raised);
        QFETCH(bool, firmModeAfter);
        // Rows: general 1; rubric 7's 11 (the search's); rubric 8's 81 (the tab's); address 500's own 55.
        Database db(bannerFile({{.number = 1, .address = 10},
                                {.number = 11, .address = 110, .rubric = 7, .counter = 5},
                                {.number = 81, .address = 810, .rubric = 8, .counter = 5},
                                {.number = 55, .address = 500, .counter = 5}}));
        BannerChooser chooser(db);
        BannerState s;
        // The tab's rubric is given in every case, so a page that used it wrongly would show 81.
        // It has to come before selectFirm, because its clear ends firm-banner mode.
        giveRubric(s, QStringLiteral("tab"), 8);
        if (searchRubric)
            giveRubric(s, QStringLiteral("search"), 7);
        if (firmBanners)
            selectFirm(s, 500);
        const QStringList columns{QStringLiteral("COUNTER"), QStringLiteral("COUNTER1"),
                                  QStringLiteral("COUNTER2")};
        // The rows start with different counts, 0 or 5 in COUNTER, so the check below compares the
        // rise of each column and not its value.
        QList<QList<int>> before;
        for (const QString& c : columns)
            before << column(db, c);

        chooser.BannerChoose(s, BannerPage(page));
        QCOMPARE(shownNumber(s), chosen);
        QCOMPARE(s.FirmBannerMode, firmModeAfter);
        // The list repeats the stored order of the fixture, which turns the chosen number into its
        // row. For 81 the row is 2: there COUNTER2 must rise by 1 and the other two columns by 0.
        const int row = QList<int>{1, 11, 81, 55}.indexOf(chosen);
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(column(db, columns[c])[row] - before[c][row], columns[c] == raised ? 1 : 0);
    }

    void clickRestartsTheFirmIndex_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("firmBanners");
        QTest::addColumn<bool>("consumed");
        // A consumed click means that the choice clears BannerClicked and sets the firm index back
        // to 1.
        QTest::newRow("firm list") << int(BannerPage::Firms) << false << true;
        QTest::newRow("bookmarks") << int(BannerPage::Bookmarks) << false << true;
        QTest::newRow("rubric tab leaves it") << int(BannerPage::Rubrics) << false << false;
        QTest::newRow("firm-banner mode leaves it") << int(BannerPage::Firms) << true << false;
    }
    void clickRestartsTheFirmIndex()
    {
        QFETCH(int, page);
        QFETCH(bool, firmBanners);
        QFETCH(bool, consumed);
        Database db(bannerFile(
            {{.number = 1, .address = 10}, {.number = 2, .address = 20}, {.number = 55, .address = 500}}));
        BannerChooser chooser(db);
        BannerState s;
        if (firmBanners)
            selectFirm(s, 500);
        // Set after selectFirm, which would put the index back to 1. The value 3 differs from 1,
        // so a restart can be seen, and it lies past the single banner of address 500.
        s.FirmBannerIndex = 3;
        s.BannerClicked = true;
        chooser.BannerChoose(s, BannerPage(page));
        QCOMPARE(s.BannerClicked, !consumed);
        // The index is checked only where the click is consumed. The other rows require just that
        // the click is still pending and that some banner was chosen.
        if (consumed)
            QCOMPARE(s.FirmBannerIndex, quint8(1));
        QVERIFY(!s.CurrentBanner.isEmpty());
    }

    void rubricRotation_data()
    {
        QTest::addColumn<QString>("rotation"); // "tab" (COUNTER2) or "search" (COUNTER1)
        QTest::addColumn<QString>("banners");  // rubric 7's rows: number@priority[:shown]
        QTest::addColumn<QString>("before");   // CurrentBanner before the first choice
        QTest::addColumn<int>("topLevel");
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QList<int>>("passesLeft"); // after each choice
        QTest::addColumn<QList<int>>("shown");      // the rotation's counter of every row afterwards

        // The expected lists follow one rule. PassesLeft counts down from the top level to 1, and
        // the pass with n left plays level n, or the top level when n has no banners. Here passes
        // 4, 3 and 2 play level 4 and pass 1 plays level 1, so a cycle is 3+3+3+2 = 11 choices.
        const QList<int> cycle{11, 12, 13, 11, 12, 13, 11, 12, 13, 21, 22};
        // The count drops with the last banner of a pass: 4, 4, then 3 once 13 is shown. After 22
        // the last pass is over and the count returns to the top level, 4.
        const QList<int> cyclePasses{4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 4};
        // Both rotations must give the same sequences; they differ in the page that uses them and
        // the counter they raise.
        for (const QString& rotation : {QStringLiteral("tab"), QStringLiteral("search")}) {
            const QByteArray name = rotation.toLatin1() + " rotation, ";
            // Two full cycles show 11, 12 and 13 six times each and 21 and 22 twice each. The
            // second cycle also proves that the restart goes on from the counts.
            QTest::newRow(name + "priorities 4 and 1 with three and two banners: 3+3+3 then 2")
                << rotation << "11@4 12@4 13@4 21@1 22@1"
                << "" << 4 << cycle + cycle << cyclePasses + cyclePasses << QList<int>{6, 6, 6, 2, 2};
            // Pass 2 plays level 2, and pass 1 plays it again because level 1 is empty. Six
            // choices are one cycle and a half, three for each banner.
            QTest::newRow(name + "priority 2 only: two passes at level 2")
                << rotation << "31@2 32@2"
                << "" << 2 << QList<int>{31, 32, 31, 32, 31, 32} << QList<int>{2, 1, 1, 2, 2, 1}
                << QList<int>{3, 3};
            // Each pass is a single choice, so the count falls 3, 2, 1 and starts again at 4. Only
            // the first choice changes the banner on show, from 1 to 61, so the counter stops at
            // 1.
            QTest::newRow(name + "a single banner at priority 4 is counted on the first choice only")
                << rotation << "61@4"
                << "1" << 4 << QList<int>{61, 61, 61, 61, 61} << QList<int>{3, 2, 1, 4, 3} << QList<int>{1};
            // With 41 at 5, level 3 gives 42 twice, and only the first is counted. Pass 2 gives
            // 51. Pass 1 has no level 1 and returns to level 3: 42 is counted once more, as 51 was
            // shown between, and then repeats. So 42 ends at 2 after four showings.
            QTest::newRow(name + "the banner shown is not excluded, and its repeat not counted")
                << rotation << "41@3:5 42@3 51@2"
                << "" << 3 << QList<int>{42, 42, 51, 42, 42} << QList<int>{3, 2, 1, 1, 3}
                << QList<int>{5, 2, 1};
        }
    }
    void rubricRotation()
    {
        QFETCH(QString, rotation);
        QFETCH(QString, banners);
        QFETCH(QString, before);
        QFETCH(int, topLevel);
        QFETCH(QList<int>, choices);
        QFETCH(QList<int>, passesLeft);
        QFETCH(QList<int>, shown);
        const QString counter =
            rotation == QLatin1String("tab") ? QStringLiteral("COUNTER2") : QStringLiteral("COUNTER1");
        // The counter of the rotation not in use. It has to stay at 0 throughout.
        const QString other =
            rotation == QLatin1String("tab") ? QStringLiteral("COUNTER1") : QStringLiteral("COUNTER2");
        // Another rubric's banner, never shown: it is the least shown of all.
        Database db(bannerFile(rubricBanners(banners, counter) +
                               QList<Banner>{{.number = 1, .address = 10, .rubric = 2}}));
        BannerChooser chooser(db);
        BannerState s;
        const BannerPage page = giveRubric(s, rotation, 7);
        // A reference into the state, so the loop reads PassesLeft as each choice leaves it.
        const RubricRotation& r = rotation == QLatin1String("tab") ? s.TabRotation : s.SearchRotation;
        s.CurrentBanner = before;

        QList<int> chosen, passes;
        for (qsizetype i = 0; i < choices.size(); ++i) {
            chooser.BannerChoose(s, page);
            chosen << shownNumber(s);
            passes << r.PassesLeft;
            QCOMPARE(s.CurrentBannerAddress, shownNumber(s) * 10);
        }
        QCOMPARE(chosen, choices);
        QCOMPARE(passes, passesLeft);
        QCOMPARE(int(r.TopLevel), topLevel);
        QVERIFY(r.Loaded && r.HasBanners);
        // The appended 0 is the row of rubric 2, stored last; it must never be counted, and for
        // the same reason the two checks below expect one row more than the case lists.
        QCOMPARE(column(db, counter), shown + QList<int>{0});
        QCOMPARE(column(db, other), QList<int>(shown.size() + 1, 0));
        QCOMPARE(column(db, QStringLiteral("COUNTER")), QList<int>(shown.size() + 1, 0));
    }

    void rubricLevelCountsAreReadOnce()
    {
        const QString path = bannerFile(
            rubricBanners(QStringLiteral("11@4 12@4 21@1 31@3 32@3 33@3"), QStringLiteral("COUNTER2")));
        Database db(path);
        BannerChooser chooser(db);
        BannerState s;
        giveRubric(s, QStringLiteral("tab"), 7);
        chooser.BannerChoose(s, BannerPage::Rubrics);
        // The index is the priority: one banner at 1, none at 2, three at 3, two at 4. Index 0
        // belongs to no level and stays 0.
        QCOMPARE(s.TabRotation.LevelCount, (std::array<quint16, 5>{0, 1, 0, 3, 2}));
        // Rows added later change nothing until the rubric is given again.
        db.execute(QStringLiteral("INSERT INTO Banners_Tab (BANNER_NAME, ADDRESS_ID, ACTIVITY_ID, "
                                  "BANNER_PRIORITY) VALUES (22, 220, 7, 2)"));
        // The new row has priority 2, so a second reading would show at once as 1 in
        // LevelCount[2]. Only giving the rubric again, which clears the rotation first, brings it
        // in.
        chooser.BannerChoose(s, BannerPage::Rubrics);
        QCOMPARE(s.TabRotation.LevelCount[2], quint16(0));
        giveRubric(s, QStringLiteral("tab"), 7);
        chooser.BannerChoose(s, BannerPage::Rubrics);
        QCOMPARE(s.TabRotation.LevelCount[2], quint16(1));
    }

    void rotationsSurvivePageChangesAndClearApart()
    {
        Database db(bannerFile(rubricBanners(QStringLiteral("11@4 12@4 13@4"), QStringLiteral("COUNTER2")) +
                               QList<Banner>{{.number = 1, .address = 10}, {.number = 2, .address = 20}}));
        BannerChooser chooser(db);
        BannerState s;
        giveRubric(s, QStringLiteral("tab"), 7);
        chooser.BannerChoose(s, BannerPage::Rubrics);
        QCOMPARE(shownNumber(s), 11);
        // Every row still has COUNTER 0 here, rubric rows included, so the smallest number, 1,
        // wins. This raises COUNTER and leaves the tab's COUNTER2 alone.
        chooser.BannerChoose(s, BannerPage::Firms);
        QCOMPARE(shownNumber(s), 1);
        chooser.BannerChoose(s, BannerPage::Rubrics);
        QCOMPARE(shownNumber(s), 12); // the tab's rotation goes on where it stood

        // Gives the search something to lose, and turns on firm-banner mode, so the clear below
        // can be seen to reset the one and spare the other.
        giveRubric(s, QStringLiteral("search"), 7);
        selectFirm(s, 500);
        BannerChooser::BannerFirmsPriorityClear(s);
        QVERIFY(!s.SearchRubricMode);
        QCOMPARE(s.SearchRotation.RubricId, 0);
        // Two banners, 11 and 12, of the pass of three have been shown.
        QCOMPARE(s.TabRotation.ShownAtLevel, quint8(2)); // the tab's rotation is not the search's
        QVERIFY(s.FirmBannerMode);

        // The tab's clear reaches further than the search's: besides its own rotation it ends
        // firm-banner mode and drops the firm's address.
        BannerChooser::BannerPriorityClear(s);
        QVERIFY(!s.FirmBannerMode);
        QCOMPARE(s.FirmBannerAddress, 0);
        const RubricRotation& r = s.TabRotation;
        QCOMPARE(r.RubricId, 0);
        QVERIFY(!r.Loaded && !r.HasBanners);
        // A cleared rotation stands at level 4, the highest, with no passes left. With Loaded off,
        // the next choice reads the rubric's level counts again.
        QCOMPARE(std::tuple(int(r.TopLevel), int(r.Level), int(r.ShownAtLevel), int(r.PassesLeft)),
                 std::tuple(4, 4, 0, 0));
        QCOMPARE(r.LevelCount, (std::array<quint16, 5>{}));
    }

    void rubricWithoutAChoiceUsesTheGeneralRotation_data()
    {
        QTest::addColumn<QString>("rotation");
        QTest::addColumn<int>("rubric");
        QTest::addColumn<bool>("hasBanners");
        for (const QString& rotation : {QStringLiteral("tab"), QStringLiteral("search")}) {
            const QByteArray name = rotation.toLatin1() + " rotation, ";
            // Rubric 5 has no rows, so HasBanners is false. Rubric 7 has rows, at priorities 0 and
            // 5, so it is true although no level from 1 to 4 can be played. Both must end in the
            // general rotation.
            QTest::newRow(name + "rubric without banners") << rotation << 5 << false;
            QTest::newRow(name + "every priority outside 1-4") << rotation << 7 << true;
        }
    }
    void rubricWithoutAChoiceUsesTheGeneralRotation()
    {
        QFETCH(QString, rotation);
        QFETCH(int, rubric);
        QFETCH(bool, hasBanners);
        Database db(bannerFile({{.number = 1, .address = 10, .rubric = 3},
                                {.number = 2, .address = 20, .rubric = 3},
                                {.number = 71, .address = 710, .rubric = 7, .priority = 0, .counter = 9},
                                {.number = 72, .address = 720, .rubric = 7, .priority = 5, .counter = 9}}));
        BannerChooser chooser(db);
        BannerState s;
        // Numbers 71 and 72 start at COUNTER 9, so the general rotation alternates between 1 and
        // 2. Three choices give 1, 2, 1 and the counts 2, 1, 9, 9.
        const BannerPage page = giveRubric(s, rotation, rubric);
        QList<int> chosen;
        for (int i = 0; i < 3; ++i) {
            chooser.BannerChoose(s, page);
            chosen << shownNumber(s);
        }
        QCOMPARE(chosen, (QList<int>{1, 2, 1}));
        QCOMPARE(column(db, QStringLiteral("COUNTER")), (QList<int>{2, 1, 9, 9}));
        const RubricRotation& r = rotation == QLatin1String("tab") ? s.TabRotation : s.SearchRotation;
        // Loaded is set even though nothing could be chosen, and TopLevel keeps its starting value
        // of 4.
        QVERIFY(r.Loaded);
        QCOMPARE(r.HasBanners, hasBanners);
        QCOMPARE(int(r.TopLevel), 4);
        QCOMPARE(column(db, QStringLiteral("COUNTER1")), QList<int>(4, 0));
        QCOMPARE(column(db, QStringLiteral("COUNTER2")), QList<int>(4, 0));
    }

    void referencePagesKeepTheBanner_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("reference services") << int(BannerPage::Services);
        QTest::newRow("government bodies") << int(BannerPage::Government);
    }
    void referencePagesKeepTheBanner()
    {
        QFETCH(int, page);
        Database db(bannerFile(
            {{.number = 1, .address = 10}, {.number = 17, .address = 170}, {.number = 55, .address = 500}}));
        BannerChooser chooser(db);
        // On these pages the choice does nothing, with or without firm banners waiting: banner,
        // address, index and the pending click stay as they were. Number 17 is set by hand, so
        // replacing it by 1 or 55 would show.
        for (const bool firmBanners : {false, true}) {
            BannerState s;
            s.CurrentBanner = QStringLiteral("17");
            s.CurrentBannerAddress = 170;
            if (firmBanners)
                selectFirm(s, 500);
            s.BannerClicked = true;
            chooser.BannerChoose(s, BannerPage(page));
            QCOMPARE(s.CurrentBanner, QStringLiteral("17"));
            QCOMPARE(s.CurrentBannerAddress, 170);
            QCOMPARE(s.FirmBannerIndex, quint8(1));
            QVERIFY(s.BannerClicked);
        }
        QCOMPARE(column(db, QStringLiteral("COUNTER")), (QList<int>{0, 0, 0}));
    }

    // A read-only Data.dat: the same choices as a writable one, in memory, and no error.
    void readOnlyFileRotatesInMemory()
    {
        // The rows cover what the in-memory counts have to reproduce: a number shared by two
        // addresses, unequal starting counts in each counter column, rubrics with one level and
        // with two, and a firm with two banners.
        const QString writable = bannerFile({
            {.number = 3, .address = 30, .counter = 1},
            {.number = 1, .address = 10},
            {.number = 2, .address = 20},
            {.number = 2, .address = 21},
            {.number = 4, .address = 40, .counter = 2},
            {.number = 11, .address = 110, .rubric = 7, .priority = 4, .counter = 3, .counter2 = 1},
            {.number = 12, .address = 120, .rubric = 7, .priority = 4, .counter = 3},
            {.number = 13, .address = 130, .rubric = 7, .priority = 1, .counter = 3},
            {.number = 81, .address = 810, .rubric = 8, .priority = 2, .counter = 3, .counter1 = 2},
            {.number = 82, .address = 820, .rubric = 8, .priority = 2, .counter = 3},
            {.number = 60, .address = 100, .counter = 4},
            {.number = 50, .address = 100, .counter = 4},
        });
        // Copied before the script runs on the first file, so both runs start from the same
        // counts.
        const QString readOnly = m_dir.filePath(QStringLiteral("ReadOnly.dat"));
        QVERIFY(QFile::copy(writable, readOnly));

        // Every kind of choice, with page changes between them.
        const auto script = [](BannerChooser& chooser) {
            QList<std::pair<int, qint32>> out;
            // The state is local to the script, so the second run inherits nothing from the first.
            BannerState s;
            const auto choose = [&](BannerPage page, int times) {
                for (int i = 0; i < times; ++i) {
                    chooser.BannerChoose(s, page);
                    out.append({shownNumber(s), s.CurrentBannerAddress});
                }
            };
            choose(BannerPage::Firms, 7);
            // The firm has two banners, so the third of these choices falls back to the general
            // rotation.
            selectFirm(s, 100);
            choose(BannerPage::Firms, 3);
            giveRubric(s, QStringLiteral("tab"), 7);
            // Rubric 7 has two banners at level 4 and one at level 1: a cycle is 2+2+2+1 = 7
            // choices, and 12 run well into the second one.
            choose(BannerPage::Rubrics, 12);
            choose(BannerPage::Bookmarks, 3);
            giveRubric(s, QStringLiteral("search"), 8);
            choose(BannerPage::Firms, 7);
            // Returns to the tab's rotation, which has to go on where it stood, with its counts
            // kept.
            choose(BannerPage::Rubrics, 4);
            // Ends the search's rotation, so the last firm-list choices are general ones again.
            BannerChooser::BannerFirmsPriorityClear(s);
            choose(BannerPage::Firms, 6);
            return out;
        };

        Database writableDb(writable);
        BannerChooser writing(writableDb);
        const auto expected = script(writing);
        QVERIFY(!writing.countersInMemory());

        Database readOnlyDb(readOnly, Database::Access::ReadOnly);
        const QStringList columns{QStringLiteral("COUNTER"), QStringLiteral("COUNTER1"),
                                  QStringLiteral("COUNTER2")};
        // Read before the choices, to prove afterwards that the file itself did not change.
        QList<QList<int>> stored;
        for (const QString& c : columns)
            stored << column(readOnlyDb, c);
        // Makes sure that this connection really refuses writes; otherwise the rest would pass
        // without testing the in-memory counts.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 readOnlyDb.execute(QStringLiteral("UPDATE Banners_Tab SET COUNTER = 0")));

        BannerChooser inMemory(readOnlyDb);
        QList<std::pair<int, qint32>> got;
        QVERIFY_THROWS_NO_EXCEPTION(got = script(inMemory));
        QVERIFY(inMemory.countersInMemory());
        QCOMPARE(got, expected);
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(column(readOnlyDb, columns[c]), stored[c]);
            // In the writable file the script changed every counter column. So the unchanged
            // columns of the read-only file are not just columns that the script never raises.
            QVERIFY(column(writableDb, columns[c]) != stored[c]);
        }
    }

    // Another process's lock on Data.dat is waited for; held past the busy time-out it fails that one
    // choice, which leaves the state as it was, and the counters stay in the file: the next choice,
    // once the lock is gone, is the one the failed choice would have been, and raises the file's counter.
    void aBusyFileIsNotReadOnly_data()
    {
        // IMMEDIATE keeps other writers out but still lets them read, so the choice fails only
        // when it raises a counter. EXCLUSIVE stops the reading already.
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("waited");
        // Held for 300 ms against a time-out of 5000 ms, the lock is gone in time. The other rows
        // hold it for 600 ms against 100 ms.
        QTest::newRow("a writer's lock released within the time-out is waited for")
            << "IMMEDIATE" << 300 << 5000 << int(BannerPage::Firms) << true;
        QTest::newRow("a writer's lock held past the time-out fails the raise")
            << "IMMEDIATE" << 600 << 100 << int(BannerPage::Firms) << false;
        QTest::newRow("the same in a rubric's rotation")
            << "IMMEDIATE" << 600 << 100 << int(BannerPage::Rubrics) << false;
        QTest::newRow("an exclusive lock held past the time-out fails the read")
            << "EXCLUSIVE" << 600 << 100 << int(BannerPage::Firms) << false;
    }
    void aBusyFileIsNotReadOnly()
    {
        QFETCH(QString, lock);
        QFETCH(int, heldMs);
        QFETCH(int, timeoutMs);
        QFETCH(int, page);
        QFETCH(bool, waited);
        // Number 1 is the least shown by COUNTER and by COUNTER2 alike, so both pages are expected
        // to choose it and raise the first row.
        const QString path = bannerFile({
            {.number = 1, .address = 10, .rubric = 7, .priority = 4, .counter = 0},
            {.number = 2, .address = 20, .rubric = 7, .priority = 4, .counter = 1, .counter2 = 1},
            {.number = 3, .address = 30, .counter = 2},
        });
        Database db(path);
        db.setBusyTimeout(std::chrono::milliseconds(timeoutMs));
        BannerChooser chooser(db);
        BannerState s;
        if (BannerPage(page) == BannerPage::Rubrics)
            giveRubric(s, QStringLiteral("tab"), 7);
        const BannerState before = s;
        const QString counter =
            BannerPage(page) == BannerPage::Rubrics ? QStringLiteral("COUNTER2") : QStringLiteral("COUNTER");
        // Read before the lock is taken, because an exclusive lock would stop this query too.
        const QList<int> counters = column(db, counter);

        Database other(path);
        // The lock is taken here and not in the thread, so it is surely held when the choice
        // starts. The thread only waits and releases it.
        other.execute(QStringLiteral("BEGIN %1").arg(lock));
        std::thread release([&] {
            QThread::msleep(static_cast<unsigned long>(heldMs));
            other.execute(QStringLiteral("COMMIT"));
        });
        std::optional<DatabaseError> error;
        // The error is kept and not let out, because leaving the function with the thread still
        // joinable would end the whole process.
        try {
            chooser.BannerChoose(s, BannerPage(page));
        } catch (const DatabaseError& e) {
            error = e;
        }
        // Joined before the first check: a failing QVERIFY returns from the function at once.
        // After this line the lock is gone, which the retry below needs.
        release.join();
        // A busy file must not be taken for a read-only one; otherwise later choices would no
        // longer be counted in the file.
        QVERIFY(!chooser.countersInMemory());
        if (waited) {
            QVERIFY(!error);
            QCOMPARE(shownNumber(s), 1);
        } else {
            QVERIFY(error);
            QVERIFY2(error->busy(), qPrintable(error->message()));
            QCOMPARE(s.CurrentBanner, before.CurrentBanner);
            QCOMPARE(s.CurrentBannerAddress, before.CurrentBannerAddress);
            // In the rubric's rotation the level counts can be read before the raise fails. Even
            // so, the rotation must look as if the choice had never begun.
            QCOMPARE(s.TabRotation.Loaded, before.TabRotation.Loaded);
            QCOMPARE(s.TabRotation.ShownAtLevel, before.TabRotation.ShownAtLevel);
            QCOMPARE(column(db, counter), counters);
            chooser.BannerChoose(s, BannerPage(page));
            QVERIFY(!chooser.countersInMemory());
            QCOMPARE(shownNumber(s), 1);
        }
        // Both branches end with exactly one raise of the first row: COUNTER goes from 0, 1, 2 to
        // 1, 1, 2. A failed choice that had counted as well would show 2.
        QList<int> raised = counters;
        ++raised[0];
        QCOMPARE(column(db, counter), raised);
    }

    void toolbarBanner_data()
    {
        QTest::addColumn<QList<int>>("ids");    // in stored order
        QTest::addColumn<QList<int>>("marked"); // 1-based rows marked Last
        QTest::addColumn<int>("shown");         // 0: nothing to show
        QList<int> oneToTen;
        for (int id = 1; id <= 10; ++id)
            oneToTen << id;
        QTest::newRow("mark on row 3 of 1-10: row 4") << oneToTen << QList<int>{3} << 4;
        // The row after the last is the first, so the rotation wraps.
        QTest::newRow("mark on the last row: row 1") << oneToTen << QList<int>{10} << 1;
        QTest::newRow("no mark: row 1") << oneToTen << QList<int>{} << 1;
        QTest::newRow("mark on the row before the last: the last") << oneToTen << QList<int>{9} << 10;
        QTest::newRow("two marks: the row after the first, and one mark left")
            << oneToTen << QList<int>{2, 7} << 3;
        // The mark is on the second stored row, id 3. The next stored row is id 9; by id it would
        // be 4.
        QTest::newRow("stored order, not id order")
            << QList<int>{5, 3, 9, 1, 8, 2, 7, 4, 6, 10} << QList<int>{2} << 9;
        // 70000 held in 16 bits would be 4464, which is here too.
        QTest::newRow("an id past 65535")
            << QList<int>{1, 2, 70000, 4464, 5, 6, 7, 8, 9, 10} << QList<int>{2} << 70000;
        // The wrap leads back to the same row, so the mark is moved onto the row that had it.
        QTest::newRow("a single row") << QList<int>{42} << QList<int>{1} << 42;
        QTest::newRow("no rows") << QList<int>{} << QList<int>{} << 0;
    }
    void toolbarBanner()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QList<int>, marked);
        QFETCH(int, shown);
        QStringList sql{QStringLiteral("CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text)")};
        // Rows count from 1, as the marks do. The %1 stands twice in the statement and both places
        // take the id, so id 4 gets the image "picture 4" and the picture can be matched to its
        // row.
        for (int row = 1; row <= ids.size(); ++row)
            sql << QStringLiteral(
                       "INSERT INTO Banners_Main_Tab VALUES (%1, CAST('picture %1' AS blob), '%2')")
                       .arg(ids[row - 1])
                       .arg(marked.contains(row) ? QStringLiteral("True") : QStringLiteral("False"));
        Database db(databaseFile(sql));

        const auto banner = chooseToolbarBanner(db);
        // With no rows nothing is returned, and the checks below, which need a banner, are
        // skipped.
        QCOMPARE(banner.has_value(), shown != 0);
        if (!banner)
            return;
        QCOMPARE(banner->id, qint64(shown));
        QCOMPARE(banner->image, QByteArray("picture ") + QByteArray::number(shown));
        QVERIFY(banner->markMoved);
        QList<int> nowMarked;
        for (auto st = db.prepare(QStringLiteral("SELECT ID FROM Banners_Main_Tab WHERE Last = 'True'"));
             st.next();)
            nowMarked << static_cast<int>(st.integer(0));
        // One mark only, on the banner shown. In the case with two marks both old ones must be
        // gone.
        QCOMPARE(nowMarked, QList<int>{shown});
        auto others =
            db.prepare(QStringLiteral("SELECT count(*) FROM Banners_Main_Tab WHERE Last = 'False'"));
        QVERIFY(others.next());
        // The remaining rows must hold exactly 'False', nine of ten here, so a row left with some
        // other text would be noticed.
        QCOMPARE(others.integer(0), qint64(ids.size() - 1));
    }

    void toolbarBannerOnAReadOnlyFile()
    {
        QStringList sql{QStringLiteral("CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text)")};
        for (int id = 1; id <= 10; ++id)
            sql << QStringLiteral(
                       "INSERT INTO Banners_Main_Tab VALUES (%1, CAST('picture %1' AS blob), '%2')")
                       .arg(id)
                       .arg(id == 3 ? QStringLiteral("True") : QStringLiteral("False"));
        // The file is written first and then opened read-only. The choice is the usual one, 4
        // after the mark on 3, but markMoved is false and the mark stays on 3.
        Database db(databaseFile(sql), Database::Access::ReadOnly);
        std::optional<ToolbarBanner> banner;
        QVERIFY_THROWS_NO_EXCEPTION(banner = chooseToolbarBanner(db));
        QVERIFY(banner);
        QCOMPARE(banner->id, qint64(4));
        QVERIFY(!banner->markMoved);
        auto mark = db.prepare(QStringLiteral("SELECT ID FROM Banners_Main_Tab WHERE Last = 'True'"));
        QVERIFY(mark.next());
        QCOMPARE(mark.integer(0), qint64(3));
    }
};

// The tests need no window, so a plain core application is enough. The .moc include below is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestBannerChoice)
#include "tst_bannerchoice.moc"
