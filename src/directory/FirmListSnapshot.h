// The directory's in-memory form kept in a file beside User.dat after a start, and mapped at the next
// start when its key matches the firm rows of Data.dat (FirmListKey.h), so that start reads no firm
// rows. Internal to the directory's loading.
//
// The file: a header (a tag, the format's version, the byte order, the file's size, the key of the
// rows it was made from, the directory's counts and scalars, then the offset, length and hash of each
// section), then the sections, each at a multiple of 64 bytes. Every figure of the header is checked
// against the file before any section is used, and every section's bytes against its hash; what the
// sections hold (offsets into the names, links into the notes) is checked by the directory before it
// takes them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include <pthread.h>

namespace tl::firmlist {

// The directory's columns, in the file's order.
enum Section : int {
    kIds,         // qint32 per row
    kNameOffsets, // quint32, rows + 1
    kFlags,       // quint8 per row
    kNotes,       // qint32 per row
    kNames,       // bytes
    kNoteOffsets, // quint32, notes + 1
    kNoteFlags,   // quint8 per note
    kNoteTexts,   // bytes
    kRowOfTable,  // quint32 per row, or none
    kTableIds,    // qint32 per row, or none
    kSectionCount
};

struct SnapshotSpan {
    const char* data = nullptr;
    quint64 bytes = 0;
};

// What a snapshot holds besides its sections.
struct SnapshotFigures {
    quint64 rows = 0;
    quint64 notes = 0;
    bool idsAscending = false;
    bool folded = false;
    qint32 firstId = 0;
};

struct SnapshotContent {
    SnapshotFigures figures;
    std::array<SnapshotSpan, kSectionCount> sections;
    // What keeps the sections' memory mapped (empty when they are the writer's own memory).
    std::shared_ptr<const void> mapping;
};

// The element size of each section, in bytes.
int sectionElementSize(Section s);

// The snapshot at path when it is one of this format, made from the rows key names, whole and
// unchanged; empty otherwise (no file, another key, a foreign or damaged file). The sections are
// mapped, not read.
std::optional<SnapshotContent> mapSnapshot(const QString& path, const QByteArray& key);

// Hands back the pages of a mapped snapshot that the checks read: they stay in the system's file cache,
// and those the list reads again are mapped again at their first use, so the process holds only what
// it uses. mapping: a SnapshotContent's; nothing is done for an empty one.
void releaseCheckedPages(const std::shared_ptr<const void>& mapping);

// Writes the snapshot through an AtomicFile, so a kill or a full disk leaves the old file or none,
// never a part. False when it could not be written.
bool writeSnapshot(const QString& path, const QByteArray& key, const SnapshotContent& content);

// The priority of the thread that writes a snapshot: the lowest there is while the window starts, so the
// write never takes a processor from it, and the normal one again once something waits for the write
// (the directory going, at the program's end), which a busy machine would otherwise hold up for as long
// as it stays busy.
class WriterPriority {
public:
    // On the writing thread, before it writes: lowers its priority, unless hurry() came first.
    void lower();
    // On the writing thread, when it is done.
    void finished();
    // From any thread: a writing thread still at work runs at the normal priority from now on.
    void hurry();

private:
    std::mutex m_mutex;
    pthread_t m_thread{};
    bool m_running = false;
    bool m_hurried = false;
};

} // namespace tl::firmlist
