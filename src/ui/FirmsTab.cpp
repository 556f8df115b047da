/*
 * Runs the page with the firm list, its name search and the details of the current firm. A row
 * change starts FirmReadTimer, and Timer_Read_Firm then has ReadFirmCard fetch the card, the map
 * markers and the extra page. NameSearch is a toggle: m_cancelMode says whether it searches or
 * returns to the full list. Key presses, focus loss and mouse presses arrive through eventFilter,
 * which also feeds the type-ahead. setDirectory must come before a search or a card read, since
 * both use what it stores. m_state is held by reference and has to outlive the page.
 */
#include "ui/FirmsTab.h"

#include "core/Text.h"
#include "directory/FirmListModel.h"
#include "ui/CardView.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/ResultGrid.h"
#include "ui/TypeAheadIndicator.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl::ui {
namespace {

// Every typed letter becomes its upper-case form while typing, Cyrillic letters included.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The line edit takes the text back from input, so rewriting it here changes what the user
    // sees. The answer is Acceptable for any text, so no character is refused.
    State validate(QString& input, int&) const override
    {
        input = upperCase(input);
        return Acceptable;
    }
};

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

Firms_Tab::Firms_Tab(MainState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("Firms_Tab"));

    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->setChildrenCollapsible(false);

    auto* left = new QWidget(RzSplitter1);
    left->setMinimumWidth(355);
    // The layout must exist before the build calls, which add their widgets through
    // pane->layout(). The order of those calls is the order from top to bottom: search bar, grid,
    // banner.
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    buildSearchBar(left);
    buildGrid(left);
    Banner_Panel = new QWidget(left);
    Banner_Panel->setObjectName(QStringLiteral("Banner_Panel"));
    Banner_Panel->setFixedHeight(215);
    leftLayout->addWidget(Banner_Panel);

    // Adds the second pane of the splitter. It has to follow the left pane, because the stretch
    // factors and sizes below go by index.
    buildDetails();

    RzSplitter1->setStretchFactor(0, 56);
    RzSplitter1->setStretchFactor(1, 44);
    RzSplitter1->setSizes({560, 440});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(RzSplitter1);
}

void Firms_Tab::buildSearchBar(QWidget* pane)
{
    auto* bar = new QWidget(pane);
    bar->setObjectName(QStringLiteral("Search_Panel"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);

    RzLabel1 = new QLabel(QStringLiteral("Поиск по наименованию"), bar);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));

    Find_edit = new QLineEdit(bar);
    Find_edit->setObjectName(QStringLiteral("Find_edit"));
    Find_edit->setMaxLength(21);
    Find_edit->setValidator(new UpperCaseValidator(Find_edit));
    // The frame is warm yellow while the edit has the focus and olive otherwise.
    Find_edit->setStyleSheet(QStringLiteral(
        "QLineEdit#Find_edit { border: 2px solid rgb(230, 230, 0); padding: 1px 3px; background: white; }"
        "QLineEdit#Find_edit:focus { border-color: rgb(254, 235, 65); }"
        "QLineEdit#Find_edit:disabled { background: rgb(240, 240, 240); }"));
    Find_edit->installEventFilter(this);
    connect(Find_edit, &QLineEdit::textChanged, this, &Firms_Tab::Find_editChange);

    Image_Clear_Field = new QToolButton(bar);
    Image_Clear_Field->setObjectName(QStringLiteral("Image_Clear_Field"));
    Image_Clear_Field->setIcon(icon(Picture::ClearField, 16));
    Image_Clear_Field->setAutoRaise(true);
    Image_Clear_Field->setToolTip(QStringLiteral("Очистить поисковое поле"));
    // The button never takes the focus by a click; its handler puts the focus into Find_edit
    // instead.
    Image_Clear_Field->setFocusPolicy(Qt::NoFocus);
    Image_Clear_Field->setCursor(Qt::PointingHandCursor);
    connect(Image_Clear_Field, &QToolButton::clicked, this, &Firms_Tab::Image_Clear_FieldClick);

    Search_Button = new QPushButton(bar);
    Search_Button->setObjectName(QStringLiteral("Search_Button"));
    Search_Button->setMinimumWidth(96);
    Search_Button->installEventFilter(this);
    connect(Search_Button, &QPushButton::clicked, this, [this] { NameSearch(); });
    // Gives the button its first caption and icon, so it must come after the button is made. The
    // button then starts disabled by hand, because textChanged does not fire for a field that is
    // empty from the beginning.
    setCancelMode(false);
    Search_Button->setEnabled(false);

    row->addWidget(RzLabel1);
    row->addWidget(Find_edit, 1);
    row->addWidget(Image_Clear_Field);
    row->addWidget(Search_Button);
    pane->layout()->addWidget(bar);
}

