// The item models of the change-log window: the changed bookmarks, and the edition's new, closed and
// changed firms, each filtered by the window's search as the firm list's name search matches.
#pragma once

#include "changes/EditionChanges.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace tl {

class ChangeLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Part { Bookmarks, New, Closed, Changed };
    enum { IdRole = Qt::UserRole + 1, InDirectoryRole };

    // headers are the column titles, the firm's name first; the part's rows have one cell for each.
    ChangeLogModel(Part part, QStringList headers, QObject* parent = nullptr);

    void setLog(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks);
    void setFilter(const ChangeFilter& filter);

    // The rows the filter lets through, and all of them.
    int rowCount(const QModelIndex& parent = {}) const override;
    int totalCount() const { return int(m_all.size()); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    qint32 firmId(int row) const { return m_all[m_shown[row]].id; }
    // A firm the directory still holds: its card can be opened.
    bool inDirectory(int row) const { return m_all[m_shown[row]].inDirectory; }

private:
    struct Row {
        qint32 id = 0;
        bool inDirectory = true;
        QString name;
        QStringList cells; // the columns after the name
    };

    Part m_part;
    QStringList m_headers;
    std::vector<Row> m_all;
    std::vector<int> m_shown;
    ChangeFilter m_filter;
};

} // namespace tl
