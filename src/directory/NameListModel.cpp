/*
 * Answers a view's requests for a table whose column 0 is a name and whose further columns follow
 * the list of hidden headers. data() checks the index against rowCount() and columnCount(), then
 * asks the subclass through nameAt(), hiddenValue() and decorationAt(), which can therefore index
 * their rows unchecked when called from here.
 */
#include "directory/NameListModel.h"

namespace tl {

QString NameListModel::headerText(const QString& headerPrefix, int rows)
{
    return headerPrefix + QStringLiteral(" (") + QString::number(rows) + QLatin1Char(')');
}

const QColor& NameListModel::evenRowColour()
{
    static const QColor colour(250, 247, 228);
    return colour;
}

NameListModel::NameListModel(QString headerPrefix, QStringList hiddenColumns, QObject* parent)
    : QAbstractTableModel(parent), m_headerPrefix(std::move(headerPrefix)), m_hiddenColumns(std::move(hiddenColumns))
{
}

int NameListModel::columnCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent, being a cell, has no columns under it.
    return parent.isValid() ? 0 : 1 + static_cast<int>(m_hiddenColumns.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return index.column() == NameColumn ? QVariant(nameAt(row)) : hiddenValue(row, index.column());
    case Qt::DecorationRole:
        return index.column() == NameColumn ? decorationAt(row) : QVariant();
    case Qt::BackgroundRole:
        // Rows are numbered from 1, so the first row is odd (white) and the second even (cream).
        return row % 2 == 1 ? QVariant(evenRowColour()) : QVariant(QColor(Qt::white));
    }
    return {};
}

QVariant NameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Hidden names start at column 1, so section 1 takes m_hiddenColumns[0]; the range check above
    // keeps the last section inside the list.
    return section == NameColumn ? headerText() : m_hiddenColumns[section - 1];
}

} // namespace tl
