#include "directory/ListRowsModel.h"

#include "core/Text.h"

#include <algorithm>

namespace tl {

ListRowsModel::ListRowsModel(QString headerPrefix, bool withExtraColumn, QObject* parent)
    : NameListModel(std::move(headerPrefix),
                    withExtraColumn ? QStringList{QStringLiteral("ID"), QStringLiteral("PARENT_ID")}
                                    : QStringList{QStringLiteral("ID")},
                    parent)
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

QVariant ListRowsModel::hiddenValue(int row, int column) const
{
    return column == IdColumn ? QVariant(m_rows[row].id) : QVariant(m_rows[row].extra);
}

} // namespace tl
