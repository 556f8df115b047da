// The bookmarks tab: the list selector with its three buttons and dialogs, the firms of the current
// bookmark list with the card of the selected firm (built 100 ms after the selection settles), the
// removal of a bookmark, and the rebuilding of every menu that offers the lists by name.
#pragma once

#include "directory/FirmCard.h"
#include "directory/TypeAhead.h"
#include "ui/pages/ListPage.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;

namespace tl {
class BookmarkStore;
class Database;
class FirmCardReader;
class ListRowsModel;
} // namespace tl

namespace tl::ui {

class CardView;
class ResultGrid;
class StatusPanel;
class TAddFavore_Form;
class TConfirmFavore_Form;

class Favorit_Tab : public QWidget {
    Q_OBJECT
public:
    // A submenu that offers every list: its entries' identifiers are "N" + the list id, and choosing one
    // runs action with that id and the entry's caption (the list name).
    struct AddMenu {
        QMenu* menu = nullptr;
        std::function<void(qint32 listId, const QString& listName)> action;
    };

    Favorit_Tab(TypeAheadShared& typeAhead, QWidget* parent = nullptr);

    void setStore(BookmarkStore* store, Database* directory, FirmCardReader* cards);
    // The four add-to-bookmarks submenus, rebuilt by every Favore_Refresh; addAll is enabled while
    // addAllEnabled() holds (the firm list shows a search result).
    void setAddMenus(std::vector<AddMenu> menus, QAction* addAll, std::function<bool()> addAllEnabled);

    // Rebuilds the selector and the submenus from the stored lists; selects ListToSelect.
    void Favore_Refresh();
    // Shows the firms of list listId; the selector stands on the entry named listName.
    void Favore_Grid_Refresh(qint32 listId, const QString& listName);
    // The user picked a list in the selector.
    void Favore_ComboChange();
    void AddFavore_ButtonClick();
    void RemoveFavore_ButtonClick();
    void ClearFavore_ButtonClick();
    // Expiry of BookmarkReadTimer: the card of the row now current, unless it is shown already.
    void Timer_Read_Favore_Firm();
    // Removes the selected firm from the current list and selects its neighbour.
    void Menu_Delete_FavoreClick();
    // "Копировать в буфер".
    void Favore_Copy_Favore_To_Buffer();
    void Favorit_TabShow();

    // A bookmark whose firm the directory no longer holds stays in its list, at the end, marked: its
    // name comes from name(id) (the change log's closed firm), or "Фирма №" + id when that is empty.
    void setMissingFirmName(std::function<QString(qint32)> name) { m_missingFirmName = std::move(name); }
    static QString missingFirmText(qint32 id, const QString& name); // name + " (нет в справочнике)"

    // The list id carried by a submenu entry's identifier: every letter N removed, the rest in decimal.
    static qint32 listIdOf(const QString& identifier);

    int rowCount() const;
    const FirmCard& lastCard() const { return m_card; }
    ListRowsModel* Query_Select_Favore_Firms() const { return m_firms; }

    // The 1-based row whose card was read last; 0 forces the card to be rebuilt.
    int lastReadRow() const { return m_list.lastReadRow(); }
    // BookmarkReadTimer: the card is built once the selection has settled for 100 ms.
    QTimer& cardReadTimer() { return m_list.readTimer(); }

    qint32 CurrentListId = 0;
    qint32 ListToSelect = 0;

    // What the frame lays over the tab or adds to it: the firm list (its hidden column), the panel under
    // the banner strip and the splitter between the list column and the card. The rest of the tab's
    // controls are found by their object names.
    ResultGrid* firmGrid() const { return Grid_Favore; }
    QWidget* bannerPanel() const { return Banner_Panel3; }
    QSplitter* splitter() const { return Splitter_Favore_Vert; }

Q_SIGNALS:
    // The list shown changed (ProverkaOtcheta).
    void listContentChanged();
    // The card of the list's current firm was built: its banner address takes over the strip.
    void currentFirmChanged(qint32 firmId, const FirmCard& card);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLeft(QWidget* parent);
    // Shows the list's rows; the count.
    int showRows(qint32 listId);
    void showEmpty();
    qint32 selectedListId() const;

    QWidget* Favore_Panel = nullptr;
    QComboBox* Favore_Combo = nullptr;
    QToolButton* ClearFavore_Button = nullptr;
    QToolButton* AddFavore_Button = nullptr;
    QToolButton* RemoveFavore_Button = nullptr;
    ResultGrid* Grid_Favore = nullptr;
    QLabel* Favore_Label = nullptr;
    QWidget* Banner_Panel3 = nullptr;
    CardView* Card = nullptr; // INFO_TreeView_Favore with ACTIVITY_TreeView_Favore
    QMenu* PopupMenu_Favore = nullptr;
    QAction* Copy_Favore = nullptr;
    QAction* Menu_Delete_Favore = nullptr;
    StatusPanel* Panel_Favore_Deleted = nullptr;
    QSplitter* Splitter_Favore_Vert = nullptr;
    QSplitter* RzSplitter3 = nullptr;
    TAddFavore_Form* AddFavore_Form = nullptr;
    TConfirmFavore_Form* RemoveFavore_Form = nullptr;
    TConfirmFavore_Form* ClearFavore_Form = nullptr;

    TypeAheadShared& m_typeAhead; // the type-ahead buffer every list shares
    ListPage m_list;
    BookmarkStore* m_store = nullptr;
    Database* m_directory = nullptr;
    FirmCardReader* m_cards = nullptr;
    ListRowsModel* m_firms = nullptr;
    std::vector<AddMenu> m_addMenus;
    QAction* m_addAll = nullptr;
    std::function<bool()> m_addAllEnabled;
    FirmCard m_card;
    std::function<QString(qint32)> m_missingFirmName;
};

} // namespace tl::ui
