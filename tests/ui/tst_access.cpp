// Using the program without the eyes or without the mouse: every control a screen reader reaches has a
// name, a step in a list is announced once, the pointer never takes typed text from a field, and the
// dialogs and the banner strip answer the keyboard.
#include "Controls.h"
#include "DemoCity.h"
#include "Typing.h"
#include "WindowControls.h"
#include "core/ProgramFolder.h"
#include "ui/Help.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/BookmarkDialogs.h"
#include "ui/dialogs/ChangeLogWindow.h"
#include "ui/dialogs/ReportWindow.h"
#include "ui/dialogs/SearchForm.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/ResultGrid.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace tl;
using namespace tl::ui;

namespace {

// Roles a user operates; their items (cells, lines of a tree) are named by their text and not walked.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Views whose items collectUnnamed leaves alone: the view itself must have a name, but its cells,
// lines or entries are not visited.
bool isItemView(QAccessible::Role role)
{
    return role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
}

// Builds one entry of the failure message, such as "QLineEdit#Find_edit role 42": the class, the
// object name if there is one, and the numeric value of the role. An interface without a QObject
// behind it gets "?" for its class.
QString describe(QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    QString text = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    if (object && !object->objectName().isEmpty())
        text += QLatin1Char('#') + object->objectName();
    return text + QStringLiteral(" role %1").arg(int(iface->role()));
}

// Shown, operable controls under iface whose accessible name is empty. A control is interactive by its
// role or because it takes the keyboard focus.
void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0)
{
    // A null or invalid interface ends this branch, so the callers can pass on what child()
    // returns unchecked. The depth limit ends the recursion even if an interface reports one of
    // its ancestors as its child.
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    // A hidden control takes its whole subtree out of the walk. Controls on a page that is not
    // open are therefore not checked, which is why the test opens the page it wants before
    // walking.
    if (state.invisible)
        return;
    const QAccessible::Role role = iface->role();
    // The focusable state catches custom widgets whose role is not in isInteractive. Scroll bars,
    // windows and dialogs may report it too without being controls that need a name, so they are
    // left out of this second condition.
    const bool operable = isInteractive(role) || (state.focusable && role != QAccessible::ScrollBar &&
                                                  role != QAccessible::Window && role != QAccessible::Dialog);
    // Trimming makes a name of blanks count as no name, since a screen reader would say nothing
    // for it.
    if (operable && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(iface);
    // This comes after the name check, so a view or combo box is still reported itself. Going
    // further down would report its items, or the inner list and editor of a combo box, as
    // controls of their own.
    if (isItemView(role) || role == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// Collects over the whole tree instead of stopping at the first hit, so one failing run lists all
// the controls to be named.
QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// The accessibility events of one kind that reach the platform while counting.
struct EventCounter {
    // The lists are static because installUpdateHandler takes a plain function pointer, which
    // cannot carry an object. Two counters alive at once would share and clear the same lists, so
    // a test holds one at a time.
    static inline QList<QObject*> focusTargets;
    // What a screen reader reads for each focus event: the name of the child it names, or of its object.
    static inline QStringList focusNames;
    static void handler(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::Focus) {
            focusTargets << event->object();
            // For an event about a child, this is the interface of that child, such as a cell,
            // while object() is still the whole grid. A null interface adds an empty name, which
            // keeps focusNames the same length as focusTargets.
            QAccessibleInterface* target = event->accessibleInterface();
            focusNames << (target ? target->text(QAccessible::Name) : QString());
        }
        if (event->type() == QAccessible::Alert)
            alerts << event->object();
    }
    static inline QList<QObject*> alerts;
    EventCounter()
    {
        // The lists outlive the counter, so what an earlier test collected is dropped before the
        // handler starts to add to them.
        focusTargets.clear();
        focusNames.clear();
        alerts.clear();
        QAccessible::installUpdateHandler(&EventCounter::handler);
    }
    // Runs also when a failed QVERIFY or a QSKIP leaves the test early, so the handler does not go
    // on recording into the next test.
    ~EventCounter() { QAccessible::installUpdateHandler(nullptr); }
};

// The captions of grid's shown columns, in the order its header shows them, and what a screen reader
// should read for each of them in row.
QStringList shownCaptions(const ResultGrid* grid)
{
    QStringList captions;
    const QHeaderView* header = grid->horizontalHeader();
    // Walks the positions on screen and turns each into a model column, because a header may show
    // its columns in another order than the model. count() includes hidden sections, hence the
    // check on each.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            captions << grid->model()->headerData(column, Qt::Horizontal).toString();
    }
    return captions;
}
// Takes the columns in the same order and with the same exclusions as shownCaptions, so entry i of
// both lists belongs to the same column.
QStringList shownCells(const ResultGrid* grid, int row)
{
    QStringList cells;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        const QModelIndex index = grid->model()->index(row, column);
        const QString spoken = index.data(Qt::AccessibleTextRole).toString();
        // The text set for screen readers wins over the shown one; a cell without it is expected
        // to be read as displayed.
        cells << (spoken.isEmpty() ? index.data().toString() : spoken);
    }
    return cells;
}

