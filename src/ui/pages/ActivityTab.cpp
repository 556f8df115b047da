/*
 * Links two lists and a card: the current rubric decides which firms are listed, and the current
 * firm decides which card is built. A rubric change goes through the read timer to
 * Timer_Read_Activity and loadRubric, while a firm change goes straight to
 * Grid_Firms_ActivitySelectionChanged. Both steps remember the last row they handled, counted from
 * 1, and return early when the same row comes again. search and cancelSearch refill the rubric
 * list through openRubrics, then call Timer_Read_Activity themselves instead of waiting for the
 * timer. setQueries has to come before anything that reads a list.
 */
#include "ui/pages/ActivityTab.h"

#include "directory/FirmCard.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/GridKeys.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SearchBar.h"
#include "ui/widgets/SplitRange.h"
#include "ui/widgets/TimerStart.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::ui {

Activity_Tab::Activity_Tab(TypeAheadShared& typeAhead, QWidget* parent)
    : QWidget(parent), m_typeAhead(typeAhead), m_list(this)
{
    setObjectName(QStringLiteral("Activity_Tab"));
    m_list.readTimer().setInterval(200);
    connect(&m_list.readTimer(), &QTimer::timeout, this, &Activity_Tab::Timer_Read_Activity);

    Splitter_Activitys_Vert = new QSplitter(Qt::Horizontal, this);
    Splitter_Activitys_Vert->setObjectName(QStringLiteral("Splitter_Activitys_Vert"));
    // Neither pane can be dragged shut: the left one stops at its minimum of 400 pixels, the right
    // one at 311.
    Splitter_Activitys_Vert->setChildrenCollapsible(false);
    Splitter_Activitys_Vert->addWidget(buildRubricList(Splitter_Activitys_Vert));

    RzSplitter2 = new QSplitter(Qt::Vertical, Splitter_Activitys_Vert);
    RzSplitter2->setObjectName(QStringLiteral("RzSplitter2"));
    RzSplitter2->setChildrenCollapsible(false);
    RzSplitter2->setMinimumWidth(311);
    RzSplitter2->addWidget(buildFirmList(RzSplitter2));
    Card = new CardView(QStringLiteral("INFO_TreeView_Activity_Firms"), QString(), RzSplitter2);
    m_list.setCard(Card);
    RzSplitter2->addWidget(Card);
    Splitter_Activitys_Vert->addWidget(RzSplitter2);
    // 560 to 440 is 56 % of 1000, the same share that SplitRange is given below as its starting
    // point.
    Splitter_Activitys_Vert->setSizes({560, 440});
    // The rubric list starts at 56 % of the width and stays between 45 % and 65 %.
    new SplitRange(Splitter_Activitys_Vert, 0.56, 0.45, 0.65);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Splitter_Activitys_Vert);
}

QWidget* Activity_Tab::buildRubricList(QWidget* parent)
{
    auto* left = new QWidget(parent);
    left->setMinimumWidth(400);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // The bar's button runs the same handler as the search callback passed to attachKeys below, so
    // both follow the tab's current search or cancel mode.
    Activity_Small_Panel = m_list.addSearchBar(
        QStringLiteral("Поиск по рубрике"),
        {QStringLiteral("Activity_Small_Panel"), QStringLiteral("Label_Activity_Search"),
         QStringLiteral("Find_edit_Activity"), QStringLiteral("Image_Clear_Activity_Field"),
         QStringLiteral("Search_Button_Activity")},
        left, [this] { Search_Button_ActivityClick(); });
    Find_edit_Activity = Activity_Small_Panel->edit;
    Image_Clear_Activity_Field = Activity_Small_Panel->clear;
    Search_Button_Activity = Activity_Small_Panel->button;
    column->addWidget(Activity_Small_Panel);

    m_rubrics = new ListRowsModel(RubricQueries::rubricHeaderPrefix(), true, this);
    const ListCell cell =
        listCell(left, QStringLiteral("Grid_Activity"), m_rubrics, QStringLiteral("Label_Nothing_Activity"),
                 QStringLiteral("По данному запросу ничего не найдено!"), true);
    QWidget* host = cell.host;
    Grid_Activity = cell.grid;
    Grid_Activity->setAccessibleName(QStringLiteral("Виды деятельности"));
    Label_Nothing_Activity = cell.label;
    m_list.setList(cell);
    // A change of row only sets the timer going. Several changes before it fires cost a single
    // read, of the row current at that moment, so moving quickly down the list does not load every
    // rubric passed.
    connect(Grid_Activity->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { startIfStopped(m_list.readTimer()); }); // Grid_ActivitySelectionChanged
    PopupMenu_Activity = new QMenu(Grid_Activity);
    PopupMenu_Activity->setObjectName(QStringLiteral("PopupMenu_Activity"));
    Grid_Activity->setPopupMenu(PopupMenu_Activity); // its entry comes with the bookmarks
    // The stretch of 1 gives the list all the height left over by the search bar and the fixed
    // banner strip.
    column->addWidget(host, 1);

    // Grid_ActivityKeyDown, Grid_ActivityKeyPress, Grid_ActivityExit and Grid_ActivityMouseActivate.
    m_list.attachKeys(
        host,
        {QStringLiteral("Panel_Activity_For_Label"), QStringLiteral("Label_Activity_First_Keys"),
         QStringLiteral("Small_Activity_Image_1"), QStringLiteral("Small_Activity_Image_2")},
        m_typeAhead,
        [this](int from, const QString& prefix) { return m_rubrics->findNamePrefix(from, prefix); },
        [this] { Search_Button_ActivityClick(); });

    Banner_Panel2 = new QWidget(left);
    Banner_Panel2->setObjectName(QStringLiteral("Banner_Panel2"));
    Banner_Panel2->setFixedHeight(215);
    column->addWidget(Banner_Panel2);
    return left;
}

