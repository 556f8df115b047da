// Applying a downloaded database update ("Data_Update.zip" in the program folder) at start-up.
//
// The archive comes from the network, so only data is unpacked: "Data_Update.dat" at the top and files
// (or folders) below "Banners/", "Html/" and "Map/" (names compared without case, '\' read as '/').
// Every entry is checked before anything is unpacked. An absolute path, a "..", "." or empty component,
// a drive letter, a symbolic link, an encrypted entry, any other name, more than 10,000 entries, more
// than 2 GiB unpacked, or an entry the installed folder has no room for (a file where the folder has a
// folder, a folder or a folder's file where it has a file, a path longer than the system takes)
// refuses the whole archive: nothing is unpacked, the old database is kept, and the archive is removed
// so it is not retried at every start. An archive that fails only because this machine could not read
// or write (a full disk, a missing permission) is kept and tried again at the next start.
//
// The steps, in this order, so that a start killed at any moment leaves either the old Data.dat with
// the archive (applied again at the next start) or the new Data.dat:
//  1. temporary folders (".Data_Update-*") of an earlier, killed start are removed, archive or not;
//  2. the entries are checked, then unpacked into a new temporary folder inside the program folder;
//  3. Data_Update.dat is accepted only when the engine's integrity check passes and it has every table
//     and column the program reads (directorySchemaProblem); otherwise Data.dat is kept, and the
//     archive is removed once step 4 is done;
//  4. the data files are moved into place by renames, even when the database is not accepted;
//  5. the old Data.dat is settled: a write killed part-way is rolled back into it and no journal
//     ("-journal", "-wal", "-shm") stays beside it; if that cannot be done, the old database and the
//     archive are kept;
//  6. one atomic rename puts the new database in place of Data.dat;
//  7. only then is the archive removed. A start killed between 6 and 7 finds the archive again and
//     applies the same archive once more, which ends in the same state.
// Two starts on one folder take turns through a lock on the folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tl {

class ProgramFolder;

struct UpdateApplyResult {
    bool archiveFound = false;     // UpdateArchiveFound
    bool databaseReplaced = false; // DatabaseReplaced
    QString problem;               // why the archive was refused or the database kept; empty otherwise
    // Why the comparison of the two editions failed; it never keeps the update from being applied.
    QString comparisonProblem;
};

// Called with the old Data.dat and the accepted new database just before the new one takes the old
// one's name (between steps 4 and 5), so what changed can be recorded. Returns why it failed, or empty;
// a failure (or an exception) is noted in the result and the apply goes on. A start killed while it
// runs leaves the archive, and the next start calls it again.
using UpdateComparison = std::function<QString(const QString& oldDatabase, const QString& newDatabase)>;

// What an archive may unpack to before it is refused.
struct UpdateLimits {
    qint64 maxEntries = 10000;
    qint64 maxUnpackedBytes = qint64(2) << 30; // the sum of the entries' declared sizes
};

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder);
// The same with other limits; the program uses the defaults, tests use small ones.
UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits);
UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits,
                                     const UpdateComparison& compare);

// Checks an archive's entries as the apply does before unpacking anything: empty when they are
// acceptable, else why the archive is refused.
QString updateArchiveProblem(const QByteArray& archiveBytes, const UpdateLimits& limits = {});

} // namespace tl
