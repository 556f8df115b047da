// The words of the change log's window and command: the column titles of each part's grid, and why a
// stored log could not be read (the command line prints the same words).
#pragma once

#include "changes/ChangeLogModel.h"
#include "changes/ChangeLogStore.h"

#include <QStringList>

namespace tl {

class ChangeLogTexts {
public:
    // The firm's name first, then one title for each of the part's cells.
    static QStringList columns(ChangeLogModel::Part part);
    // Why the log at path could not be read: "cannot read PATH: reason", "the change log is not JSON (...)".
    static QString problem(const Problem<ChangeLogProblem>& problem, const QString& path);
};

} // namespace tl
