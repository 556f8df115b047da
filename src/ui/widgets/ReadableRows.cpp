#include "ui/widgets/ReadableRows.h"

#include "directory/NameListModel.h"
#include "ui/Contrast.h"

namespace tl::ui {
namespace {

QColor blend(const QColor& from, const QColor& to, double part)
{
    const auto mix = [part](int a, int b) { return qRound(a + (b - a) * part); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

} // namespace

QColor ReadableRowsDelegate::evenRowColour(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    if (base.lightness() >= 128)
        return NameListModel::evenRowColour();
    // A dark base with a touch of the cream: rows still alternate, the text stays light on both.
    return blend(base, NameListModel::evenRowColour(), 0.1);
}

QPalette ReadableRowsDelegate::readableSelection(QPalette palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight,
                         withContrast(palette.color(group, QPalette::Highlight),
                                      palette.color(group, QPalette::HighlightedText), kTextContrast));
    }
    return palette;
}

void ReadableRowsDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QPalette& palette = option->palette;
    // The row the text lies on: the model's parity colours mapped to the palette's.
    QColor row = palette.color(QPalette::Base);
    if (option->backgroundBrush.style() != Qt::NoBrush) {
        const QColor model = option->backgroundBrush.color();
        if (model == NameListModel::evenRowColour())
            row = evenRowColour(palette);
        else if (model != QColor(Qt::white))
            row = model;
        option->backgroundBrush = row;
    }
    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor text = foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush
                      ? foreground.value<QBrush>().color()
                      : palette.color(QPalette::Text);
    QPalette readable = palette;
    if (option->state & QStyle::State_Selected) {
        // The selection painted flat here, in the colours that reach AA.
        const QPalette::ColorGroup group = !(option->state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : option->state & QStyle::State_Active   ? QPalette::Active
                                                                                    : QPalette::Inactive;
        const QPalette selection = readableSelection(palette);
        row = selection.color(group, QPalette::Highlight);
        text = selection.color(group, QPalette::HighlightedText);
        option->backgroundBrush = row;
        // The highlight marks the current row already; Fusion's focus rectangle would lay a tinted
        // gradient over its text.
        option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
    readable.setColor(QPalette::Text, withContrast(text, row, kTextContrast));
    option->palette = readable;
}

} // namespace tl::ui
