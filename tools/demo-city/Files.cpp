/*
 * Wraps folder and file operations so that a failure becomes an exception: the core calls return
 * an error code, 0 for success, and failOn joins the path and the reason into the message.
 */
#include "Files.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>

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
    // The tl:: is needed: unqualified, the name would find this namespace's own replaceFile, which
    // moves one file over another.
    if (const int failure = tl::replaceFile(path, bytes))
        failOn(path, QStringLiteral("cannot write the file: %1").arg(systemErrorText(failure)));
}

void replaceFile(const QString& from, const QString& to)
{
    if (const int failure = renameOver(from, to))
        failOn(to, QStringLiteral("cannot put the file in place: %1").arg(systemErrorText(failure)));
}

} // namespace tl::demo
