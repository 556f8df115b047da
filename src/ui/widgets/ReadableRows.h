// The rows of the program's lists drawn readable on light and dark desktops alike: backgrounds from the
// palette, and every text colour, the model's own included, kept at AA contrast on its row.
#pragma once

#include <QStyledItemDelegate>

namespace tl::ui {

// The model's white rows take the palette's base; its cream rows stay cream on a light palette and take
// a warm shade of the base on a dark one. Text takes the palette's text colour, or the model's colour
// moved just far enough to reach AA on its row; the selected row's highlight is darkened (or lightened)
// where the highlighted text would not reach AA on it. On the default light palette only the selection
// changes.
class ReadableRowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cream row's colour for a palette.
    static QColor evenRowColour(const QPalette& palette);
    // The palette with its highlight, in every colour group, reaching AA under its highlighted text.
    static QPalette readableSelection(QPalette palette);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace tl::ui
