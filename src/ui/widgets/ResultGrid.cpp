/*
 * A table view that selects whole rows and can switch between models, keeping a row header and a
 * selection model for each one it has left. Selection by code, by right press or by Home and End
 * goes through selectRow; the base class then calls currentChanged and selectionChanged, which
 * report to screen readers, while currentRowChanged is forwarded from the selection model in
 * place. The accessible classes describe the same grid as a table of shown columns, and they agree
 * with the announcements because both number cells through shownColumns and childIndex. listCell
 * puts a grid and a notice label into one host widget.
 */
#include "ui/widgets/ResultGrid.h"

#include "ui/Contrast.h"
#include "ui/widgets/ReadableRows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <map>

namespace tl::ui {

namespace {

// Rows and the header are 20 pixels high, more where the desktop's font needs it.
int gridLineHeight(const QWidget* widget)
{
    // A font 14 pixels high needs 18 and still gets 20; one 22 pixels high gets 26.
    return std::max(20, widget->fontMetrics().height() + 4);
}

void styleRowHeader(QHeaderView* header)
{
    // A fixed height for every row keeps a million rows as cheap as ten.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(gridLineHeight(header));
    header->setMinimumSectionSize(gridLineHeight(header));
    // Hidden, the header still supplies the row heights, so its section size matters all the same.
    header->hide();
}

// The grid's accessible table. Qt's own one counts every column of the model and the hidden row header,
// so a screen reader would read a firm's hidden id and flags beside its name; this one offers the header
// row and the data rows over the shown columns only, in the order the header shows them. A child's index
// is its table row (the header row first) times the shown columns plus its shown column.
class GridAccessible;

// The shown columns of grid: logical column numbers in the order the header shows them.
std::vector<int> shownColumns(const QTableView* grid)
{
    // The position in this list is the shown column, the value the logical one. With four columns,
    // 0 and 3 hidden and 2 moved before 1, the result is {2, 1}. Without a model it is empty,
    // which callers use as their test for having nothing to show.
    std::vector<int> columns;
    const QHeaderView* header = grid->horizontalHeader();
    if (!grid->model())
        return columns;
    const int count = grid->model()->columnCount(grid->rootIndex());
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

QRect toGlobal(const QWidget* widget, const QRect& rect)
{
    // An invalid rectangle stays empty instead of being moved to a screen position where something
    // could seem to be.
    return rect.isValid() ? QRect(widget->mapToGlobal(rect.topLeft()), rect.size()) : QRect();
}

// One caption of the column header.
class GridHeaderCell : public QAccessibleInterface {
public:
    // The column is the model's logical number, not the shown position, so the cell still names
    // the same caption after columns are moved.
    GridHeaderCell(QTableView* grid, int column) : m_grid(grid), m_column(column) {}

    int column() const { return m_column; }
    bool isValid() const override
    {
        return m_grid && m_grid->model() && m_column < m_grid->model()->columnCount(m_grid->rootIndex());
    }
    // No QObject stands behind a cell; it is known to QAccessible only through the id that
    // GridAccessible::child registers.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        const QAbstractItemModel* model = m_grid->model();
        if (t == QAccessible::Description)
            return model->headerData(m_column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString();
        QString name = model->headerData(m_column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
        // The model's text for screen readers goes first; the visible caption is used only where
        // that is empty.
        return name.isEmpty() ? model->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString() : name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView* header = m_grid->horizontalHeader();
        // sectionViewportPosition already allows for horizontal scrolling, so the rectangle
        // follows the caption on screen.
        const QRect section(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                            header->height());
        return toGlobal(header->viewport(), section);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || !m_grid->horizontalHeader()->isVisible())
            state.invisible = true;
        return state;
    }

private:
    // Becomes null when the grid is destroyed, so a cell that is still held then reports itself
    // invalid instead of reaching into a dead view.
    QPointer<QTableView> m_grid;
    int m_column;
};

// One data cell of a shown column.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCell(QTableView* grid, int row, int column) : m_grid(grid), m_row(row), m_column(column) {}

    int row() const { return m_row; }
    int column() const { return m_column; }
    // Built anew at each call from the stored numbers, because a kept QModelIndex would go stale
    // when the model changes. The other methods treat an invalid index as a cell that no longer
    // exists.
    QModelIndex index() const
    {
        return m_grid && m_grid->model() ? m_grid->model()->index(m_row, m_column, m_grid->rootIndex())
                                         : QModelIndex();
    }

    bool isValid() const override { return index().isValid(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex at = index();
        if (!at.isValid())
            return {};
        if (t == QAccessible::Description)
            return at.data(Qt::AccessibleDescriptionRole).toString();
        if (t != QAccessible::Name)
            return {};
        const QString name = at.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? at.data(Qt::DisplayRole).toString() : name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QModelIndex at = index();
        return at.isValid() ? toGlobal(m_grid->viewport(), m_grid->visualRect(at)) : QRect();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QModelIndex at = index();
        if (!at.isValid())
            return state;
        // Both rectangles are in screen coordinates. A cell scrolled out of the grid does not meet
        // the grid's rectangle and is reported as invisible, though it still exists as a child.
        if (!toGlobal(m_grid, m_grid->rect()).intersects(rect()))
            state.invisible = true;
        if (const QItemSelectionModel* selection = m_grid->selectionModel()) {
            state.selected = selection->isSelected(at);
            // The current row is read from its first shown cell, the one the focus events name.
            const std::vector<int> columns = shownColumns(m_grid);
            state.focused = m_grid->hasFocus() && selection->currentIndex().row() == m_row &&
                            !columns.empty() && columns.front() == m_column;
        }
        const Qt::ItemFlags flags = at.flags();
        state.selectable = bool(flags & Qt::ItemIsSelectable);
        state.focusable = state.selectable;
        state.disabled = !(flags & Qt::ItemIsEnabled);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // QAccessible finds the table side of a cell only through this cast; without it the row,
        // column and header calls below would not be reached.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override
    {
        return m_grid && m_grid->selectionModel() && m_grid->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<QTableView> m_grid;
    int m_row;
    int m_column;
};

// Makes cells on demand and keeps their ids by child index. The index has a meaning only for one
// model and one list of shown columns, so the cache is dropped when either differs, when the model
// reports a change and when this object goes.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(QTableView* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridAccessible() override { forget(); }

    QTableView* grid() const { return static_cast<QTableView*>(widget()); }

    // The child index of the cell at model row and column (row -1 for the header), -1 for a hidden column.
    int childIndex(int row, int column) const
    {
        const std::vector<int> columns = shownColumns(grid());
        const auto at = std::find(columns.begin(), columns.end(), column);
        if (at == columns.end())
            return -1;
        // With 3 shown columns the header takes 0 to 2 and row 0 takes 3 to 5; row 4 at shown
        // position 1 is (4 + 1) * 3 + 1 = 16.
        return (row + 1) * int(columns.size()) + int(at - columns.begin());
    }

    int childCount() const override
    {
        const QAbstractItemModel* model = grid()->model();
        return model ? (model->rowCount(grid()->rootIndex()) + 1) * int(shownColumns(grid()).size()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<int> columns = shownColumns(grid());
        if (index < 0 || columns.empty() || index >= childCount())
            return nullptr;
        // Hiding or moving a column changes what an index stands for, so cells made under the old
        // columns must not be found again. A change of rows alone does not show here; modelChange
        // handles it.
        if (m_cachedModel != grid()->model() || m_cachedColumns != columns)
            forget();
        m_cachedModel = grid()->model();
        m_cachedColumns = columns;
        // Handing out the same interface for the same index keeps its id steady between calls.
        if (const auto known = m_children.find(index); known != m_children.end())
            return QAccessible::accessibleInterface(known->second);
        // The reverse of childIndex: with 3 shown columns, 16 / 3 - 1 gives row 4 and 16 % 3 gives
        // position 1. Indexes 0 to 2 give row -1, the header.
        const int row = index / int(columns.size()) - 1;
        const int column = columns[std::size_t(index) % columns.size()];
        QAccessibleInterface* made = row < 0 ? static_cast<QAccessibleInterface*>(new GridHeaderCell(grid(), column))
                                             : new GridCell(grid(), row, column);
        // Registering hands the interface over to QAccessible, so only the id is kept and forget
        // must delete through it.
        m_children.emplace(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The cells are ours; a const_cast only lets dynamic_cast look at them.
        auto* iface = const_cast<QAccessibleInterface*>(child);
        // The index is worked out from the cell's own numbers rather than looked up in the cache,
        // so it is -1 once the column is hidden.
        if (const auto* cell = dynamic_cast<GridCell*>(iface))
            return childIndex(cell->row(), cell->column());
        if (const auto* header = dynamic_cast<GridHeaderCell*>(iface))
            return childIndex(-1, header->column());
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QHeaderView* header = grid()->horizontalHeader();
        // The header and the data area are separate viewports with their own coordinates, so the
        // point is mapped for each. Right of the last caption logicalIndexAt gives -1, and no
        // child is returned.
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader);
            return column < 0 ? nullptr : child(childIndex(-1, column));
        }
        const QModelIndex at = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(childIndex(at.row(), at.column())) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        // The first shown cell stands for the whole current row, whatever column the current index
        // has. GridCell::state and announceCell use the same cell, and the three must stay in
        // step.
        return current.isValid() ? cellAt(current.row(), 0) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Rows are the model's; columns count the shown ones only.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const int columns = columnCount();
        // Without these bounds row -1 would land on a header cell, and a column equal to the count
        // would spill into the next row.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns)
            return nullptr;
        return child((row + 1) * columns + column);
    }
    int rowCount() const override
    {
        return grid()->model() ? grid()->model()->rowCount(grid()->rootIndex()) : 0;
    }
    int columnCount() const override { return int(shownColumns(grid()).size()); }
    QString columnDescription(int column) const override
    {
        const std::vector<int> columns = shownColumns(grid());
        // The list is empty without a model, so passing this test also means that the model below
        // is not null.
        if (column < 0 || column >= int(columns.size()))
            return {};
        return grid()->model()->headerData(columns[std::size_t(column)], Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = grid()->selectionModel()) {
            for (const QModelIndex& at : selection->selectedRows())
                rows.push_back(at.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const int columns = columnCount();
        for (int row : selectedRows()) {
            for (int column = 0; column < columns; ++column)
                cells.push_back(cellAt(row, column));
        }
        return cells;
    }
    // Counted by multiplication, so that no cells are made just to be counted.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    // The grid selects whole rows only.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        auto* resultGrid = qobject_cast<ResultGrid*>(grid());
        if (!resultGrid)
            return false;
        // Goes through the grid's own selectRow, so a row chosen by a screen reader also becomes
        // current and is scrolled into view.
        resultGrid->selectRow(row);
        return true;
    }
    bool unselectRow(int row) override
    {
        if (!isRowSelected(row))
            return false;
        // The grid allows one selected row, so clearing everything clears just this one; the
        // current row stays current.
        grid()->selectionModel()->clearSelection();
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { forget(); }

private:
    // Drops the cells made so far: rows and columns change under them with the model.
    void forget() const
    {
        // Const, with mutable members, because child() is const and has to drop stale cells. The
        // remembered model and columns are left alone: child() sets them anew right after its
        // call.
        for (const auto& [index, id] : m_children)
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    mutable std::map<int, QAccessible::Id> m_children;
    mutable const QAbstractItemModel* m_cachedModel = nullptr;
    mutable std::vector<int> m_cachedColumns;
};

// Asks the table's child() for the header cell, so it comes from the same cache as the others. For
// a hidden column childIndex gives -1, child() gives null and the list is empty.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const
{
    auto* table = dynamic_cast<GridAccessible*>(parent());
    if (!table)
        return {};
    QAccessibleInterface* header = table->child(table->childIndex(-1, m_column));
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

int GridCell::columnIndex() const
{
    if (!m_grid)
        return -1;
    const std::vector<int> columns = shownColumns(m_grid);
    const auto at = std::find(columns.begin(), columns.end(), m_column);
    return at == columns.end() ? -1 : int(at - columns.begin());
}

// Qt offers objects of other classes here too; null leaves those to its other factories.
QAccessibleInterface* gridAccessibleFactory(const QString&, QObject* object)
{
    auto* grid = qobject_cast<ResultGrid*>(object);
    return grid ? new GridAccessible(grid) : nullptr;
}

// Sends an accessibility event of type about the cell of index, counted as the grid's accessible table
// counts its children.
void announceCell(QTableView* grid, QAccessible::Event type, const QModelIndex& index)
{
    auto* table = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    if (!table)
        return;
    // A row is read from its first shown cell, whichever column the index names.
    const std::vector<int> columns = shownColumns(grid);
    if (columns.empty())
        return;
    const int child = table->childIndex(index.row(), columns.front());
    QAccessibleEvent event(grid, type);
    // The event carries the child's number, not an interface, so this number must mean to child()
    // what it means here. It cannot be -1, since the column comes from the shown ones.
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent)
{
    // The static makes the first grid install the factory, once for the whole program.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The accessible table counts on these two settings: it reports no selected columns, and it
    // unselects a row by clearing the selection.
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    // The scroll bar counts in rows in this mode, which wheelEvent relies on.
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
    // Holds the row headers of the models not shown. Being hidden it keeps them off the screen,
    // and being a child of the grid it lets changeEvent find them.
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

// Records what the shown model uses, finds or makes the header for the next one, then swaps
// header, model and selection model in that order. Null or the model already shown changes
// nothing.
void ResultGrid::showModel(QAbstractItemModel* model)
{
    if (!model || model == this->model())
        return;
    if (QAbstractItemModel* shown = this->model()) {
        Kept* current = kept(shown);
        // A model put in with setModel, as listCell does, has no entry until it is first left
        // here.
        if (!current) {
            m_kept.push_back(Kept{shown, nullptr, nullptr});
            current = &m_kept.back();
        }
        current->rowHeader = verticalHeader();
        current->selection = selectionModel();
    }
    Kept* next = kept(model);
    QHeaderView* header = next ? next->rowHeader.data() : nullptr;
    // True for a model shown for the first time, and for one whose header has been destroyed
    // since.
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
    // setModel has just made a fresh selection model. The kept one goes back in its place, so
    // connections made to it from outside still work.
    if (next && next->selection && next->selection != made) {
        // Nothing current or selected, as in the selection model setModel makes, without signals.
        {
            const QSignalBlocker quiet(next->selection.data());
            next->selection->reset();
        }
        setSelectionModel(next->selection);
        // Only now has the view let go of it, and nothing else would delete it before the grid or
        // the model goes.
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
    // The old link goes first: a kept selection model lives on, and coming back to it would
    // otherwise connect it twice and report each row change twice. The base class may refuse a
    // selection model that belongs to another model, so the new link uses the one really in place.
    disconnect(m_currentRowForward);
    if (this->selectionModel())
        m_currentRowForward = connect(this->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                                      &ResultGrid::currentRowChanged);
}

void ResultGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // QTableView's own counts the model's every column and the row header; the rest is the base's.
    if (QAccessible::isActive() && current.isValid() && hasFocus())
        announceCell(this, QAccessible::Focus, current);
    QAbstractItemView::currentChanged(current, previous);
}

void ResultGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        // A row holds an index for each of its columns, but one event is enough. value(0) gives an
        // invalid index for an empty list, so nothing is announced then.
        if (const QModelIndex added = selected.indexes().value(0); added.isValid())
            announceCell(this, QAccessible::SelectionAdd, added);
        if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid())
            announceCell(this, QAccessible::SelectionRemove, removed);
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

int ResultGrid::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void ResultGrid::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    // The Rows flag widens column 0 to the whole row. Listeners to the row change run inside this
    // call, before the scrolling below.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QRect ResultGrid::shownCell(int row) const
{
    // Trimmed at the sides only: with a viewport from 0 to 299, a cell from -50 to 398 becomes 0
    // to 299, while a row out of view keeps its place above or below. A model must be set.
    QRect cell = visualRect(model()->index(row, 0));
    const QRect view = viewport()->rect();
    cell.setLeft(std::max(cell.left(), view.left()));
    cell.setRight(std::min(cell.right(), view.right()));
    return cell;
}

void ResultGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base class may also scroll sideways to the cell's column; putting the old value back
    // leaves only the vertical move.
    const int left = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(left);
}

void ResultGrid::mousePressEvent(QMouseEvent* event)
{
    // The row under the pointer is selected first, so the menu is about that row. The base class
    // is not called, and a press beside the rows leaves the selection as it was.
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
    // Accepted even when no menu opens, so that the event does not go on to the parent widgets.
    event->accept();
}

void ResultGrid::keyPressEvent(QKeyEvent* event)
{
    // In the base class plain Home and End move along the row; here they go to the first and last
    // row. With a modifier, or in an empty list, the base class decides.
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
    // Fine-grained devices send parts of a notch, which add up: three events of 50 make 150, so
    // one notch and 30 left over. Division rounds toward zero, so -130 gives -1 and leaves -10.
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
    // One height from the grid's font serves all the headers, and findChildren also reaches the
    // parked ones, so a model shown again later has the new height too.
    const int height = gridLineHeight(this);
    horizontalHeader()->setFixedHeight(height);
    for (QHeaderView* header : findChildren<QHeaderView*>()) {
        if (header->orientation() == Qt::Vertical) {
            header->setMinimumSectionSize(height);
            header->setDefaultSectionSize(height);
        }
    }
}

// The host belongs to the parent given and holds both grid and label, so the parent's end is
// theirs too. The label starts hidden, and showing it is left to the caller.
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
    // Must follow setModel, since the header has no section 0 before it has a model.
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
    // Shares the grid's layout cell and, being made after the grid, lies above it.
    stack->addWidget(cell.label, 0, 0, Qt::AlignCenter);
    return cell;
}

} // namespace tl::ui
