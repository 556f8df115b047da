/*
 * Shows the firm list with its name search, and beside it the current firm's card and extra page.
 * One grid serves two models, the full list and the last search's rows; m_model points to the one
 * on show, and openQueryMain switches between them. A row change starts a timer, whose expiry
 * leads to ReadFirmCard. NameSearch either searches or returns to the full list, while
 * ExtendedSearchResult takes rows found elsewhere. m_lastLocatedFirmId links successive reads and
 * decides when the address markers are dropped. setDirectory must come before any search or card
 * read.
 */
#include "ui/pages/FirmsTab.h"

#include "core/Text.h"
#include "directory/FirmListModel.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/GridKeys.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SearchBar.h"
#include "ui/widgets/SplitRange.h"
#include "ui/widgets/TimerStart.h"
#include "ui/widgets/TypeAheadIndicator.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl::ui {
Firms_Tab::Firms_Tab(TypeAheadShared& typeAhead, QWidget* parent)
    : QWidget(parent), m_typeAhead(typeAhead), m_list(this)
{
    setObjectName(QStringLiteral("Firms_Tab"));

    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->setChildrenCollapsible(false);

    auto* left = new QWidget(RzSplitter1);
    left->setMinimumWidth(355);
    // Needed before the two build calls, which add their widgets to this layout; their order puts
    // the search bar on top, the grid under it and the banner strip last.
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    buildSearchBar(left);
    buildGrid(left);
    Banner_Panel = new QWidget(left);
    Banner_Panel->setObjectName(QStringLiteral("Banner_Panel"));
    Banner_Panel->setFixedHeight(215);
    leftLayout->addWidget(Banner_Panel);

    // Joins the splitter as the second pane simply by taking it as parent, so it has to come after
    // the left pane.
    buildDetails();

    RzSplitter1->setStretchFactor(0, 56);
    RzSplitter1->setStretchFactor(1, 44);
    RzSplitter1->setSizes({560, 440});
    // The list starts at 56 % of the width and stays between 40 % and 65 %.
    new SplitRange(RzSplitter1, 0.56, 0.40, 0.65);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(RzSplitter1);
}

// NameSearch is the single handler for both starting and cancelling a search. The bar keeps its
// parts, and the fields below are shortcuts that let the search code enable or disable them
// directly.
void Firms_Tab::buildSearchBar(QWidget* pane)
{
    m_searchBar = m_list.addSearchBar(QStringLiteral("Поиск по наименованию"),
                                      {QStringLiteral("Search_Panel"), QStringLiteral("RzLabel1"),
                                       QStringLiteral("Find_edit"), QStringLiteral("Image_Clear_Field"),
                                       QStringLiteral("Search_Button")},
                                      pane, [this] { NameSearch(); });
    RzLabel1 = m_searchBar->caption;
    Find_edit = m_searchBar->edit;
    Image_Clear_Field = m_searchBar->clear;
    Search_Button = m_searchBar->button;
    pane->layout()->addWidget(m_searchBar);
}

