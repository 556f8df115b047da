/*
 * Presents the firm directory as a table, whole or narrowed to a search's rows, without copying
 * names or ids. A row of the view becomes a directory row through directoryRow(), which looks it
 * up in m_rows when a list is held and passes the number through otherwise. The accessors check
 * neither the row nor the directory, so a show call must come first and rows must stay below
 * rowCount().
 */
#include "directory/FirmListModel.h"

#include "core/Text.h"

#include <algorithm>

namespace tl {

QString FirmListModel::headerText(int rows)
{
    return headerText(QStringLiteral("Наименование предприятия"), rows);
}

FirmListModel::FirmListModel(QObject* parent)
    : NameListModel(QStringLiteral("Наименование предприятия"), {QStringLiteral("id"), QStringLiteral("HTML_Bool")},
                    parent)
{
}

void FirmListModel::showAll(std::shared_ptr<const FirmDirectory> directory)
{
    beginResetModel();
    m_directory = std::move(directory);
    // An absent list means every firm; an empty one, as showRows() may be given, means no rows.
    m_rows.reset();
    endResetModel();
}

void FirmListModel::showRows(std::shared_ptr<const FirmDirectory> directory, std::vector<quint32> rows)
{
    beginResetModel();
    m_directory = std::move(directory);
    m_rows = std::move(rows);
    endResetModel();
}

void FirmListModel::setPagePicture(const QVariant& picture)
{
    m_pagePicture = picture;
    // With no rows, rowCount() - 1 would be -1 and name no cell.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, NameColumn), index(rowCount() - 1, NameColumn), {Qt::DecorationRole});
}

qint32 FirmListModel::firmId(int row) const { return m_directory->id(directoryRow(row)); }
QString FirmListModel::firmName(int row) const { return m_directory->name(directoryRow(row)); }
bool FirmListModel::hasPage(int row) const { return m_directory->hasPage(directoryRow(row)); }

int FirmListModel::rowOfFirm(qint32 firmId) const
{
    const int n = rowCount();
    for (int row = 0; row < n; ++row) {
        if (m_directory->id(directoryRow(row)) == firmId)
            return row;
    }
    return -1;
}

// Only the stored side is upper-cased here, so the caller must pass the prefix in upper case
// already. An empty prefix matches the first row tried.
int FirmListModel::findNamePrefix(int from, const QString& upperPrefix) const
{
    const QByteArray prefix = toCp1251(upperPrefix);
    const int n = rowCount();
    for (int row = std::max(0, from); row < n; ++row) {
        const QByteArrayView name = m_directory->nameBytes(directoryRow(row));
        // A shorter name cannot match, and skipping it keeps name[k] below inside the bytes.
        if (name.size() < prefix.size())
            continue;
        qsizetype k = 0;
        while (k < prefix.size() && upperCp1251(static_cast<unsigned char>(name[k])) == static_cast<unsigned char>(prefix[k]))
            ++k;
        if (k == prefix.size())
            return row;
    }
    return -1;
}

int FirmListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_directory)
        return 0;
    return m_rows ? static_cast<int>(m_rows->size()) : m_directory->size();
}

QVariant FirmListModel::hiddenValue(int row, int column) const
{
    if (column == IdColumn)
        return firmId(row);
    return hasPage(row) ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace tl
