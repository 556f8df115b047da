// The words of the change-log window that its models show: the column titles of each part's grid.
#pragma once

#include "changes/ChangeLogModel.h"

#include <QStringList>

namespace tl {

class ChangeLogTexts {
public:
    // The firm's name first, then one title for each of the part's cells.
    static QStringList columns(ChangeLogModel::Part part);
};

} // namespace tl
