#include "texts/UpdateTexts.h"

namespace tl {

QString UpdateTexts::applyProblem(const Problem<UpdateApplyProblem>& problem)
{
    const QString refused = QStringLiteral("update archive refused, nothing was put in place: ");
    const QString notDeleted = QStringLiteral("the update archive cannot be deleted");
    switch (problem.kind) {
    case UpdateApplyProblem::AnotherStartApplying:
        return QStringLiteral("another start is applying the update; the update archive is kept");
    case UpdateApplyProblem::FolderInstalled:
        return QStringLiteral("the program folder is installed and is not changed; "
                              "Data_Update.zip is not applied");
    case UpdateApplyProblem::Refused:
        return refused + problem.detail;
    case UpdateApplyProblem::RefusedNotDeleted:
        return refused + problem.detail + QStringLiteral("; ") + notDeleted;
    case UpdateApplyProblem::Kept:
        return problem.detail + QStringLiteral("; the update archive is kept for the next start");
    case UpdateApplyProblem::ArchiveNotDeleted:
        return notDeleted;
    }
    return {};
}

} // namespace tl
