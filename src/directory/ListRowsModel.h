// The item model of the rubric tab's two lists (the rubrics, the firms of a rubric): a name column whose
// header carries the row count, the hidden id column and, for rubrics, the hidden PARENT_ID column, with
// the row colours of every result list.
#pragma once

#include "directory/RubricList.h"

#include "directory/NameListModel.h"
#include "directory/TypeAhead.h"

#include <QSet>

#include <vector>

namespace tl {

class ListRowsModel : public NameListModel {
    Q_OBJECT
public:
    enum Column { IdColumn = 1, ExtraColumn = 2 };

    // withExtraColumn: a third column shows ListRow::extra (the rubrics' PARENT_ID).
    ListRowsModel(QString headerPrefix, bool withExtraColumn, QObject* parent = nullptr);

    // marked: ids of rows shown as no longer in the directory (the bookmark of a closed firm), in red
    // with a tool tip.
    void setRows(std::vector<ListRow> rows, QSet<qint32> marked = {});
    void clear() { setRows({}); }
    // Takes count rows from row on out of the list, the others keeping their order, as one removal the
    // views follow without a reset; the header's count follows. False when the range is not in the list.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    const std::vector<ListRow>& rows() const { return m_rows; }

    qint32 id(int row) const { return m_rows[row].id; }
    bool isMarked(int row) const { return !m_marked.isEmpty() && m_marked.contains(m_rows[row].id); }
    static QString markedToolTip(); // "Этой фирмы нет в справочнике: она закрылась"
    QVariant data(const QModelIndex& index, int role) const override;
    const QString& name(int row) const { return m_rows[row].name; }

    // The type-ahead finder: the first row at or after from whose name, in upper case (the Windows-1251
    // letter pairs), begins with upperPrefix; -1 when none.
    int findNamePrefix(int from, const QString& upperPrefix) const;

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    QString nameAt(int row) const override { return m_rows[row].name; }
    QVariant hiddenValue(int row, int column) const override;

private:
    std::vector<ListRow> m_rows;
    QSet<qint32> m_marked;
    // The finder over the names, made on the first type-ahead after setRows, so loading a rubric does not
    // pay for a search that may never come.
    mutable TypeAheadFinder m_finder;
};

} // namespace tl
