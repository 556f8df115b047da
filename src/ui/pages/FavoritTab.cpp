/*
 * Fills and drives the bookmarks page: a list selector and firm grid on the left, the current
 * firm's card on the right. Favore_Refresh rebuilds the selector and submenus from the store, then
 * Favore_Grid_Refresh loads the rows of one list and sets the buttons to match. A row change only
 * starts a timer, whose expiry reads the card; the last-read row, counted from 1, prevents a
 * second read of the same one. CurrentListId is the list that deletion works on, while
 * ListToSelect tells the next Favore_Refresh which entry to make current. setStore has to run
 * before anything that reaches the store.
 */
#include "ui/pages/FavoritTab.h"

#include "bookmarks/BookmarkStore.h"
#include "directory/FirmCard.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "texts/BookmarkTexts.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/dialogs/BookmarkDialogs.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/GridKeys.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SplitRange.h"
#include "ui/widgets/StatusPanel.h"
#include "ui/widgets/TimerStart.h"

#include <QAction>
#include <QSet>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::ui {
namespace {

// One set of measures for the three list buttons, so they stay alike in the selector's row.
QToolButton* listButton(QWidget* parent, const char* name, const QString& hint, Picture picture)
{
    return iconButton(parent, name, hint, picture, {24, QSize(20, 20), QSize(28, 26)});
}

QString emptyListText()
{
    return QStringLiteral("В данной закладке фирмы осутствуют!\n\n\n\n"
                          "Для того чтобы добавить фирму или рубрику в избранное\n"
                          "нужно нажать на ней правую кнопку мыши и указать \n"
                          "в какую закладку добавить");
}

} // namespace

// Only widgets and connections are made here. The store, directory and card reader are still null,
// so handlers reach them through this when they run, not when they are connected.
Favorit_Tab::Favorit_Tab(TypeAheadShared& typeAhead, QWidget* parent)
    : QWidget(parent), m_typeAhead(typeAhead), m_list(this)
{
    setObjectName(QStringLiteral("Favorit_Tab"));
    m_list.readTimer().setInterval(100);
    connect(&m_list.readTimer(), &QTimer::timeout, this, &Favorit_Tab::Timer_Read_Favore_Firm);

    Splitter_Favore_Vert = new QSplitter(Qt::Horizontal, this);
    Splitter_Favore_Vert->setObjectName(QStringLiteral("Splitter_Favore_Vert"));
    Splitter_Favore_Vert->setChildrenCollapsible(false);
    // The left pane goes in first and the card second, the order the sizes below count on: 560 to
    // 440 is 56 % to 44 %.
    Splitter_Favore_Vert->addWidget(buildLeft(Splitter_Favore_Vert));

    // RzSplitter3 holds the card's two trees: the details above, the rubrics of one address below.
    Card = new CardView(QStringLiteral("INFO_TreeView_Favore"), QStringLiteral("ACTIVITY_TreeView_Favore"),
                        Splitter_Favore_Vert);
    m_list.setCard(Card);
    Card->setMinimumWidth(310);
    // The splitter is looked up by type inside the card, and the null check covers a card that has
    // none.
    RzSplitter3 = Card->findChild<QSplitter*>();
    if (RzSplitter3)
        RzSplitter3->setObjectName(QStringLiteral("RzSplitter3"));
    Splitter_Favore_Vert->addWidget(Card);
    Splitter_Favore_Vert->setSizes({560, 440});
    // The bookmark list starts at 56 % of the width and stays between 45 % and 65 %.
    new SplitRange(Splitter_Favore_Vert, 0.56, 0.45, 0.65);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Splitter_Favore_Vert);

    // The dialog gets a callback instead of the store, because m_store is set only later, by
    // setStore. The result goes back to the dialog whether or not the list was created.
    AddFavore_Form = new TAddFavore_Form(
        [this](const QString& typed) {
            NewListResult result = m_store->createList(typed);
            if (result.ok()) {
                // Set before Favore_Refresh, which reads it to choose the selector's entry and
                // CurrentListId. A failed result skips these steps and leaves the page as it was.
                ListToSelect = result.id;
                Favore_Refresh();
                Favore_Grid_Refresh(result.id, result.name);
            }
            return result;
        },
        this);
    RemoveFavore_Form = makeRemoveFavoreForm(this);
    ClearFavore_Form = makeClearFavoreForm(this);
}

