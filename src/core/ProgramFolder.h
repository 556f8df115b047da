// The program folder: where every file of the installation lives (the executable's folder, or the
// folder named by --folder). Every path the program forms is resolved here, never against the working
// directory.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tl {

// Whether a path, absolute and with its links resolved, is /usr or lies below it: the tree the package
// manager installs into (and /usr/local, the administrator's own installations), whose files a running
// program never changes. A copy of an installed folder kept elsewhere is its owner's to change.
bool isPackageTreePath(const QString& resolvedPath);
// The same for any path, its links resolved first (those of its nearest existing folder when the path
// does not exist yet).
bool inPackageTree(const QString& path);

class ProgramFolder {
public:
    ProgramFolder() = default;
    // dir need not end with a separator; the stored path always does.
    explicit ProgramFolder(const QString& dir);

    // "--folder DIR" (or "--folder=DIR") anywhere in arguments, else fallbackDir (the executable's folder).
    // The option and its value are removed from arguments.
    static ProgramFolder fromArguments(QStringList& arguments, const QString& fallbackDir);

    // The folder with its trailing separator.
    const QString& path() const { return m_path; }

    // relative may use '\' or '/'. Each component that does not exist as spelt is matched against the
    // folder's entries without regard to case, so "User.Dat" names "User.dat" and "Banners\1.jpg"
    // names "banners/1.jpg". A name that matches nothing is returned as spelt (with '/').
    QString file(const QString& relative) const;
    bool exists(const QString& relative) const;

    // An installed program (the folder lies in the package tree): read-only whoever runs it, root
    // included, so the package's files stay as the package manager put them.
    bool installed() const { return inPackageTree(m_path); }

private:
    QString m_path;
};

// Resolves names below a program folder as ProgramFolder::file does, but lists each folder only once:
// the update apply resolves thousands of names, most of them new, in the folders it fills, and a
// listing per name made that quadratic. The folders must change only by what the caller reports with
// added().
class FolderLookup {
public:
    explicit FolderLookup(const ProgramFolder& folder);

    QString file(const QString& relative);
    // Records a file or folder the caller created at path (a name file() returned), and the folders
    // above it up to the program folder.
    void added(const QString& path);

private:
    struct Listing {
        QSet<QString> names;              // as spelt
        QHash<QString, QString> byFolded; // case-folded name -> the first entry of the listing with it
    };
    // folder ends with '/'; a folder that does not exist lists empty.
    Listing& listing(const QString& folder);
    static void insert(Listing& listing, const QString& name);

    QString m_root;
    QHash<QString, Listing> m_listings;
};

} // namespace tl
