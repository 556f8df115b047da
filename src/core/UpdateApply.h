// Applying a downloaded database update ("Data_Update.zip" in the program folder) at start-up.
//
// The archive comes from the network, so only data is unpacked: "Data_Update.dat" at the top and files
// (or folders) below "Banners/", "Html/" and "Map/" (names compared without case, '\' read as '/').
// Every entry is checked before anything is unpacked. An absolute path, a "..", "." or empty component,
// a drive letter, a symbolic link, an encrypted entry, any other name, more than 10,000 entries, more
// than 2 GiB unpacked, or an entry the installed folder has no room for (a file where the folder has a
// folder, a folder or a folder's file where it has a file, a path longer than the system takes)
// refuses the whole archive. So does an archive without a Data_Update.dat, a database that fails the
// checks of step 3, or data files the supplied check finds unusable. A refused archive changes nothing
// installed: the old database and data files are kept, and the archive is removed so it is not retried
// at every start. An archive that fails only because this machine could not read or write (a full
// disk, a missing permission) is kept and tried again at the next start.
//
// An update is applied whole or not at all. The steps, in this order, so that a start killed at any
// moment leaves either the old state with the archive (applied again at the next start) or the new one:
//  1. temporary folders (".Data_Update-*") of an earlier, killed start are removed, archive or not;
//  2. the entries are checked, then unpacked into a new temporary folder inside the program folder, the
//     data files under the names they will have when installed;
//  3. everything unpacked is checked before any of it is used: Data_Update.dat must pass the engine's
//     integrity check and have every table and column the program reads (directorySchemaProblem), and
//     the caller's UpdateFilesCheck must accept the data files (the map layers read, the pictures load);
//  4. the caller's UpdateComparison records what changed between the editions;
//  5. the old Data.dat is settled: a write killed part-way is rolled back into it and no journal
//     ("-journal", "-wal", "-shm") stays beside it; if that cannot be done, everything is kept;
//  6. the data files are moved into place by renames; a second name (a hard link, no copy) is given to
//     the old Data.dat, then one atomic rename puts the new database in place of Data.dat;
//  7. only then does the old database take the name Data.prev.dat, its change log the name
//     ChangeLog.prev.json (the one step back, see rollbackUpdate), and is the archive removed.
// Until step 6 nothing installed has changed. A start killed during step 6 leaves some of the new data
// files beside the old Data.dat, all of them checked, with the archive; the next start applies it again:
// its checks depend only on the archive and the installed files it does not bring, so they pass again
// and the apply ends in the new state. The new database is renamed last because the old one still works
// with the new data files (an update adds and replaces files, it removes none), while the new one may
// name banners that are not yet in place.
// The change log is written by the comparison of step 4, over the log of the edition before. So that
// log can become ChangeLog.prev.json, it is copied aside before step 4, and a journal beside Data.dat
// (".Data_Update.journal", written whole or not at all) names the new database's file. The next start
// reads the journal before anything else: when Data.dat is that file, the database was put in place and
// step 7 is finished, without applying the archive again (which would keep the new database as the
// previous one); otherwise the old log gets its name back, the copy and the second name go, and the
// archive is applied again from the start.
// Two starts on one folder take turns through a lock on the folder; a rollback takes the same lock.
#pragma once

#include "core/Problem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace tl {

class ProgramFolder;

// Why an archive was not applied, or what went wrong after it was. The detail, where there is one,
// says what was wrong with the archive or what this machine could not do.
enum class UpdateApplyProblem {
    AnotherStartApplying, // the folder's lock was not had in time; the archive is kept
    FolderInstalled,      // an installed program's folder is never changed; the archive is not applied
    Refused,              // the archive was refused and deleted; nothing was put in place
    RefusedNotDeleted,    // the archive was refused, nothing was put in place, and it cannot be deleted
    Kept,                 // this machine could not finish the apply; the archive is kept for the next start
    ArchiveNotDeleted,    // the update was applied, but the archive cannot be deleted
};