// Stacks the selector row, the grid and the banner strip from top to bottom. The model has to
// exist before listCell builds the grid on it, and the grid before the menu and status panel that
// take it as their parent.
QWidget* Favorit_Tab::buildLeft(QWidget* parent)
{
    auto* left = new QWidget(parent);
    left->setMinimumWidth(399);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    Favore_Panel = new QWidget(left);
    Favore_Panel->setObjectName(QStringLiteral("Favore_Panel"));
    auto* row = new QHBoxLayout(Favore_Panel);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Закладки"), Favore_Panel);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(caption);
    Favore_Combo = new QComboBox(Favore_Panel);
    Favore_Combo->setObjectName(QStringLiteral("Favore_Combo"));
    Favore_Combo->setEditable(false);
    Favore_Combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the user's choice is a change; the program positions the selector without one.
    connect(Favore_Combo, &QComboBox::activated, this, &Favorit_Tab::Favore_ComboChange);
    row->addWidget(Favore_Combo, 1);
    caption->setBuddy(Favore_Combo);
    ClearFavore_Button = listButton(Favore_Panel, "ClearFavore_Button", QStringLiteral("Очистить закладку"),
                                    Picture::ListClear);
    AddFavore_Button =
        listButton(Favore_Panel, "AddFavore_Button", QStringLiteral("Добавить закладку"), Picture::ListAdd);
    RemoveFavore_Button = listButton(Favore_Panel, "RemoveFavore_Button", QStringLiteral("Удалить закладку"),
                                     Picture::ListRemove);
    for (QToolButton* b : {ClearFavore_Button, AddFavore_Button, RemoveFavore_Button})
        row->addWidget(b);
    connect(ClearFavore_Button, &QToolButton::clicked, this, &Favorit_Tab::ClearFavore_ButtonClick);
    connect(AddFavore_Button, &QToolButton::clicked, this, &Favorit_Tab::AddFavore_ButtonClick);
    connect(RemoveFavore_Button, &QToolButton::clicked, this, &Favorit_Tab::RemoveFavore_ButtonClick);
    // No list is loaded yet, so there is nothing to clear or remove. Favore_Grid_Refresh sets both
    // buttons once it knows the list and its row count.
    ClearFavore_Button->setEnabled(false);
    RemoveFavore_Button->setEnabled(false);
    column->addWidget(Favore_Panel);

    m_firms = new ListRowsModel(RubricQueries::rubricFirmsHeaderPrefix(), false, this);
    const ListCell cell = listCell(left, QStringLiteral("Grid_Favore"), m_firms,
                                   QStringLiteral("Favore_Label"), emptyListText(), true);
    QWidget* host = cell.host;
    Grid_Favore = cell.grid;
    Grid_Favore->setAccessibleName(QStringLiteral("Фирмы закладки"));
    Favore_Label = cell.label;
    m_list.setList(cell);
    // This follows the selection model the grid has now. Giving the grid another model would bring
    // a new selection model and silently drop the connection, so lists are changed by refilling
    // m_firms.
    connect(Grid_Favore->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { startIfStopped(m_list.readTimer()); }); // Grid_FavoreSelectionChanged
    // Lets eventFilter see the grid's key presses before the grid does.
    Grid_Favore->installEventFilter(this);

    PopupMenu_Favore = new QMenu(Grid_Favore);
    PopupMenu_Favore->setObjectName(QStringLiteral("PopupMenu_Favore"));
    Copy_Favore = PopupMenu_Favore->addAction(QStringLiteral("Копировать в буфер"));
    Copy_Favore->setObjectName(QStringLiteral("Favore_Copy_Favore_To_Buffer"));
    Menu_Delete_Favore = PopupMenu_Favore->addAction(QStringLiteral("Удалить из избранного"));
    Menu_Delete_Favore->setObjectName(QStringLiteral("Menu_Delete_Favore"));
    connect(Copy_Favore, &QAction::triggered, this, &Favorit_Tab::Favore_Copy_Favore_To_Buffer);
    connect(Menu_Delete_Favore, &QAction::triggered, this, &Favorit_Tab::Menu_Delete_FavoreClick);
    Grid_Favore->setPopupMenu(PopupMenu_Favore);
    Grid_Favore->setPopupEnabled(false);

    column->addWidget(host, 1);

    // Starts with the text for a deleted firm; Menu_Delete_FavoreClick passes the status of the
    // actual deletion each time it shows the panel.
    Panel_Favore_Deleted = new StatusPanel(
        Grid_Favore, QStringLiteral("Panel_Favore_Deleted"), QStringLiteral("Label_Favore_Deleted_Status"),
        220, 221, BookmarkTexts::status(BookmarkStatus::FirmDeleted), Picture::BookmarkDeleted);

    m_list.attachKeys(
        host,
        {QStringLiteral("Panel_Favore_For_Label"), QStringLiteral("Label_Favore_First_Keys"),
         QStringLiteral("Small_Favore_Image_1"), QStringLiteral("Small_Favore_Image_2")},
        m_typeAhead,
        [this](int from, const QString& prefix) { return m_firms->findNamePrefix(from, prefix); });

    Banner_Panel3 = new QWidget(left);
    Banner_Panel3->setObjectName(QStringLiteral("Banner_Panel3"));
    Banner_Panel3->setFixedHeight(215);
    column->addWidget(Banner_Panel3);
    return left;
}

