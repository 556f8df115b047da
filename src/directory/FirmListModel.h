// The item model of the alphabetical firm list: every firm of the directory, or the rows of a search,
// with the columns, header, row colours and page picture of the list.
#pragma once

#include "directory/FirmDirectory.h"

#include "directory/NameListModel.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

class FirmListModel : public NameListModel {
    Q_OBJECT
public:
    enum Column { IdColumn = 1, HtmlColumn = 2 };

    using NameListModel::headerText;
    static QString headerText(int rows); // "Наименование предприятия (" + rows + ")"

    explicit FirmListModel(QObject* parent = nullptr);

    // Every firm of the directory.
    void showAll(std::shared_ptr<const FirmDirectory> directory);
    // The given rows of the directory, in the given order.
    void showRows(std::shared_ptr<const FirmDirectory> directory, std::vector<quint32> rows);

    // The picture drawn before the name of a firm that has an extra-information page.
    void setPagePicture(const QVariant& picture);

    qint32 firmId(int row) const;
    QString firmName(int row) const;
    bool hasPage(int row) const;
    // The first row showing firmId, or -1.
    int rowOfFirm(qint32 firmId) const;
    // The first row at or after from whose name, in upper case, begins with upperPrefix; -1 when none.
    // Works on the stored bytes, so a million rows take milliseconds.
    int findNamePrefix(int from, const QString& upperPrefix) const;

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    QString nameAt(int row) const override { return firmName(row); }
    QVariant hiddenValue(int row, int column) const override;
    QVariant decorationAt(int row) const override { return hasPage(row) ? m_pagePicture : QVariant(); }

private:
    int directoryRow(int row) const { return m_rows ? static_cast<int>((*m_rows)[row]) : row; }

    std::shared_ptr<const FirmDirectory> m_directory;
    std::optional<std::vector<quint32>> m_rows;
    QVariant m_pagePicture;
};

} // namespace tl
