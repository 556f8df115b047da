/*
 * Packs a database and, optionally, the files of three program folders into a zip archive. Entries
 * are first only registered with libzip, which reads the files and writes the archive at
 * zip_close(), so they must stay in place until then. Each failure after opening goes through one
 * lambda that discards the archive and returns the reason.
 */
#include "edition/UpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace tl::edition {
namespace {

Problem<EditionProblem> cannotWrite(const QString& why)
{
    return {EditionProblem::CannotWrite, why};
}

// Adds the file at path under name; false when libzip refuses.
bool addFile(zip_t* archive, const QString& path, const QByteArray& name)
{
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
    if (!source)
        return false;
    // libzip takes over the source only when the add succeeds; after a refusal it is still ours to
    // free.
    if (zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

} // namespace

EditionOutcome writeUpdateArchive(const QString& databasePath, const QString& dataFolder, const QString& archivePath)
{
    if (!QFileInfo(databasePath).isFile())
        return Problem<EditionProblem>{EditionProblem::CannotRead, databasePath + QStringLiteral(": no such file")};
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open leaves no archive to ask, so the reason comes from the error code.
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return cannotWrite(archivePath + QStringLiteral(": ") + why);
    }
    const auto fail = [&](const QString& what) {
        // The text belongs to the archive and is copied before zip_discard() frees it.
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return cannotWrite(what + QStringLiteral(": ") + why);
    };
    if (!addFile(archive, databasePath, "Data_Update.dat"))
        return fail(databasePath);
    if (!dataFolder.isEmpty()) {
        const QDir root(dataFolder);
        for (const char* top : {"Banners", "Html", "Map"}) {
            const QString folder = root.filePath(QLatin1String(top));
            if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
                continue;
            QStringList files;
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo file(it.next());
                // The iterator does not descend into linked folders, but it does list links to
                // files.
                if (!file.isSymLink() && file.isFile())
                    files.append(root.relativeFilePath(file.filePath()));
            }
            // The same archive for the same folder, whatever order the folder lists its files in.
            files.sort();
            for (const QString& relative : std::as_const(files)) {
                if (!addFile(archive, root.filePath(relative), relative.toUtf8()))
                    return fail(relative);
            }
        }
    }
    // A failed close leaves the archive open, so fail() can still read its error and discard it.
    if (zip_close(archive) != 0)
        return fail(archivePath);
    return {};
}

} // namespace tl::edition
