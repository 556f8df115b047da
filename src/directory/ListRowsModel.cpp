#include "directory/ListRowsModel.h"

#include "core/Text.h"

#include <algorithm>

namespace tl {

QString ListRowsModel::headerText(const QString& headerPrefix, int rows)
{
    return headerPrefix + QStringLiteral(" (") + QString::number(rows) + QLatin1Char(')');
}

const QColor& ListRowsModel::evenRowColour()
{
    static const QColor colour(250, 247, 228);
    return colour;
}

ListRowsModel::ListRowsModel(QString headerPrefix, bool withExtraColumn, QObject* parent)
    : QAbstractTableModel(parent), m_headerPrefix(std::move(headerPrefix)), m_withExtra(withExtraColumn)
{
}

void ListRowsModel::setRows(std::vector<ListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_upperNames.clear();
    endResetModel();
}

int ListRowsModel::findNamePrefix(int from, const QString& upperPrefix) const
{
    if (m_upperNames.size() != m_rows.size()) {
        m_upperNames.clear();
        m_upperNames.reserve(m_rows.size());
        for (const ListRow& r : m_rows)
            m_upperNames.push_back(upperCase(r.name));
    }
    const int n = rowCount();
    for (int row = std::max(0, from); row < n; ++row) {
        if (m_upperNames[row].startsWith(upperPrefix))
            return row;
    }
    return -1;
}

int ListRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListRowsModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_withExtra ? 3 : 2;
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ListRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case NameColumn:
            return r.name;
        case IdColumn:
            return r.id;
        case ExtraColumn:
            return r.extra;
        }
        break;
    case Qt::BackgroundRole:
        // Rows are numbered from 1, so the first row is odd (white) and the second even (cream).
        return index.row() % 2 == 1 ? QVariant(evenRowColour()) : QVariant(QColor(Qt::white));
    }
    return {};
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return headerText();
    case IdColumn:
        return QStringLiteral("ID");
    case ExtraColumn:
        return QStringLiteral("PARENT_ID");
    }
    return {};
}

} // namespace tl