void Firms_Tab::buildGrid(QWidget* pane)
{
    m_fullModel = new FirmListModel(this);
    m_fullModel->setPagePicture(pagePicture());
    // Search results get their own model, so the full list stays loaded and coming back to it is
    // only a switch.
    m_searchModel = new FirmListModel(this);
    m_searchModel->setPagePicture(pagePicture());
    m_model = m_fullModel;

    const ListCell cell = listCell(pane, QStringLiteral("Grid_TL"), m_model, QStringLiteral("Label_Nothing"),
                                   QStringLiteral("По данному запросу ничего не найдено!"), false);
    QWidget* host = cell.host;
    Grid_TL = cell.grid;
    Grid_TL->setAccessibleName(QStringLiteral("Список фирм"));
    Label_Nothing = cell.label;
    m_list.setList(cell);
    Grid_TL->horizontalHeader()->setMinimumSectionSize(460);
    // The grid's own signal follows the selection model of whichever list is shown.
    connect(Grid_TL, &ResultGrid::currentRowChanged, this, &Firms_Tab::Grid_TLSelectionChanged);

    PopupMenu_Main = new QMenu(Grid_TL);
    PopupMenu_Main->setObjectName(QStringLiteral("PopupMenu_Main"));
    Copy = PopupMenu_Main->addAction(QStringLiteral("Копировать в буфер"));
    Copy->setObjectName(QStringLiteral("Copy"));
    Add_To_Favore = PopupMenu_Main->addAction(QStringLiteral("Добавить в избранное"));
    Add_To_Favore->setObjectName(QStringLiteral("Add_To_Favore"));
    Add_All_To_Favore = PopupMenu_Main->addAction(QStringLiteral("Добавить всё в избранное"));
    Add_All_To_Favore->setObjectName(QStringLiteral("Add_All_To_Favore"));
    // Only a search result can be added as a whole: both searches enable this when they find rows,
    // and cancelSearch disables it.
    Add_All_To_Favore->setEnabled(false);
    connect(Copy, &QAction::triggered, this, &Firms_Tab::CopyClick);
    Grid_TL->setPopupMenu(PopupMenu_Main);

    // Grid_TLKeyDown, GRID_TLKeyPress, Grid_TLExit and Grid_TLMouseActivate.
    auto* keys = m_list.attachKeys(
        host,
        {QStringLiteral("Panel_For_Label"), QStringLiteral("Label_First_Keys"),
         QStringLiteral("Small_Image_1"), QStringLiteral("Small_Image_2")},
        m_typeAhead,
        [this](int from, const QString& prefix) { return m_model->findNamePrefix(from, prefix); },
        [this] { NameSearch(); });
    Panel_For_Label = keys->indicator();
    m_keys = keys;

    // Shares the host with the grid, and Progress places it from the grid's geometry when it first
    // appears.
    Progress_For_Grid = new QProgressBar(host);
    Progress_For_Grid->setObjectName(QStringLiteral("Progress_For_Grid"));
    Progress_For_Grid->setFixedSize(170, 18);
    Progress_For_Grid->setRange(0, 100);
    Progress_For_Grid->setValue(0);
    Progress_For_Grid->setTextVisible(false);
    Progress_For_Grid->hide();

    pane->layout()->addWidget(host);
}

// The pages are created without a parent, and addTab hands them over to the tab widget. The order
// of the addTab calls matters, because Tab2 is later addressed by its index, 2.
void Firms_Tab::buildDetails()
{
    Additional_Panel = new QTabWidget(RzSplitter1);
    Additional_Panel->setObjectName(QStringLiteral("Additional_Panel"));
    Additional_Panel->setMinimumWidth(310);

    Tab_INF = new QWidget;
    Tab_INF->setObjectName(QStringLiteral("Tab_INF"));
    auto* info = new QVBoxLayout(Tab_INF);
    info->setContentsMargins(2, 2, 2, 2);
    Card = new CardView(QStringLiteral("INFO_TreeView"), QStringLiteral("ACTIVITY_TreeView"), Tab_INF);
    m_list.setCard(Card);
    // m_reader is null until setDirectory, so it is looked up when the card asks for rubrics, not
    // now.
    Card->setRubricSource([this](qint32 address) { return m_reader->rubricsOf(address); });
    info->addWidget(Card);

    Tab_MAP = new QWidget;
    Tab_MAP->setObjectName(QStringLiteral("Tab_MAP"));

    // The extra-information page has no tab of its own: only a firm with a page brings it forward.
    Tab2 = new QWidget;
    Tab2->setObjectName(QStringLiteral("Tab2"));
    auto* page = new QVBoxLayout(Tab2);
    No_HTML =
        new QLabel(QStringLiteral("Дополнительная информация\n по данному предприятию отсутствует"), Tab2);
    No_HTML->setObjectName(QStringLiteral("No_HTML"));
    No_HTML->setAlignment(Qt::AlignCenter);
    Web_Browser = new QTextBrowser(Tab2);
    Web_Browser->setObjectName(QStringLiteral("Web_Browser"));
    Web_Browser->setOpenExternalLinks(true);
    // The notice and the browser take turns on this page, and showPage decides which one is
    // visible.
    Web_Browser->hide();
    page->addWidget(No_HTML);
    page->addWidget(Web_Browser, 1);

    Additional_Panel->addTab(Tab_INF, QStringLiteral("Информация"));
    Additional_Panel->addTab(Tab_MAP, QStringLiteral("Схема города"));
    // "Доп. информация" has no tab of its own: an empty, hidden one, so nothing of it shows in the bar.
    Additional_Panel->addTab(Tab2, QString());
    Additional_Panel->setTabVisible(2, false);
    Tab2->setAccessibleName(QStringLiteral("Доп. информация"));
    Additional_Panel->tabBar()->setAccessibleTabName(2, Tab2->accessibleName());
    Additional_Panel->setAccessibleName(QStringLiteral("Сведения о фирме"));
}

