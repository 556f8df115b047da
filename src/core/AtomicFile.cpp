/*
 * Replaces a target file by way of a temporary sibling that takes its place in one rename. open()
 * creates the sibling, QIODevice's write() arrives in writeData(), and commit() sets the modes,
 * flushes, renames and syncs the folder. The methods share the descriptor, the temporary name and
 * the first error; once an error is recorded, writing and committing are refused until the next
 * open(). replaceFile() runs the whole sequence for bytes already in memory.
 */
#include "core/AtomicFile.h"

#include "core/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {

AtomicFile::AtomicFile(QString target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::fail(int error)
{
    // The first failure is kept, because later ones are mostly its consequences. Returning false
    // lets callers write "return fail(errno)".
    if (m_error == 0) {
        m_error = error;
        setErrorString(systemErrorText(error));
    }
    return false;
}

bool AtomicFile::open(OpenMode mode)
{
    if (isOpen() || (mode & ~(WriteOnly | Unbuffered | Truncate)) != 0 || !(mode & WriteOnly))
        return false;
    m_error = 0;
    const QFileInfo target(m_target);
    if (target.isDir())
        return fail(EISDIR);
    // Hidden and beside the target: the rename stays within one file system, and two writers of one
    // target each get a name of their own.
    m_temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               QStringLiteral("-XXXXXX.part"));
    // The 5 is the length of ".part", which must stay behind the XXXXXX that mkostemps() fills in
    // inside m_temp itself.
    m_fd = ::mkostemps(m_temp.data(), 5, O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return fail(errno);
    }
    // Unbuffered, so write() reports what the kernel accepted and no bytes wait in a Qt buffer
    // when commit() flushes the descriptor.
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 AtomicFile::readData(char*, qint64)
{
    return -1;
}

qint64 AtomicFile::writeData(const char* data, qint64 maxSize)
{
    if (m_fd < 0 || m_error != 0)
        return -1;
    qint64 done = 0;
    while (done < maxSize) {
        const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(maxSize - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that stops short is followed by one that gives the reason; a zero counts as a full disk.
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return m_error == 0 ? fail(EBADF) : false;
    if (m_error != 0) {
        cancel();
        return false;
    }
    const QByteArray target = QFile::encodeName(QFileInfo(m_target).absoluteFilePath());
    // mkostemps() creates the file readable by its owner alone, so the final modes have to be set
    // explicitly.
    mode_t modes = 0;
    if (m_modes) {
        modes = *m_modes;
    } else if (struct stat existing {}; ::stat(target.constData(), &existing) == 0) {
        modes = existing.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. With a mask of 022
        // a new file gets 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        modes = 0666 & ~mask;
    }
    // The contents must be on the disk before the rename; otherwise a crash could leave the new
    // name on an incomplete file.
    if (::fchmod(m_fd, modes) != 0 || ::fsync(m_fd) != 0) {
        fail(errno);
        cancel();
        return false;
    }
    // The member is cleared before close(), so a later cancel() cannot close a number that may
    // already belong to another file.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || std::rename(m_temp.constData(), target.constData()) != 0) {
        fail(errno);
        ::unlink(m_temp.constData());
        m_temp.clear();
        QIODevice::close();
        return false;
    }
    m_temp.clear();
    QIODevice::close();
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

bool AtomicFile::sync()
{
    if (m_fd < 0 || m_error != 0)
        return m_error == 0 ? fail(EBADF) : false;
    return ::fsync(m_fd) == 0 || fail(errno);
}

bool AtomicFile::rewind()
{
    if (m_fd < 0 || m_error != 0)
        return m_error == 0 ? fail(EBADF) : false;
    // Truncating does not move the write position; without the seek the next write would leave a
    // gap of zeros at the start.
    return (::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0) || fail(errno);
}

void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
    if (isOpen())
        QIODevice::close();
}

int replaceFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> modes)
{
    AtomicFile file(path);
    if (modes)
        file.setFileModes(*modes);
    if (!file.open())
        return file.errorCode();
    // EIO stands in when no errno was recorded, so a failure is not returned as 0.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorCode() != 0 ? file.errorCode() : EIO;
    return 0;
}

int renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    return 0;
}

void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace tl
