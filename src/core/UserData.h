// Where the user's own files live: the bookmarks (User.dat) and the window state. They stay in the
// program folder when the program may write there; an installed package (whoever runs it) and a folder
// that cannot be written (a locked-down machine) keep them in the user's data folder instead, the first
// start copying the edition's User.dat there.
#pragma once

#include <QString>

namespace tl {

class ProgramFolder;

// Whether a file can be created in the folder (tried, not guessed from the permission bits: a read-only
// mount or an ACL says no where the bits say yes).
bool folderWritable(const QString& folder);

// Whether the program writes into its folder: never into an installed one (ProgramFolder::installed),
// whoever runs it; elsewhere when folderWritable says so.
bool programFolderWritable(const ProgramFolder& folder);

// <the generic data location>/Telmaris, the folder the start-up log also uses; under QStandardPaths'
// test mode, the test location.
QString userDataFolder();

class UserFiles {
public:
    // programFolderWritable: programFolderWritable(folder), given apart so tests can decide it.
    UserFiles(const ProgramFolder& folder, bool programFolderWritable, QString dataFolder = userDataFolder());
    static UserFiles of(const ProgramFolder& folder);

    bool inProgramFolder() const { return m_inProgramFolder; }
    // The folder that holds them, with a trailing separator.
    const QString& folder() const { return m_folder; }

    // The bookmark database. Outside the program folder, the edition's User.dat is first copied there
    // (to a temporary name, renamed when complete) unless a copy exists. Throws std::runtime_error with
    // the cause when the copy cannot be made.
    QString bookmarkDatabase() const;
    // The window state file named after the executable, e.g. "telmaris.ini".
    QString formStateFile(const QString& executableName) const;
    // The firm list's order at the last start, a hint the directory load proves before it uses it.
    QString listOrderFile() const;
    // The firm list as the last start laid it out in memory, kept to be mapped by the next start when
    // the directory's rows have not changed since.
    QString directorySnapshotFile() const;
    // The update dialogs' "do not show again" choices, kept here when the directory database cannot
    // be written.
    QString updateChoicesFile() const;

private:
    QString m_edition;  // the edition's User.dat as found in the program folder
    QString m_folder;
    bool m_inProgramFolder;
};

} // namespace tl
