// The look and mouse behaviour shared by the program's result lists: 20-pixel rows and header,
// whole-row selection, a right click that selects the row before the popup menu opens, Home and End to
// the first and last row, and two rows per turn of the mouse wheel.
#pragma once

#include <QTableView>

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

    // The lists' own type-ahead replaces the view's built-in keyboard search.
    void keyboardSearch(const QString&) override {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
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
