/*
 * Holds the rows of a list itself and builds a type-ahead finder over their names at the first
 * search. The finder answers with row numbers, so setRows() and removeRows() both drop it and the
 * next search builds a new one. Marks are kept by id, not by row, and so stay right when rows
 * above are removed.
 */
#include "directory/ListRowsModel.h"

namespace tl {

ListRowsModel::ListRowsModel(QString headerPrefix, bool withExtraColumn, QObject* parent)
    : NameListModel(std::move(headerPrefix),
                    withExtraColumn ? QStringList{QStringLiteral("ID"), QStringLiteral("PARENT_ID")}
                                    : QStringList{QStringLiteral("ID")},
                    parent)
{
}

void ListRowsModel::setRows(std::vector<ListRow> rows, QSet<qint32> marked)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_marked = std::move(marked);
    m_finder = nullptr;
    endResetModel();
}

bool ListRowsModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Subtracts count from the size because row + count could overflow. Of 10 rows, row 8 with
    // count 2 passes (8 > 8 is false), while count 3 is refused (8 > 7).
    if (parent.isValid() || row < 0 || count <= 0 || row > rowCount() - count)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    m_finder = nullptr;
    endRemoveRows();
    // The name column's header carries the row count, and the rows below the removed ones change parity,
    // so their colours change.
    Q_EMIT headerDataChanged(Qt::Horizontal, NameColumn, NameColumn);
    // By now row names the first row that moved up; after a removal at the end there is none.
    if (row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    return true;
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

QString ListRowsModel::markedToolTip()
{
    return QStringLiteral("Этой фирмы нет в справочнике: она закрылась");
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked first because isMarked() indexes m_rows without a check.
    if (index.isValid() && index.row() < rowCount() && isMarked(index.row())) {
        if (role == Qt::ForegroundRole)
            return QColor(150, 40, 40);
        if (role == Qt::ToolTipRole)
            return markedToolTip();
    }
    return NameListModel::data(index, role);
}

QVariant ListRowsModel::hiddenValue(int row, int column) const
{
    return column == IdColumn ? QVariant(m_rows[row].id) : QVariant(m_rows[row].extra);
}

} // namespace tl
