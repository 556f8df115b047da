// The program folder: where every file of the installation lives (the executable's folder, or the
// folder named by --folder). Every path the program forms is resolved here, never against the working
// directory.
#pragma once

#include <QString>
#include <QStringList>

namespace tl {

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

private:
    QString m_path;
};

} // namespace tl