// The names of the first count children of iface after the first skip.
QStringList childNames(QAccessibleInterface* iface, int skip, int count)
{
    QStringList names;
    // With three captions, skip 3 and count 3 read children 3, 4 and 5: the first data row, right
    // after the three header cells.
    for (int i = skip; i < skip + count; ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A child that is null becomes a visible marker, so the comparison of the lists fails with
        // readable text instead of a crash here.
        names << (child ? child->text(QAccessible::Name) : QStringLiteral("<none>"));
    }
    return names;
}

// Delivers a move without buttons straight to the middle of the widget. The real pointer stays
// where it is, and the widget has handled the event when this returns.
void moveOver(QWidget* widget)
{
    const QPointF at(widget->width() / 2, widget->height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Types into whatever has the focus at the moment, as a keyboard does, and not into a given field.
// If a hover has moved the focus, the letters go elsewhere and the caller's comparison of the
// field shows it.
void typeIntoFocus(const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    // A failure here returns from this helper alone: the test is marked as failed, but its caller
    // runs on.
    QVERIFY(focus);
    test::typeText(focus, text);
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_demo;

    // Gives each test a new window over the one demo folder that initTestCase fills. A null result
    // means that creation failed or that the window did not appear in time, so callers check it
    // before use.
    std::unique_ptr<TForm_Main> openWindow()
    {
        auto window = std::make_unique<TForm_Main>(ProgramFolder(m_demo), EditionSettings::defaults());
        // The window is created in two steps: FormCreate must succeed before the window is shown
        // or its controls are looked up.
        if (!window->FormCreate())
            return nullptr;
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard paths to test locations, so the windows neither read nor change the
        // settings of the user running the tests. It has to come before the first window is
        // opened.
        QStandardPaths::setTestModeEnabled(true);
        m_demo = m_dir.filePath(QStringLiteral("demo"));
        demo::makeDemoCity({m_demo, 120, 11});
        QAccessible::setActive(true);
    }

    void everyShownControlHasAName_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("firm list with the card") << "firms";
        QTest::newRow("firm list with the map") << "map";
        QTest::newRow("rubric list") << "rubrics";
        QTest::newRow("reference page") << "reference";
        QTest::newRow("bookmarks") << "bookmarks";
        QTest::newRow("about box") << "about";
        QTest::newRow("extended search") << "search";
        QTest::newRow("new bookmark list") << "newList";
        QTest::newRow("remove bookmark list") << "removeList";
        QTest::newRow("clear bookmark list") << "clearList";
        QTest::newRow("help window") << "help";
        QTest::newRow("print preview") << "preview";
        QTest::newRow("change log") << "changes";
        // This row and the next three match no branch of the test. They are object names, which
        // its last branch looks up among the window's children.
        QTest::newRow("program update") << "Dl_Prg";
        QTest::newRow("database update") << "Dl_Base";
        QTest::newRow("update done") << "Dl_Success";
        QTest::newRow("download") << "Web_Download";
    }
    void everyShownControlHasAName()
    {
        QFETCH(QString, shown);
        auto window = openWindow();
        QVERIFY(window);
        QWidget* target = window.get();
        // Declared after window and so destroyed before it. The dialogs have the window as their
        // parent, which would otherwise delete them first and leave this pointer to delete them
        // again. It stays empty for pages and for children found by name.
        std::unique_ptr<QWidget> owned;
        QPrinter printer;
        if (shown == QLatin1String("firms") || shown == QLatin1String("map")) {
            // Index 1 of the card tabs is the map and index 0 the card; both rows look at the same
            // firm list.
            test::firmsTab(window.get())->cardTabs()->setCurrentIndex(shown == QLatin1String("map") ? 1 : 0);
        } else if (shown == QLatin1String("rubrics")) {
            test::mainTabs(window.get())->setCurrentIndex(1);
        } else if (shown == QLatin1String("reference")) {
            test::mainTabs(window.get())->setCurrentIndex(2);
        } else if (shown == QLatin1String("bookmarks")) {
            test::mainTabs(window.get())->setCurrentIndex(4);
        } else if (shown == QLatin1String("about")) {
            owned = std::make_unique<TAboutBox>(EditionSettings::defaults(), window.get());
        } else if (shown == QLatin1String("search")) {
            owned = std::make_unique<TSearch_Form>([](const SearchFields&, const FirmSearch&) {}, window.get());
        } else if (shown == QLatin1String("newList")) {
            owned = std::make_unique<TAddFavore_Form>([](const QString&) { return NewListResult{}; }, window.get());
        } else if (shown == QLatin1String("removeList")) {
            owned.reset(makeRemoveFavoreForm(window.get()));
        } else if (shown == QLatin1String("clearList")) {
            owned.reset(makeClearFavoreForm(window.get()));
        } else if (shown == QLatin1String("help")) {
            owned = std::make_unique<HelpWindow>(window.get());
        } else if (shown == QLatin1String("preview")) {
            owned.reset(makeReportPreview(window.get(), &printer, ReportContent{}));
        } else if (shown == QLatin1String("changes")) {
            owned = std::make_unique<ChangeLogWindow>(EditionSettings::defaults(), window.get());
        } else {
            // These windows already exist as children of the main window, so they are borrowed
            // from it and not put into owned.
            target = window->findChild<QWidget*>(shown);
            QVERIFY(target);
        }
        if (owned)
            target = owned.get();
        // For a page the target is still the main window, which openWindow has already shown. A
        // dialog has to be on screen first, because the walk passes over what is invisible.
        if (target != window.get()) {
            target->show();
            QVERIFY(QTest::qWaitForWindowExposed(target));
        }
        // Lets the pending events of a page switch or a new dialog run, so that the walk sees the
        // final visibility of the controls.
        QApplication::processEvents();
        const QStringList unnamed = unnamedControls(target);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        if (target != window.get())
            target->close();
    }

    void fieldsAreNamedForWhatTheyHold()
    {
        TSearch_Form form([](const SearchFields&, const FirmSearch&) {});
        // Looks the control up as a plain QWidget, so one helper serves the combo box and the line
        // edits alike.
        const auto nameOf = [&](const char* name) {
            return QAccessible::queryAccessibleInterface(test::control<QWidget>(&form, name))
                ->text(QAccessible::Name);
        };
        QCOMPARE(nameOf("Streets_Combo"), QStringLiteral("Улица"));
        QCOMPARE(nameOf("Home_Edit"), QStringLiteral("Дом"));
        QCOMPARE(nameOf("Office_Edit"), QStringLiteral("Офис"));
    }

    // The card's pictures tell each line's kind to the eye; a screen reader hears it before the line.
    void cardLinesTellTheirKind()
    {
        const auto node = [](CardNode::Kind kind, const QString& text, const QString& link = {}) {
            CardNode n;
            n.kind = kind;
            n.text = text;
            n.link = link;
            return n;
        };
        FirmCard card;
        CardNode address = node(CardNode::Kind::Address, QStringLiteral("ул. Ленина, 5"));
        address.linkId = 7;
        // The phone is a child of the address, and the tree is expected to keep that nesting: it
        // is read below as child 0 of the first top-level item.
        address.children.push_back(node(CardNode::Kind::Phone, QStringLiteral("52-07-39")));
        card.nodes.push_back(address);
        card.nodes.push_back(node(CardNode::Kind::Email, QStringLiteral("a@b.ru"), QStringLiteral("mailto:a@b.ru")));
        card.nodes.push_back(node(CardNode::Kind::Site, QStringLiteral("www.b.ru"), QStringLiteral("www.b.ru")));
        CardView view(QStringLiteral("Details"), QStringLiteral("Rubrics"));
        view.showCard(card);
        QTreeWidget* tree = view.details();
        // Reads the role meant for screen readers, apart from text(0), which is the line as
        // displayed.
        const auto spoken = [](const QTreeWidgetItem* item) { return item->data(0, Qt::AccessibleTextRole).toString(); };
        QCOMPARE(spoken(tree->topLevelItem(0)), QStringLiteral("Адрес: ул. Ленина, 5"));
        QCOMPARE(spoken(tree->topLevelItem(0)->child(0)), QStringLiteral("Телефон: 52-07-39"));
        QCOMPARE(spoken(tree->topLevelItem(1)), QStringLiteral("E-mail: a@b.ru"));
        QCOMPARE(spoken(tree->topLevelItem(2)), QStringLiteral("Сайт: www.b.ru"));
        // What is shown stays the line itself.
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("52-07-39"));
    }

    // A pointer passing over the map or the list while the user types in the name search leaves the
    // focus, and the letters typed next, in the field.
    void hoverLeavesTheTypedText_data()
    {
        QTest::addColumn<bool>("thenList");
        QTest::newRow("over the map") << false;
        QTest::newRow("over the map, then the firm list") << true;
    }
    void hoverLeavesTheTypedText()
    {
        QFETCH(bool, thenList);
        auto window = openWindow();
        QVERIFY(window);
        Firms_Tab* firms = test::firmsTab(window.get());
        firms->cardTabs()->setCurrentIndex(1);
        auto* field = test::control<QLineEdit>(window.get(), "Find_edit");
        field->setFocus();
        QVERIFY(field->hasFocus());
        // The word is typed in two halves with the hover in between. The field shows capitals, so
        // "ка" and "фе" must end as "КАФЕ"; a focus lost to the map would leave "КА".
        typeIntoFocus(QStringLiteral("ка"));
        moveOver(test::control<QWidget>(window.get(), "GIS"));
        if (thenList)
            moveOver(firms->firmGrid()->viewport());
        typeIntoFocus(QStringLiteral("фе"));
        QCOMPARE(field->text(), QStringLiteral("КАФЕ"));
        QVERIFY(field->hasFocus());

        // Away from a text field the hover focus stays as it was: the map takes it from the list.
        firms->firmGrid()->setFocus();
        moveOver(test::control<QWidget>(window.get(), "GIS"));
        QVERIFY(test::control<QWidget>(window.get(), "GIS")->hasFocus());
    }

    // The card refilled for a new row shows its first line without announcing it: the one focus event
    // of an arrow step is the list's.
    void aListStepIsAnnouncedOnce()
    {
        auto window = openWindow();
        QVERIFY(window);
        Firms_Tab* firms = test::firmsTab(window.get());
        ResultGrid* grid = firms->firmGrid();
        // A widget has the keyboard focus only while its window is the active one, so the test
        // waits for that before it relies on setFocus.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus();
        QVERIFY(grid->hasFocus());
        // Qt builds accessibility events only while a screen reader's bridge is active, which the
        // offscreen platform never is: the count is taken where the bus is on.
        if (!QAccessible::isActive())
            QSKIP("no active accessibility bridge");
        // Created after setFocus, so the focus event of entering the list is not counted with that
        // of the arrow step.
        EventCounter counter;
        QTest::keyClick(grid, Qt::Key_Down);
        // The card is refilled by a timer after the step. Counting before it has stopped would
        // miss an extra focus event raised by the refill.
        QTRY_VERIFY(!firms->cardReadTimer().isActive());
        QTest::qWait(30); // the rubric tree follows the card's selection a moment later
        QCOMPARE(EventCounter::focusTargets.size(), 1);
        QCOMPARE(EventCounter::focusTargets.first(), grid);
    }

    // A result grid reads the columns it shows and nothing else: a firm's hidden number and flags stay
    // unspoken. Every grid of the window, its header row and its first row, as a table and as children.
    void aGridReadsOnlyItsShownColumns()
    {
        auto window = openWindow();
        QVERIFY(window);
        // Opens the rubric page so that its grids are visible for the pointer check below. The
        // grids of the other pages are found and checked too, except for that part.
        test::mainTabs(window.get())->setCurrentIndex(1);
        QApplication::processEvents();
        int withHiddenColumns = 0;
        for (ResultGrid* grid : window->findChildren<ResultGrid*>()) {
            const QByteArray name = grid->objectName().toUtf8();
            QVERIFY2(grid->model(), name);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
            QVERIFY2(iface && iface->tableInterface(), name);
            QAccessibleTableInterface* table = iface->tableInterface();
            const QStringList captions = shownCaptions(grid);
            const int rows = grid->model()->rowCount();
            // Counts the grids that really prove something: they have rows, and their header shows
            // fewer columns than the model holds.
            if (captions.size() < grid->model()->columnCount() && rows > 0)
                ++withHiddenColumns;
            QVERIFY2(table->columnCount() == captions.size(), name);
            QVERIFY2(table->rowCount() == rows, name);
            // The children are the header row followed by the data rows, over shown columns alone.
            // Two rows with one shown column make (2 + 1) * 1 = 3 children, however many columns
            // are hidden.
            QVERIFY2(iface->childCount() == (rows + 1) * captions.size(), name);
            QCOMPARE(childNames(iface, 0, int(captions.size())), captions);
            if (rows == 0)
                continue;
            const QStringList firstRow = shownCells(grid, 0);
            QCOMPARE(childNames(iface, int(captions.size()), int(captions.size())), firstRow);
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column) {
                QAccessibleInterface* cell = table->cellAt(0, column);
                QVERIFY2(cell && cell->role() == QAccessible::Cell, name);
                // Row 0 follows the header cells, so with two captions the cell in column 1 is
                // child 2 + 1 = 3.
                QCOMPARE(iface->indexOfChild(cell), int(captions.size()) + column);
                // The index counts shown columns, not model columns, so a hidden column before
                // this one leaves no gap in the numbering.
                QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
                cells << cell->text(QAccessible::Name);
                // A reader asking what lies under the pointer gets the same cell.
                const QPoint middle = cell->rect().center();
                // The cell's rectangle is in screen coordinates and is mapped back to the
                // viewport. A cell scrolled out of view, or one in a grid on a closed page, cannot
                // lie under the pointer and is not asked for.
                if (grid->isVisible() && grid->viewport()->rect().contains(grid->viewport()->mapFromGlobal(middle)))
                    QCOMPARE(iface->childAt(middle.x(), middle.y()), cell);
            }
            QCOMPARE(cells, firstRow);
        }
        // The firm lists hide their firm's number and flags: without them the walk shows nothing.
        QVERIFY(withHiddenColumns >= 2);
    }

    // The focus event of a step in a list names the new row's name cell, which is what is read.
    void aListStepReadsTheRowsName()
    {
        auto window = openWindow();
        QVERIFY(window);
        ResultGrid* grid = test::firmsTab(window.get())->firmGrid();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus();
        if (!QAccessible::isActive())
            QSKIP("no active accessibility bridge");
        EventCounter counter;
        QTest::keyClick(grid, Qt::Key_Down);
        // Confirms that the key really moved the current row; otherwise the name compared below
        // could be that of the starting row.
        QVERIFY(grid->currentRow() > 0);
        QVERIFY(!EventCounter::focusNames.isEmpty());
        QCOMPARE(EventCounter::focusNames.first(), shownCells(grid, grid->currentRow()).first());
    }

    // Removing or clearing a list cannot be undone: Enter in the confirmation keeps the list.
    void confirmationsDefaultToTheSafeButton_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("remove a list") << true;
        QTest::newRow("clear a list") << false;
    }
    void confirmationsDefaultToTheSafeButton()
    {
        QFETCH(bool, remove);
        QWidget owner;
        std::unique_ptr<TConfirmFavore_Form> form(remove ? makeRemoveFavoreForm(&owner) : makeClearFavoreForm(&owner));
        QString focused;
        // Queued before confirm() is called, because that call returns only after the dialog is
        // answered. The timer fires while the dialog is open, notes which button has the focus,
        // and then presses Enter to end the wait.
        QTimer::singleShot(50, [&] {
            if (QWidget* focus = QApplication::focusWidget())
                focused = focus->objectName();
            if (QWidget* modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key_Return);
        });
        // False is the answer that keeps the list. The focus noted in the callback must also be on
        // the cancel button, so the result cannot come from some other way of closing.
        QVERIFY(!form->confirm(QStringLiteral("Кафе")));
        QCOMPARE(focused, QStringLiteral("Button_Cancel"));
    }

    void previewPrintsFromTheKeyboard()
    {
        // Declared before the preview, which is given its address, and so outlives it.
        QPrinter printer;
        std::unique_ptr<QPrintPreviewDialog> preview(makeReportPreview(nullptr, &printer, ReportContent{}));
        QAction* print = nullptr;
        // Finds the print action by its standard shortcut, which also proves that the shortcut is
        // there, without relying on the action's text or position.
        for (QAction* action : preview->findChildren<QAction*>())
            if (action->shortcut() == QKeySequence(QKeySequence::Print))
                print = action;
        QVERIFY(print);
        QToolButton* button = nullptr;
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->defaultAction() == print)
                button = b;
        QVERIFY(button);
        // The buttons a QToolBar makes for its actions take no keyboard focus by default, so this
        // policy has to be set on purpose for Tab to stop here.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    }

    void aboutLinksAreReachedByTab()
    {
        QWidget owner;
        TAboutBox box(EditionSettings::defaults(), &owner);
        for (const char* name : {"Email_Label", "Site_Label"}) {
            auto* link = test::control<QLabel>(&box, name);
            // Two things are needed: Tab must stop at the label, and its text must let the
            // keyboard select and open the link inside it.
            QVERIFY2(link->focusPolicy() & Qt::TabFocus, name);
            QVERIFY2(link->textInteractionFlags() & Qt::LinksAccessibleByKeyboard, name);
        }
    }

    void helpClosesWithEscape()
    {
        HelpWindow help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        auto* browser = test::control<QWidget>(&help, "Help_Browser");
        browser->setFocus();
        // The key goes to the text browser, where the focus is while reading, so the test also
        // fails if the browser keeps Escape to itself.
        QTest::keyClick(browser, Qt::Key_Escape);
        QVERIFY(!help.isVisible());
    }

    void bannerStripOpensWithEnterAndSpace_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void bannerStripOpensWithEnterAndSpace()
    {
        QFETCH(int, key);
        QWidget owner;
        // The strip belongs to owner, which deletes it at the end of the test.
        auto* strip = new BannerStrip(&owner);
        owner.show();
        QVERIFY(strip->focusPolicy() & Qt::TabFocus);
        QSignalSpy clicked(strip, &BannerStrip::clicked);
        strip->setFocus();
        QTest::keyClick(strip, Qt::Key(key));
        QCOMPARE(clicked.count(), 1);
        // A letter must not open the banner, so the count stays at 1.
        QTest::keyClick(strip, Qt::Key_A);
        QCOMPARE(clicked.count(), 1);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(strip);
        QCOMPARE(iface->role(), QAccessible::Button);
        // Presses the strip the way assistive software does, without a key or the mouse. It must
        // raise the same signal, taking the count from 1 to 2.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.count(), 2);
    }

    void duplicateNameIsAnnounced()
    {
        QWidget owner;
        // The callback answers that the name is a duplicate whatever it is given, so adding fails
        // without a real bookmark list.
        TAddFavore_Form form(
            [](const QString&) {
                NewListResult duplicate;
                duplicate.outcome = NewListResult::Duplicate;
                return duplicate;
            },
            &owner);
        form.show();
        auto* field = test::control<QLineEdit>(&form, "Edit_Name");
        test::typeText(field, QStringLiteral("Кафе"));
        // Started after the typing, so that the alerts it holds are those of the failed attempt.
        EventCounter counter;
        form.addClicked();
        auto* warning = test::control<QLabel>(&form, "Label_Fail");
        QVERIFY(warning->isVisible());
        // The warning is a separate label that never gets the focus by itself, so its text is
        // repeated in the field's description, which is read with the field.
        QCOMPARE(field->accessibleDescription(), warning->text());
        if (QAccessible::isActive())
            QCOMPARE(EventCounter::alerts, QList<QObject*>{warning});
        // One more letter changes the name, so the old warning must no longer be read with the
        // field.
        test::typeText(field, QStringLiteral("1"));
        QVERIFY(field->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