void Firms_Tab::buildGrid(QWidget* pane)
{
    m_gridHost = new QWidget(pane);
    auto* stack = new QGridLayout(m_gridHost);
    stack->setContentsMargins(0, 0, 0, 0);

    m_model = new FirmListModel(this);
    m_model->setPagePicture(pagePicture());

    Grid_TL = new ResultGrid(m_gridHost);
    Grid_TL->setObjectName(QStringLiteral("Grid_TL"));
    Grid_TL->setModel(m_model);
    Grid_TL->horizontalHeader()->setMinimumSectionSize(460);
    Grid_TL->horizontalHeader()->setSectionResizeMode(FirmListModel::NameColumn, QHeaderView::Stretch);
    Grid_TL->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection has to follow it. Setting
    // another model later would leave the connection on the old selection model.
    connect(Grid_TL->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Firms_Tab::Grid_TLSelectionChanged);

    PopupMenu_Main = new QMenu(Grid_TL);
    PopupMenu_Main->setObjectName(QStringLiteral("PopupMenu_Main"));
    Copy = PopupMenu_Main->addAction(QStringLiteral("Копировать в буфер"));
    Copy->setObjectName(QStringLiteral("Copy"));
    Add_To_Favore = PopupMenu_Main->addAction(QStringLiteral("Добавить в избранное"));
    Add_To_Favore->setObjectName(QStringLiteral("Add_To_Favore"));
    Add_All_To_Favore = PopupMenu_Main->addAction(QStringLiteral("Добавить всё в избранное"));
    Add_All_To_Favore->setObjectName(QStringLiteral("Add_All_To_Favore"));
    // Adding everything is offered only for a search that found something: search enables the
    // entry and cancelSearch disables it again.
    Add_All_To_Favore->setEnabled(false);
    connect(Copy, &QAction::triggered, this, &Firms_Tab::CopyClick);
    Grid_TL->setPopupMenu(PopupMenu_Main);

    Label_Nothing = new QLabel(QStringLiteral("По данному запросу ничего не найдено!"), m_gridHost);
    Label_Nothing->setObjectName(QStringLiteral("Label_Nothing"));
    Label_Nothing->setAlignment(Qt::AlignCenter);
    Label_Nothing->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold; background: transparent;"));
    Label_Nothing->hide();

    // Label_Nothing shares the grid's cell, so it lies over the grid but stays enabled when the grid is not.
    stack->addWidget(Grid_TL, 0, 0);
    stack->addWidget(Label_Nothing, 0, 0, Qt::AlignCenter);

    Panel_For_Label = new TypeAheadIndicator(m_gridHost, QStringLiteral("Panel_For_Label"),
                                             QStringLiteral("Label_First_Keys"), QStringLiteral("Small_Image_1"),
                                             QStringLiteral("Small_Image_2"));
    // Mouse presses on the rows go to the viewport, while keys and focus changes go to the grid
    // itself, so the filter is installed on both.
    Grid_TL->viewport()->installEventFilter(this);

    Progress_For_Grid = new QProgressBar(m_gridHost);
    Progress_For_Grid->setObjectName(QStringLiteral("Progress_For_Grid"));
    Progress_For_Grid->setFixedSize(170, 18);
    Progress_For_Grid->setRange(0, 100);
    Progress_For_Grid->setValue(0);
    Progress_For_Grid->setTextVisible(false);
    Progress_For_Grid->hide();

    pane->layout()->addWidget(m_gridHost);
}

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
    // The lambda reads m_reader when it is called, so it can be set here, before setDirectory
    // supplies the reader.
    Card->setRubricSource([this](qint32 address) { return m_reader->rubricsOf(address); });
    info->addWidget(Card);

    Tab_MAP = new QWidget;
    Tab_MAP->setObjectName(QStringLiteral("Tab_MAP"));

    // The extra-information page has no tab of its own: only a firm with a page brings it forward.
    Tab2 = new QWidget;
    Tab2->setObjectName(QStringLiteral("Tab2"));
    auto* page = new QVBoxLayout(Tab2);
    No_HTML = new QLabel(QStringLiteral("Дополнительная информация\n по данному предприятию отсутствует"), Tab2);
    No_HTML->setObjectName(QStringLiteral("No_HTML"));
    No_HTML->setAlignment(Qt::AlignCenter);
    Web_Browser = new QTextBrowser(Tab2);
    Web_Browser->setObjectName(QStringLiteral("Web_Browser"));
    Web_Browser->setOpenExternalLinks(true);
    Web_Browser->hide();
    page->addWidget(No_HTML);
    page->addWidget(Web_Browser, 1);

    Additional_Panel->addTab(Tab_INF, QStringLiteral("Информация"));
    Additional_Panel->addTab(Tab_MAP, QStringLiteral("Схема города"));
    Additional_Panel->addTab(Tab2, QStringLiteral("Доп. информация"));
    // Index 2 is Tab2, the third page added; inserting a page before it would hide the wrong one.
    Additional_Panel->setTabVisible(2, false);
}

