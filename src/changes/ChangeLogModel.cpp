/*
 * Turns one part of a change log into table rows, with the search filter applied on top. setLog
 * builds every row of the part into m_all, then lists in m_shown the positions of the rows whose
 * name passes the filter; setFilter rebuilds that list alone. The view's row numbers count along
 * m_shown, so data goes through it to reach a row. Both setters work between beginResetModel and
 * endResetModel, because afterwards the same row number may mean another firm.
 */
#include "changes/ChangeLogModel.h"

#include "changes/ChangeLogWords.h"

#include <QColor>

namespace tl {
namespace {

QString changesText(const FirmChange& firm, bool closed)
{
    QStringList parts;
    for (const FieldChange& c : firm.changes) {
        // A closed firm has no new value to show, so only the old one follows the field's name.
        // All values go into a single arg call, which substitutes in one pass: a "%1" inside a
        // firm's own text stays as it is.
        parts << (closed ? QStringLiteral("%1: %2").arg(fieldText(c.field), c.oldValue)
                         : QStringLiteral("%1: %2 → %3").arg(fieldText(c.field), c.oldValue, c.newValue));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

ChangeLogModel::ChangeLogModel(Part part, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_part(part), m_headers(std::move(headers))
{
}

void ChangeLogModel::setLog(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks)
{
    beginResetModel();
    m_all.clear();
    const auto firms = [this](const std::vector<FirmChange>& list, bool inDirectory, bool withChanges, bool closed) {
        m_all.reserve(list.size());
        for (const FirmChange& f : list) {
            // The cells start with the rubric, and the changes text is appended only for closed
            // and changed firms. A new firm's row thus fills two columns, name and rubric, and the
            // others three.
            Row row{f.id, inDirectory, f.name, {f.rubric}};
            if (withChanges)
                row.cells << changesText(f, closed);
            m_all.push_back(std::move(row));
        }
    };
    switch (m_part) {
    case Part::Bookmarks:
        for (const BookmarkChange& b : bookmarks)
            m_all.push_back({b.id, b.kind != BookmarkChange::Kind::Closed, b.name,
                             {b.list, changeKindText(b.kind), b.oldValue, b.newValue}});
        break;
    case Part::New: firms(log.added, true, false, false); break;
    case Part::Closed: firms(log.closed, false, true, true); break;
    case Part::Changed: firms(log.changed, true, true, false); break;
    }
    m_shown.clear();
    // The filter set earlier still applies to the new log, so the window's search outlives a
    // reload.
    for (int i = 0; i < int(m_all.size()); ++i) {
        if (m_filter.matches(m_all[i].name))
            m_shown.push_back(i);
    }
    endResetModel();
}

void ChangeLogModel::setFilter(const ChangeFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_shown.clear();
    for (int i = 0; i < int(m_all.size()); ++i) {
        if (m_filter.matches(m_all[i].name))
            m_shown.push_back(i);
    }
    endResetModel();
}

int ChangeLogModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ChangeLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ChangeLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Row& row = m_all[m_shown[index.row()]];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The name is kept apart from the cells, so column 2 reads cells[1]. value() yields an
        // empty string when a row has fewer cells than there are headers.
        return index.column() == 0 ? row.name : row.cells.value(index.column() - 1);
    case Qt::ForegroundRole:
        // A firm that left the directory has no card to open.
        return row.inDirectory ? QVariant() : QVariant(QColor(150, 40, 40));
    case IdRole: return row.id;
    case InDirectoryRole: return row.inDirectory;
    }
    return {};
}

QVariant ChangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_headers.size())
        return {};
    return m_headers[section];
}

} // namespace tl
