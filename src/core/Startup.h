// The start-up checks shared by the window and the command line: the installation check, the pending
// update, the banner set, and opening both databases. Each failure ends start-up with one message for the
// user (the error dialog) and a cause for the log, the dialog's details and scripts.
#pragma once

#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"
#include "core/UserData.h"

#include <memory>

namespace tl {

struct StartupState {
    // Busy: another process held a database locked beyond the busy time-out. JournalNotRolledBack: a
    // killed write left a journal that cannot be played back (the folder or files are read-only). Both
    // are told in plain words; the others are a broken installation.
    enum class Failure { None, Installation, Banners, Databases, Busy, JournalNotRolledBack };

    Failure failure = Failure::None;
    QString cause;                       // what went wrong, in English; only in the dialog's details
    UpdateApplyResult update;            // UpdateArchiveFound, DatabaseReplaced
    std::unique_ptr<Database> directory; // BaseTL: Data.dat
    std::unique_ptr<Database> bookmarks; // FavoreBase: User.dat

    bool ok() const { return failure == Failure::None; }
};

// The text shown for a failed start: the installation error, or for a busy database or a journal that
// cannot be played back a plain sentence that says what happened.
QString startupFailureText(StartupState::Failure failure);
QString
installationErrorText(); // "Программа установлена неверно!\nПожалуйста переустановите программу заново!"
QString databaseBusyText();
QString journalNotRolledBackText();
// The plain sentence for an error that is a busy database or a journal that cannot be played back;
// empty for any other error.
QString plainDatabaseProblem(const DatabaseError& error);

// The details of a failed start, for the log and the error dialog's details: the program folder on one
// line and the cause (which file, table or layer failed, or the engine's message) on the next.
QString startupFailureDetails(const ProgramFolder& folder, const QString& cause);

// Runs, in order: the installation check, the update apply, opening Data.dat, the check that it has
// every table and column the program reads, the banner completeness check, and opening User.dat (in the
// program folder, or the user's copy when the folder cannot be written). Stops at the first failure.
StartupState runStartupChecks(const ProgramFolder& folder);
// The same with the user's files placed, the comparison the update apply runs before it replaces
// Data.dat, the check its unpacked data files pass before any is put in place, the change log the
// comparison writes (kept with the previous base, put back by a rollback), and the signed editions'
// checks and delta apply. An apply or a rollback killed part-way is finished or undone before Data.dat
// is opened.
StartupState runStartupChecks(const ProgramFolder& folder, const UserFiles& user,
                              const UpdateComparison& compare = {}, const UpdateFilesCheck& checkFiles = {},
                              const QString& changeLog = {}, const SignedUpdateHooks& signedHooks = {});

} // namespace tl
