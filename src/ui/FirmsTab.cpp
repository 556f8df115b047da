#include "ui/FirmsTab.h"

#include "core/Text.h"
#include "directory/FirmListModel.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/ResultGrid.h"

#include <QAction>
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

#include <cmath>

namespace tl::ui {
namespace {

// Every typed letter becomes its upper-case form while typing, Cyrillic letters included.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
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
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    buildSearchBar(left);
    buildGrid(left);

    Additional_Panel = new QTabWidget(RzSplitter1);
    Additional_Panel->setObjectName(QStringLiteral("Additional_Panel"));
    Additional_Panel->setMinimumWidth(310);
    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("Tab_INF"));
    auto* map = new QWidget;
    map->setObjectName(QStringLiteral("Tab_MAP"));
    Additional_Panel->addTab(info, QStringLiteral("Информация"));
    Additional_Panel->addTab(map, QStringLiteral("Схема города"));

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
    Image_Clear_Field->setFocusPolicy(Qt::NoFocus);
    Image_Clear_Field->setCursor(Qt::PointingHandCursor);
    connect(Image_Clear_Field, &QToolButton::clicked, this, &Firms_Tab::Image_Clear_FieldClick);

    Search_Button = new QPushButton(bar);
    Search_Button->setObjectName(QStringLiteral("Search_Button"));
    Search_Button->setMinimumWidth(96);
    Search_Button->installEventFilter(this);
    connect(Search_Button, &QPushButton::clicked, this, [this] { NameSearch(); });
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
    Add_All_To_Favore->setEnabled(false);
    Grid_TL->setPopupMenu(PopupMenu_Main);

    Label_Nothing = new QLabel(QStringLiteral("По данному запросу ничего не найдено!"), m_gridHost);
    Label_Nothing->setObjectName(QStringLiteral("Label_Nothing"));
    Label_Nothing->setAlignment(Qt::AlignCenter);
    Label_Nothing->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold; background: transparent;"));
    Label_Nothing->hide();

    // Label_Nothing shares the grid's cell, so it lies over the grid but stays enabled when the grid is not.
    stack->addWidget(Grid_TL, 0, 0);
    stack->addWidget(Label_Nothing, 0, 0, Qt::AlignCenter);

    Progress_For_Grid = new QProgressBar(m_gridHost);
    Progress_For_Grid->setObjectName(QStringLiteral("Progress_For_Grid"));
    Progress_For_Grid->setFixedSize(170, 18);
    Progress_For_Grid->setRange(0, 100);
    Progress_For_Grid->setValue(0);
    Progress_For_Grid->setTextVisible(false);
    Progress_For_Grid->hide();

    pane->layout()->addWidget(m_gridHost);
}

void Firms_Tab::setDirectory(std::shared_ptr<const FirmDirectory> directory)
{
    m_directory = std::move(directory);
    openQueryMain(nullptr);
}

int Firms_Tab::rowCount() const { return m_model->rowCount(); }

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

void Firms_Tab::setCancelMode(bool cancel)
{
    m_cancelMode = cancel;
    Search_Button->setText(cancel ? QStringLiteral("Отменить") : QStringLiteral("Искать"));
    Search_Button->setIcon(icon(cancel ? Picture::Cancel : Picture::Search, 16));
}

void Firms_Tab::NameSearch()
{
    guarded(this, [this] {
        m_state.LastLocatedFirmId = 0;
        if (m_cancelMode)
            cancelSearch();
        else
            search();
    });
}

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
        m_state.LastReadFirmRow = 0;
        Progress();
        hideProgress();
        Grid_TLSelectionChanged();
    } else {
        Q_EMIT listContentChanged();
        Grid_TL->setPopupEnabled(false);
        Progress();
        setCancelMode(true);
        Image_Clear_Field->setEnabled(false);
        Grid_TL->setEnabled(false);
        Label_Nothing->show();
        Label_Nothing->raise();
        Progress();
        hideProgress();
        Find_edit->setEnabled(false);
        m_state.EmptyResultRefocus = true; // FirmFilterActive stays as it was
    }
}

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
    Grid_TLSelectionChanged();
    if (m_state.EmptyResultRefocus) {
        m_state.EmptyResultRefocus = false;
        Find_edit->setFocus();
    } else {
        Grid_TL->setFocus();
    }
}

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

bool Firms_Tab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Find_edit && isEnter(key)) {
        // Find_editKeyPress: Enter searches only while the button is enabled.
        if (Search_Button->isEnabled()) {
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
    if (watched == Grid_TL && key->key() == Qt::Key_Escape) {
        if (m_state.FirmFilterActive)
            NameSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::ui