// The page shares ownership of the directory but keeps the reader as a plain pointer, so the
// caller must keep the reader alive. The list opens with all firms.
void Firms_Tab::setDirectory(std::shared_ptr<const FirmDirectory> directory, FirmCardReader* reader, ProgramFolder folder)
{
    m_directory = std::move(directory);
    m_reader = reader;
    m_folder = std::move(folder);
    openQueryMain(nullptr);
}

// Stopping the timer first makes this a single shot for a row change. The read is skipped when the
// row's card was already read, when no row is current (-1 + 1 = 0), or when the grid is disabled
// after an empty search. With row index 4 current, row is 5: a LastReadFirmRow of 5 skips the
// read, and 0 lets it through.
void Firms_Tab::Timer_Read_Firm()
{
    m_state.FirmReadTimer.stop();
    guarded(this, [this] {
        // Rows count from 1 here, so 0 always differs and forces a read.
        const int row = Grid_TL->currentRow() + 1;
        if (row == m_state.LastReadFirmRow || row == 0 || !Grid_TL->isEnabled())
            return;
        ReadFirmCard(m_model->firmId(row - 1));
    });
}

// Reads and shows the card of firmId, which must belong to the current row, since that row is
// recorded as read. The row is recorded before the read, so the timer does not repeat a read that
// threw. LastLocatedFirmId changes only after success, so the next attempt still counts as a new
// firm.
void Firms_Tab::ReadFirmCard(qint32 firmId)
{
    // Leaves the extra page of the firm before; showPage brings it forward again if this firm has
    // one. A user on the map tab stays there.
    if (Additional_Panel->currentWidget() == Tab2)
        Additional_Panel->setCurrentWidget(Tab_INF);
    const bool relocate = firmId != m_state.LastLocatedFirmId;
    if (relocate) {
        m_state.AddressMarkers.clear();
        m_state.AddressMarkersShown = false;
    }
    m_state.LastReadFirmRow = Grid_TL->currentRow() + 1;
    // Emptied first, so a failed read never leaves another firm's card on show.
    Card->clear();
    // The reader is given the firm located before this one, so the id may be replaced only after
    // this call.
    m_card = m_reader->read(firmId, CardOptions::firmsTab(), m_state.LastLocatedFirmId);
    Card->showCard(m_card);
    // Without markers in the card, those in m_state stay as they are, which for a repeated read of
    // the same firm means the ones already found. The shown flag needs one entry off the origin:
    // (0, 0) and (120, 80) set it, (0, 0) alone does not.
    if (m_card.markers) {
        m_state.AddressMarkers = *m_card.markers;
        m_state.AddressMarkersShown = std::any_of(m_state.AddressMarkers.cbegin(), m_state.AddressMarkers.cend(),
                                                  [](const MapEntry& e) { return e.x != 0 || e.y != 0; });
    }
    m_state.LastLocatedFirmId = firmId;
    showPage(m_card.htmlPath);
    Q_EMIT cardRead(firmId);
}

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
    Web_Browser->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath() + QLatin1Char('/')));
    Web_Browser->setHtml(fromCp1251(page.readAll()));
    Web_Browser->show();
}

