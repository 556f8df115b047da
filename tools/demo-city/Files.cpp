/*
 * Turns failed file operations into exceptions: each helper makes its change and, when that fails,
 * hands the path and a reason to failOn, which never returns, so a caller that gets control back
 * can take the step as done.
 */
#include "Files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <stdexcept>

namespace tl::demo {

void failOn(const QString& path, const QString& what)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), what).toStdString());
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        failOn(path, QStringLiteral("cannot create the folder"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // The target is replaced only in commit(), so a failed or short write ends the chain first and
    // leaves the earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        failOn(path, QStringLiteral("cannot write the file: %1").arg(file.errorString()));
}

// QFile::rename refuses to replace a file; std::filesystem::rename replaces it.
void replaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error)
        failOn(
            to,
            QStringLiteral("cannot put the file in place: %1").arg(QString::fromStdString(error.message())));
}

} // namespace tl::demo
