// Applying a downloaded database update ("Data_Update.zip" in the program folder) at start-up.
//
// The archive comes from the network, so only data is unpacked: "Data_Update.dat" and files below
// "Banners/", "Html/" and "Map/" (names compared without case, '\' read as '/'). An absolute path, a ".."
// component, a drive letter, a symbolic link, any other name, more than 10,000 entries or more than
// 2 GiB unpacked refuses the whole archive: nothing is unpacked, the old database is kept, and the
// archive is removed so it is not retried at every start.
//
// Entries are unpacked into a temporary folder inside the program folder first. Data.dat is replaced
// only when the archive brought a Data_Update.dat that opens as a SQLite database with a FIRM table,
// and then by one atomic rename, so the program is never left without a directory database.
#pragma once

#include <QString>

namespace tl {

class ProgramFolder;

struct UpdateApplyResult {
    bool archiveFound = false;      // UpdateArchiveFound
    bool databaseReplaced = false;  // DatabaseReplaced
    QString problem;                // why the archive was refused or the database kept; empty otherwise
};

UpdateApplyResult applyPendingUpdate(const ProgramFolder& folder);

} // namespace tl
