// Applying a downloaded database update ("Data_Update.zip" in the program folder) at start-up.
//
// The archive comes from the network, so only data is unpacked: "Data_Update.dat" at the top and files
// (or folders) below "Banners/", "Html/" and "Map/" (names compared without case, '\' read as '/').
// Every entry is checked before anything is unpacked. An absolute path, a "..", "." or empty component,
// a drive letter, a symbolic link, an encrypted entry, any other name, more than 10,000 entries or more
// than 2 GiB unpacked refuses the whole archive: nothing is unpacked, the old database is kept, and the
// archive is removed so it is not retried at every start. An archive that fails only because this
// machine could not read or write (a full disk, a missing permission) is kept and tried again at the
// next start.
//
// Entries are unpacked into a temporary folder inside the program folder first and then moved into
// place by renames on the same file system. Data.dat is replaced only when the archive brought a
// Data_Update.dat that opens as a SQLite database with a FIRM table, and then by one atomic rename, so
// the program is never left without a directory database.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tl {

class ProgramFolder;

struct UpdateApplyResult {
    bool archiveFound = false;     // UpdateArchiveFound
    bool databaseReplaced = false; // DatabaseReplaced
    QString problem;               // why the archive was refused or the database kept; empty otherwise
};

// What an archive may unpack to before it is refused.
struct UpdateLimits {
    qint64 maxEntries = 10000;
    qint64 maxUnpackedBytes = qint64(2) << 30; // the sum of the entries' declared sizes
};

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder);
// The same with other limits; the program uses the defaults, tests use small ones.
UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder, const UpdateLimits& limits);

// Checks an archive's entries as the apply does before unpacking anything: empty when they are
// acceptable, else why the archive is refused.
QString updateArchiveProblem(const QByteArray& archiveBytes, const UpdateLimits& limits = {});

} // namespace tl
