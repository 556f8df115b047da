/*
 * Decides once, at construction, which folder holds the user's files, and builds their paths from
 * it. The write probe and the installed flag give that decision through UserFiles::of. The path
 * methods then join a name to the folder, while bookmarkDatabase() may also create the folder and
 * copy a file, and throws on failure.
 */
#include "core/UserData.h"

#include "core/AtomicFile.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

namespace tl {

bool folderWritable(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    // QTemporaryFile deletes the probe when it goes out of scope, so a successful try leaves
    // nothing behind.
    return probe.open();
}

bool programFolderWritable(const ProgramFolder& folder)
{
    return !folder.installed() && folderWritable(folder.path());
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Telmaris");
}

UserFiles::UserFiles(const ProgramFolder& folder, bool programFolderWritable, QString dataFolder)
    : m_edition(folder.file(QStringLiteral("User.Dat"))), m_inProgramFolder(programFolderWritable)
{
    m_folder = programFolderWritable ? folder.path() : std::move(dataFolder);
    // The methods below append bare names, so without the separator ".../Telmaris" and "User.dat"
    // would give ".../TelmarisUser.dat".
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

UserFiles UserFiles::of(const ProgramFolder& folder)
{
    return UserFiles(folder, programFolderWritable(folder));
}

QString UserFiles::bookmarkDatabase() const
{
    if (m_inProgramFolder)
        return m_edition;
    const QString copy = m_folder + QStringLiteral("User.dat");
    // An existing copy is used unread, so the user's bookmarks are never overwritten by the
    // edition's.
    if (QFileInfo::exists(copy))
        return copy;
    const auto fail = [&](const QString& why) {
        throw std::runtime_error(
            QStringLiteral("cannot copy %1 to %2: %3").arg(m_edition, copy, why).toStdString());
    };
    if (!QDir().mkpath(m_folder))
        fail(QStringLiteral("the folder cannot be made"));
    QFile source(m_edition);
    if (!source.open(QIODevice::ReadOnly))
        fail(source.errorString());
    // A half-written file under the final name would pass the existence test above at the next
    // start.
    AtomicFile part(copy);
    // The edition's file may be read-only; the user's copy is theirs to write.
    part.setFileModes(0644);
    if (!part.open())
        fail(part.errorString());
    const QByteArray bytes = source.readAll();
    // readAll() returns whatever it got before an error, so only this test keeps a truncated copy
    // from being committed.
    if (source.error() != QFileDevice::NoError)
        fail(source.errorString());
    if (part.write(bytes) != bytes.size())
        fail(part.errorString());
    if (!part.commit())
        fail(QStringLiteral("the copy cannot be renamed into place"));
    return copy;
}

QString UserFiles::formStateFile(const QString& executableName) const
{
    return m_folder + executableName + QStringLiteral(".ini");
}

QString UserFiles::listOrderFile() const
{
    return m_folder + QStringLiteral("telmaris-list-order.cache");
}

QString UserFiles::directorySnapshotFile() const
{
    return m_folder + QStringLiteral("telmaris-directory.snapshot");
}

// Like the other name methods, this does not create the folder, so a writer cannot count on its
// being there.
QString UserFiles::updateChoicesFile() const
{
    return m_folder + QStringLiteral("telmaris-update-choices.json");
}

} // namespace tl
