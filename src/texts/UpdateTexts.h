// The words of a database update as a person reads them: what the start-up's apply of a pending
// archive reports. The window and the command line show the same words, so both take them from here.
#pragma once

#include "core/UpdateApply.h"

#include <QString>

namespace tl {

class UpdateTexts {
public:
    // "update archive refused, nothing was put in place: " + why, why + "; the update archive is kept
    // for the next start", ...
    static QString applyProblem(const Problem<UpdateApplyProblem>& problem);
};

} // namespace tl