// The full model is filled before openQueryMain puts it on show. The same call empties the search
// model against the new directory, so no rows of an earlier one remain. The reader is a plain
// pointer and must outlive the tab's use of it.
void Firms_Tab::setDirectory(std::shared_ptr<const FirmDirectory> directory, FirmCardReader* reader,
                             ProgramFolder folder)
{
    m_directory = std::move(directory);
    m_reader = reader;
    m_folder = std::move(folder);
    m_fullModel->showAll(m_directory);
    openQueryMain(nullptr);
}

void Firms_Tab::Timer_Read_Firm()
{
    m_list.readTimer().stop();
    guarded(this, [this] {
        // Rows count from 1 here, so 0 always differs and forces a read.
        const int row = Grid_TL->currentRow() + 1;
        // Skips a row whose card was read last, a grid without a current row, and a disabled grid.
        if (row == m_list.lastReadRow() || row == 0 || !Grid_TL->isEnabled())
            return;
        ReadFirmCard(m_model->firmId(row - 1));
    });
}

void Firms_Tab::ReadFirmCard(qint32 firmId)
{
    // Leaves the extra page before the read; showPage brings it forward again if the new firm has
    // one.
    if (Additional_Panel->currentWidget() == Tab2)
        Additional_Panel->setCurrentWidget(Tab_INF);
    // Reading firm 7 twice keeps its markers, while going from 7 to 8 drops them. A new search
    // sets the remembered id to 0, so the next firm counts as another one even if it was current
    // before.
    const bool relocate = firmId != m_lastLocatedFirmId;
    if (relocate) {
        m_addressMarkers.clear();
        m_addressMarkersShown = false;
    }
    // Recorded before the read, so the timer does not retry a failed read until another row is
    // current.
    m_list.setLastReadRow(Grid_TL->currentRow() + 1);
    // Emptied first, so a failed read never leaves another firm's card on show.
    Card->clear();
    m_card = m_reader->read(firmId, CardOptions::firmsTab(), m_lastLocatedFirmId);
    Card->showCard(m_card);
    // A card may come without markers; the ones kept for the same firm then stay in place.
    if (m_card.markers) {
        m_addressMarkers = *m_card.markers;
        m_addressMarkersShown = m_card.markersShown;
    }
    // Updated only after the read, which is given the previous firm's id.
    m_lastLocatedFirmId = firmId;
    showPage(m_card.htmlPath);
    Q_EMIT currentFirmChanged(firmId, m_card);
}

// An empty path puts the notice back but does not switch pages. A path whose file opens brings the
// page to the front.
void Firms_Tab::showPage(const QString& htmlPath)
{
    if (htmlPath.isEmpty()) {
        No_HTML->show();
        Web_Browser->setEnabled(false);
        Web_Browser->hide();
        Web_Browser->clear();
        return;
    }
    const QString file = m_folder.file(QStringLiteral("Html/") + htmlPath);
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly))
        return; // a missing page leaves the page as it was
    No_HTML->hide();
    Additional_Panel->setCurrentWidget(Tab2);
    Web_Browser->setEnabled(true);
    // The pages are Windows-1251 whatever their meta tag says; relative pictures resolve beside the file.
    Web_Browser->document()->setBaseUrl(
        QUrl::fromLocalFile(QFileInfo(file).absolutePath() + QLatin1Char('/')));
    Web_Browser->setHtml(fromCp1251(page.readAll()));
    Web_Browser->show();
}

