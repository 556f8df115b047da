#include "core/Startup.h"

#include "core/Installation.h"
#include "core/Schema.h"

#include <QDir>

namespace tl {

QString installationErrorText()
{
    return QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!");
}

QString databaseBusyText()
{
    return QStringLiteral("База данных справочника занята другой копией программы. "
                          "Подождите немного и попробуйте ещё раз.");
}

QString journalNotRolledBackText()
{
    return QStringLiteral("Прерванную запись в базу данных справочника нельзя отменить: папка программы "
                          "или её файлы доступны только для чтения. Откройте программу с правом записи "
                          "в её папку.");
}

QString plainDatabaseProblem(const DatabaseError& error)
{
    // Only the two kinds with a sentence of their own return text; for the others the caller gets
    // an empty string and must supply its own wording.
    switch (error.kind()) {
    case DatabaseError::Kind::Busy:
        return databaseBusyText();
    case DatabaseError::Kind::JournalNotRolledBack:
        return journalNotRolledBackText();
    case DatabaseError::Kind::Other:
    case DatabaseError::Kind::ReadOnly:
        break;
    }
    return {};
}

QString startupFailureDetails(const ProgramFolder& folder, const QString& cause)
{
    // Both values go into one arg() call, so a "%2" inside the folder's path is not taken for a
    // placeholder.
    return QStringLiteral("Program folder: %1\n%2")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(folder.path())),
             cause.isEmpty() ? QStringLiteral("no cause was given") : cause);
}

QString startupFailureText(StartupState::Failure failure)
{
    // Installation, Banners and Databases share one text, so only the cause tells them apart.
    switch (failure) {
    case StartupState::Failure::Busy:
        return databaseBusyText();
    case StartupState::Failure::JournalNotRolledBack:
        return journalNotRolledBackText();
    case StartupState::Failure::None:
        return {};
    case StartupState::Failure::Installation:
    case StartupState::Failure::Banners:
    case StartupState::Failure::Databases:
        break;
    }
    return installationErrorText();
}

StartupState runStartupChecks(const ProgramFolder& folder)
{
    return runStartupChecks(folder, UserFiles::of(folder));
}

StartupState runStartupChecks(const ProgramFolder& folder, const UserFiles& user,
                              const UpdateComparison& compare, const UpdateFilesCheck& checkFiles,
                              const QString& changeLog, const SignedUpdateHooks& signedHooks)
{
    StartupState s;
    if (const QString missing = missingInstallationFile(folder); !missing.isEmpty()) {
        s.failure = StartupState::Failure::Installation;
        s.cause = QStringLiteral("%1 is missing").arg(missing);
        return s;
    }

    // An installed program's folder is never changed: an archive found there stays unapplied, as on a
    // folder that cannot be written.
    if (folder.installed()) {
        if (folder.exists(QStringLiteral("Data_Update.zip")) || folder.exists(pendingDeltaName()))
            s.update.problem = Problem<UpdateApplyProblem>{UpdateApplyProblem::FolderInstalled, {}};
    } else {
        // It also finishes or undoes an apply or a rollback that was killed part-way.
        s.update = applyPendingUpdate(folder, {}, compare, checkFiles, changeLog, signedHooks);
    }

    try {
        // The banner check reads the directory database; the same connection then serves the program.
        s.directory = std::make_unique<Database>(folder.file(QStringLiteral("Data.dat")));
        // The same list of tables and columns decides whether an update's database is accepted.
        if (const QString problem = directorySchemaProblem(*s.directory); !problem.isEmpty()) {
            s.failure = StartupState::Failure::Installation;
            s.cause = problem;
            s.directory.reset();
            return s;
        }
        if (const QString problem = bannerSetProblem(*s.directory, folder); !problem.isEmpty()) {
            s.failure = StartupState::Failure::Banners;
            s.cause = problem;
            s.directory.reset();
            return s;
        }
        s.bookmarks = std::make_unique<Database>(user.bookmarkDatabase());
    } catch (const DatabaseError& e) {
        // Each connection has waited out the busy time-out before a busy error reaches here.
        s.failure = e.busy() ? StartupState::Failure::Busy
                    : e.kind() == DatabaseError::Kind::JournalNotRolledBack
                        ? StartupState::Failure::JournalNotRolledBack
                        : StartupState::Failure::Databases;
        s.cause = e.message();
        s.directory.reset();
        s.bookmarks.reset();
    } catch (const std::runtime_error& e) {
        // The user's copy of User.dat could not be made.
        s.failure = StartupState::Failure::Databases;
        s.cause = QString::fromStdString(e.what());
        s.directory.reset();
    }
    return s;
}

} // namespace tl