// What was wrong with an archive (it is refused), or what this machine could not do while applying it
// (it is kept). The fields a cause does not name stay empty.
enum class UpdateCauseKind {
    // The archive's faults.
    NotOpened,                 // detail: the ZIP library's message
    EntriesNotCounted,         //
    TooManyEntries,            // figure: the entries, limit: the most accepted
    EntryNotListed,            // figure: the entry's index
    Encrypted,                 // entry
    SymbolicLink,              // entry
    NotPlainFile,              // entry
    EmptyName,                 //
    AbsolutePath,              // entry
    Drive,                     // entry
    ParentComponent,           // entry
    DotComponent,              // entry
    EmptyComponent,            // entry
    LongComponent,             // entry, limit: the longest name the system takes
    FileAsDataFolder,          // entry
    OutsideDataFolders,        // entry
    TooManyBytes,              // limit: the most bytes unpacked
    Twice,                     // entry
    FileWhereEntryNeedsFolder, // entry
    EntryNotRead,              // entry, detail: the ZIP library's message (this machine's fault when it
                               // is the system's or the memory's)
    MoreThanDeclared,          // entry
    LessThanDeclared,          // entry
    LongPath,                  // entry, limit: the longest path it may have here
    FolderOverInstalledFile,   // entry, path: the installed file where it needs a folder
    FolderEntryOverFile,       // entry
    FileEntryOverFolder,       // entry
    NoDatabase,                //
    DatabaseNotSqlite,         // detail: the engine's message
    DatabaseDamaged,           // detail: the engine's findings or message
    NotADirectory,             // detail: what the directory lacks
    DataFilesUnusable,         // detail: the files check's message
    DataFilesCheckFailed,      // the files check failed without a message
    EditionRefused,            // the signed edition's check refused the archive or the delta; figure: the
                               // edition's problem kind (tl::EditionProblem), detail: its detail
    // This machine's faults.
    EntryNotUnpacked,      // entry, detail: the system's message
    NoStagingFolder,       // path: the program folder, detail: the system's message
    NoStagingFolderFor,    // path: the data file or folder
    NotLinked,             // path: the installed file, detail: the system's message
    OutOfMemory,           // while the data files were checked
    OldDatabaseNotSettled, // detail: the engine's message
    JournalNotRemoved,     // path: the journal's name, detail: the system's message
    NoFolderFor,           // path: the data file or folder
    NotPutInPlace,         // path: the data file, detail: the system's message
    DatabaseNotPutInPlace, // detail: the system's message
    PreviousNotKept,       // path: the file not kept for the step back (or the journal), detail: the
                           // system's message
    EditionNotChecked,     // the signed edition's check could not read a file; figure and detail as for
                           // EditionRefused
};

struct UpdateCause {
    UpdateCauseKind kind{};
    QString entry;     // the entry's name as stored
    QString path;      // below the program folder, or the folder itself
    qint64 figure = 0; // a count or an index
    qint64 limit = 0;  // the limit the archive went over
    QString detail;    // the engine's, the system's or the check's own message; may be empty

    friend bool operator==(const UpdateCause&, const UpdateCause&) = default;
};

// What the comparison of two editions, which records what changed in a log, could not do.
enum class ComparisonProblem {
    NotCompared, // the editions could not be compared; detail: the problem the written log records
    NotWritten,  // the log could not be written; detail: the system's message
    WriteFailed, // writing the log threw; detail: its message
    Failed,      // the comparison threw an exception; detail: its message
    FailedOddly, // the comparison threw something that is no exception
};

// What a pending update brings: the full archive, or the row-level delta of a signed edition.
enum class UpdateForm { Full, Delta };

struct UpdateApplyResult {
    bool archiveFound = false;     // UpdateArchiveFound: an archive or a delta was pending
    bool databaseReplaced = false; // DatabaseReplaced
    std::optional<UpdateForm> applied; // what replaced Data.dat at this start; none when nothing did
    // None when the update was applied or absent. For Refused, RefusedNotDeleted and Kept the detail is
    // the cause's.
    std::optional<Problem<UpdateApplyProblem>> problem;
    std::optional<UpdateCause> cause; // why, for Refused, RefusedNotDeleted and Kept
    // What the comparison of the two editions could not do, in the order it met it; it never keeps the
    // update from being applied.
    QList<Problem<ComparisonProblem>> comparisonProblems;
};

