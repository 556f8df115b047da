// The firms tab as the user drives it: the search bar's states, the name search and its cancel, the
// focus rules, and the deferred card read.
#include "Controls.h"
#include "Fixture.h"
#include "Typing.h"
#include "core/Database.h"
#include "directory/FirmListModel.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/TypeAheadIndicator.h"

#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl;
using namespace tl::ui;

namespace {

using test::typeText;

QString header(Firms_Tab& tab)
{
    return tab.Query_Main()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

class TestFirmsTab : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<FirmCardReader> m_reader;
    std::shared_ptr<const FirmDirectory> m_directory;
    std::unique_ptr<TypeAheadShared> m_typeAhead;
    std::unique_ptr<Firms_Tab> m_tab;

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
        sql << QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES (1, 'АПТЕКА №1', 'True', 0), "
                              "(2, 'БАНК', 'False', 5), (3, 'КАФЕ \"Д''АРТАНЬЯН\"', 'False', 0), (4, 'АВТО 50%', 'False', 0)")
            << QStringLiteral("INSERT INTO NOTE VALUES (5, 'Круглосуточно')")
            << QStringLiteral("INSERT INTO CITY VALUES (1, 'Лазурьевск')")
            << QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Светланская')")
            << QStringLiteral("INSERT INTO ADDRESS VALUES (10, 1, 1, 5, '', '', '', 1), (20, 2, 1, 7, '', '', '', 1)");
        QVERIFY(test::writeDatabase(path, sql));
        m_db = std::make_unique<Database>(path, Database::Access::ReadOnly);
        m_directory = FirmDirectory::load(*m_db);
        m_reader = std::make_unique<FirmCardReader>(*m_db);
    }

    void init()
    {
        m_typeAhead = std::make_unique<TypeAheadShared>();
        m_tab = std::make_unique<Firms_Tab>(*m_typeAhead);
        m_tab->cardReadTimer().setInterval(100);
        m_tab->setDirectory(m_directory, m_reader.get(), ProgramFolder(m_dir.path()));
        m_tab->resize(900, 500);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowActive(m_tab.get()));
        m_tab->Firms_TabShow();
    }
    void cleanup() { m_tab.reset(); }

    // A list narrower than its 460-pixel name column keeps the names' starts in view when it jumps to a
    // row (a banner's firm goes to the centre, a key to the nearest edge); the user may still scroll.
    void jumpsToARowNeverScrollSideways_data()
    {
        QTest::addColumn<int>("hint");
        QTest::newRow("to the centre") << int(QAbstractItemView::PositionAtCenter);
        QTest::newRow("into view") << int(QAbstractItemView::EnsureVisible);
    }
    void jumpsToARowNeverScrollSideways()
    {
        QFETCH(int, hint);
        ResultGrid* g = m_tab->firmGrid();
        g->setColumnHidden(1, true);
        g->setColumnHidden(2, true);
        m_tab->resize(440, 500); // the list at its narrowest, as in an 800-pixel window
        QTRY_VERIFY(g->horizontalScrollBar()->maximum() > 0);
        g->selectRow(3);
        g->scrollTo(g->model()->index(3, 0), QAbstractItemView::ScrollHint(hint));
        QCOMPARE(g->horizontalScrollBar()->value(), 0);
        g->horizontalScrollBar()->setValue(30); // scrolled by the user: a jump leaves it so
        g->scrollTo(g->model()->index(0, 0), QAbstractItemView::ScrollHint(hint));
        QCOMPARE(g->horizontalScrollBar()->value(), 30);
    }

    // The type-ahead indicator and a status panel end at the right of the visible list, not past it over
    // the scroll bar, when the name column is wider than the list.
    void hintsStayOverTheVisibleList_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide list") << 900;
        QTest::newRow("list narrower than its name column") << 440;
    }
    void hintsStayOverTheVisibleList()
    {
        QFETCH(int, width);
        ResultGrid* g = m_tab->firmGrid();
        g->setColumnHidden(1, true);
        g->setColumnHidden(2, true);
        m_tab->resize(width, 500);
        QTRY_COMPARE(g->width(), m_tab->firmGrid()->parentWidget()->width());
        StatusPanel panel(g, QStringLiteral("Panel"), QStringLiteral("Label"), 220, 221,
                          QStringLiteral("Фирма добавлена"), Picture::Bookmarks);
        g->setFocus();
        typeText(g, QStringLiteral("б"));
        panel.showMessage();
        const QRect view(g->viewport()->mapTo(m_tab.get(), QPoint()), g->viewport()->size());
        for (QWidget* hint : {static_cast<QWidget*>(control<TypeAheadIndicator>("Panel_For_Label")), static_cast<QWidget*>(&panel)}) {
            QVERIFY(hint->isVisible());
            const QRect at(hint->mapTo(m_tab.get(), QPoint()), hint->size());
            QVERIFY2(at.right() < view.right() && view.right() - at.right() <= 2,
                     qPrintable(hint->objectName() + QStringLiteral(" ends at %1, the list at %2")
                                                         .arg(at.right()).arg(view.right())));
        }
    }

    void startsWithTheFullListAndAnIdleSearchBar()
    {
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
        QCOMPARE(control<QPushButton>("Search_Button")->text(), QStringLiteral("Искать"));
        QVERIFY(!control<QPushButton>("Search_Button")->isEnabled());
        QVERIFY(control<QLabel>("Label_Nothing")->isHidden());
        QVERIFY(control<QProgressBar>("Progress_For_Grid")->isHidden());
        QVERIFY(!m_tab->addAllToBookmarks()->isEnabled());
        QCOMPARE(m_tab->firmGrid()->currentRow(), 0);
    }

    void typedLettersBecomeCapitalsAndAreCut()
    {
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("кафе d'а"));
        QCOMPARE(control<QLineEdit>("Find_edit")->text(), QStringLiteral("КАФЕ D'А"));
        QKeyEvent altO(QEvent::KeyPress, Qt::Key_O, Qt::AltModifier, QStringLiteral("o"));
        QApplication::sendEvent(control<QLineEdit>("Find_edit"), &altO); // a command key: types nothing
        QCOMPARE(control<QLineEdit>("Find_edit")->text(), QStringLiteral("КАФЕ D'А"));
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("абвгдежзийклмнопрст"));
        QCOMPARE(control<QLineEdit>("Find_edit")->text().size(), 21);
    }

    void blanksAloneCannotStartASearch()
    {
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("   "));
        QVERIFY(!control<QPushButton>("Search_Button")->isEnabled());
        QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return);
        QCOMPARE(control<QPushButton>("Search_Button")->text(), QStringLiteral("Искать"));
        QCOMPARE(m_tab->Query_Main()->rowCount(), 4);
    }

    void searchThenCancelByEscapeInTheGrid()
    {
        control<QLineEdit>("Find_edit")->setFocus();
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("кругл")); // found by the note only
        QVERIFY(control<QPushButton>("Search_Button")->isEnabled());
        // Capitals do not match the note's small letters; the typed text was made capital.
        QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (0)"));
        QTest::keyClick(control<QPushButton>("Search_Button"), Qt::Key_Escape);

        control<QToolButton>("Image_Clear_Field")->click();
        QVERIFY(!control<QPushButton>("Search_Button")->isEnabled());
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("а"));
        QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return);

        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
        QCOMPARE(control<QPushButton>("Search_Button")->text(), QStringLiteral("Отменить"));
        QVERIFY(!control<QLineEdit>("Find_edit")->isEnabled());
        QVERIFY(!control<QToolButton>("Image_Clear_Field")->isEnabled());
        QVERIFY(m_tab->addAllToBookmarks()->isEnabled());
        QVERIFY(m_tab->showsSearchResult());
        QVERIFY(m_tab->firmGrid()->hasFocus());
        QVERIFY(control<QProgressBar>("Progress_For_Grid")->isHidden());
        QCOMPARE(control<QProgressBar>("Progress_For_Grid")->value(), 0);

        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Escape);
        QCOMPARE(control<QPushButton>("Search_Button")->text(), QStringLiteral("Искать"));
        QVERIFY(!m_tab->showsSearchResult());
        QVERIFY(control<QLineEdit>("Find_edit")->isEnabled());
        QCOMPARE(control<QLineEdit>("Find_edit")->text(), QStringLiteral("А")); // kept for another try
        QVERIFY(control<QPushButton>("Search_Button")->isEnabled());
        QVERIFY(m_tab->firmGrid()->hasFocus());
        QVERIFY(!m_tab->addAllToBookmarks()->isEnabled());
    }

    void emptyResultShowsTheLabelAndCancelRefocusesTheEdit()
    {
        control<QLineEdit>("Find_edit")->setFocus();
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("ЯЯЯ"));
        QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return);
        QVERIFY(control<QLabel>("Label_Nothing")->isVisible());
        QCOMPARE(control<QLabel>("Label_Nothing")->text(), QStringLiteral("По данному запросу ничего не найдено!"));
        QVERIFY(!m_tab->firmGrid()->isEnabled());
        QVERIFY(!control<QLineEdit>("Find_edit")->isEnabled());
        QVERIFY(!m_tab->firmGrid()->popupEnabled());
        QVERIFY(m_tab->searchFoundNothing());
        QVERIFY(!m_tab->showsSearchResult());
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (0)"));
        QVERIFY(control<QPushButton>("Search_Button")->hasFocus());

        QTest::keyClick(control<QPushButton>("Search_Button"), Qt::Key_Escape);
        QVERIFY(control<QLabel>("Label_Nothing")->isHidden());
        QVERIFY(m_tab->firmGrid()->isEnabled());
        QVERIFY(m_tab->firmGrid()->popupEnabled());
        QVERIFY(control<QLineEdit>("Find_edit")->hasFocus());
        QVERIFY(!m_tab->searchFoundNothing());
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (4)"));
    }

    void showFirmCancelsTheSearchFirst_data()
    {
        QTest::addColumn<QString>("search"); // empty: no search
        QTest::newRow("from the full list") << QString();
        QTest::newRow("from a search result") << QStringLiteral("БАНК");
        QTest::newRow("from an empty result") << QStringLiteral("ЯЯЯ");
    }

    void showFirmCancelsTheSearchFirst()
    {
        QFETCH(QString, search);
        if (!search.isEmpty()) {
            typeText(control<QLineEdit>("Find_edit"), search);
            QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return);
            QVERIFY(m_tab->inCancelMode());
        }
        QVERIFY(m_tab->showFirm(3));
        QVERIFY(!m_tab->inCancelMode());
        QCOMPARE(m_tab->rowCount(), 4);
        QVERIFY(m_tab->firmGrid()->isEnabled());
        QCOMPARE(m_tab->Query_Main()->firmId(m_tab->firmGrid()->currentRow()), 3);
        QVERIFY(m_tab->firmGrid()->hasFocus());

        // A firm the list does not hold moves nothing.
        const int row = m_tab->firmGrid()->currentRow();
        QVERIFY(!m_tab->showFirm(99));
        QCOMPARE(m_tab->firmGrid()->currentRow(), row);
    }

    void wildcardsAndQuotesAreSearchedAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("a quote") << "Д'А" << 1;
        QTest::newRow("percent is a wildcard") << "А%Т" << 3; // АПТЕКА, АРТАНЬЯН, АВТО
        QTest::newRow("underscore is one letter") << "Б_НК" << 1;
        QTest::newRow("inner blank kept") << "О 5" << 1;
    }
    void wildcardsAndQuotesAreSearchedAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        typeText(control<QLineEdit>("Find_edit"), text);
        control<QPushButton>("Search_Button")->click();
        QCOMPARE(m_tab->Query_Main()->rowCount(), rows);
        QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (%1)").arg(rows));
        control<QPushButton>("Search_Button")->click(); // cancels
        QCOMPARE(m_tab->Query_Main()->rowCount(), 4);
    }

    void typedLettersJumpAndOtherKeysEndTheTypeAhead()
    {
        m_tab->firmGrid()->setFocus();
        // List order: АВТО 50%, АПТЕКА №1, БАНК, КАФЕ "Д'АРТАНЬЯН".
        typeText(m_tab->firmGrid(), QStringLiteral("к"));
        QCOMPARE(m_tab->firmGrid()->currentRow(), 3);
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->isVisible());
        QCOMPARE(control<TypeAheadIndicator>("Panel_For_Label")->text(), QStringLiteral("К"));
        // The only firm beginning with К is current already: a further letter finds no other row and is
        // taken back, with the mark shown.
        typeText(m_tab->firmGrid(), QStringLiteral("а"));
        QCOMPARE(m_typeAhead->buffer, QStringLiteral("К"));
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->noHitShown());
        QCOMPARE(m_tab->firmGrid()->currentRow(), 3);

        typeText(m_tab->firmGrid(), QStringLiteral(" ")); // a blank is not taken
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->isHidden());
        QVERIFY(m_typeAhead->buffer.isEmpty());

        typeText(m_tab->firmGrid(), QStringLiteral("б"));
        QCOMPARE(m_tab->firmGrid()->currentRow(), 2);
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->isVisible());
        m_tab->ReadFirmCard(2);
        QVERIFY(card()->hasNodes());
        // A navigation key while the indicator shows hides it and empties the card until the next read.
        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Up);
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->isHidden());
        QVERIFY(!card()->hasNodes());
        QCOMPARE(m_tab->firmGrid()->currentRow(), 1);

        // Leaving the grid forgets the last hit.
        typeText(m_tab->firmGrid(), QStringLiteral("к"));
        QVERIFY(m_typeAhead->hasFoundCell());
        control<QLineEdit>("Find_edit")->setFocus();
        QVERIFY(control<TypeAheadIndicator>("Panel_For_Label")->isHidden());
        QVERIFY(!m_typeAhead->hasFoundCell());
    }

    void enterInTheGridGoesToTheEditWhileItIsEnabled()
    {
        m_tab->firmGrid()->setFocus();
        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Return);
        QVERIFY(control<QLineEdit>("Find_edit")->hasFocus());
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("А"));
        QTest::keyClick(control<QLineEdit>("Find_edit"), Qt::Key_Return); // a search: the edit is disabled, the grid focused
        QVERIFY(m_tab->firmGrid()->hasFocus());
        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Return);
        QVERIFY(m_tab->firmGrid()->hasFocus());
        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Escape); // cancels the search
        QVERIFY(!m_tab->showsSearchResult());
        QTest::keyClick(m_tab->firmGrid(), Qt::Key_Escape); // in the full list, nothing
        QCOMPARE(m_tab->Query_Main()->rowCount(), 4);
    }

    void theTimerReadsTheCardOncePerRow()
    {
        int reads = 0;
        connect(m_tab.get(), &Firms_Tab::currentFirmChanged, this, [&](qint32) { ++reads; });
        m_tab->firmGrid()->selectRow(2);
        m_tab->Timer_Read_Firm();
        m_tab->Timer_Read_Firm(); // the same row: not read again
        QCOMPARE(reads, 1);
        QCOMPARE(m_tab->lastReadRow(), 3);
        QVERIFY(!m_tab->cardReadTimer().isActive());
        QCOMPARE(card()->detailTexts(), (QStringList{"Лазурьевск, ул. Светланская, 7", "Круглосуточно"}));
        QCOMPARE(m_tab->addressMarkers().size(), size_t(1));
        QCOMPARE(m_tab->addressMarkers()[0].houseNumber, QStringLiteral("7"));
        // The firm located last keeps its markers when its card is read again.
        m_tab->forgetReadRow();
        m_tab->Timer_Read_Firm();
        QCOMPARE(reads, 2);
        QCOMPARE(m_tab->addressMarkers().size(), size_t(1));
    }

    void copyReadsTheCardOfTheCurrentRowFirst()
    {
        // The card shown is another row's: the copy reads the current row's before it copies.
        m_tab->firmGrid()->selectRow(0);
        m_tab->Timer_Read_Firm();
        m_tab->firmGrid()->selectRow(2);
        m_tab->cardReadTimer().stop();
        m_tab->CopyClick();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("БАНК\r\nЛазурьевск, ул. Светланская, 7\r\nКруглосуточно"));
        QCOMPARE(m_tab->lastReadRow(), 3);
    }

    void heldKeyReadsOncePerPeriod()
    {
        // Selection changes while the read timer runs do not restart its count.
        QTRY_VERIFY(!m_tab->cardReadTimer().isActive() || m_tab->cardReadTimer().remainingTime() >= 0);
        m_tab->cardReadTimer().stop();
        QSignalSpy reads(&m_tab->cardReadTimer(), &QTimer::timeout);
        m_tab->firmGrid()->setFocus();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 6; ++i) {
            m_tab->firmGrid()->selectRow(i % 4);
            QTest::qWait(30);
        }
        // Six changes over ~180 ms: the first started the timer, the later ones left it alone, so it has
        // fired once at about 100 ms rather than 100 ms after the last change.
        QVERIFY(reads.count() >= 1);
        QVERIFY(clock.elapsed() >= 150);
    }

    // A search and its cancel as steps: the text searched ("" cancels), the rows then shown. After every
    // step the grid looks as before, and a move in it still reaches the card through the selection
    // signal of the list shown.
    void switchingListsKeepsTheGridAndTheCard_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("search, cancel, search, cancel")
            << QStringList{"А", "", "Б_НК", ""} << QList<int>{4, 4, 1, 4};
        QTest::newRow("nothing found, cancel, search, cancel")
            << QStringList{"ЯЯЯ", "", "А%Т", ""} << QList<int>{0, 4, 3, 4};
    }
    void switchingListsKeepsTheGridAndTheCard()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, rows);
        ResultGrid* grid = m_tab->firmGrid();
        // As the main window lays the list out at its first showing.
        grid->setColumnHidden(1, true);
        grid->setColumnHidden(2, true);
        QHeaderView* columns = grid->horizontalHeader();
        const int nameWidth = grid->columnWidth(0);
        QHeaderView* fullRows = grid->verticalHeader();
        QSignalSpy fullReset(m_tab->fullListModel(), &QAbstractItemModel::modelReset);
        QSignalSpy fullSections(fullRows, &QHeaderView::sectionCountChanged);
        int cards = 0;
        qint32 lastCard = 0;
        connect(m_tab.get(), &Firms_Tab::currentFirmChanged, this, [&](qint32 id) {
            ++cards;
            lastCard = id;
        });

        for (int i = 0; i < steps.size(); ++i) {
            const QString step = QStringLiteral("step %1 (%2)").arg(i).arg(steps[i]);
            if (!steps[i].isEmpty())
                control<QLineEdit>("Find_edit")->setText(steps[i]);
            m_tab->NameSearch();
            QVERIFY2(m_tab->Query_Main()->rowCount() == rows[i], qPrintable(step));
            QCOMPARE(grid->model(), m_tab->Query_Main());
            QCOMPARE(header(*m_tab), QStringLiteral("Наименование предприятия (%1)").arg(rows[i]));
            QCOMPARE(grid->horizontalHeader(), columns);
            QVERIFY2(grid->isColumnHidden(1) && grid->isColumnHidden(2), qPrintable(step));
            QCOMPARE(columns->sectionResizeMode(0), QHeaderView::Stretch);
            QCOMPARE(grid->columnWidth(0), nameWidth);
            QVERIFY(grid->verticalHeader()->isHidden());
            QCOMPARE(grid->verticalHeader()->count(), rows[i]);
            // The grid paints the rows its row header's height spans, before any layout of the view.
            QCOMPARE(grid->verticalHeader()->height(), grid->viewport()->height());
            if (steps[i].isEmpty()) {
                QCOMPARE(grid->verticalHeader(), fullRows);
                QCOMPARE(m_tab->searchResultModel()->rowCount(), 0); // the search's rows let go
            }
            if (rows[i] < 2)
                continue;
            QCOMPARE(grid->currentRow(), 0);
            m_tab->cardReadTimer().stop();
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentRow(), 1);
            QVERIFY2(m_tab->cardReadTimer().isActive(), qPrintable(step)); // the selection signal came
            const int before = cards;
            m_tab->Timer_Read_Firm();
            QCOMPARE(cards, before + 1);
            QCOMPARE(lastCard, m_tab->Query_Main()->firmId(1));
        }
        // The full list was filled once, before the spies: no search or cancel reset it or rebuilt its rows.
        QCOMPARE(fullReset.count(), 0);
        QCOMPARE(fullSections.count(), 0);
    }

    void typeAheadSearchesTheFullListAfterACancel()
    {
        typeText(control<QLineEdit>("Find_edit"), QStringLiteral("Б_НК"));
        m_tab->NameSearch();
        QCOMPARE(m_tab->Query_Main()->rowCount(), 1);
        m_tab->NameSearch();
        m_tab->firmGrid()->setFocus();
        // List order: АВТО 50%, АПТЕКА №1, БАНК, КАФЕ "Д'АРТАНЬЯН".
        typeText(m_tab->firmGrid(), QStringLiteral("к"));
        QCOMPARE(m_tab->firmGrid()->currentRow(), 3);
        QCOMPARE(m_tab->Query_Main()->firmId(3), 3);
    }
};

QTEST_MAIN(TestFirmsTab)
#include "tst_firmstab.moc"
