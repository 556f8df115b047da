/*
 * Wires the adds to bookmarks into the context menus of the firm and rubric pages. The constructor
 * pairs four menu entries with handlers and hands them to the bookmarks tab, to be called back
 * with a list's id and name. The handlers take firm ids from the models on screen and pass them to
 * the store, a single firm directly and a whole list through addAll. Either way CurrentListId is
 * set first, then the store is called, then the status panel and the bookmarks grid are updated.
 * setStore has to come before the first handler call, because m_store starts as null.
 */
#include "ui/BookmarkActions.h"

#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "texts/BookmarkTexts.h"
#include "ui/Pictures.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/StatusPanel.h"

#include <QAction>
#include <QMenu>

namespace tl::ui {
namespace {

// Makes action a submenu entry and returns the submenu.
QMenu* submenuOf(QAction* action, QWidget* owner)
{
    // QAction::setMenu does not take ownership, so the menu needs a parent of its own; here that
    // is the bookmarks tab.
    auto* menu = new QMenu(owner);
    action->setMenu(menu);
    action->setIcon(icon(Picture::Bookmarks, 16));
    return menu;
}

QAction* insertAt(QMenu* popup, int position, const QString& caption, const char* name)
{
    auto* action = new QAction(caption, popup);
    action->setObjectName(QLatin1String(name));
    const QList<QAction*> present = popup->actions();
    // A position past the end gives a null "before" action, and insertAction then appends. With
    // two entries present, position 1 lands between them; with one present, it comes last.
    popup->insertAction(position < present.size() ? present[position] : nullptr, action);
    return action;
}

} // namespace

BookmarkActions::BookmarkActions(Firms_Tab* firms, Activity_Tab* rubrics, Favorit_Tab* bookmarks,
                                 QObject* parent)
    : QObject(parent), m_firms(firms), m_rubrics(rubrics), m_bookmarks(bookmarks)
{
    setObjectName(QStringLiteral("BookmarkActions"));
    // The rubric page gets its two entries here, while the firm page brings its own. They must
    // exist before setAddMenus below, where submenuOf hangs a menu on them.
    Add_Activity_To_Favore =
        insertAt(rubrics->rubricMenu(), 0, QStringLiteral("Добавить рубрику в избранное"),
                 "Add_Activity_To_Favore");
    Add_Activity_Firm_To_Favore =
        insertAt(rubrics->firmMenu(), 1, QStringLiteral("Добавить в избранное"),
                 "Add_Activity_Firm_To_Favore");

    using Action = void (BookmarkActions::*)(qint32, const QString&);
    // The callable holds this and a pointer to the handler, so this object must live as long as
    // the submenus can still call it.
    const auto menu = [this, bookmarks](QAction* parentEntry, Action action) {
        return Favorit_Tab::AddMenu{
            submenuOf(parentEntry, bookmarks),
            [this, action](qint32 list, const QString& name) { (this->*action)(list, name); }};
    };
    // The last argument is a function and not a value, so whether a search result is shown is
    // asked at the time of the call instead of being fixed here.
    bookmarks->setAddMenus(
        {menu(firms->addToBookmarks(), &BookmarkActions::SomeMenuItemClick),
         menu(firms->addAllToBookmarks(), &BookmarkActions::AllMenuItemClick),
         menu(Add_Activity_To_Favore, &BookmarkActions::Menu_Add_Activity_To_FavoreClick),
         menu(Add_Activity_Firm_To_Favore, &BookmarkActions::SomeMenuItemActivityFirmsClick)},
        firms->addAllToBookmarks(), [firms] { return firms->showsSearchResult(); });

    Panel_Favore_Added = new StatusPanel(
        firms->firmGrid(), QStringLiteral("Panel_Favore_Added"), QStringLiteral("Label_Favore_Status"), 220, 221,
        BookmarkTexts::status(BookmarkStatus::FirmAdded), Picture::Bookmarks);
    Panel_Favore_Activity_Added =
        new StatusPanel(rubrics->rubricGrid(), QStringLiteral("Panel_Favore_Activity_Added"),
                        QStringLiteral("Label_Favore_Activity_Status"), 230, 231,
                        BookmarkTexts::status(BookmarkStatus::RubricAdded), Picture::Bookmarks);
    Panel_Favore_Activity_Firms_Added =
        new StatusPanel(rubrics->firmGrid(), QStringLiteral("Panel_Favore_Activity_Firms_Added"),
                        QStringLiteral("Label_Favore_Activity_Firms_Status"), 220, 221,
                        BookmarkTexts::status(BookmarkStatus::FirmAdded), Picture::Bookmarks);
    Panel_Firms_Added = new ProgressPanel(firms->firmGrid(), QStringLiteral("Panel_Firms_Added"),
                                          QStringLiteral("Label_Firms_Added"));
    Panel_Activity_Firms_Added =
        new ProgressPanel(rubrics->rubricGrid(), QStringLiteral("Panel_Activity_Firms_Added"),
                          QStringLiteral("Label_Firms_Activity_Added"));
}

void BookmarkActions::SomeMenuItemClick(qint32 list, const QString& listName)
{
    const int row = m_firms->firmGrid()->currentRow();
    if (row < 0)
        return;
    m_bookmarks->CurrentListId = list;
    // The add runs while the argument is evaluated, so the panel reports the store's own answer.
    // The grid is refreshed whatever that answer is.
    Panel_Favore_Added->showMessage(
        BookmarkTexts::status(m_store->addFirm(list, m_firms->Query_Main()->firmId(row))));
    m_bookmarks->Favore_Grid_Refresh(list, listName);
}

void BookmarkActions::SomeMenuItemActivityFirmsClick(qint32 list, const QString& listName)
{
    const int row = m_rubrics->firmGrid()->currentRow();
    if (row < 0)
        return;
    m_bookmarks->CurrentListId = list;
    Panel_Favore_Activity_Firms_Added->showMessage(
        BookmarkTexts::status(m_store->addFirm(list, m_rubrics->Query_Activity_Firms()->id(row))));
    m_bookmarks->Favore_Grid_Refresh(list, listName);
}

void BookmarkActions::AllMenuItemClick(qint32 list, const QString& listName)
{
    // Query_Main holds the rows now listed, so after a name search these are the hits and not the
    // whole directory. The ids keep the order of the rows.
    const FirmListModel* model = m_firms->Query_Main();
    std::vector<qint32> firms(static_cast<size_t>(model->rowCount()));
    for (int row = 0; row < model->rowCount(); ++row)
        firms[static_cast<size_t>(row)] = model->firmId(row);
    addAll(list, listName, firms, &BookmarkStore::addFirms, Panel_Firms_Added, Panel_Favore_Added);
}

void BookmarkActions::Menu_Add_Activity_To_FavoreClick(qint32 list, const QString& listName)
{
    // The rubric under the right click, even when its firms are not loaded yet (they follow the
    // selection 200 ms late).
    m_rubrics->Timer_Read_Activity();
    const ListRowsModel* model = m_rubrics->Query_Activity_Firms();
    std::vector<qint32> firms;
    firms.reserve(model->rows().size());
    for (const ListRow& r : model->rows())
        firms.push_back(r.id);
    addAll(list, listName, firms, &BookmarkStore::addRubricFirms, Panel_Activity_Firms_Added,
           Panel_Favore_Activity_Added);
}

// The two bulk methods of the store share one signature, so the caller picks one by member pointer
// and the panels that go with it.
void BookmarkActions::addAll(qint32 list, const QString& listName, const std::vector<qint32>& firms,
                             BulkAdd add, ProgressPanel* progress, StatusPanel* status)
{
    m_bookmarks->CurrentListId = list;
    progress->begin(static_cast<int>(firms.size()));
    // A failure the store reports comes back inside the result along with the status, which is
    // what lets the panels and the grid be updated before the throw.
    const BulkAddResult result =
        (m_store->*add)(list, firms, [progress](int walked, int total) { progress->setCount(walked, total); });
    // What was added before a failure stays, and is reported and shown before the error is.
    progress->end();
    status->showMessage(BookmarkTexts::status(result.status));
    m_bookmarks->Favore_Grid_Refresh(list, listName);
    // Nothing in this class catches the exception, so it passes through the menu handler to
    // whoever called it.
    if (result.problem)
        throw DatabaseError(BookmarkTexts::problem(*result.problem));
}

} // namespace tl::ui
