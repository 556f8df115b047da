// The bookmarks as the user meets them in the window: the list selector with its dialogs, the submenus
// of the three result lists, the status panels and their timing, the bookmarks tab with its card and
// the removal that selects a neighbour.
#include "Controls.h"
#include "Fixture.h"
#include "Typing.h"
#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "texts/BookmarkTexts.h"
#include "ui/BookmarkActions.h"
#include "ui/dialogs/BookmarkDialogs.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/StatusPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace tl;
using namespace tl::ui;

namespace {

QString header(const QAbstractItemModel* model)
{
    return model->headerData(0, Qt::Horizontal).toString();
}

QStringList captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text() + QLatin1Char('=') + a->objectName();
    return out;
}

// Opens a dialog that the code under test shows modally, and runs step on it once it is up.
void whenModal(const std::function<void(QWidget*)>& step)
{
    QTimer::singleShot(0, [step] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        step(dialog);
    });
}

// Records, at each paint of a widget, what note says then (by default the label's text), and when.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QLabel* label) : PaintRecorder(label, [label] { return label->text(); }) {}
    PaintRecorder(QWidget* widget, std::function<QString()> note) : m_widget(widget), m_note(std::move(note))
    {
        m_clock.start();
        widget->installEventFilter(this);
    }
    QStringList texts;
    std::vector<qint64> atNs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            texts << m_note();
            atNs.push_back(m_clock.nsecsElapsed());
        }
        return false;
    }

private:
    QWidget* m_widget;
    std::function<QString()> m_note;
    QElapsedTimer m_clock;
};

} // namespace