// Resets the entries to their default value but keeps their number, unlike ReadFirmCard, which
// empties the container.
void Firms_Tab::clearAddressMarkers()
{
    if (!m_state.AddressMarkersShown)
        return;
    for (MapEntry& e : m_state.AddressMarkers)
        e = MapEntry{};
}

void Firms_Tab::CopyClick()
{
    guarded(this, [this] {
        const int row = Grid_TL->currentRow();
        if (row < 0)
            return;
        // The texts are taken from the card, which may lag behind the selection until the timer
        // fires. With row index 4 current and LastReadFirmRow still 4, 4 + 1 differs, so the card
        // is read now; the timer later finds row 5 already read and skips it.
        if (row + 1 != m_state.LastReadFirmRow)
            ReadFirmCard(m_model->firmId(row));
        SetClipboardText(cardClipboardText(m_model->firmName(row), Card->detailTexts() + Card->rubricTexts()));
    });
}

int Firms_Tab::rowCount() const { return m_model->rowCount(); }

// Null rows means the whole directory, while an empty vector means a list without rows, so a
// search without hits must pass its vector and not null. The vector is moved from, and the caller
// must not use its content afterwards.
void Firms_Tab::openQueryMain(std::vector<quint32>* rows)
{
    if (rows)
        m_model->showRows(m_directory, std::move(*rows));
    else
        m_model->showAll(m_directory);
    // After every opening the first row is current, as the list shows it.
    if (m_model->rowCount() > 0)
        Grid_TL->selectRow(0);
}

// Sets the flag and the look of the button together, so the caption always tells what the next
// NameSearch does.
void Firms_Tab::setCancelMode(bool cancel)
{
    m_cancelMode = cancel;
    Search_Button->setText(cancel ? QStringLiteral("Отменить") : QStringLiteral("Искать"));
    Search_Button->setIcon(icon(cancel ? Picture::Cancel : Picture::Search, 16));
}

void Firms_Tab::NameSearch()
{
    guarded(this, [this] {
        // With no firm located, the next card read counts as a new firm and drops the old markers,
        // even if the same firm is current again.
        m_state.LastLocatedFirmId = 0;
        if (m_cancelMode)
            cancelSearch();
        else
            search();
    });
}

// Both outcomes end in cancel mode with the field locked, so the text searched for stays until
// cancelSearch. Each path makes five calls of Progress, 5 × 20 = 100, so the bar is full just
// before it is hidden; a step added to one path changes that.
void Firms_Tab::search()
{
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
        setCancelMode(true);
        Find_edit->setEnabled(false);
        Image_Clear_Field->setEnabled(false);
        Progress();
        m_state.FirmFilterActive = true;
        Grid_TL->setFocus();
        // The first row may have been read before the search, when it was another firm. Setting 0
        // makes the timer read row 1 again.
        m_state.LastReadFirmRow = 0;
        Progress();
        hideProgress();
        // Called directly, so that the read does not depend on the selection model reporting a
        // changed row.
        Grid_TLSelectionChanged();
    } else {
        clearAddressMarkers();
        Q_EMIT listContentChanged();
        Grid_TL->setPopupEnabled(false);
        Progress();
        setCancelMode(true);
        Image_Clear_Field->setEnabled(false);
        // A disabled grid also keeps Timer_Read_Firm from reading a card. Grid_TL_ACTIVATION
        // undoes this when the search is cancelled.
        Grid_TL->setEnabled(false);
        Label_Nothing->show();
        Label_Nothing->raise();
        Progress();
        hideProgress();
        Find_edit->setEnabled(false);
        Card->clear();
        // Makes cancelSearch put the focus into the search field, ready for another text, instead
        // of into the grid.
        m_state.EmptyResultRefocus = true; // FirmFilterActive stays as it was
    }
}