// Keeps plain pointers without taking ownership, so the three objects must outlive their use here.
// The rubric source reads m_cards on each call and therefore follows a later setStore.
void Favorit_Tab::setStore(BookmarkStore* store, Database* directory, FirmCardReader* cards)
{
    m_store = store;
    m_directory = directory;
    m_cards = cards;
    Card->setRubricSource([this](qint32 address) { return m_cards->rubricsOf(address); });
}

// The submenus are filled by the next Favore_Refresh, not here. When addAll is given,
// addAllEnabled must be callable too, since the refresh calls it without a check.
void Favorit_Tab::setAddMenus(std::vector<AddMenu> menus, QAction* addAll, std::function<bool()> addAllEnabled)
{
    m_addMenus = std::move(menus);
    m_addAll = addAll;
    m_addAllEnabled = std::move(addAllEnabled);
}

// "N12" and "n12" both give 12. Text that is no number after the letters are removed gives 0, the
// failure value of toInt.
qint32 Favorit_Tab::listIdOf(const QString& identifier)
{
    QString digits = identifier;
    digits.remove(QLatin1Char('N'), Qt::CaseInsensitive);
    return digits.toInt();
}

bool Favorit_Tab::eventFilter(QObject* watched, QEvent* event)
{
    // Delete removes the selected firm without asking; the other keys go to the list's own handling.
    if (watched == Grid_Favore && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (m_firms->rowCount() > 0)
            Menu_Delete_FavoreClick();
        // Consumed for an empty list too, so Delete does not reach the grid's own handling.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the lists once and builds both the selector and the submenus from that copy, so they
// agree. CurrentListId changes only if a list with the id ListToSelect is found; otherwise it
// keeps its value.
void Favorit_Tab::Favore_Refresh()
{
    const std::vector<BookmarkList> lists = m_store->lists();
    {
        // Clearing and refilling moves the current index along the way; blocked, the selector does
        // not announce these passing states.
        const QSignalBlocker block(Favore_Combo);
        Favore_Combo->clear();
        for (size_t i = 0; i < lists.size(); ++i) {
            Favore_Combo->insertItem(static_cast<int>(i), lists[i].name, lists[i].id);
            if (lists[i].id == ListToSelect) {
                Favore_Combo->setCurrentIndex(static_cast<int>(i));
                CurrentListId = lists[i].id;
            }
        }
    }
    for (const AddMenu& m : m_addMenus) {
        // The entries are created with the menu as their parent, so clear deletes them along with
        // their connections, and repeated refreshes do not pile up actions.
        m.menu->clear();
        for (const BookmarkList& list : lists) {
            // Each at the top: the submenus show the lists in the reverse of the name order.
            auto* entry = new QAction(list.name, m.menu);
            entry->setObjectName(QStringLiteral("N%1").arg(list.id));
            // Copied, so the handler holds no reference into m_addMenus, which setAddMenus can
            // replace.
            const auto action = m.action;
            connect(entry, &QAction::triggered, this, [this, entry, action] {
                guarded(this, [&] { action(listIdOf(entry->objectName()), entry->text()); });
            });
            // Goes before the present first entry, or is appended when the menu is empty: lists A,
            // B, C end up as C, B, A.
            const QList<QAction*> present = m.menu->actions();
            m.menu->insertAction(present.isEmpty() ? nullptr : present.front(), entry);
        }
    }
    if (m_addAll)
        m_addAll->setEnabled(m_addAllEnabled());
    // The default list cannot be removed, so the button is off while it is current.
    RemoveFavore_Button->setEnabled(CurrentListId != BookmarkStore::kDefaultListId);
}

// Replaces the model's rows and the marks for firms the directory does not hold. m_directory is
// dereferenced here, so setStore must have supplied it.
int Favorit_Tab::showRows(qint32 listId)
{
    BookmarkRows shown =
        m_store->shownRows(*m_directory, listId, BookmarkTexts::missingFirmNames(m_missingFirmName));
    m_firms->setRows(std::move(shown.rows), std::move(shown.missing));
    Grid_Favore->selectRow(0); // after every opening the first row, if any, is current
    return m_firms->rowCount();
}

QString Favorit_Tab::missingFirmText(qint32 id, const QString& name)
{
    return BookmarkTexts::missingFirm(id, name);
}

// Leaves the buttons and the popup menu to the caller. Disabling the grid matters beyond its look:
// Favore_ComboChange moves the focus there only while it is enabled.
void Favorit_Tab::showEmpty()
{
    Favore_Label->show();
    Favore_Label->raise();
    Card->clear();
    Grid_Favore->setEnabled(false);
}

// Loads the rows first, because the state of the label, buttons and popup follows from their
// count. CurrentListId is not touched: the caller sets it, directly or through Favore_Refresh, or
// deletion would work on another list.
void Favorit_Tab::Favore_Grid_Refresh(qint32 listId, const QString& listName)
{
    const int count = showRows(listId);
    if (count > 0) {
        Grid_Favore->setEnabled(true);
        Favore_Label->hide();
        // Rows count from 1, so 0 matches none. Without it, going from row 1 of one list to row 1
        // of another would look like the same card and skip the read.
        m_list.setLastReadRow(0);
        startIfStopped(m_list.readTimer());
    } else {
        showEmpty();
    }
    RemoveFavore_Button->setEnabled(listId != BookmarkStore::kDefaultListId);
    ClearFavore_Button->setEnabled(count > 0);
    Q_EMIT listContentChanged();
    Grid_Favore->setPopupEnabled(count > 0);
    // Takes the first entry whose name matches regardless of case; with no match the selector
    // stays where it is.
    for (int i = 0; i < Favore_Combo->count(); ++i) {
        if (Favore_Combo->itemText(i).compare(listName, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker block(Favore_Combo);
            Favore_Combo->setCurrentIndex(i);
            break;
        }
    }
}

// An empty selector counts as the default list, which also makes RemoveFavore_ButtonClick return
// without asking.
qint32 Favorit_Tab::selectedListId() const
{
    return Favore_Combo->currentIndex() < 0 ? BookmarkStore::kDefaultListId
                                            : Favore_Combo->currentData().toInt();
}

void Favorit_Tab::Favore_ComboChange()
{
    guarded(this, [this] {
        Card->clear();
        CurrentListId = selectedListId();
        // The name is cut to kNameLength characters before it is compared with the selector's
        // entries.
        Favore_Grid_Refresh(CurrentListId, Favore_Combo->currentText().left(BookmarkStore::kNameLength));
        RemoveFavore_Button->setEnabled(CurrentListId != BookmarkStore::kDefaultListId);
        if (Grid_Favore->isEnabled())
            Grid_Favore->setFocus();
    });
}

// Creating the list and refreshing the page happen in the callback given to the dialog by the
// constructor.
void Favorit_Tab::AddFavore_ButtonClick()
{
    AddFavore_Form->exec();
}

void Favorit_Tab::RemoveFavore_ButtonClick()
{
    // The id is taken before the question is asked, so the list removed is the one that was named
    // in it. For the default list the question is not even shown.
    const qint32 list = selectedListId();
    if (list == BookmarkStore::kDefaultListId || !RemoveFavore_Form->confirm(Favore_Combo->currentText()))
        return;
    guarded(this, [this, list] {
        m_store->removeList(list); // the list and its bookmarks in one transaction
        // The removed list can no longer be current, so the default one is named before
        // Favore_Refresh looks for it.
        ListToSelect = BookmarkStore::kDefaultListId;
        Favore_Refresh();
        m_list.setLastReadRow(0);
        Favore_Grid_Refresh(BookmarkStore::kDefaultListId, BookmarkTexts::defaultListName());
        // Favore_Grid_Refresh placed the selector by name; here the id decides, whatever the entry
        // is called.
        const int index = Favore_Combo->findData(BookmarkStore::kDefaultListId);
        if (index >= 0) {
            const QSignalBlocker block(Favore_Combo);
            Favore_Combo->setCurrentIndex(index);
        }
        // Called by hand, because setting the index in code emits no activated signal. It takes
        // CurrentListId from the selector and loads the rows again.
        Favore_ComboChange();
        Favore_Combo->setFocus();
    });
}

void Favorit_Tab::ClearFavore_ButtonClick()
{
    const qint32 list = selectedListId();
    if (!ClearFavore_Form->confirm(Favore_Combo->currentText()))
        return;
    guarded(this, [this, list] {
        m_store->clearList(list);
        // Only the bookmarks go, not the list, so it is selected again after the selector is
        // rebuilt.
        ListToSelect = list;
        Favore_Refresh();
        Favore_Grid_Refresh(list, Favore_Combo->currentText());
        m_list.setLastReadRow(0);
        Card->clear();
        Favore_Combo->setFocus();
    });
}

void Favorit_Tab::Timer_Read_Favore_Firm()
{
    // Stopped at once, so one start gives one read. A direct call from the copy command also
    // cancels a read still pending.
    m_list.readTimer().stop();
    guarded(this, [this] {
        const int row = Grid_Favore->currentRow() + 1;
        // Nothing to do when this card is already shown, the list is empty, no row is current (-1
        // + 1 = 0), or setStore has not supplied a reader.
        if (row == m_list.lastReadRow() || m_firms->rowCount() == 0 || row == 0 || !m_cards)
            return;
        // Noted before the read, so a failed read is not repeated for the same row until another
        // row is read or the number is reset to 0.
        m_list.setLastReadRow(row);
        if (m_firms->isMarked(row - 1)) {
            // No card: the directory has no such firm.
            m_card = {};
            Card->clear();
            return;
        }
        const qint32 firmId = m_firms->id(row - 1);
        m_card = m_cards->read(firmId, CardOptions::bookmarksTab(), 0);
        Card->showCard(m_card);
        Q_EMIT currentFirmChanged(firmId, m_card);
    });
}

void Favorit_Tab::Menu_Delete_FavoreClick()
{
    guarded(this, [this] {
        const int row = Grid_Favore->currentRow();
        if (row < 0 || m_firms->rowCount() == 0)
            return;
        const QString status = BookmarkTexts::status(m_store->deleteBookmark(CurrentListId, m_firms->id(row)));
        // The list now is the one shown without this firm, the others in the same name order: its row
        // leaves the model rather than the list being read again, which costs half a second at 150,000
        // firms. The header's count follows the model.
        m_firms->removeRows(row, 1);
        const int count = m_firms->rowCount();
        if (count > 0) {
            // The firm that moved into the row, or the new last one.
            const int next = row < count ? row : count - 1;
            Grid_Favore->selectRow(next);
            Grid_Favore->scrollTo(m_firms->index(next, 0));
            // The neighbour often takes over the same row number: after deleting index 1, row 2 is
            // current again. Without the reset the timer would take its card as already read.
            m_list.setLastReadRow(0);
            startIfStopped(m_list.readTimer());
        } else {
            // Moved before showEmpty disables the grid, so the focus lands on the selector rather
            // than wherever Qt would pass it.
            Favore_Combo->setFocus();
            showEmpty();
            ClearFavore_Button->setEnabled(false);
            Grid_Favore->setPopupEnabled(false);
        }
        Q_EMIT listContentChanged();
        Panel_Favore_Deleted->showMessage(status);
    });
}

void Favorit_Tab::Favore_Copy_Favore_To_Buffer()
{
    // The reading callback ignores the row it is given and works from the grid's current one. It
    // does nothing if that card is already shown, and otherwise reads it without waiting for the
    // timer.
    m_list.copyCard([this](int) { Timer_Read_Favore_Firm(); }, [this](int row) { return m_firms->name(row); });
}

void Favorit_Tab::Favorit_TabShow()
{
    Q_EMIT listContentChanged();
    m_list.focusList();
    // Makes the timer read the card again even if the same firm is still current, and for an
    // unmarked row this also sends currentFirmChanged anew.
    m_list.setLastReadRow(0);
    startIfStopped(m_list.readTimer());
}

int Favorit_Tab::rowCount() const
{
    return m_firms->rowCount();
}

} // namespace tl::ui
