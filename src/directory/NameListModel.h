// The look every result list shares: a name column whose header carries the row count, hidden columns
// that hold ids, odd rows white and even rows cream. A list's model says only where its rows come from.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVariant>

namespace tl {

class NameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { NameColumn = 0 };

    // headerPrefix + " (" + rows + ")"
    static QString headerText(const QString& headerPrefix, int rows);
    static const QColor& evenRowColour(); // RGB(250, 247, 228); odd rows are white

    // hiddenColumns: the titles of the columns after the name, which the grid hides.
    NameListModel(QString headerPrefix, QStringList hiddenColumns, QObject* parent);

    QString headerText() const { return headerText(m_headerPrefix, rowCount()); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    virtual QString nameAt(int row) const = 0;
    // column counts from 1, the first hidden column.
    virtual QVariant hiddenValue(int row, int column) const = 0;
    virtual QVariant decorationAt(int) const { return {}; }

private:
    QString m_headerPrefix;
    QStringList m_hiddenColumns;
};

} // namespace tl
