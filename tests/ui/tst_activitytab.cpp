// The rubric tab as the user drives it: the rubric search and its three states, the deferred rubric
// load with its row guard, the firms of a rubric with their card, and the copy text.
#include "Controls.h"
#include "Fixture.h"
#include "Typing.h"
#include "core/Database.h"
#include "directory/FirmCard.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "ui/pages/ActivityTab.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/ResultGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
using namespace tl::ui;

namespace {

using test::typeText;

// The caption of the first column carries the number of rows in parentheses, so one comparison
// checks both the title and the count.
QString header(const ListRowsModel* model) { return model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(); }

} // namespace

// The database, queries and card reader are shared by all tests, while init() builds a new tab for
// each. The order of the members matters: they are destroyed from the last up, so the tab goes
// before the objects it was given, and the database closes before its folder is removed.
class TestActivityTab : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<RubricQueries> m_queries;
    std::unique_ptr<FirmCardReader> m_reader;
    std::unique_ptr<TypeAheadShared> m_typeAhead;
    std::unique_ptr<Activity_Tab> m_tab;
    // The rubric ids in the order the tab reported them, one entry per load, so repeated loads can
    // be told from skipped ones.
    QList<qint32> m_rubricsChanged;

    // The tab's controls, found by their object names.
    template <typename T>
    T* control(const char* name) const
    {
        return test::control<T>(m_tab.get(), name);
    }
    CardView* card() const { return m_tab->findChild<CardView*>(); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("Data.dat"));
        QStringList sql = test::firmTables() + test::cardTables();
        // Addresses 11, 12 and 31 link rubric 10 to firms 1, 1 and 3, so it must list two firms
        // and not three. Rubric 20 has firms 1 and 2, and rubrics 30 and 40 have none.
        sql << QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'АПТЕКА'), (2, 'БАНК'), (3, 'ВЕСНА')")
            << QStringLiteral("INSERT INTO CITY VALUES (1, 'Лазурьевск')")
            << QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Светланская')")
            // Firm 1 has two addresses in rubric 10; its house 0 is shown in this tab.
            << QStringLiteral("INSERT INTO ADDRESS VALUES (11, 1, 1, 0, '', '2', '', 1), (12, 1, 1, 9, '', '', '', 1), "
                              "(21, 2, 1, 5, '', '', '', 1), (31, 3, 0, 7, '', '', '', 1)")
            << QStringLiteral("INSERT INTO ACTIVITY VALUES (10, 'Аптеки', 0), (20, 'Банки', 0), (30, 'Пустая', 0), "
                              "(40, '  Два пробела', 0)")
            << QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (11, 10, 'False'), (12, 10, 'False'), (21, 20, 'False'), "
                              "(31, 10, 'False'), (11, 20, 'False')");
        // The file is written in full before it is opened, as the connection below is read-only.
        QVERIFY(test::writeDatabase(path, sql));
        m_db = std::make_unique<Database>(path, Database::Access::ReadOnly);
        m_queries = std::make_unique<RubricQueries>(*m_db);
        m_reader = std::make_unique<FirmCardReader>(*m_db);
    }

    void init()
    {
        // Replacing the shared object is possible here because cleanup() has already destroyed the
        // tab that used the previous one.
        m_typeAhead = std::make_unique<TypeAheadShared>();
        m_tab = std::make_unique<Activity_Tab>(*m_typeAhead);
        m_rubricsChanged.clear();
        // Connected before the queries are set, so the very first load is recorded too.
        connect(m_tab.get(), &Activity_Tab::rubricChanged, this, [this](qint32 r) { m_rubricsChanged << r; });
        m_tab->setQueries(m_queries.get(), m_reader.get());
        m_tab->resize(1000, 600);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        // Calls the load directly instead of waiting for its timer. Every test thus starts with
        // rubric 40, the first row, already loaded and noted in m_rubricsChanged.
        m_tab->Timer_Read_Activity(); // the first tick after start-up
    }
    void cleanup() { m_tab.reset(); }

    void loadsTheFirstRubricWithItsFirmsOnceEach()
    {
        // By name bytes: "  Два пробела" first (blanks sort first), then "Аптеки".
        QCOMPARE(header(m_tab->Query_Main_ACTIVITY()), QStringLiteral("Виды деятельности (4)"));
        m_tab->rubricGrid()->selectRow(1);
        m_tab->Timer_Read_Activity();
        // The 40 comes from init(), the 10 from the row selected here.
        QCOMPARE(m_rubricsChanged, (QList<qint32>{40, 10}));
        QCOMPARE(header(m_tab->Query_Activity_Firms()), QStringLiteral("Наименование предприятия (2)"));
        QCOMPARE(m_tab->Query_Activity_Firms()->name(0), QStringLiteral("АПТЕКА")); // listed once for two addresses
        // The card of the first firm, built at once, house 0 shown like any number.
        QCOMPARE(card()->detailTexts(),
                 (QStringList{"Лазурьевск, ул. Светланская, 0-2", "Лазурьевск, ул. Светланская, 9"}));
        // A street-less address shows the city only.
        m_tab->firmGrid()->selectRow(1);
        // Firm 3 has address 31 with street 0 and house 7: without a street the house is left out
        // as well. No tick is needed, since the card follows the firm's row at once.
        QCOMPARE(card()->detailTexts(), (QStringList{"Лазурьевск"}));

        // The row already loaded is not loaded again.
        m_tab->Timer_Read_Activity();
        QCOMPARE(m_rubricsChanged.size(), 2);
        // The empty rubric.
        m_tab->rubricGrid()->selectRow(3);
        // In name order the rows are 40, 10, 20 and 30, so row 3 is the rubric without firms.
        m_tab->Timer_Read_Activity();
        QCOMPARE(header(m_tab->Query_Activity_Firms()), QStringLiteral("Наименование предприятия (0)"));
        QVERIFY(control<QLabel>("Label_No_Firms")->isVisible());
        QVERIFY(!m_tab->firmGrid()->isEnabled());
        QVERIFY(!card()->hasNodes());
    }

    void searchStatesAndFocus()
    {
        typeText(control<QLineEdit>("Find_edit_Activity"), QStringLiteral("  "));
        QVERIFY(!control<QPushButton>("Search_Button_Activity")->isEnabled());
        control<QLineEdit>("Find_edit_Activity")->clear();
        control<QLineEdit>("Find_edit_Activity")->setFocus();
        // The percent sign works as a wildcard, so the search succeeds with all four rubrics and
        // can be told from the plain list by its state alone.
        typeText(control<QLineEdit>("Find_edit_Activity"), QStringLiteral("%"));
        QTest::keyClick(control<QLineEdit>("Find_edit_Activity"), Qt::Key_Return);
        QCOMPARE(header(m_tab->Query_Main_ACTIVITY()), QStringLiteral("Виды деятельности (4)"));
        QVERIFY(m_tab->showsSearchResult());
        QCOMPARE(control<QPushButton>("Search_Button_Activity")->text(), QStringLiteral("Отменить"));
        QVERIFY(m_tab->rubricGrid()->hasFocus());
        // The search result starts at the same rubric as before, yet it must be loaded again: the
        // guard against reloading a row does not carry over to a new list.
        QCOMPARE(m_rubricsChanged, (QList<qint32>{40, 40})); // row 1 of the result loaded again
        QTest::keyClick(m_tab->rubricGrid(), Qt::Key_Escape);
        QVERIFY(!m_tab->showsSearchResult());
        QVERIFY(m_tab->rubricGrid()->hasFocus());

        // Nothing found: both labels, list and field disabled; Escape on the button brings the focus back.
        control<QLineEdit>("Find_edit_Activity")->clear();
        control<QLineEdit>("Find_edit_Activity")->setFocus();
        typeText(control<QLineEdit>("Find_edit_Activity"), QStringLiteral("ЯЯЯ"));
        QTest::keyClick(control<QLineEdit>("Find_edit_Activity"), Qt::Key_Return);
        QCOMPARE(header(m_tab->Query_Main_ACTIVITY()), QStringLiteral("Виды деятельности (0)"));
        QVERIFY(control<QLabel>("Label_Nothing_Activity")->isVisible());
        QVERIFY(control<QLabel>("Label_No_Firms")->isVisible());
        QVERIFY(!m_tab->rubricGrid()->isEnabled());
        QVERIFY(!control<QLineEdit>("Find_edit_Activity")->isEnabled());
        // Nothing found is a state of its own: neither the plain list nor a shown result, though
        // the search still has to be cancelled.
        QVERIFY(!m_tab->showsSearchResult());
        // With the list and the field disabled, the key is sent to the button. Cancelling keeps
        // the typed text, so the user can correct it.
        QTest::keyClick(control<QPushButton>("Search_Button_Activity"), Qt::Key_Escape);
        QVERIFY(control<QLineEdit>("Find_edit_Activity")->hasFocus());
        QCOMPARE(control<QLineEdit>("Find_edit_Activity")->text(), QStringLiteral("ЯЯЯ"));
        QCOMPARE(header(m_tab->Query_Main_ACTIVITY()), QStringLiteral("Виды деятельности (4)"));
    }

    void searchTextIsUsedAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows"); // -1: the button stays disabled
        QTest::newRow("blanks alone cannot search") << "  " << -1;
        QTest::newRow("leading blanks are part of the pattern") << "  Д" << 1;
        QTest::newRow("blanks then a letter that follows none") << "  А" << 0;
        // Only "Банки" has a capital "Б" with a letter after it, so the wildcard finds one row.
        QTest::newRow("underscore is one letter") << "Б_" << 1;
        QTest::newRow("Cyrillic capitals do not find small letters") << "ПТЕК" << 0;
        // The quote is searched for as an ordinary character: no rows, and no broken query.
        QTest::newRow("a quote") << "'" << 0;
    }
    void searchTextIsUsedAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        control<QLineEdit>("Find_edit_Activity")->setText(text);
        // The button must be enabled even where nothing will be found; -1 alone stands for a text
        // that cannot be searched for.
        QCOMPARE(control<QPushButton>("Search_Button_Activity")->isEnabled(), rows >= 0);
        if (rows < 0)
            return;
        m_tab->Search_Button_ActivityClick();
        QCOMPARE(m_tab->Query_Main_ACTIVITY()->rowCount(), rows);
    }

    void heldKeyLoadsOncePerPeriod()
    {
        m_tab->rubricGrid()->setFocus();
        m_rubricsChanged.clear();
        // Three quick moves: one load, about 200 ms after the first, of the row current then.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_tab->rubricGrid(), Qt::Key_Down);
        // The keys have been handled by now, so an empty list shows that no step loads its rubric
        // by itself.
        QVERIFY(m_rubricsChanged.isEmpty());
        QTRY_COMPARE(m_rubricsChanged.size(), 1);
        // Longer than the period, so a second load still waiting would show up in the count.
        QTest::qWait(300);
        QCOMPARE(m_rubricsChanged.size(), 1);
        // Three steps down from row 0 end at row 3, so the one load must be for rubric 30 and not
        // for a row passed on the way.
        QCOMPARE(m_rubricsChanged.first(), m_tab->Query_Main_ACTIVITY()->id(m_tab->rubricGrid()->currentRow()));
    }

    void copyGivesTheRubricsAsStored()
    {
        m_tab->rubricGrid()->selectRow(1);
        m_tab->Timer_Read_Activity();
        m_tab->MenuCopyActivityFirm();
        // The selected rubric is "Аптеки", but the firm also belongs to "Банки", and both are
        // copied. The order is name, addresses, rubrics, with a line break between the lines and
        // none at the end.
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("АПТЕКА\r\nЛазурьевск, ул. Светланская, 0-2\r\nЛазурьевск, ул. Светланская, 9\r\nАптеки\r\nБанки"));
    }
};

QTEST_MAIN(TestActivityTab)
#include "tst_activitytab.moc"
