// The start-up checks shared by the window and the command line: the installation check, the pending
// update, the banner set, and opening both databases. Each failure ends start-up with one message for the
// user (the error dialog) and a cause for logs and scripts.
#pragma once

#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"

#include <memory>

namespace tl {

struct StartupState {
    enum class Failure { None, Installation, Banners, Databases };

    Failure failure = Failure::None;
    QString cause;                      // what went wrong, in English; never shown in the window
    UpdateApplyResult update;           // UpdateArchiveFound, DatabaseReplaced
    std::unique_ptr<Database> directory; // BaseTL: Data.dat
    std::unique_ptr<Database> bookmarks; // FavoreBase: User.dat

    bool ok() const { return failure == Failure::None; }
};

// Runs, in order: the installation check, the update apply, the banner completeness check, and opens
// Data.dat and User.dat. Stops at the first failure.
StartupState runStartupChecks(const ProgramFolder& folder);

} // namespace tl