// Undoes what search set, for both of its outcomes. The full list is opened and FirmFilterActive
// cleared before the signals go out, so their receivers find the state of the full list.
void Firms_Tab::cancelSearch()
{
    setCancelMode(false);
    Label_Nothing->hide();
    Image_Clear_Field->setEnabled(true);
    openQueryMain(nullptr);
    Grid_TL->setPopupEnabled(true);
    Add_All_To_Favore->setEnabled(false);
    Grid_TL_ACTIVATION();
    Find_edit->setEnabled(true);
    m_state.FirmFilterActive = false;
    if (Find_edit->text().isEmpty())
        Search_Button->setEnabled(false);
    m_state.LastReadFirmRow = 0;
    Q_EMIT listContentChanged();
    Q_EMIT searchCancelled();
    Grid_TLSelectionChanged();
    if (m_state.EmptyResultRefocus) {
        m_state.EmptyResultRefocus = false;
        Find_edit->setFocus();
    } else {
        Grid_TL->setFocus();
    }
}

// Does nothing while the grid is enabled, so a normal search keeps its selection. Otherwise the
// current row is selected again, or row 0 when there is none (-1 becomes 0).
void Firms_Tab::Grid_TL_ACTIVATION()
{
    if (Grid_TL->isEnabled())
        return;
    Grid_TL->setEnabled(true);
    Grid_TL->selectRow(std::max(0, Grid_TL->currentRow()));
    Label_Nothing->hide();
}

void Firms_Tab::Firms_TabShow()
{
    m_state.ActiveTabKind = PageKind::Firms;
    Q_EMIT listContentChanged();
    if (Grid_TL->isEnabled())
        Grid_TL->setFocus();
}

// Places the bar only when it is hidden, so later steps do not move it. For a grid of 500 by 300
// at the origin it starts at x = 250 - 70 = 180 and y = 150 - 10 = 140. The value stops at 100.
void Firms_Tab::Progress()
{
    if (Progress_For_Grid->isHidden()) {
        const QRect grid = Grid_TL->geometry();
        Progress_For_Grid->move(grid.left() + static_cast<int>(std::lround(grid.width() / 2.0 - 70)),
                                grid.top() + static_cast<int>(std::lround(grid.height() / 2.0 - 10)));
        Progress_For_Grid->show();
        Progress_For_Grid->raise();
    }
    Progress_For_Grid->setValue(std::min(100, Progress_For_Grid->value() + 20));
}

void Firms_Tab::hideProgress()
{
    Progress_For_Grid->hide();
    Progress_For_Grid->setValue(0);
}

void Firms_Tab::Find_editChange()
{
    // Blanks alone do not enable the search, but the trimming is for this test only: a leading
    // blank before a word is still passed to nameSearch.
    Search_Button->setEnabled(!trimBlanks(Find_edit->text()).isEmpty());
}

void Firms_Tab::Image_Clear_FieldClick()
{
    Find_edit->clear();
    Find_edit->setFocus();
}

void Firms_Tab::Grid_TLSelectionChanged()
{
    startIfStopped(m_state.FirmReadTimer);
}

// Returns true for a key that is used up here; false lets eventFilter try it as a typed character
// and then pass it to the grid.
bool Firms_Tab::Grid_TLKeyDown(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Find_edit->isEnabled())
            Find_edit->setFocus();
        return true;
    case Qt::Key_Escape:
        // An active filter implies cancel mode, so this call returns to the full list and never
        // starts a search.
        if (m_state.FirmFilterActive)
            NameSearch();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Moving on empties the card until the read timer builds the next one.
        if (Panel_For_Label->isVisible()) {
            hideTypeAhead();
            Card->clear();
        } else {
            m_state.TypeAhead.buffer.clear();
            const int row = Grid_TL->currentRow();
            // On the first and last row the key may not move the selection. Timer_Read_Firm would
            // then find the row already read, and an emptied card would stay empty. Of ten rows,
            // indexes 1 to 8 clear the card, while 0 and 9 keep it.
            if (Card->hasNodes() && row > 0 && row < m_model->rowCount() - 1)
                Card->clear();
        }
        startIfStopped(m_state.FirmReadTimer);
        return false; // the grid moves as it does for these keys
    }
    default:
        return false;
    }
}

