// The one way a file is replaced: written under a temporary name beside the target, flushed to the disk
// and renamed over it, so a kill or a full disk leaves the old file or the whole new one, never half.
#pragma once

#include <QIODevice>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace tl {

// A write-only device over a temporary file beside the target, named ".<target's name>-XXXXXX.part" (a
// kill leaves one behind; the name says whose it is). Every write is checked: the first one
// that comes up short (a full disk, a file size limit) fails, fails every later one and makes commit()
// refuse, so a short file is never put in place. commit() flushes the file to the disk, gives it its
// modes, renames it over the target in one step and syncs the folder, so the new name survives a crash.
// An AtomicFile destroyed without commit() removes its temporary file; the target is never touched.
class AtomicFile : public QIODevice {
public:
    explicit AtomicFile(QString target);
    ~AtomicFile() override;

    // The modes of the file put in place. Without a call, a replaced file keeps its own and a new one
    // gets what the user's umask leaves of 0666.
    void setFileModes(mode_t modes) { m_modes = modes; }

    // Creates the temporary file; only QIODevice::WriteOnly is accepted. False when the target is a
    // folder or the temporary file cannot be made beside it (errorCode() says why).
    bool open(OpenMode mode = WriteOnly) override;
    bool commit();
    // Puts what is written so far on the disk now, ahead of commit() (which does it too).
    bool sync();
    // Empties the temporary file to be written again from its start.
    bool rewind();
    // Removes the temporary file; the target stays as it was.
    void cancel();

    // The errno value of the first failure, or 0. errorString() is its text in the program's language.
    int errorCode() const { return m_error; }
    QString target() const { return m_target; }
    // The temporary file's descriptor, open for reading too (a writer may check what it wrote); -1
    // when not open.
    int handle() const { return m_fd; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool fail(int error);

    QString m_target;
    QByteArray m_temp; // the temporary file's name, encoded, while it exists
    int m_fd = -1;
    int m_error = 0;
    std::optional<mode_t> m_modes;
};

// Writes bytes to path through an AtomicFile. Returns 0, or the errno value of the failure; the target
// is then untouched and no temporary file is left.
int replaceFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> modes = std::nullopt);

// rename(2): replaces an existing file in one step (QFile::rename refuses to). Returns 0 or errno.
int renameOver(const QString& from, const QString& to);

// fsync of a folder, so the renames in it are on the disk before the step that relies on them.
void syncFolder(const QString& path);

} // namespace tl