// Blanks the entries in place, so their number and the shown flag stay the same. Nothing happens
// if the markers were not shown.
void Firms_Tab::clearAddressMarkers()
{
    if (!m_addressMarkersShown)
        return;
    for (MapEntry& e : m_addressMarkers)
        e = MapEntry{};
}

void Firms_Tab::CopyClick()
{
    // The row counts from 0 here and goes straight to ReadFirmCard, without the timer's test for a
    // card already read.
    m_list.copyCard([this](int row) { ReadFirmCard(m_model->firmId(row)); },
                    [this](int row) { return m_model->firmName(row); });
}

bool Firms_Tab::inCancelMode() const
{
    return m_searchBar->inCancelMode();
}

int Firms_Tab::rowCount() const
{
    return m_model->rowCount();
}

// Null asks for the full list. Any vector, even an empty one, is a search result, and its contents
// are moved out, so the caller must not use them afterwards.
void Firms_Tab::openQueryMain(std::vector<quint32>* rows)
{
    if (rows) {
        // Filled while not on show when it can be, so the grid never lays out the rows it had before.
        m_searchModel->showRows(m_directory, std::move(*rows));
        m_model = m_searchModel;
    } else {
        m_model = m_fullModel;
    }
    // The grid changes over before the search rows are dropped, so it never shows the model being
    // emptied.
    Grid_TL->showModel(m_model);
    if (!rows) // the full list on show, the search's rows are let go
        m_searchModel->showRows(m_directory, {});
    Grid_TL->selectRow(0); // after every opening the first row, if any, is current
}

void Firms_Tab::NameSearch()
{
    // No firm counts as located now, so the next card read drops the old markers even when the
    // same firm comes up again.
    m_lastLocatedFirmId = 0;
    m_list.searchOrCancel([this] { search(); }, [this] { cancelSearch(); });
}

void Firms_Tab::search()
{
    // Each call adds 20, so five fill the bar. Three run before the result is known, giving 60;
    // two more follow on either path, the last one for an empty result inside showNothingFound.
    Progress();
    // The text is used as typed: no trimming, no change of case, '%' and '_' stay wildcards.
    std::vector<quint32> rows = m_directory->nameSearch(Find_edit->text());
    openQueryMain(&rows);
    Progress();
    Grid_TL_ACTIVATION();
    Progress();

    if (m_model->rowCount() > 0) {
        Q_EMIT listContentChanged();
        Add_All_To_Favore->setEnabled(true);
        Grid_TL->setPopupEnabled(true);
        m_list.showFiltered();
        Progress();
        Progress();
        hideProgress();
        // Called by hand, so the card is read even if the grid reported no row change after the
        // switch.
        Grid_TLSelectionChanged();
    } else {
        Progress();
        showNothingFound(); // FirmFilterActive stays as it was
        Q_EMIT listContentChanged();
    }
}

// Shared by both searches. Markers and card are emptied, so nothing of the former firm stays
// beside an empty result, and the search field is disabled last, after m_list has set its own
// state.
void Firms_Tab::showNothingFound()
{
    clearAddressMarkers();
    Grid_TL->setPopupEnabled(false);
    m_list.showNothingFound();
    Progress();
    hideProgress();
    Find_edit->setEnabled(false);
    Card->clear();
}

// The switch back to the full model is passed to m_list as a callback. Both signals are sent after
// that call returns, and the timer is started by hand so the card follows the new current row.
void Firms_Tab::cancelSearch()
{
    m_list.showFullList([this] {
        openQueryMain(nullptr);
        Grid_TL->setPopupEnabled(true);
        Add_All_To_Favore->setEnabled(false);
    });
    Q_EMIT listContentChanged();
    Q_EMIT searchCancelled();
    Grid_TLSelectionChanged();
    m_list.refocus();
}