class TestBookmarksTab : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_data;
    std::unique_ptr<Database> m_user;
    std::unique_ptr<BookmarkStore> m_store;
    std::unique_ptr<FirmCardReader> m_reader;
    std::unique_ptr<RubricQueries> m_rubrics;
    std::unique_ptr<TypeAheadShared> m_typeAhead;
    std::unique_ptr<QWidget> m_window;
    Firms_Tab* m_firmsTab = nullptr;
    Activity_Tab* m_activityTab = nullptr;
    Favorit_Tab* m_tab = nullptr;

    // The tab's controls, found by their object names.
    template <typename T>
    T* control(const char* name) const
    {
        return test::control<T>(m_tab, name);
    }
    CardView* card() const { return m_tab->findChild<CardView*>(); }
    // Controls anywhere in the window: the bookmark actions' panels and menu entries live on the pages.
    template <typename T> T* windowControl(const char* name) const
    {
        return test::control<T>(m_window.get(), name);
    }
    BookmarkActions* m_actions = nullptr;

    qint64 bookmarks(qint32 list)
    {
        auto st = m_user->prepare(QStringLiteral("SELECT count(*) FROM Favore_firms WHERE Favore_ID = :L"));
        st.bind(":L", list);
        return st.next() ? st.integer(0) : -1;
    }
    QMenu* submenu(int which) const
    {
        QAction* parents[] = {m_firmsTab->addToBookmarks(), m_firmsTab->addAllToBookmarks(),
                              windowControl<QAction>("Add_Activity_To_Favore"),
                              windowControl<QAction>("Add_Activity_Firm_To_Favore")};
        return parents[which]->menu();
    }
    // Chooses the list named name in a submenu, as the user does.
    void choose(int which, const QString& name)
    {
        for (QAction* a : submenu(which)->actions())
            if (a->text() == name)
                return a->trigger();
        QFAIL(qPrintable(QStringLiteral("no entry ") + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString data = m_dir.filePath(QStringLiteral("Data.dat"));
        QStringList sql = test::firmTables() + test::cardTables();
        sql << QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'АПТЕКА'), (2, 'БАНК'), (3, 'ВЕСНА'), "
                              "(4, 'ГАЛС'), "
                              "(5, 'ДОМ')")
            << QStringLiteral("INSERT INTO CITY VALUES (1, 'Лазурьевск')")
            << QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Светланская')")
            << QStringLiteral(
                   "INSERT INTO ADDRESS VALUES (11, 1, 1, 4, '', '', '', 1), (21, 2, 1, 5, '', '', '', 1), "
                   "(31, 3, 1, 7, '', '', '', 1)")
            << QStringLiteral("INSERT INTO ACTIVITY VALUES (10, 'Аптеки', 0), (20, 'Пустая', 0)")
            << QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (11, 10, 'False'), (21, 10, 'False'), "
                              "(31, 10, 'False')");
        QVERIFY(test::writeDatabase(data, sql));
        m_data = std::make_unique<Database>(data, Database::Access::ReadOnly);
        m_reader = std::make_unique<FirmCardReader>(*m_data);
        m_rubrics = std::make_unique<RubricQueries>(*m_data);
    }

    void init()
    {
        const QString user = m_dir.filePath(QStringLiteral("User.dat"));
        QFile::remove(user);
        QVERIFY(test::writeDatabase(
            user, {QStringLiteral("CREATE TABLE Favore_tab (ID INTEGER, NAME TEXT)"),
                   QStringLiteral("CREATE TABLE Favore_firms (FIRM_ID INTEGER, Favore_ID INTEGER)"),
                   QStringLiteral("INSERT INTO Favore_tab VALUES (0, 'По умолчанию'), (1, 'Поставщики')"),
                   // Firm 99 has left the directory; its bookmark stays stored.
                   QStringLiteral("INSERT INTO Favore_firms VALUES (2, 0), (99, 0)")}));
        m_user = std::make_unique<Database>(user);
        m_store = std::make_unique<BookmarkStore>(*m_user);

        m_typeAhead = std::make_unique<TypeAheadShared>();
        m_window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(m_window.get());
        m_firmsTab = new Firms_Tab(*m_typeAhead);
        m_activityTab = new Activity_Tab(*m_typeAhead);
        m_tab = new Favorit_Tab(*m_typeAhead);
        for (QWidget* w : {static_cast<QWidget*>(m_firmsTab), static_cast<QWidget*>(m_activityTab),
                           static_cast<QWidget*>(m_tab)})
            row->addWidget(w);
        m_actions = new BookmarkActions(m_firmsTab, m_activityTab, m_tab, m_window.get());
        m_firmsTab->setDirectory(FirmDirectory::load(*m_data), m_reader.get(), ProgramFolder(m_dir.path()));
        m_activityTab->setQueries(m_rubrics.get(), m_reader.get());
        m_tab->setStore(m_store.get(), m_data.get(), m_reader.get());
        m_actions->setStore(m_store.get());
        m_tab->Favore_Refresh();
        m_tab->Favore_Grid_Refresh(BookmarkStore::kDefaultListId, BookmarkTexts::defaultListName());
        m_window->resize(1800, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_activityTab->Timer_Read_Activity();
    }
    void cleanup()
    {
        m_window.reset();
        m_store.reset();
        m_user.reset();
    }

    // The selector in name order, every submenu in the reverse, each entry "N" + id.
    void selectorAndSubmenusOfferEveryList()
    {
        QCOMPARE(m_store->createList(QStringLiteral("Аптеки")).id, 2);
        m_tab->Favore_Refresh();
        QStringList selector;
        for (int i = 0; i < control<QComboBox>("Favore_Combo")->count(); ++i)
            selector << control<QComboBox>("Favore_Combo")->itemText(i);
        QCOMPARE(selector, QStringList({QStringLiteral("Аптеки"), QStringLiteral("По умолчанию"),
                                        QStringLiteral("Поставщики")}));
        const QStringList reverse = {QStringLiteral("Поставщики=N1"), QStringLiteral("По умолчанию=N0"),
                                     QStringLiteral("Аптеки=N2")};
        for (int m = 0; m < 4; ++m)
            QCOMPARE(captions(submenu(m)), reverse);
        QCOMPARE(Favorit_Tab::listIdOf(QStringLiteral("N12")), 12);
        QCOMPARE(Favorit_Tab::listIdOf(QStringLiteral("nN3")), 3);
    }

    // A vanished firm stays after the directory's firms, marked, with the name the change log gives
    // it (or its number) and no card; an empty list shows its message, no menu and a disabled grid.
    void listMarksFirmsNoLongerInTheDirectory()
    {
        QCOMPARE(header(m_tab->Query_Select_Favore_Firms()), QStringLiteral("Наименование предприятия (2)"));
        ListRowsModel* rows = m_tab->Query_Select_Favore_Firms();
        QCOMPARE(rows->id(1), 99);
        QVERIFY(!rows->isMarked(0));
        QVERIFY(rows->isMarked(1));
        QCOMPARE(rows->name(1), QStringLiteral("Фирма №99 (нет в справочнике)"));
        QCOMPARE(rows->data(rows->index(1, 0), Qt::ToolTipRole).toString(), ListRowsModel::markedToolTip());
        QVERIFY(rows->data(rows->index(1, 0), Qt::ForegroundRole).isValid());
        QVERIFY(!rows->data(rows->index(0, 0), Qt::ForegroundRole).isValid());
        m_tab->firmGrid()->selectRow(1);
        m_tab->Timer_Read_Favore_Firm();
        QVERIFY(!card()->hasNodes());
        m_tab->setMissingFirmName([](qint32 id) { return id == 99 ? QStringLiteral("Аптека Закрытая") : QString(); });
        m_tab->Favore_Grid_Refresh(0, BookmarkTexts::defaultListName());
        QCOMPARE(m_tab->Query_Select_Favore_Firms()->name(1), QStringLiteral("Аптека Закрытая (нет в справочнике)"));
        QVERIFY(m_tab->firmGrid()->isEnabled());
        QVERIFY(!control<QToolButton>("RemoveFavore_Button")->isEnabled());
        QVERIFY(control<QToolButton>("ClearFavore_Button")->isEnabled());

        control<QComboBox>("Favore_Combo")->setCurrentIndex(control<QComboBox>("Favore_Combo")->findData(1));
        m_tab->Favore_ComboChange();
        QCOMPARE(m_tab->CurrentListId, 1);
        QCOMPARE(header(m_tab->Query_Select_Favore_Firms()), QStringLiteral("Наименование предприятия (0)"));
        QVERIFY(!m_tab->firmGrid()->isEnabled());
        QVERIFY(control<QLabel>("Favore_Label")->isVisible());
        QVERIFY(control<QLabel>("Favore_Label")->text().startsWith(
            QStringLiteral("В данной закладке фирмы осутствуют!\n\n\n\n")));
        QVERIFY(!m_tab->firmGrid()->popupEnabled());
        QVERIFY(!control<QToolButton>("ClearFavore_Button")->isEnabled());
        QVERIFY(control<QToolButton>("RemoveFavore_Button")->isEnabled());
        QVERIFY(!card()->hasNodes());
        QCOMPARE(bookmarks(0), 2); // firm 99 stays stored
    }

    // The card follows 100 ms after the selection, once per row, and again on every showing of the tab.
    void cardFollowsTheSelectionWithItsRubrics()
    {
        m_store->insert(0, 1);
        m_tab->Favore_Grid_Refresh(0, BookmarkTexts::defaultListName());
        QTRY_VERIFY(card()->hasNodes());
        QCOMPARE(m_tab->lastReadRow(), 1);
        QCOMPARE(m_tab->lastCard().firmId, 1);
        QCOMPARE(card()->rubricTexts(), QStringList{QStringLiteral("аптеки")});
        m_tab->firmGrid()->selectRow(1);
        QTRY_COMPARE(m_tab->lastCard().firmId, 2);
        // The showing tells the window that the page's content is the one to print and save.
        QSignalSpy told(m_tab, &Favorit_Tab::listContentChanged);
        m_tab->Favorit_TabShow();
        QCOMPARE(told.count(), 1);
        QCOMPARE(m_tab->lastReadRow(), 0);
        QTRY_COMPARE(m_tab->lastReadRow(), 2);
    }

    // A duplicate name warns and keeps the dialog open; a further letter hides the warning; the new list
    // is created trimmed with the largest id + 1, made current and shown.
    void newListDialog()
    {
        TAddFavore_Form* form = control<TAddFavore_Form>("TAddFavore_Form");
        bool sawWarning = false, warningHidden = false;
        whenModal([&](QWidget*) {
            QVERIFY(!test::control<QPushButton>(form, "Button_Add")->isEnabled());
            test::typeText(test::control<QLineEdit>(form, "Edit_Name"), QStringLiteral("  Поставщики "));
            QVERIFY(test::control<QLabel>(form, "Image_Ok")->isVisible());
            QTest::mouseClick(test::control<QPushButton>(form, "Button_Add"), Qt::LeftButton);
            sawWarning = test::control<QLabel>(form, "Label_Fail")->isVisible() && form->isVisible();
            test::typeText(test::control<QLineEdit>(form, "Edit_Name"), QStringLiteral("2"));
            warningHidden = !test::control<QLabel>(form, "Label_Fail")->isVisible();
            QTest::keyClick(test::control<QLineEdit>(form, "Edit_Name"), Qt::Key_Return);
        });
        m_tab->AddFavore_ButtonClick();
        QVERIFY(sawWarning);
        QVERIFY(warningHidden);
        const std::vector<BookmarkList> lists = m_store->lists();
        QCOMPARE(lists.size(), size_t(3));
        QCOMPARE(lists.back().name, QStringLiteral("Поставщики 2"));
        QCOMPARE(lists.back().id, 2);
        QCOMPARE(m_tab->CurrentListId, 2);
        QCOMPARE(control<QComboBox>("Favore_Combo")->currentText(), QStringLiteral("Поставщики 2"));
        QVERIFY(control<QToolButton>("RemoveFavore_Button")->isEnabled());
        QCOMPARE(captions(submenu(0)).first(), QStringLiteral("Поставщики 2=N2"));
    }

    // Removing asks first and deletes the list with its bookmarks; the default list is shown after.
    // Clearing empties the list and keeps it.
    void removeAndClearTheCurrentList()
    {
        control<QComboBox>("Favore_Combo")->setCurrentIndex(control<QComboBox>("Favore_Combo")->findData(1));
        m_tab->Favore_ComboChange();
        whenModal([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        m_tab->RemoveFavore_ButtonClick();
        QCOMPARE(m_store->lists().size(), size_t(2));

        whenModal([this](QWidget*) {
            QCOMPARE(test::control<QLineEdit>(control<TConfirmFavore_Form>("TRemoveFavore_Form"), "Edit_Name")
                         ->text(),
                     QStringLiteral("Поставщики"));
            test::control<QPushButton>(control<TConfirmFavore_Form>("TRemoveFavore_Form"), "Button_Confirm")
                ->click();
        });
        m_tab->RemoveFavore_ButtonClick();
        QCOMPARE(m_store->lists().size(), size_t(1));
        QCOMPARE(bookmarks(1), 0);
        QCOMPARE(m_tab->CurrentListId, 0);
        QCOMPARE(control<QComboBox>("Favore_Combo")->currentText(), BookmarkTexts::defaultListName());
        QCOMPARE(m_tab->Query_Select_Favore_Firms()->rowCount(), 2);
        QVERIFY(!control<QToolButton>("RemoveFavore_Button")->isEnabled());
        QCOMPARE(submenu(0)->actions().size(), 1);

        whenModal([this](QWidget*) {
            test::control<QPushButton>(control<TConfirmFavore_Form>("TClearFavore_Form"), "Button_Confirm")
                ->click();
        });
        m_tab->ClearFavore_ButtonClick();
        QCOMPARE(bookmarks(0), 0);
        QCOMPARE(m_store->lists().size(), size_t(1));
        QVERIFY(control<QLabel>("Favore_Label")->isVisible());
        QVERIFY(!control<QToolButton>("ClearFavore_Button")->isEnabled());
    }

    // The confirmations ask their question in full in the body (a narrow title bar cuts it), and none of
    // the three modal dialogs offers to minimise or maximise.
    void dialogsAskInTheirBodyWithoutMinimiseOrMaximise_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("remove") << "RemoveFavore_Form";
        QTest::newRow("clear") << "ClearFavore_Form";
        QTest::newRow("new list") << "AddFavore_Form";
    }
    void dialogsAskInTheirBodyWithoutMinimiseOrMaximise()
    {
        QFETCH(QString, dialog);
        QDialog* form = dialog == QLatin1String("RemoveFavore_Form") ? static_cast<QDialog*>(control<TConfirmFavore_Form>("TRemoveFavore_Form"))
                        : dialog == QLatin1String("ClearFavore_Form") ? static_cast<QDialog*>(control<TConfirmFavore_Form>("TClearFavore_Form"))
                                                                        : static_cast<QDialog*>(control<TAddFavore_Form>("TAddFavore_Form"));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint); // else the window manager adds every button
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        auto* confirm = qobject_cast<TConfirmFavore_Form*>(form);
        if (!confirm)
            return;
        bool checked = false;
        whenModal([&](QWidget*) {
            QLabel* question = test::control<QLabel>(confirm, "Question_Label");
            QVERIFY(question->isVisible());
            QCOMPARE(question->text(), confirm->windowTitle());
            const QRect shown(question->mapTo(confirm, QPoint()), question->size());
            QVERIFY(confirm->rect().contains(shown));
            QVERIFY(question->heightForWidth(question->width()) <= question->height());
            checked = true;
            confirm->reject();
        });
        QVERIFY(!confirm->confirm(QStringLiteral("Поставщики")));
        QVERIFY(checked);
    }

    // One firm from the firm list: added, then reported as there; the bookmarks tab shows that list.
    void addOneFirmTwice()
    {
        m_firmsTab->firmGrid()->selectRow(0); // АПТЕКА
        choose(0, QStringLiteral("Поставщики"));
        QVERIFY(windowControl<StatusPanel>("Panel_Favore_Added")->isVisible());
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Added")->label()->text(),
                 QStringLiteral("Фирма добавлена"));
        QCOMPARE(m_tab->CurrentListId, 1);
        QCOMPARE(control<QComboBox>("Favore_Combo")->currentText(), QStringLiteral("Поставщики"));
        QCOMPARE(header(m_tab->Query_Select_Favore_Firms()), QStringLiteral("Наименование предприятия (1)"));
        choose(0, QStringLiteral("Поставщики"));
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Added")->label()->text(),
                 QStringLiteral("Фирма в избранном уже есть!"));
        QCOMPARE(bookmarks(1), 1); // firm 1 once
        choose(0, QStringLiteral("По умолчанию"));
        QCOMPARE(bookmarks(0), 3);
    }

    // Every firm of a search result, twice; the entry is on only while a search result is shown.
    void addAllFirmsOfASearch()
    {
        QVERIFY(!m_firmsTab->addAllToBookmarks()->isEnabled());
        m_firmsTab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("А"));
        m_firmsTab->NameSearch();
        QVERIFY(m_firmsTab->addAllToBookmarks()->isEnabled());
        const int found = m_firmsTab->rowCount();
        QVERIFY(found >= 3);
        choose(1, QStringLiteral("Поставщики"));
        QVERIFY(!windowControl<ProgressPanel>("Panel_Firms_Added")->isVisible());
        QCOMPARE(windowControl<ProgressPanel>("Panel_Firms_Added")->countLabel()->text(),
                 QStringLiteral("Добавлено фирм: %1 из %2").arg(found - 1).arg(found));
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Added")->label()->text(),
                 QStringLiteral("Фирмы добавлены"));
        QCOMPARE(m_tab->Query_Select_Favore_Firms()->rowCount(), found);
        choose(1, QStringLiteral("Поставщики"));
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Added")->label()->text(),
                 QStringLiteral("Фирмы в избранном уже есть!"));
    }

    // The bulk add holds the event loop, so the panel paints its count itself as the walk goes: with no
    // wait between paints, every count is painted, after the "0 of N" of the panel's first paint. Once
    // hidden, the list under it is painted before the event loop runs again, so no stale count stays.
    // The first paint is of the whole window (the closed menu may have covered any part of it).
    void progressIsPaintedDuringTheAdd()
    {
        m_firmsTab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("А"));
        m_firmsTab->NameSearch();
        QCoreApplication::processEvents();
        const int found = m_firmsTab->rowCount();
        ProgressPanel* panel = windowControl<ProgressPanel>("Panel_Firms_Added");
        panel->setRepaintInterval(0);
        QStringList expected{QStringLiteral("Добавлено фирм: 0 из %1").arg(found)};
        for (int i = 0; i < found; ++i)
            expected << QStringLiteral("Добавлено фирм: %1 из %2").arg(i).arg(found);
        {
            PaintRecorder painted(panel->countLabel());
            PaintRecorder list(m_firmsTab->firmGrid()->viewport(),
                               [panel] { return panel->isVisible() ? QStringLiteral("under") : QStringLiteral("bare"); });
            PaintRecorder elsewhere(m_firmsTab->findChild<QLineEdit*>(QStringLiteral("Find_edit")),
                                    [panel] { return panel->isVisible() ? QStringLiteral("during") : QString(); });
            choose(1, QStringLiteral("Поставщики"));
            QCOMPARE(painted.texts, expected);
            QVERIFY2(list.texts.contains(QStringLiteral("bare")), qPrintable(list.texts.join(QLatin1Char(' '))));
            QVERIFY(elsewhere.texts.contains(QStringLiteral("during")));
        }
        QVERIFY(!panel->isVisible());
    }

    // Between two paints of a walk at least 100 ms pass, so a long add is not slowed by its panel, and
    // each paint shows a later count.
    void progressPaintsAtMostEvery100ms()
    {
        ProgressPanel* panel = windowControl<ProgressPanel>("Panel_Firms_Added");
        PaintRecorder painted(panel->countLabel());
        panel->begin(10);
        for (int i = 0; i < 10; ++i) {
            panel->setCount(i, 10);
            QTest::qSleep(35);
        }
        panel->end();
        QCOMPARE(panel->countLabel()->text(), QStringLiteral("Добавлено фирм: 9 из 10"));
        QVERIFY2(painted.texts.size() >= 2, qPrintable(painted.texts.join(QLatin1Char('|'))));
        QVERIFY(painted.texts.size() <= 4);
        for (size_t k = 1; k < painted.atNs.size(); ++k) {
            QVERIFY2(painted.atNs[k] - painted.atNs[k - 1] >= 100'000'000 - 500'000,
                     qPrintable(QString::number(painted.atNs[k] - painted.atNs[k - 1])));
            const auto count = [&](qsizetype i) { return painted.texts[i].section(QLatin1Char(' '), 2, 2).toInt(); };
            QVERIFY(count(qsizetype(k)) > count(qsizetype(k) - 1));
        }
    }

    // The fixed text and the largest count are shown whole in the 300 × 50 panel, in the program's font
    // and in larger or wider ones.
    void progressPanelShowsItsWholeText_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("Arial 9 pt, the program's font") << QFont(QStringLiteral("Arial"), 9);
        QTest::newRow("Arial 12 pt") << QFont(QStringLiteral("Arial"), 12);
        QTest::newRow("DejaVu Sans 9 pt, a wider face") << QFont(QStringLiteral("DejaVu Sans"), 9);
        QTest::newRow("a 20-pixel font") << [] {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(20);
            return f;
        }();
    }
    void progressPanelShowsItsWholeText()
    {
        QFETCH(QFont, font);
        const QFont before = QApplication::font();
        QApplication::setFont(font);
        QWidget host;
        host.resize(600, 400);
        auto* panel = new ProgressPanel(&host, QStringLiteral("Panel_Firms_Added"), QStringLiteral("Label_Firms_Added"));
        QApplication::setFont(before);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        panel->begin(150000);
        panel->setCount(149999, 150000);
        panel->end();
        panel->show(); // as the walk showed it, with its last count
        QCoreApplication::processEvents();
        QCOMPARE(panel->size(), QSize(300, 50));
        QCOMPARE(panel->titleLabel()->text(), QStringLiteral("Пожалуйста подождите, добавляем в избранное"));
        QCOMPARE(panel->countLabel()->text(), QStringLiteral("Добавлено фирм: 149999 из 150000"));
        for (QLabel* label : {panel->titleLabel(), panel->countLabel()}) {
            QVERIFY2(label->width() >= label->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(label->text()).arg(label->width()).arg(label->sizeHint().width())));
            QVERIFY(label->height() >= label->sizeHint().height());
            QVERIFY(panel->contentsRect().contains(label->geometry()));
        }
    }

    // A bulk add that User.dat refuses keeps nothing: the status says the bookmarks were not saved, not
    // that they were there already, and the message box names the reason.
    void aRefusedBulkAddSaysItWasNotSaved()
    {
        m_user->execute(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON Favore_firms "
                                       "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        m_firmsTab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("А"));
        m_firmsTab->NameSearch();
        QString message;
        whenModal([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            message = box->text();
            box->accept();
        });
        choose(1, QStringLiteral("Поставщики"));
        QCOMPARE(message, QStringLiteral("Не удалось сохранить избранное: disk is full"));
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Added")->label()->text(),
                 QStringLiteral("Не удалось сохранить избранное"));
        QCOMPARE(bookmarks(1), 0);
    }

    // A rubric partly bookmarked, then fully, and an empty rubric; a firm of a rubric.
    void addRubricsAndTheirFirms()
    {
        StatusPanel* panel = windowControl<StatusPanel>("Panel_Favore_Activity_Added");
        choose(2, QStringLiteral("По умолчанию")); // firm 2 of rubric 10 is there already
        QCOMPARE(panel->label()->text(), QStringLiteral("Рубрика добавлена"));
        QCOMPARE(bookmarks(0), 4);
        choose(2, QStringLiteral("По умолчанию"));
        QCOMPARE(panel->label()->text(), QStringLiteral("Рубрика в избранном уже есть!"));
        // The rubric under the right click counts, though its firms follow the selection later.
        m_activityTab->rubricGrid()->selectRow(1);
        choose(2, QStringLiteral("Поставщики"));
        QCOMPARE(panel->label()->text(), QStringLiteral("Рубрика пустая!"));

        m_activityTab->rubricGrid()->selectRow(0);
        m_activityTab->Timer_Read_Activity();
        m_activityTab->firmGrid()->selectRow(2);
        choose(3, QStringLiteral("Поставщики"));
        QCOMPARE(windowControl<StatusPanel>("Panel_Favore_Activity_Firms_Added")->label()->text(),
                 QStringLiteral("Фирма добавлена"));
        QCOMPARE(bookmarks(1), 1);
    }

    // The panel stays 2200 ms after its latest message, then hides with its default text back.
    void statusPanelTiming()
    {
        StatusPanel* panel = windowControl<StatusPanel>("Panel_Favore_Added");
        m_firmsTab->firmGrid()->selectRow(0);
        choose(0, QStringLiteral("По умолчанию"));
        QTest::qWait(1200);
        choose(0, QStringLiteral("По умолчанию")); // "already there", and a new hide
        QCOMPARE(panel->label()->text(), QStringLiteral("Фирма в избранном уже есть!"));
        QTest::qWait(1500); // 2700 ms after the first message
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 1500);
        QCOMPARE(panel->label()->text(), QStringLiteral("Фирма добавлена"));
    }

    // A panel whose tab the user left before its hide is gone when the tab comes back.
    void statusPanelHidesWhileItsTabIsAway()
    {
        StatusPanel* panel = windowControl<StatusPanel>("Panel_Favore_Added");
        panel->setHideAfter(50);
        m_firmsTab->firmGrid()->selectRow(0);
        choose(0, QStringLiteral("По умолчанию"));
        QVERIFY(panel->isVisible());
        m_firmsTab->hide();
        QTest::qWait(150);
        m_firmsTab->show();
        QVERIFY(!panel->isVisible());
        QCOMPARE(panel->label()->text(), QStringLiteral("Фирма добавлена"));
    }

    void statusPanelPlacement_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<int>("inset");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("first row: below") << QRect(0, 20, 500, 20) << 221 << QPoint(279, 40);
        QTest::newRow("top 50: below") << QRect(0, 50, 500, 20) << 221 << QPoint(279, 70);
        QTest::newRow("top 51: above") << QRect(0, 51, 500, 20) << 221 << QPoint(279, 25);
        QTest::newRow("rubric list") << QRect(0, 120, 400, 20) << 231 << QPoint(169, 94);
    }
    void statusPanelPlacement()
    {
        QFETCH(QRect, cell);
        QFETCH(int, inset);
        QFETCH(QPoint, at);
        QCOMPARE(StatusPanel::placement(cell, inset), at);
    }

    // Delete removes the selected firm without asking and selects the firm that moved into its row, or
    // the new last one; the last firm leaves the empty list, the focus on the selector and the message.
    // The row leaves the model as one removal: the list is not read again.
    void deleteSelectsTheNeighbour()
    {
        // Only firms of the directory, so the list can be emptied.
        m_store->deleteBookmark(0, 99);
        for (const qint32 f : {1, 3, 4})
            m_store->insert(0, f);
        m_tab->Favore_Grid_Refresh(0, BookmarkTexts::defaultListName()); // АПТЕКА БАНК ВЕСНА ГАЛС
        QTRY_COMPARE(m_tab->lastCard().firmId, 1);
        ListRowsModel* model = m_tab->Query_Select_Favore_Firms();
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        m_tab->firmGrid()->setFocus();
        m_tab->firmGrid()->selectRow(1);
        // As a keyboard sends it: with the character 0x7F, which the type-ahead must not take.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
        QApplication::sendEvent(m_tab->firmGrid(), &del);
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->name(r);
        QCOMPARE(names, QStringList({QStringLiteral("АПТЕКА"), QStringLiteral("ВЕСНА"), QStringLiteral("ГАЛС")}));
        QCOMPARE(header(model), QStringLiteral("Наименование предприятия (3)"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(bookmarks(0), 3); // БАНК's bookmark is gone
        QCOMPARE(m_tab->firmGrid()->currentRow(), 1);
        // The card follows the firm that moved into the row.
        QCOMPARE(m_tab->lastReadRow(), 0);
        QTRY_COMPARE(m_tab->lastCard().firmId, 3);
        QCOMPARE(control<StatusPanel>("Panel_Favore_Deleted")->label()->text(), QStringLiteral("Фирма удалена из избранного"));
        QVERIFY(control<StatusPanel>("Panel_Favore_Deleted")->isVisible());

        m_tab->firmGrid()->selectRow(2);
        m_tab->Menu_Delete_FavoreClick();
        QCOMPARE(m_tab->firmGrid()->currentRow(), 1);
        QCOMPARE(m_tab->Query_Select_Favore_Firms()->name(1), QStringLiteral("ВЕСНА"));

        m_tab->Menu_Delete_FavoreClick();
        m_tab->Menu_Delete_FavoreClick();
        QCOMPARE(m_tab->Query_Select_Favore_Firms()->rowCount(), 0);
        QVERIFY(control<QLabel>("Favore_Label")->isVisible());
        QVERIFY(!m_tab->firmGrid()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), control<QComboBox>("Favore_Combo"));
        QVERIFY(control<StatusPanel>("Panel_Favore_Deleted")->isVisible());
        QCOMPARE(bookmarks(0), 0);
    }
};

QTEST_MAIN(TestBookmarksTab)
#include "tst_bookmarkstab.moc"
