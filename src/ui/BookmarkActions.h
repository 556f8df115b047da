// The adds to bookmarks from the firm list, the rubric list and the firms of a rubric: the submenus
// that offer every list, the status panel beside the row, the progress panel of a bulk add, and the
// bookmarks tab switched to the list chosen.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace tl {
class BookmarkStore;
struct BulkAddResult;
}

namespace tl::ui {

class Activity_Tab;
class Favorit_Tab;
class Firms_Tab;
class ProgressPanel;
class StatusPanel;

class BookmarkActions : public QObject {
    Q_OBJECT
public:
    // Makes the four submenus and hands them to the bookmarks tab's Favore_Refresh.
    BookmarkActions(Firms_Tab* firms, Activity_Tab* rubrics, Favorit_Tab* bookmarks, QObject* parent);

    void setStore(BookmarkStore* store) { m_store = store; }

    // The entry actions, given the list chosen.
    void SomeMenuItemClick(qint32 list, const QString& listName);
    void AllMenuItemClick(qint32 list, const QString& listName);
    void Menu_Add_Activity_To_FavoreClick(qint32 list, const QString& listName);
    void SomeMenuItemActivityFirmsClick(qint32 list, const QString& listName);

private:
    // The panels over the lists and the rubric tab's menu entries, children of the pages.
    StatusPanel* Panel_Favore_Added = nullptr;
    StatusPanel* Panel_Favore_Activity_Added = nullptr;
    StatusPanel* Panel_Favore_Activity_Firms_Added = nullptr;
    ProgressPanel* Panel_Firms_Added = nullptr;
    ProgressPanel* Panel_Activity_Firms_Added = nullptr;
    QAction* Add_Activity_To_Favore = nullptr;      // PopupMenu_Activity
    QAction* Add_Activity_Firm_To_Favore = nullptr; // PopupMenu_Activity_Firms

    // A bulk add of firms to the list: the progress panel while it runs, then the status panel, the
    // bookmarks tab on that list, and the error of a failure once what was added is shown.
    using BulkAdd = BulkAddResult (BookmarkStore::*)(qint32, const std::vector<qint32>&,
                                                     const std::function<void(int, int)>&);
    void addAll(qint32 list, const QString& listName, const std::vector<qint32>& firms, BulkAdd add,
                ProgressPanel* progress, StatusPanel* status);

    Firms_Tab* m_firms;
    Activity_Tab* m_rubrics;
    Favorit_Tab* m_bookmarks;
    BookmarkStore* m_store = nullptr;
};

} // namespace tl::ui