bool Firms_Tab::showFirm(qint32 firmId)
{
    // The list on show may be a search result without this firm, so the search is cancelled first.
    // That has already happened when false is returned for an unknown firm.
    if (inCancelMode())
        NameSearch();
    const int row = m_model->rowOfFirm(firmId);
    if (row < 0)
        return false;
    const QModelIndex index = Grid_TL->model()->index(row, 0);
    // Measured before the row is selected, because selecting can scroll the grid. A row cut off at
    // the edge counts as out of view and is centred.
    const bool inView = Grid_TL->viewport()->rect().contains(Grid_TL->visualRect(index));
    Grid_TL->selectRow(index.row());
    if (!inView)
        Grid_TL->scrollTo(index, QAbstractItemView::PositionAtCenter);
    Grid_TL->setFocus();
    return true;
}

void Firms_Tab::Grid_TL_ACTIVATION()
{
    m_list.activate();
}

void Firms_Tab::Firms_TabShow()
{
    Q_EMIT listContentChanged();
    m_list.focusList();
}

void Firms_Tab::Progress()
{
    // The place is worked out only when the bar appears; later calls just advance it. In a grid
    // 600 by 400 it goes to 300 - 70 = 230 across and 200 - 10 = 190 down, while during an
    // extended search it keeps 90 from the left.
    if (Progress_For_Grid->isHidden()) {
        const QRect grid = Grid_TL->geometry();
        const int left = ExtendedSearchActive ? 90 : static_cast<int>(std::lround(grid.width() / 2.0 - 70));
        Progress_For_Grid->move(grid.left() + left,
                                grid.top() + static_cast<int>(std::lround(grid.height() / 2.0 - 10)));
        Progress_For_Grid->show();
        Progress_For_Grid->raise();
    }
    Progress_For_Grid->setValue(std::min(100, Progress_For_Grid->value() + 20));
}

// Moves in steps of 5, so twenty calls fill the bar, and centres it without regard to
// ExtendedSearchActive.
void Firms_Tab::Progress_Small()
{
    if (Progress_For_Grid->isHidden()) {
        const QRect grid = Grid_TL->geometry();
        Progress_For_Grid->move(grid.left() + static_cast<int>(std::lround(grid.width() / 2.0 - 70)),
                                grid.top() + static_cast<int>(std::lround(grid.height() / 2.0 - 10)));
        Progress_For_Grid->show();
        Progress_For_Grid->raise();
    }
    Progress_For_Grid->setValue(std::min(100, Progress_For_Grid->value() + 5));
}

void Firms_Tab::leaveGrid()
{
    m_keys->exit();
}

// Takes over rows found outside this page. The grid is filled before hideDialog runs, so the
// result is already in place when the dialog goes. hideDialog is called without a check and must
// not be empty.
void Firms_Tab::ExtendedSearchResult(std::vector<quint32> rows, const std::function<void()>& hideDialog)
{
    m_lastLocatedFirmId = 0;
    openQueryMain(&rows);
    Progress_Small();
    hideDialog();
    Grid_TL_ACTIVATION();
    Progress();
    if (m_model->rowCount() > 0) {
        Add_All_To_Favore->setEnabled(true);
        Grid_TL->setPopupEnabled(true);
        m_list.showFiltered();
        Grid_TLSelectionChanged();
        Progress();
        hideProgress();
        Search_Button->setEnabled(true);
        Q_EMIT listContentChanged();
    } else {
        // Unlike search, which leaves the filter flag as it was when nothing is found, an empty
        // result here still counts as an active filter.
        m_list.setFilterActive(true);
        Search_Button->setEnabled(true);
        showNothingFound();
        Q_EMIT listContentChanged();
        // showNothingFound has just disabled the search field, so the focus goes to the button,
        // enabled above for this.
        Search_Button->setFocus();
    }
}

void Firms_Tab::hideProgress()
{
    // Hiding makes the next search place the bar afresh, and the zero lets it start from the
    // beginning instead of the old value.
    Progress_For_Grid->hide();
    Progress_For_Grid->setValue(0);
}

// Runs on the grid's signal and also directly after a list switch. It only starts the timer, so
// moving through rows does not read a card at every step.
void Firms_Tab::Grid_TLSelectionChanged()
{
    startIfStopped(m_list.readTimer());
}

} // namespace tl::ui