// Called with the old Data.dat and the accepted new database once everything unpacked has passed its
// checks and before anything installed changes (step 4), so what changed can be recorded. Returns what
// failed, or nothing; a failure (or an exception) is noted in the result and the apply goes on. A start
// killed while it runs leaves the archive, and the next start calls it again.
using UpdateComparison =
    std::function<QList<Problem<ComparisonProblem>>(const QString& oldDatabase, const QString& newDatabase)>;

// The data files of an archive, unpacked and not yet in place (step 3). folder is laid out as the
// program folder: each file of the archive under the name it will be installed as. Beside each of
// them, the installed files of its folder that share its base name (compared without case) and that
// the archive does not bring stand in too, so a layer whose ".dbf" alone is new reads with the ".dat"
// and ".shx" it will be read with once in place.
struct StagedUpdateFiles {
    QString folder;    // ends with '/'
    QStringList files; // '/'-separated paths below folder of the archive's files, spelt as installed
};

// Checks the staged data files as the program will read them: returns why they cannot be used, or
// empty. A refusal refuses the whole archive; an exception counts as a refusal too (std::bad_alloc, this
// machine's fault, keeps the archive instead). Core cannot read map layers or pictures, so the start-up
// of the window and the command line supplies this. It runs only when the database has passed.
using UpdateFilesCheck = std::function<QString(const StagedUpdateFiles& staged)>;

// Called between two changes of the program folder by the apply and the rollback, with the name of the
// point reached ("old database linked", "database put in place", ...). The tests' helper kills itself
// there, so that a kill at every point of the moves can be tried; the program passes none.
using MovePoint = std::function<void(const char* point)>;

// What an archive may unpack to before it is refused.
struct UpdateLimits {
    qint64 maxEntries = 10000;
    qint64 maxUnpackedBytes = qint64(2) << 30; // the sum of the entries' declared sizes
    MovePoint reached{};                       // for the tests; empty in the program
    // The same for an archive a signed manifest vouches for: a country's edition is larger, and its
    // bytes are the publisher's.
    qint64 maxVouchedUnpackedBytes = qint64(8) << 30;
};

// The signed editions' part of the apply. A signed edition's download leaves its manifest
// ("Data_Update.json") beside the archive or the delta ("Data_Update.delta"). Core reads neither
// manifests nor deltas (the edition library above it does), so the front ends hand these over.
//
// A pending archive with a manifest and a key is checked against the manifest (its signature, the
// archive's size and SHA-256) before anything is unpacked; one the manifest vouches for may unpack to
// maxVouchedUnpackedBytes, and its database passes the engine's quick structural check and the schema
// check in place of the full integrity check, since its bytes are the publisher's. Without a manifest or
// a key the archive is applied as above.
//
// A pending delta (only when no archive is pending) is checked the same way, then applied to a copy of
// the settled Data.dat in the temporary folder: the copy must be the delta's base edition and the result
// its target, by their content digests (and the manifest's, where there is one), so rows that stay keep
// the installed copy's banner counters and choices. The result passes the quick structural check, the
// schema check and the banner check against the installed pictures (a delta brings no data files); then
// the comparison and the one rename, as for the archive. A refused delta is deleted with its manifest,
// and a mark (".Data_Update.delta-refused") tells the next download to take the full archive instead. A
// start killed after the rename and before the delta is deleted finds Data.dat already the target, which
// the hook reports as such. Without the hooks a pending delta is left alone.
struct EditionCheck {
    enum class Verdict {
        NotChecked, // no manifest or no key: nothing vouches, nothing refuses
        Passed,     // vouched for (the delta: applied, its result the target)
        Installed,  // the delta: Data.dat is its target already (a start killed after the rename)
        Refused,    // the file is not what the publisher signed, or the delta does not apply
        LocalFault, // this machine could not read or write what the check needs
    };
    Verdict verdict = Verdict::NotChecked;
    int problem = 0; // for Refused and LocalFault: the edition's problem kind (tl::EditionProblem)
    QString detail;
};