QWidget* Activity_Tab::buildFirmList(QWidget* parent)
{
    m_firms = new ListRowsModel(RubricQueries::rubricFirmsHeaderPrefix(), false, this);
    const ListCell cell =
        listCell(parent, QStringLiteral("Grid_Firms_Activity"), m_firms, QStringLiteral("Label_No_Firms"),
                 QStringLiteral("Фирм с выбранной рубрикой не найдено!"), true);
    Grid_Firms_Activity = cell.grid;
    Grid_Firms_Activity->setAccessibleName(QStringLiteral("Фирмы выбранного вида деятельности"));
    Label_No_Firms = cell.label;
    connect(Grid_Firms_Activity->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Activity_Tab::Grid_Firms_ActivitySelectionChanged);
    PopupMenu_Activity_Firms = new QMenu(Grid_Firms_Activity);
    PopupMenu_Activity_Firms->setObjectName(QStringLiteral("PopupMenu_Activity_Firms"));
    MenuCopyActivityFirmAction = PopupMenu_Activity_Firms->addAction(QStringLiteral("Копировать в буфер"));
    MenuCopyActivityFirmAction->setObjectName(QStringLiteral("MenuCopyActivityFirm"));
    connect(MenuCopyActivityFirmAction, &QAction::triggered, this, &Activity_Tab::MenuCopyActivityFirm);
    Grid_Firms_Activity->setPopupMenu(PopupMenu_Activity_Firms);

    GridKeys::Hooks hooks;
    // The constructor creates Card only after this method returns. The hooks therefore capture
    // this and look Card up when they run; copying the pointer here would keep a null.
    hooks.cardHasNodes = [this] { return Card->hasNodes(); };
    hooks.clearCard = [this] { Card->clear(); };
    // The card follows the selection itself; a type-ahead hit on the row already shown builds nothing.
    hooks.navigated = hooks.placed = [this] { Grid_Firms_ActivitySelectionChanged(); };
    new GridKeys(
        Grid_Firms_Activity, cell.host,
        {QStringLiteral("Panel_Firms_Activity_For_Label"), QStringLiteral("Label_Firms_Activity_First_Keys"),
         QStringLiteral("Small_Firms_Activity_Image_1"), QStringLiteral("Small_Firms_Activity_Image_2")},
        m_typeAhead,
        [this](int from, const QString& prefix) { return m_firms->findNamePrefix(from, prefix); },
        std::move(hooks));
    return cell.host;
}

// Both pointers are stored before openRubrics, which uses m_queries at once. The tab does not take
// ownership, so the two objects must outlive its use of them. Firms are not read here: selecting
// the first rubric starts the timer, and its expiry loads them.
void Activity_Tab::setQueries(RubricQueries* rubrics, FirmCardReader* cards)
{
    m_queries = rubrics;
    m_cards = cards;
    openRubrics(nullptr);
}

void Activity_Tab::openRubrics(const QString* filter)
{
    m_rubrics->setRows(m_queries->readRubrics(filter));
    Grid_Activity->selectRow(0); // after every opening the first row, if any, is current
}

int Activity_Tab::rubricCount() const { return m_rubrics->rowCount(); }

void Activity_Tab::Search_Button_ActivityClick()
{
    m_list.searchOrCancel([this] { search(); }, [this] { cancelSearch(); });
}

