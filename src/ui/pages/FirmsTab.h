// The firms tab: the alphabetical firm list Grid_TL over Query_Main, its search bar and the name search,
// and the firm card area beside it.
#pragma once

#include "core/ProgramFolder.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/TypeAhead.h"
#include "ui/pages/ListPage.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace tl {
class FirmListModel;
}

namespace tl::ui {

class CardView;
class GridKeys;
class ResultGrid;
class SearchBar;
class TypeAheadIndicator;

class Firms_Tab : public QWidget {
    Q_OBJECT
public:
    Firms_Tab(TypeAheadShared& typeAhead, QWidget* parent = nullptr);

    // Query_Main opened on every firm of the directory; cards read with reader, pages found in folder.
    void setDirectory(std::shared_ptr<const FirmDirectory> directory, FirmCardReader* reader,
                      ProgramFolder folder);

    // Search_ButtonClick: searches in search mode, cancels in cancel mode.
    void NameSearch();
    void Grid_TL_ACTIVATION();
    void Firms_TabShow();
    // Shows Progress_For_Grid over the grid and raises it by 20 percent; Progress_Small by 5, centred.
    void Progress();
    void Progress_Small();
    // While the extended search dialog is the active window the bar stands 90 pixels from the grid's
    // left edge, clear of the dialog.
    bool ExtendedSearchActive = false;

    // The extended search's rows in the list (steps after its statement ran): hideDialog is called once
    // the rows are in; then the filtered state, or the empty result with the focus on Search_Button.
    void ExtendedSearchResult(std::vector<quint32> rows, const std::function<void()>& hideDialog);
    // Shows the firm in the full list: a search on the list is cancelled first, as its button does (an
    // empty result included); the firm's row is selected, centred when it was out of view, and the list
    // takes the focus. False when the list does not hold the firm. Rows are full-width, so firms past row
    // 32767 are found too.
    bool showFirm(qint32 firmId);
    // Ends a type-ahead in the list as if the focus had left it.
    void leaveGrid();
    std::shared_ptr<const FirmDirectory> directory() const { return m_directory; }

    // Expiry of FirmReadTimer: the card of the current row, unless it was read last.
    void Timer_Read_Firm();
    void ReadFirmCard(qint32 firmId);
    // "Копировать в буфер": the selected firm's card as text on the clipboard.
    void CopyClick();
    // The card built last (its banner address and page are read by the strip and the map).
    const FirmCard& lastCard() const { return m_card; }
    // The current firm's buildings for the map (at most 80), and whether any was found.
    const std::vector<MapEntry>& addressMarkers() const { return m_addressMarkers; }
    bool addressMarkersShown() const { return m_addressMarkersShown; }

    bool inCancelMode() const;
    // The list shows a search result, the name search's or the extended search's.
    bool showsSearchResult() const { return m_list.filterActive(); }
    // The last search found nothing: its cancel puts the focus back on the name edit.
    bool searchFoundNothing() const { return m_list.emptyResultRefocus(); }
    // The 1-based row whose card was read last; after forgetReadRow the next expiry reads the card again.
    int lastReadRow() const { return m_list.lastReadRow(); }
    void forgetReadRow() { m_list.setLastReadRow(0); }
    // FirmReadTimer: the card is read once the selection has settled for its interval.
    QTimer& cardReadTimer() { return m_list.readTimer(); }
    int rowCount() const;
    // The model shown: the full list, or the rows of the last search.
    FirmListModel* Query_Main() const { return m_model; }
    FirmListModel* fullListModel() const { return m_fullModel; }
    FirmListModel* searchResultModel() const { return m_searchModel; }

    // What the frame lays over the tab or adds to it: the firm list (the map and the bookmark panels follow
    // it), its two add-to-bookmarks entries, the card's tabs with the map's page, the panel under the
    // banner strip and the splitter between the list column and the card. The rest of the tab's controls
    // are found by their object names.
    ResultGrid* firmGrid() const { return Grid_TL; }
    QAction* addToBookmarks() const { return Add_To_Favore; }
    QAction* addAllToBookmarks() const { return Add_All_To_Favore; }
    QTabWidget* cardTabs() const { return Additional_Panel; }
    QWidget* mapTab() const { return Tab_MAP; }
    QWidget* bannerPanel() const { return Banner_Panel; }
    QSplitter* splitter() const { return RzSplitter1; }

Q_SIGNALS:
    // The list's content changed: the print and save buttons are to follow it (ProverkaOtcheta).
    void listContentChanged();
    // The card of the list's current firm was built: the banner strip and the map follow it.
    void currentFirmChanged(qint32 firmId, const FirmCard& card);
    // A search was cancelled: the full list is back.
    void searchCancelled();

private:
    // The list shows "nothing found": the grid and the name edit off, the cancel button on, no card.
    void showNothingFound();
    void buildSearchBar(QWidget* pane);
    void buildGrid(QWidget* pane);
    void buildDetails();
    void showPage(const QString& htmlPath);
    void clearAddressMarkers();
    void search();
    void cancelSearch();
    void openQueryMain(std::vector<quint32>* rows);
    void hideProgress();
    void Grid_TLSelectionChanged();

    TypeAheadShared& m_typeAhead; // the type-ahead buffer every list shares
    std::shared_ptr<const FirmDirectory> m_directory;
    FirmCardReader* m_reader = nullptr;
    ProgramFolder m_folder;
    FirmCard m_card;
    std::vector<MapEntry> m_addressMarkers;
    bool m_addressMarkersShown = false;
    qint32 m_lastLocatedFirmId = 0; // 0 forces the map markers to be rebuilt
    // The full list is filled by setDirectory only: a search shows its rows in m_searchModel instead, so
    // a cancel shows the full list again without resetting it or rebuilding its row header.
    FirmListModel* m_fullModel = nullptr;
    FirmListModel* m_searchModel = nullptr;
    FirmListModel* m_model = nullptr; // the one shown
    ResultGrid* Grid_TL = nullptr;
    QLabel* RzLabel1 = nullptr;
    QLineEdit* Find_edit = nullptr;
    QToolButton* Image_Clear_Field = nullptr;
    QPushButton* Search_Button = nullptr;
    QLabel* Label_Nothing = nullptr;
    QProgressBar* Progress_For_Grid = nullptr;
    QMenu* PopupMenu_Main = nullptr;
    QAction* Copy = nullptr;
    QAction* Add_To_Favore = nullptr;
    QAction* Add_All_To_Favore = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    QWidget* Banner_Panel = nullptr; // the bottom row of the list column, under the banner strip
    QTabWidget* Additional_Panel = nullptr;
    QWidget* Tab_INF = nullptr;
    QWidget* Tab_MAP = nullptr;
    QWidget* Tab2 = nullptr;
    QLabel* No_HTML = nullptr;
    QTextBrowser* Web_Browser = nullptr;
    CardView* Card = nullptr; // INFO_TreeView and ACTIVITY_TreeView
    TypeAheadIndicator* Panel_For_Label = nullptr;
    ListPage m_list;
    SearchBar* m_searchBar = nullptr;
    GridKeys* m_keys = nullptr;
};

} // namespace tl::ui