// Carries out what typeAhead decides for one character: first the row, then the label and the
// mark, last the indicator. The row comes first because the indicator is placed beside the row
// that is current by then.
void Firms_Tab::GRID_TLKeyPress(QChar ch)
{
    const TypeAheadOutcome out = typeAhead(ch, Grid_TL->currentRow(), m_state.TypeAhead, m_typeAheadMemory,
                                           [this](int from, const QString& prefix) {
                                               return m_model->findNamePrefix(from, prefix);
                                           });
    if (out.currentRow >= 0 && out.currentRow != Grid_TL->currentRow())
        Grid_TL->selectRow(out.currentRow);
    if (out.label)
        Panel_For_Label->setText(*out.label);
    if (out.fullMark)
        Panel_For_Label->setNoHitShown(*out.fullMark);
    switch (out.indicator) {
    case TypeAheadOutcome::Indicator::Hide:
        Panel_For_Label->setText(QString());
        Panel_For_Label->hide();
        break;
    case TypeAheadOutcome::Indicator::Keep:
        break;
    case TypeAheadOutcome::Indicator::Place: {
        // visualRect answers in viewport coordinates, but the indicator is a child of m_gridHost,
        // so the cell is translated into the host's.
        const QRect cell = Grid_TL->visualRect(m_model->index(Grid_TL->currentRow(), FirmListModel::NameColumn))
                               .translated(Grid_TL->viewport()->mapTo(m_gridHost, QPoint(0, 0)));
        Panel_For_Label->move(typeAheadIndicatorPosition(cell));
        Panel_For_Label->show();
        Panel_For_Label->raise();
        startIfStopped(m_state.FirmReadTimer);
        break;
    }
    }
}

// Clearing the buffer along with the label makes the next letter begin a new prefix.
void Firms_Tab::hideTypeAhead()
{
    m_state.TypeAhead.buffer.clear();
    Panel_For_Label->setText(QString());
    Panel_For_Label->hide();
}

// Leaving the grid forgets the found cell as well, which a mouse press does not.
void Firms_Tab::Grid_TLExit()
{
    if (!Panel_For_Label->isVisible())
        return;
    hideTypeAhead();
    m_state.TypeAhead.forgetFoundCell();
}

void Firms_Tab::Grid_TLMouseActivate()
{
    if (Panel_For_Label->isVisible())
        hideTypeAhead(); // the found cell stays
}

// Mouse presses and focus loss are only observed and still reach the widget; true is returned just
// for keys handled here. The checks of Grid_TL are needed because the search bar installs this
// filter before the grid is made.
bool Firms_Tab::eventFilter(QObject* watched, QEvent* event)
{
    if (Grid_TL && watched == Grid_TL->viewport() && event->type() == QEvent::MouseButtonPress)
        Grid_TLMouseActivate();
    if (Grid_TL && watched == Grid_TL && event->type() == QEvent::FocusOut)
        Grid_TLExit();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Find_edit && isEnter(key)) {
        // Find_editKeyPress: Enter searches only while the button is enabled.
        if (Search_Button->isEnabled()) {
            // Moved before the search locks the field. If nothing is found, the focus stays on the
            // button, where Escape cancels.
            Search_Button->setFocus();
            NameSearch();
        }
        return true;
    }
    if (watched == Search_Button && key->key() == Qt::Key_Escape) {
        // Search_ButtonKeyDown: Escape cancels.
        if (m_cancelMode)
            NameSearch();
        return true;
    }
    if (Grid_TL && watched == Grid_TL) {
        // Navigation comes before typing, so Enter and Escape, which can carry text of their own,
        // never reach the type-ahead.
        if (Grid_TLKeyDown(key))
            return true;
        const QString text = key->text();
        // Keys held with Ctrl or Alt are left to the grid as shortcuts, while Shift still types.
        // Backspace counts whatever its text is and is passed on as character 8.
        const bool typed = key->key() == Qt::Key_Backspace
                           || (!text.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
        if (typed && Grid_TL->model()->rowCount() > 0) {
            GRID_TLKeyPress(key->key() == Qt::Key_Backspace ? QChar(8) : text.at(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::ui