void Activity_Tab::search()
{
    const QString text = Find_edit_Activity->text();
    // An address is passed even when the field is empty, so the query gets an empty filter rather
    // than the null that stands for the full list.
    openRubrics(&text);
    Grid_ACTIVITY_ACTIVATION();
    if (m_rubrics->rowCount() > 0) {
        m_list.showFiltered();
        // openRubrics selected a row and may have started the timer. That pending read is dropped
        // because the rubric is read directly below.
        m_list.readTimer().stop();
        Q_EMIT listContentChanged();
        Timer_Read_Activity();
    } else {
        Q_EMIT listContentChanged();
        m_list.showNothingFound();
        m_list.setLastReadRow(1); // no firm list is loaded while the rubric list is empty
        Label_No_Firms->show();
        Label_No_Firms->raise();
        m_firms->clear();
        Grid_Firms_Activity->setEnabled(false);
        // With no current firm the selection handler returns early and leaves the card alone, so
        // it has to be emptied here.
        Card->clear();
        Find_edit_Activity->setEnabled(false);
    }
}

void Activity_Tab::cancelSearch()
{
    // The refill is handed over as a callback, so showFullList decides at what point the
    // unfiltered rows replace the search result.
    m_list.showFullList([this] { openRubrics(nullptr); });
    m_list.readTimer().stop();
    Q_EMIT listContentChanged();
    Timer_Read_Activity();
    m_list.refocus();
}

void Activity_Tab::Grid_ACTIVITY_ACTIVATION()
{
    m_list.activate();
}

void Activity_Tab::Activity_TabShow()
{
    Q_EMIT listContentChanged();
    m_list.focusList();
}

void Activity_Tab::Timer_Read_Activity()
{
    m_list.readTimer().stop();
    guarded(this, [this] {
        // Rows are counted from 1 here, so no current row (-1) becomes 0 and the fourth row (3)
        // becomes 4. The model still counts from 0, hence row - 1 below.
        const int row = Grid_Activity->currentRow() + 1;
        if (row == m_list.lastReadRow() || row == 0)
            return;
        // Recorded before the signals and the load, so a listener that leads back here for the
        // same row is turned away by the check above. A load that fails also leaves the row marked
        // as read.
        m_list.setLastReadRow(row);
        const qint32 rubric = m_rubrics->id(row - 1);
        // Listeners hear of the new rubric before its firms are loaded; listContentChanged follows
        // once the firm list is filled.
        Q_EMIT rubricChanged(rubric);
        loadRubric(rubric);
        Q_EMIT listContentChanged();
    });
}

void Activity_Tab::loadRubric(qint32 rubricId)
{
    m_firms->setRows(m_queries->readRubricFirms(rubricId));
    // Cleared for both outcomes: a rubric without firms must not keep showing a firm of the
    // previous one.
    Card->clear();
    if (m_firms->rowCount() > 0) {
        // Must come before the selection. If the first firm of the previous rubric was shown, the
        // remembered row is 1, and the new first firm, also row 1, would be taken for the card
        // already shown.
        LastReadRubricFirmRow = 0;
        Grid_Firms_Activity->setEnabled(true);
        Label_No_Firms->hide();
        Grid_Firms_Activity->selectRow(0); // the selection change builds the first firm's card
        // Covers the case where selecting row 0 raises no change signal. If the signal did come,
        // the remembered row is already 1 and this call returns without a second read.
        Grid_Firms_ActivitySelectionChanged();
    } else {
        Grid_Firms_Activity->setEnabled(false);
        Label_No_Firms->show();
        Label_No_Firms->raise();
    }
}

void Activity_Tab::Grid_Firms_ActivitySelectionChanged()
{
    guarded(this, [this] {
        const int row = Grid_Firms_Activity->currentRow() + 1;
        // Three cases build nothing: no current firm, the firm handled last, and a tab that has no
        // card reader yet.
        if (row == 0 || row == LastReadRubricFirmRow || !m_cards)
            return;
        LastReadRubricFirmRow = row;
        m_card = m_cards->read(m_firms->id(row - 1), CardOptions::rubricTab(), 0);
        Card->showCard(m_card);
    });
}

void Activity_Tab::MenuCopyActivityFirm()
{
    guarded(this, [this] {
        // Counted from 0, unlike in the selection handler, so it goes to name() unchanged and a
        // negative value means there is no firm to copy.
        const int row = Grid_Firms_Activity->currentRow();
        if (row < 0)
            return;
        Grid_Firms_ActivitySelectionChanged(); // the card of the selected row first
        // The rubrics of the firm's first address, by name and as stored (this tab shows none).
        QStringList lines = cardDetailTexts(m_card.nodes);
        const auto first = std::find_if(m_card.nodes.cbegin(), m_card.nodes.cend(),
                                        [](const CardNode& n) { return n.kind == CardNode::Kind::Address; });
        // A firm without an address node is copied with its card details alone. With several
        // addresses, only the first one's linkId is looked up, so rubrics of the others are not
        // added.
        if (first != m_card.nodes.cend()) {
            for (const CardRubric& r : m_cards->rubricsOf(first->linkId))
                lines << r.name;
        }
        SetClipboardText(cardClipboardText(m_firms->name(row), lines));
    });
}

} // namespace tl::ui
