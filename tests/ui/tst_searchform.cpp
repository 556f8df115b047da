// The extended search dialog in the window on a demo city: its controls, markers and buttons, the three
// ways to close it, its fields kept between openings, the search's result in the firm list (a result
// and an empty one), Ctrl+F from every tab, and the progress bar beside the dialog.
#include "Controls.h"
#include "WindowControls.h"
#include "DemoCity.h"
#include "PopupRows.h"
#include "Typing.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "directory/FirmListModel.h"
#include "search/FirmSearch.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/SearchForm.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/ResultGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace tl;
using namespace tl::ui;

// The tests share one window over one demo city, built once in initTestCase, and cleanup() puts it
// back after each test. A modal dialog blocks whoever opens it, so tests that need it open hand
// their steps to withDialog(), which runs them from a timer inside the dialog's own event loop.
// Checks on the firm list come after that call, when the dialog has closed again.
class TestSearchForm : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The demo folder inside m_dir. searchFillsTheFirmList opens its Data.dat a second time,
    // beside the window's own connection.
    QString m_demo;
    // Declared after m_dir, so it is destroyed first: the window is gone before the temporary
    // folder is removed.
    std::unique_ptr<TForm_Main> m_window;

    // Finds the dialog by its object name, open or closed, so controls() and cleanup() can work on
    // it while it is hidden.
    TSearch_Form* dialog() { return test::control<TSearch_Form>(m_window.get(), "Search"); }

    // The window's pages, tabs and toolbar buttons, by their object names.
    Firms_Tab* firmsTab() const { return test::firmsTab(m_window.get()); }
    QTabWidget* mainTabs() const { return test::mainTabs(m_window.get()); }
    QToolButton* toolButton(const char* name) const
    {
        return test::control<QToolButton>(m_window.get(), name);
    }

    // Opens the dialog as the toolbar button does and runs act inside its modal loop, once the pick
    // lists are in. False when the dialog never showed.
    bool withDialog(const std::function<void(TSearch_Form*)>& act, const std::function<void()>& open = {})
    {
        // The window has to be active before anything is opened, since a shortcut such as Ctrl+F
        // is matched only in the active window.
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return false;
        // The flag and the counter are shared between the queued polls and the function below, so
        // they stay valid for whichever of them ends last.
        auto shown = std::make_shared<bool>(false);
        // 100 polls 10 ms apart give the dialog about one second to appear.
        auto tries = std::make_shared<int>(100);
        // The function holds only a weak pointer to itself, since a strong one would be a cycle
        // that is never freed. Each queued timer holds a strong one, which keeps the function
        // alive exactly while a poll is pending.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, act, shown, tries, weak = std::weak_ptr<std::function<void()>>(poll)] {
            // Not open yet: polls 1 to 99 queue the next one, the 100th brings the counter to 0
            // and queues none. The flag then stays false, which the caller sees as failure.
            if (!dialog()->isVisible()) {
                if (--*tries > 0)
                    if (auto again = weak.lock())
                        QTimer::singleShot(10, [again] { (*again)(); });
                return;
            }
            *shown = true;
            dialog()->activateWindow();
            (void)QTest::qWaitForWindowActive(dialog()); // the read below waits for the dialog either way
            // Without the wait the lists could still be empty, and a test's setCurrentIndex(1)
            // would find no entry to pick.
            dialog()->waitUntilReady();
            // A failing QVERIFY or QCOMPARE inside act returns from act alone. The failure is
            // recorded, the dialog is still closed below, and withDialog() still returns true.
            act(dialog());
            // A dialog left open by act must be closed here, or the call that opened it would
            // never return.
            if (dialog()->isVisible())
                dialog()->reject();
        };
        // Queued before the dialog is opened, because the click below blocks until the dialog
        // closes. The dialog's event loop is what runs the poll.
        QTimer::singleShot(0, [poll] { (*poll)(); });
        // A test may pass its own way of opening, as ctrlFFromEveryTab does with the shortcut;
        // otherwise the toolbar button is clicked.
        if (open)
            open();
        else
            toolButton("Search_Open_Button")->click();
        // The dialog's modal loop has ended, or it never opened: wait out the polls either way.
        QTest::qWait(0);
        // Ends as soon as the dialog was seen or the polls are used up. The limit of 200 rounds of
        // 10 ms, about two seconds, lies above the one second the polls need.
        for (int i = 0; i < 200 && !*shown && *tries > 0; ++i)
            QTest::qWait(10);
        return *shown;
    }

    // Counts the rows the list shows now, so a search result lowers it and the full list equals
    // the directory's size.
    int firmCount() const { return firmsTab()->firmGrid()->model()->rowCount(); }

