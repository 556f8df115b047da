#include "directory/ListRowsModel.h"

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
    m_finder = nullptr;
    endResetModel();
}

int ListRowsModel::findNamePrefix(int from, const QString& upperPrefix) const
{
    if (!m_finder) {
        QStringList names;
        names.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const ListRow& r : m_rows)
            names << r.name;
        m_finder = finderOver(names);
    }
    return m_finder(from, upperPrefix);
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
