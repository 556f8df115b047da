// The words of the change log's window and command: the column titles of each part's grid, why a
// stored log could not be read or written, and what the update's comparison could not do (the command
// line prints the same words).
#pragma once

#include "changes/ChangeLogModel.h"
#include "changes/ChangeLogStore.h"

#include <QStringList>

namespace tl {

class ChangeLogTexts {
public:
    // The firm's name first, then one title for each of the part's cells.
    static QStringList columns(ChangeLogModel::Part part);
    // Why the log at path could not be read or written: "cannot read PATH: reason", "the change log is not
    // JSON (...)", "cannot write PATH: reason".
    static QString problem(const Problem<ChangeLogProblem>& problem, const QString& path);
    // What the comparison that records the log at logPath could not do, each told in turn and joined
    // by "; "; empty for none.
    static QString comparisonProblems(const QList<Problem<ComparisonProblem>>& problems,
                                      const QString& logPath);
};

} // namespace tl