struct SignedUpdateHooks {
    // Checks the pending file (the archive or the delta) against the manifest at manifestPath, which may
    // be missing.
    std::function<EditionCheck(UpdateForm form, const QString& pendingPath, const QString& manifestPath)> vouch;
    // Applies the delta to databaseCopy, a copy of Data.dat the apply discards unless the check passes.
    std::function<EditionCheck(const QString& databaseCopy, const QString& deltaPath, const QString& manifestPath)>
        applyDelta;
};

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder);
// The same with other limits; the program uses the defaults, tests use small ones. Without a files
// check the data files are put in place unread. changeLog is the file the comparison writes its log
// to: the apply keeps the log it replaces as the previous base's (ChangeLog.prev.json beside it).
// Without one no change log is kept or moved.
UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits);
UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits,
                                     const UpdateComparison& compare,
                                     const UpdateFilesCheck& checkFiles = {},
                                     const QString& changeLog = {},
                                     const SignedUpdateHooks& signedHooks = {});

// The names the signed editions' files have in the program folder while they wait for the next start.
QString pendingDeltaName();        // "Data_Update.delta"
QString pendingManifestName();     // "Data_Update.json"
QString refusedDeltaMarkName();    // ".Data_Update.delta-refused"

// The name a file of the edition before is kept under: "Data.dat" -> "Data.prev.dat",
// "ChangeLog.json" -> "ChangeLog.prev.json", in the same folder.
QString previousFileOf(const QString& path);

// Whether an update applied here kept the database it replaced (Data.prev.dat), so a rollback can put
// it back.
bool previousDatabaseKept(const ProgramFolder& folder);

// Why a rollback did not put the previous base back. The detail, where there is one, is the engine's or
// the system's message.
enum class RollbackProblem {
    FolderInstalled,   // an installed program's folder is never changed
    FolderNotWritable, // the program folder or its databases cannot be written
    Busy,              // another start or rollback held the folder's lock for the whole wait
    NoPreviousBase,    // no Data.prev.dat: no update kept one, or a rollback used it already
    PreviousUnusable,  // Data.prev.dat cannot be opened or is no directory of this program
    NotSettled,        // the current Data.dat cannot be settled (a busy writer, a journal that stays)
    CountersNotCarried, // the banner counters cannot be written into the previous base
    JournalNotWritten, // the rollback's journal cannot be written
    NotPutBack,        // Data.prev.dat cannot be renamed over Data.dat
};

struct RollbackResult {
    bool rolledBack = false;
    std::optional<Problem<RollbackProblem>> problem; // none when rolled back
};

// Puts the previous base back: Data.prev.dat becomes Data.dat and ChangeLog.prev.json (next to
// changeLog) becomes the change log, or no log is left when the previous base had none. The current
// database and its log go; after a rollback there is no previous base, so a second one is refused
// (NoPreviousBase). The banner counters of the current Data.dat are carried into the previous base first,
// so the rotation goes on where it was. Bookmarks (User.dat) and data files are not touched. An installed
// folder is refused, as the apply refuses it.
// The steps, so that a kill at any moment leaves the current base or the previous one, never a mix:
//  1. a killed apply or rollback is finished or undone (as the start does);
//  2. Data.prev.dat is opened read-write (a counter write killed part-way is played back), checked, and
//     given the counters; the current Data.dat is settled and locked as the apply settles it;
//  3. a journal (".Data_Rollback.journal") names Data.prev.dat's file;
//  4. one rename puts Data.prev.dat in place of Data.dat;
//  5. the change logs are moved, then the journal is removed.
// The next start (or the next rollback) that finds the journal finishes step 5 when Data.dat is the file
// it names, else removes it: the current base stays, with counters that are only carried over again.
RollbackResult rollbackUpdate(const ProgramFolder& folder, const QString& changeLog,
                              const MovePoint& reached = {});

// Checks an archive's entries as the apply does before unpacking anything: none when they are
// acceptable, else why the archive is refused.
std::optional<UpdateCause> updateArchiveProblem(const QByteArray& archiveBytes,
                                                const UpdateLimits& limits = {});

} // namespace tl
