#include "ui/widgets/ResultGrid.h"

#include "ui/Contrast.h"
#include "ui/widgets/ReadableRows.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace tl::ui {

namespace {

// Rows and the header are 20 pixels high, more where the desktop's font needs it.
int gridLineHeight(const QWidget* widget)
{
    return std::max(20, widget->fontMetrics().height() + 4);
}

void styleRowHeader(QHeaderView* header)
{
    // A fixed height for every row keeps a million rows as cheap as ten.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(gridLineHeight(header));
    header->setMinimumSectionSize(gridLineHeight(header));
    header->hide();
}

} // namespace

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setWordWrap(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setTabKeyNavigation(false);
    setIconSize(QSize(20, 18));
    setAlternatingRowColors(false); // the model colours rows by their number
    setItemDelegate(new ReadableRowsDelegate(this));
    styleRowHeader(verticalHeader());
    m_parking = new QWidget(this);
    m_parking->setObjectName(QStringLiteral("ParkedRowHeaders"));
    m_parking->hide();
    horizontalHeader()->setFixedHeight(gridLineHeight(horizontalHeader()));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

ResultGrid::Kept* ResultGrid::kept(const QAbstractItemModel* model)
{
    for (Kept& k : m_kept) {
        if (k.model == model)
            return &k;
    }
    return nullptr;
}

void ResultGrid::showModel(QAbstractItemModel* model)
{
    if (!model || model == this->model())
        return;
    if (QAbstractItemModel* shown = this->model()) {
        Kept* current = kept(shown);
        if (!current) {
            m_kept.push_back(Kept{shown, nullptr, nullptr});
            current = &m_kept.back();
        }
        current->rowHeader = verticalHeader();
        current->selection = selectionModel();
    }
    Kept* next = kept(model);
    QHeaderView* header = next ? next->rowHeader.data() : nullptr;
    if (!header) {
        header = new QHeaderView(Qt::Vertical, m_parking);
        styleRowHeader(header);
        header->setModel(model);
    }
    // The last header goes off the view first, so that setVerticalHeader keeps it; the next one already
    // has its model, so setVerticalHeader and setModel leave its rows as they are. The view paints the
    // rows its row header's height spans, and a header follows the view's size only at the view's next
    // layout: the next one takes the last one's place now, or a paint before that would show too few.
    QHeaderView* last = verticalHeader();
    header->setGeometry(last->geometry());
    last->setParent(m_parking);
    setVerticalHeader(header);
    QTableView::setModel(model);
    QItemSelectionModel* made = selectionModel();
    if (next && next->selection && next->selection != made) {
        // Nothing current or selected, as in the selection model setModel makes, without signals.
        {
            const QSignalBlocker quiet(next->selection.data());
            next->selection->reset();
        }
        setSelectionModel(next->selection);
        delete made;
    }
    if (!next) {
        m_kept.push_back(Kept{model, header, selectionModel()});
    } else {
        next->rowHeader = header;
        next->selection = selectionModel();
    }
}

void ResultGrid::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTableView::setSelectionModel(selectionModel);
    disconnect(m_currentRowForward);
    if (this->selectionModel())
        m_currentRowForward = connect(this->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                                      &ResultGrid::currentRowChanged);
}

int ResultGrid::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void ResultGrid::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QRect ResultGrid::shownCell(int row) const
{
    QRect cell = visualRect(model()->index(row, 0));
    const QRect view = viewport()->rect();
    cell.setLeft(std::max(cell.left(), view.left()));
    cell.setRight(std::min(cell.right(), view.right()));
    return cell;
}

void ResultGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int left = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(left);
}

void ResultGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            selectRow(index.row());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void ResultGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popup && m_popupEnabled && indexAt(event->pos()).isValid())
        m_popup->popup(event->globalPos());
    event->accept();
}

void ResultGrid::keyPressEvent(QKeyEvent* event)
{
    if (model() && model()->rowCount() > 0 && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Home) {
            selectRow(0);
            return;
        }
        if (event->key() == Qt::Key_End) {
            selectRow(model()->rowCount() - 1);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void ResultGrid::wheelEvent(QWheelEvent* event)
{
    // One notch (120 units) scrolls two rows, whatever the desktop's setting.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 2 * notches);
    event->accept();
}

void ResultGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    const int height = gridLineHeight(this);
    horizontalHeader()->setFixedHeight(height);
    for (QHeaderView* header : findChildren<QHeaderView*>()) {
        if (header->orientation() == Qt::Vertical) {
            header->setMinimumSectionSize(height);
            header->setDefaultSectionSize(height);
        }
    }
}

ListCell listCell(QWidget* parent, const QString& gridName, QAbstractItemModel* model,
                  const QString& labelName, const QString& labelText, bool wrapLabel)
{
    ListCell cell;
    cell.host = new QWidget(parent);
    auto* stack = new QGridLayout(cell.host);
    stack->setContentsMargins(0, 0, 0, 0);
    cell.grid = new ResultGrid(cell.host);
    cell.grid->setObjectName(gridName);
    cell.grid->setModel(model);
    cell.grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    cell.label = new QLabel(labelText, cell.host);
    cell.label->setObjectName(labelName);
    cell.label->setAlignment(Qt::AlignCenter);
    cell.label->setWordWrap(wrapLabel);
    // Dark red on the list's base, lighter where the base is dark.
    const QColor notice = withContrast(QColor(128, 0, 0), cell.grid->palette().color(QPalette::Base), kTextContrast);
    cell.label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent;")
                                  .arg(notice.name()));
    cell.label->hide();
    stack->addWidget(cell.grid, 0, 0);
    stack->addWidget(cell.label, 0, 0, Qt::AlignCenter);
    return cell;
}

} // namespace tl::ui
