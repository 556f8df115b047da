#include "core/Startup.h"

#include "core/Installation.h"

namespace tl {

StartupState runStartupChecks(const ProgramFolder& folder)
{
    StartupState s;
    if (const QString missing = missingInstallationFile(folder); !missing.isEmpty()) {
        s.failure = StartupState::Failure::Installation;
        s.cause = QStringLiteral("%1 is missing").arg(missing);
        return s;
    }

    s.update = applyPendingUpdate(folder);

    try {
        // The banner check reads the directory database; the same connection then serves the program.
        s.directory = std::make_unique<Database>(folder.file(QStringLiteral("Data.dat")));
        if (const QString problem = bannerSetProblem(*s.directory, folder); !problem.isEmpty()) {
            s.failure = StartupState::Failure::Banners;
            s.cause = problem;
            s.directory.reset();
            return s;
        }
        s.bookmarks = std::make_unique<Database>(folder.file(QStringLiteral("User.Dat")));
    } catch (const DatabaseError& e) {
        s.failure = StartupState::Failure::Databases;
        s.cause = e.message();
        s.directory.reset();
        s.bookmarks.reset();
    }
    return s;
}

} // namespace tl
