// The look and mouse behaviour shared by the program's result lists: 20-pixel rows and header,
// whole-row selection, a right click that selects the row before the popup menu opens, Home and End to
// the first and last row, and two rows per turn of the mouse wheel. Screen readers see only the columns
// the grid shows.
#pragma once

#include <QPointer>
#include <QTableView>

#include <vector>

class QHeaderView;
class QItemSelectionModel;
class QLabel;
class QMenu;

namespace tl::ui {

class ResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);

    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    // Whether a right click opens the popup menu (a list with no rows offers none).
    void setPopupEnabled(bool enabled) { m_popupEnabled = enabled; }
    bool popupEnabled() const { return m_popupEnabled; }

    int currentRow() const;
    // Makes row current and selected, scrolled into view.
    void selectRow(int row);

    // The part of row's first cell that the viewport shows, in the viewport's coordinates: the hints laid
    // beside a row (the type-ahead indicator, the status panels) end at its right, so that they stay over
    // the visible list when the name column is wider than the list.
    QRect shownCell(int row) const;

    // Scrolls only up or down: a list selects whole rows, and a name column wider than a narrow list
    // scrolled to its middle (as a jump to a row at the centre does) would cut every name's start.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The lists' own type-ahead replaces the view's built-in keyboard search.
    void keyboardSearch(const QString&) override {}

    // Shows model, which may be one shown before, with a row header and a selection model of its own that
    // stay with it while another model is shown. A row header keeps one entry per row and QHeaderView
    // rebuilds them for the change of row count whenever its model is reset or replaced, so a list of
    // millions of rows shown again this way costs nothing per row. The column header is shared: its
    // widths, stretched and hidden columns stay as they are between models of the same columns.
    void showModel(QAbstractItemModel* model);

    void setSelectionModel(QItemSelectionModel* selectionModel) override;

Q_SIGNALS:
    // The current selection model's currentRowChanged, whichever model is shown.
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);

protected:
    // The accessibility events name the cell by its place among the shown columns, as the grid's own
    // accessible table counts them; the rest of the view's handling stays as it is.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The rows and the header follow a font that comes after the list was made.
    void changeEvent(QEvent* event) override;

private:
    struct Kept {
        const QAbstractItemModel* model = nullptr;
        QPointer<QHeaderView> rowHeader;
        QPointer<QItemSelectionModel> selection;
    };
    Kept* kept(const QAbstractItemModel* model);

    // The hidden parent of the row headers not on show: QTableView deletes a replaced header it parents.
    QWidget* m_parking = nullptr;
    std::vector<Kept> m_kept;
    QMetaObject::Connection m_currentRowForward;
    QMenu* m_popup = nullptr;
    bool m_popupEnabled = true;
    int m_wheelRemainder = 0;
};

// A list as the pages lay it out: a result grid over model, its name column stretched, and the list's
// notice label, dark red and hidden, in the same cell of a host of their own. The label lies over the
// grid when shown, but stays enabled when the grid is not.
struct ListCell {
    QWidget* host = nullptr;
    ResultGrid* grid = nullptr;
    QLabel* label = nullptr;
};
ListCell listCell(QWidget* parent, const QString& gridName, QAbstractItemModel* model,
                  const QString& labelName, const QString& labelText, bool wrapLabel);

} // namespace tl::ui