private Q_SLOTS:
    // Runs once before the tests. A failed check here makes Qt Test skip all of them, so they can
    // rely on a window that is created and shown.
    void initTestCase()
    {
        m_demo = m_dir.filePath(QStringLiteral("demo"));
        demo::makeDemoCity({m_demo, 300, 7});
        m_window = std::make_unique<TForm_Main>(ProgramFolder(m_demo), EditionSettings::defaults());
        QVERIFY(m_window->FormCreate());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Qt Test calls it after each test and each data row, also after a failed one. That is why
    // tests may leave a search result, filled fields or another tab behind.
    void cleanup()
    {
        // Every test starts from the full list and an empty dialog.
        if (firmsTab()->inCancelMode())
            firmsTab()->NameSearch();
        // The handler of the "Очистить" button empties the fields. The two radio buttons below are
        // the choices controls() expects to find checked.
        dialog()->RzBitBtn1Click();
        test::control<QRadioButton>(dialog(), "RzRadioButton2")->setChecked(true);
        test::control<QRadioButton>(dialog(), "RzRadioButton6")->setChecked(true);
        // Index 0 is the firms tab, the one a search switches to.
        mainTabs()->setCurrentIndex(0);
    }

    // Reads the dialog without opening it, so the values are those it has while closed and with
    // empty fields.
    void controls()
    {
        TSearch_Form* d = dialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Поиск"));
        QCOMPARE(d->size(), QSize(471, 457));
        QCOMPARE(d->minimumSize(), d->maximumSize()); // not resizable
        QStringList groups;
        for (const QGroupBox* g : d->findChildren<QGroupBox*>())
            groups << g->title();
        // The blanks belong to the captions: the list is searched for the whole title, so a
        // trimmed caption would not be found.
        for (const char* caption : {"         Наименование предприятия ", "         Адрес ", "         Телефон ",
                                    "         Виды деятельности  ", " Искать "})
            QVERIFY2(groups.contains(QString::fromUtf8(caption)), caption);
        QCOMPARE(test::control<QLineEdit>(d, "Name_edit")->maxLength(), 30);
        QCOMPARE(test::control<QLineEdit>(d, "Home_Edit")->maxLength(), 6);
        QCOMPARE(test::control<QLineEdit>(d, "Office_Edit")->maxLength(), 6);
        QCOMPARE(test::control<QLineEdit>(d, "Phone_Edit")->maxLength(), 20);
        QCOMPARE(test::control<QLabel>(d, "RzLabel1")->text(),
                 QStringLiteral("Пример заполнения: 52-07-39 , 8-924-XXX-XXXX"));
        QCOMPARE(test::control<QRadioButton>(d, "RzRadioButton1")->text(),
                 QStringLiteral("По первым буквам"));
        QVERIFY(test::control<QRadioButton>(d, "RzRadioButton2")->isChecked());
        QCOMPARE(test::control<QRadioButton>(d, "RzRadioButton5")->text(),
                 QStringLiteral("По первым цифрам"));
        QVERIFY(test::control<QRadioButton>(d, "RzRadioButton6")->isChecked());
        QCOMPARE(test::control<QComboBox>(d, "Streets_Combo")->maxVisibleItems(), 11);
        QCOMPARE(test::control<QComboBox>(d, "Activitys_Combo")->maxVisibleItems(), 11);
        QVERIFY(!test::control<QComboBox>(d, "Streets_Combo")->isEditable());
        QCOMPARE(test::control<QPushButton>(d, "Search_Button")->text(), QStringLiteral("Искать"));
        QVERIFY(test::control<QPushButton>(d, "Search_Button")->isDefault());
        // With every field empty there is nothing to search for; markers() shows what enables the
        // button.
        QVERIFY(!test::control<QPushButton>(d, "Search_Button")->isEnabled());
        QCOMPARE(test::control<QPushButton>(d, "RzBitBtn1")->text(), QStringLiteral("Очистить"));
        QCOMPARE(test::control<QPushButton>(d, "Close_Button")->text(), QStringLiteral("Отменить"));
        // isHidden() asks for the label's own state. isVisible() would be false for any child of a
        // closed dialog and prove nothing.
        for (QLabel* m : {test::control<QLabel>(d, "Image1"), test::control<QLabel>(d, "Image2"),
                          test::control<QLabel>(d, "Image3"), test::control<QLabel>(d, "Image4"),
                          test::control<QLabel>(d, "Image5"), test::control<QLabel>(d, "Image6")})
            QVERIFY(m->isHidden());
    }

    // With a larger desktop font (12 points, more than 125 % of the program's 9) the dialog grows: the
    // choice boxes' two lines do not overlap and every control keeps the height its text needs.
    void growsWithTheFont()
    {
        const QFont before = QApplication::font();
        QFont large = before;
        // 12 / 9 is about 1.33, above the 1.25 from which the dialog has to grow.
        large.setPointSize(12);
        QApplication::setFont(large);
        {
            // A dialog of its own, built after the font was changed so that its layout is made for
            // the large one. Its search callback does nothing, as only sizes are checked, and the
            // inner block destroys it before the old font returns.
            TSearch_Form form([](const SearchFields&, const FirmSearch&) {});
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            for (const auto& [first, second] : {std::pair{"RzRadioButton1", "RzRadioButton2"},
                                                std::pair{"RzRadioButton5", "RzRadioButton6"}}) {
                const QRadioButton* a = test::control<QRadioButton>(&form, first);
                const QRadioButton* b = test::control<QRadioButton>(&form, second);
                QVERIFY2(!a->geometry().intersects(b->geometry()), first);
                QVERIFY2(a->height() >= a->minimumSizeHint().height(), first);
                QVERIFY2(b->height() >= b->minimumSizeHint().height(), second);
            }
            for (const QWidget* w : form.findChildren<QWidget*>()) {
                // Hidden widgets have no size to judge, and the container is Qt's own popup frame
                // of a combo box, not a control of the dialog.
                if (w->isVisible() && !w->inherits("QComboBoxPrivateContainer"))
                    QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
            }
        }
        QApplication::setFont(before);
    }

    // Pairs each field with the label that marks it as filled. One string serves as row name and
    // data: "Home_Edit=Image5" is split at the sign into the field Home_Edit and the marker
    // Image5.
    void markers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("marker");
        for (const char* f : {"Name_edit=Image1", "Streets_Combo=Image2", "Home_Edit=Image5", "Office_Edit=Image6",
                              "Phone_Edit=Image3", "Activitys_Combo=Image4"}) {
            const QStringList p = QString::fromLatin1(f).split(QLatin1Char('='));
            QTest::newRow(f) << p[0] << p[1];
        }
    }

    // Takes one field through blanks, real content and clearing, and checks the markers and the
    // search button along the way.
    void markers()
    {
        QFETCH(QString, field);
        QFETCH(QString, marker);
        QVERIFY(withDialog([&](TSearch_Form* d) {
            // One of the two pointers is null in every row, since a field is either an edit or a
            // combo box; the branches below go by edit.
            auto* edit = d->findChild<QLineEdit*>(field);
            auto* combo = d->findChild<QComboBox*>(field);
            if (edit)
                test::typeText(edit, QStringLiteral("  "));
            QVERIFY(!test::control<QPushButton>(d, "Search_Button")->isEnabled()); // blanks hold nothing
            if (edit)
                test::typeText(edit, QStringLiteral("ж1"));
            else
                combo->setCurrentIndex(1);
            // All the Image labels are checked, not just the expected one, so a second marker
            // showing up fails as well.
            for (QLabel* m : d->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Image\\d$"))))
                QCOMPARE(m->isVisible(), m->objectName() == marker);
            QVERIFY(test::control<QPushButton>(d, "Search_Button")->isEnabled());
            // The second text goes in behind the blanks, which are kept: "  " and then "ж1" give "
            // Ж1".
            if (edit)
                QCOMPARE(edit->text(), QStringLiteral("  Ж1")); // capitals while typing
            d->RzBitBtn1Click();
            QVERIFY(!test::control<QPushButton>(d, "Search_Button")->isEnabled());
            QVERIFY(d->findChild<QLabel*>(marker)->isHidden());
            QCOMPARE(d->focusWidget(), test::control<QLineEdit>(d, "Name_edit"));
        }));
    }

    // Alt+letter is a command key: it types nothing into an edit and picks no street, while the letter
    // alone and AltGr (Ctrl+Alt on some systems) still type.
    void altChordsTypeNothing_data()
    {
        QTest::addColumn<QString>("field");
        for (const char* f : {"Name_edit", "Home_Edit", "Office_Edit", "Phone_Edit", "Streets_Combo"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void altChordsTypeNothing()
    {
        QFETCH(QString, field);
        QVERIFY(withDialog([&](TSearch_Form* d) {
            QWidget* target = d->findChild<QWidget*>(field);
            // Sends the event straight to the field, past the shortcut handling, with the text set
            // separately from the key. So an Alt chord that carries a letter really reaches the
            // field, which has to refuse it by itself.
            const auto press = [target](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
                QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
                QApplication::sendEvent(target, &event);
            };
            press(Qt::Key_O, Qt::AltModifier, QStringLiteral("o"));
            press(Qt::Key_I, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("I"));
            // A street list holds no text to compare: staying on the empty entry 0 is the whole
            // check, and the typing below is for edits.
            if (auto* combo = qobject_cast<QComboBox*>(target)) {
                QCOMPARE(combo->currentIndex(), 0);
                return;
            }
            auto* edit = static_cast<QLineEdit*>(target);
            QCOMPARE(edit->text(), QString());
            press(Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
            // Alt together with Ctrl stands for AltGr, so this character must pass. With the "o"
            // before it, which is turned into a capital, the edit holds "O@".
            press(Qt::Key_At, Qt::AltModifier | Qt::ControlModifier, QStringLiteral("@"));
            QCOMPARE(edit->text(), QStringLiteral("O@"));
        }));
    }

    // Each pick list starts with its empty entry, holds no name with a blank at either end, and drops
    // down 11 rows under its box.
    void pickListsHaveTheirFirstEmptyEntry()
    {
        QVERIFY(withDialog([&](TSearch_Form* d) {
            for (QComboBox* combo : {test::control<QComboBox>(d, "Streets_Combo"),
                                     test::control<QComboBox>(d, "Activitys_Combo")}) {
                // More than 11 entries are needed, or the popup's 11 rows would show the list's
                // length instead of its limit.
                QVERIFY(combo->count() > 11);
                QCOMPARE(combo->itemText(0), QString());
                QCOMPARE(combo->itemData(0).toString(), QString());
                for (int i = 1; i < combo->count(); ++i)
                    QVERIFY2(combo->itemText(i) == combo->itemText(i).trimmed(), qPrintable(combo->itemText(i)));
                QCOMPARE(test::rowsShownInPopup(combo), 11);
            }
        }));
    }

    // The column holds the object name of the button to click; "Escape" is the one value that
    // stands for a key.
    void closesChangeNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Отменить") << "Close_Button";
        QTest::newRow("the close picture") << "Close_Form";
        QTest::newRow("Escape") << "Escape";
    }

    void closesChangeNothing()
    {
        QFETCH(QString, how);
        const int before = firmCount();
        const int current = firmsTab()->firmGrid()->currentRow();
        QVERIFY(withDialog([&](TSearch_Form* d) {
            // Name and rubric are both filled in, so a search started by mistake would have
            // something to look for and would change the list.
            test::typeText(test::control<QLineEdit>(d, "Name_edit"), QStringLiteral("аптека"));
            test::control<QComboBox>(d, "Activitys_Combo")->setCurrentIndex(1);
            if (how == QLatin1String("Escape"))
                QTest::keyClick(test::control<QLineEdit>(d, "Name_edit"), Qt::Key_Escape);
            else if (auto* b = d->findChild<QAbstractButton*>(how))
                b->click();
            // Checked inside act, before withDialog() would close a dialog that is still open and
            // so hide the failure.
            QVERIFY(!d->isVisible());
        }));
        QCOMPARE(firmCount(), before);
        QCOMPARE(firmsTab()->firmGrid()->currentRow(), current);
        QVERIFY(!firmsTab()->showsSearchResult());
        QVERIFY(!firmsTab()->inCancelMode());
        QVERIFY(!m_window->bannerState().SearchRubricMode);
        // The fields stay for the next opening, which selects the name.
        QVERIFY(withDialog([&](TSearch_Form* d) {
            QCOMPARE(test::control<QLineEdit>(d, "Name_edit")->text(), QStringLiteral("АПТЕКА"));
            QCOMPARE(test::control<QComboBox>(d, "Activitys_Combo")->currentIndex(), 1);
            QCOMPARE(test::control<QLineEdit>(d, "Name_edit")->selectedText(), QStringLiteral("АПТЕКА"));
            QCOMPARE(d->focusWidget(), test::control<QLineEdit>(d, "Name_edit"));
        }));
    }

    void searchFillsTheFirmList()
    {
        mainTabs()->setCurrentIndex(4); // the search switches to the firms tab
        const bool timerBefore = m_window->slideshow()->BannerTimer.isActive();
        SearchFields asked;
        QVERIFY(withDialog([&](TSearch_Form* d) {
            test::control<QComboBox>(d, "Activitys_Combo")->setCurrentIndex(1);
            QVERIFY(!m_window->slideshow()->BannerTimer.isActive()); // stopped while the dialog is open
            // Taken while the dialog is open, so that the same fields can be given to the
            // reference search below.
            asked = d->fields();
            QTest::keyClick(test::control<QLineEdit>(d, "Name_edit"), Qt::Key_Return); // the default button
        }));
        QCOMPARE(m_window->slideshow()->BannerTimer.isActive(), timerBefore);
        QCOMPARE(mainTabs()->currentIndex(), 0);
        Database data(m_demo + QStringLiteral("/Data.dat"));
        // The reference result: positions in the window's directory, in order. The list must match
        // it row by row, with each position turned into a firm's id.
        const auto written = runSearchAsWritten(data, *firmsTab()->directory(), asked);
        // An empty reference would let the comparisons below pass without comparing a row.
        QVERIFY(!written.empty());
        auto* model = firmsTab()->Query_Main();
        QCOMPARE(model->rowCount(), int(written.size()));
        for (int i = 0; i < model->rowCount(); ++i)
            QCOMPARE(model->firmId(i), firmsTab()->directory()->id(int(written[size_t(i)])));
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 FirmListModel::headerText(int(written.size())));
        QVERIFY(firmsTab()->showsSearchResult());
        QVERIFY(firmsTab()->inCancelMode());
        // While a result is shown the name field is locked, and the button beside it stays enabled
        // because it now cancels.
        QVERIFY(!firmsTab()->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->isEnabled());
        QVERIFY(firmsTab()->findChild<QPushButton*>(QStringLiteral("Search_Button"))->isEnabled());
        QVERIFY(firmsTab()->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->isHidden());
        QCOMPARE(firmsTab()->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->value(), 0);
        QCOMPARE(m_window->focusWidget(), firmsTab()->firmGrid());
        const BannerState& b = m_window->bannerState();
        QVERIFY(b.SearchRubricMode);
        // The banners follow the rubric that was searched for; RubricId goes back to 0 once the
        // search is cancelled.
        QCOMPARE(qint64(b.SearchRotation.RubricId), *asked.rubric);

        // The list's own cancel brings the full list back and ends the search's rotation.
        firmsTab()->NameSearch();
        QCOMPARE(firmCount(), firmsTab()->directory()->size());
        QVERIFY(!firmsTab()->showsSearchResult());
        QVERIFY(!m_window->bannerState().SearchRubricMode);
        QCOMPARE(m_window->bannerState().SearchRotation.RubricId, 0);
    }

    void emptyResult()
    {
        QVERIFY(withDialog([&](TSearch_Form* d) {
            // A name that matches no firm of the demo city, so the search succeeds with no rows.
            test::typeText(test::control<QLineEdit>(d, "Name_edit"), QStringLiteral("ЪЪЪЪЪЪЪ"));
            test::control<QPushButton>(d, "Search_Button")->click();
        }));
        Firms_Tab* t = firmsTab();
        QCOMPARE(firmCount(), 0);
        QCOMPARE(t->Query_Main()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (0)"));
        QVERIFY(firmsTab()->showsSearchResult());
        QVERIFY(firmsTab()->searchFoundNothing());
        QVERIFY(t->inCancelMode());
        QVERIFY(t->findChild<QPushButton*>(QStringLiteral("Search_Button"))->isEnabled());
        QVERIFY(!t->firmGrid()->isEnabled());
        QVERIFY(t->findChild<QLabel*>(QStringLiteral("Label_Nothing"))->isVisible());
        QVERIFY(!t->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->isEnabled());
        QVERIFY(!t->findChild<QToolButton*>(QStringLiteral("Image_Clear_Field"))->isEnabled());
        // The grid is disabled when it has no rows and cannot take the focus, so the focus goes to
        // the button that cancels.
        QCOMPARE(m_window->focusWidget(), t->findChild<QPushButton*>(QStringLiteral("Search_Button")));
        QVERIFY(!toolButton("Print_Button")->isEnabled());
        // Cancelling puts the focus back into the search field.
        t->NameSearch();
        QCOMPARE(m_window->focusWidget(), t->findChild<QLineEdit*>(QStringLiteral("Find_edit")));
    }

    void ctrlFFromEveryTab_data()
    {
        QTest::addColumn<int>("tab");
        for (int i = 0; i < 5; ++i)
            QTest::addRow("tab %d", i) << i;
    }

    void ctrlFFromEveryTab()
    {
        QFETCH(int, tab);
        mainTabs()->setCurrentIndex(tab);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Keys go where a user's would: to the focused widget, or to the window itself when
        // nothing has the focus.
        QWidget* focus = m_window->focusWidget() ? m_window->focusWidget() : m_window.get();
        // F alone opens nothing.
        QTest::keyClick(focus, Qt::Key_F);
        // Lets anything the plain F might have queued run first; otherwise a dialog about to open
        // would be missed.
        QApplication::processEvents();
        QVERIFY(!dialog()->isVisible());
        // There is nothing to do in the dialog, and withDialog() closes it. Its result alone tells
        // that Ctrl+F opened it.
        QVERIFY(withDialog([](TSearch_Form*) {}, [&] { QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier); }));
    }

    // Sets the flag by hand instead of searching, and checks where the bar stands and how far each
    // call moves it.
    void progressStandsBesideTheDialog()
    {
        Firms_Tab* t = firmsTab();
        const QRect grid = t->firmGrid()->geometry();
        t->ExtendedSearchActive = true;
        t->Progress();
        QCOMPARE(t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->x(), grid.left() + 90);
        QCOMPARE(t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->value(), 20);
        t->Progress_Small();
        // One small step adds 5 to the 20 set by Progress().
        QCOMPARE(t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->value(), 25);
        // Hidden and set back to 0, so that the second half starts as the first did.
        t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->hide();
        t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->setValue(0);
        t->ExtendedSearchActive = false;
        t->Progress();
        // Without the dialog the bar goes by the middle of the grid, 70 to the left of it: a grid
        // 500 wide puts it at left + 250 - 70 = left + 180.
        QCOMPARE(t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->x(), grid.left() + int(std::lround(grid.width() / 2.0 - 70)));
        t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->hide();
        t->findChild<QProgressBar*>(QStringLiteral("Progress_For_Grid"))->setValue(0);
    }
};

QTEST_MAIN(TestSearchForm)
#include "tst_searchform.moc"
