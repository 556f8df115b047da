// The rubric tab: every rubric by name with its search, and the firms of the selected rubric with the
// card of the selected firm. The rubric is loaded 200 ms after the selection settles; the firm card at
// once on every change.
#pragma once

#include "directory/FirmCard.h"
#include "directory/TypeAhead.h"
#include "ui/pages/ListPage.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;

namespace tl {
class FirmCardReader;
class ListRowsModel;
class RubricQueries;
}

namespace tl::ui {

class CardView;
class ResultGrid;
class SearchBar;

class Activity_Tab : public QWidget {
    Q_OBJECT
public:
    Activity_Tab(TypeAheadShared& typeAhead, QWidget* parent = nullptr);

    // Query_Main_ACTIVITY opened on every rubric; Query_Activity_Firms still empty.
    void setQueries(RubricQueries* rubrics, FirmCardReader* cards);

    // Search_Button_ActivityClick: searches in search mode, cancels in cancel mode.
    void Search_Button_ActivityClick();
    // Expiry of RubricReadTimer: the rubric now current, unless it was loaded last.
    void Timer_Read_Activity();
    void Grid_ACTIVITY_ACTIVATION();
    void Activity_TabShow();
    // Builds the card of the firm now current in the rubric's firm list, unless it is shown already.
    void Grid_Firms_ActivitySelectionChanged();
    // "Копировать в буфер" on the rubric's firm list.
    void MenuCopyActivityFirm();

    int rubricCount() const;
    ListRowsModel* Query_Main_ACTIVITY() const { return m_rubrics; }
    ListRowsModel* Query_Activity_Firms() const { return m_firms; }

    // The rubric list shows a search result.
    bool showsSearchResult() const { return m_list.filterActive(); }
    // RubricReadTimer: the rubric is loaded once the selection has settled for 200 ms.
    QTimer& rubricReadTimer() { return m_list.readTimer(); }

    int LastReadRubricFirmRow = 0; // 1-based; 0 forces a card

    // What the frame lays over the tab or adds to it: the two lists (the bookmark panels over them, their
    // hidden columns), their popup menus (the add-to-bookmarks entries) and the panel under the banner
    // strip. The rest of the tab's controls are found by their object names.
    ResultGrid* rubricGrid() const { return Grid_Activity; }
    ResultGrid* firmGrid() const { return Grid_Firms_Activity; }
    QMenu* rubricMenu() const { return PopupMenu_Activity; }
    QMenu* firmMenu() const { return PopupMenu_Activity_Firms; }
    QWidget* bannerPanel() const { return Banner_Panel2; }
    // The splitter between the rubric list and the rubric's firms.
    QSplitter* splitter() const { return Splitter_Activitys_Vert; }

Q_SIGNALS:
    // The rubric list's content changed (ProverkaOtcheta).
    void listContentChanged();
    // A new rubric is selected: the tab's banner rotation is to follow it.
    void rubricChanged(qint32 rubricId);

private:
    QWidget* buildRubricList(QWidget* parent);
    QWidget* buildFirmList(QWidget* parent);
    // Query_Main_ACTIVITY opened on the rubrics whose names contain *filter, or on all of them (null).
    void openRubrics(const QString* filter);
    void search();
    void cancelSearch();
    void loadRubric(qint32 rubricId);

    SearchBar* Activity_Small_Panel = nullptr;
    QLineEdit* Find_edit_Activity = nullptr;
    QToolButton* Image_Clear_Activity_Field = nullptr;
    QPushButton* Search_Button_Activity = nullptr;
    ResultGrid* Grid_Activity = nullptr;
    QLabel* Label_Nothing_Activity = nullptr;
    QWidget* Banner_Panel2 = nullptr;
    ResultGrid* Grid_Firms_Activity = nullptr;
    QLabel* Label_No_Firms = nullptr;
    CardView* Card = nullptr; // INFO_TreeView_Activity_Firms
    QMenu* PopupMenu_Activity = nullptr;
    QMenu* PopupMenu_Activity_Firms = nullptr;
    QAction* MenuCopyActivityFirmAction = nullptr;
    QSplitter* Splitter_Activitys_Vert = nullptr;
    QSplitter* RzSplitter2 = nullptr;

    TypeAheadShared& m_typeAhead; // the type-ahead buffer every list shares
    ListPage m_list;
    RubricQueries* m_queries = nullptr;
    FirmCardReader* m_cards = nullptr;
    ListRowsModel* m_rubrics = nullptr;
    ListRowsModel* m_firms = nullptr;
    FirmCard m_card; // the card shown
};

} // namespace tl::ui
