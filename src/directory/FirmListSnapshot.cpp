#include "directory/FirmListSnapshot.h"

#include "core/AtomicFile.h"
#include "core/Parallel.h"
#include "directory/FirmListKey.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <sched.h>
#include <sys/mman.h>
#include <type_traits>
#include <vector>

namespace tl::firmlist {
namespace {

constexpr char kTag[8] = {'T', 'L', 'D', 'I', 'R', 'S', 'N', 'P'};
constexpr quint32 kVersion = 1;
constexpr quint32 kByteOrder = 0x01020304;
constexpr qsizetype kKeySize = 32;
constexpr quint64 kAlign = 64;
// Sections are hashed in chunks of this size, so a check can spread over the processors.
constexpr quint64 kChunk = quint64(1) << 20;
// The unit madvise() takes; 4 KiB pages, or a multiple of them, on the systems the program runs on.
constexpr quint64 kPage = 4096;

enum HeaderFlag : quint32 { kIdsAscending = 1, kFolded = 2 };

struct SectionEntry {
    quint64 offset, bytes, hash;
};

struct Header {
    char tag[8];
    quint32 version;
    quint32 byteOrder;
    quint64 fileSize;
    char key[kKeySize];
    quint64 rows, notes;
    quint32 flags;
    qint32 firstId;
    SectionEntry sections[kSectionCount];
    char reserved[56]; // zeros, so the first section begins where the header ends
    quint64 headerHash; // of every byte before it
};
static_assert(std::is_trivially_copyable_v<Header>);
static_assert(sizeof(Header) % kAlign == 0);

constexpr quint64 alignUp(quint64 v) { return (v + kAlign - 1) / kAlign * kAlign; }

quint64 chunkHash(const char* data, quint64 bytes, int section, quint64 chunk)
{
    const quint64 from = chunk * kChunk;
    return hashBytes(data + from, std::min(kChunk, bytes - from), (quint64(section) << 48) ^ chunk);
}

quint64 chunkCount(quint64 bytes) { return (bytes + kChunk - 1) / kChunk; }

// A section's hash: the hash of its chunks' hashes, in order.
quint64 combine(const std::vector<quint64>& chunks, int section, quint64 bytes)
{
    return hashBytes(chunks.data(), chunks.size() * sizeof(quint64), quint64(section) ^ (bytes << 8));
}

quint64 headerHash(const Header& h)
{
    return hashBytes(&h, offsetof(Header, headerHash), kVersion);
}

// A mapped file, unmapped when the last column that points into it goes.
struct Mapping {
    QFile file;
    uchar* bytes = nullptr;
    explicit Mapping(const QString& path) : file(path) {}
    ~Mapping()
    {
        if (bytes)
            file.unmap(bytes);
    }
};

} // namespace

int sectionElementSize(Section s)
{
    switch (s) {
    case kFlags:
    case kNames:
    case kNoteFlags:
    case kNoteTexts:
        return 1;
    default:
        return 4;
    }
}

std::optional<SnapshotContent> mapSnapshot(const QString& path, const QByteArray& key)
{
    if (key.size() != kKeySize)
        return std::nullopt;
    auto mapping = std::make_shared<Mapping>(path);
    if (!mapping->file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = mapping->file.size();
    if (size < qint64(sizeof(Header)))
        return std::nullopt;
    Header h;
    // The header is read first: a snapshot of other rows is turned away before anything is mapped.
    if (mapping->file.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h))
        return std::nullopt;
    if (std::memcmp(h.tag, kTag, sizeof kTag) != 0 || h.version != kVersion || h.byteOrder != kByteOrder ||
        h.fileSize != quint64(size) || std::memcmp(h.key, key.constData(), kKeySize) != 0 || h.headerHash != headerHash(h))
        return std::nullopt;
    // The sections follow each other as the writer lays them out, each padded with zeros to the next
    // multiple of 64, the last to the file's end: every byte is either hashed or known to be zero.
    quint64 at = sizeof(Header);
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionEntry& e = h.sections[s];
        if (e.offset != at || e.bytes > quint64(size) - at || e.bytes % quint64(sectionElementSize(Section(s))) != 0)
            return std::nullopt;
        at = alignUp(at + e.bytes);
    }
    if (at != quint64(size))
        return std::nullopt;
    mapping->bytes = mapping->file.map(0, size);
    if (!mapping->bytes)
        return std::nullopt;
    const char* base = reinterpret_cast<const char*>(mapping->bytes);
    for (int s = 0; s < kSectionCount; ++s) {
        const quint64 end = h.sections[s].offset + h.sections[s].bytes;
        for (quint64 i = end; i < alignUp(end); ++i) {
            if (base[i] != 0)
                return std::nullopt;
        }
    }

    // Every section's chunks hashed, spread over the processors, then each section's hash compared.
    std::vector<std::pair<int, quint64>> chunks;
    std::vector<std::vector<quint64>> hashes(kSectionCount);
    for (int s = 0; s < kSectionCount; ++s) {
        hashes[s].resize(chunkCount(h.sections[s].bytes));
        for (quint64 c = 0; c < hashes[s].size(); ++c)
            chunks.emplace_back(s, c);
    }
    const int parts = std::max(1, std::min<int>(int(chunks.size()), parallel::processorCount() * 4));
    parallel::run(parts, [&](int p) {
        for (size_t i = parallel::partBegin(chunks.size(), parts, p); i < parallel::partBegin(chunks.size(), parts, p + 1); ++i) {
            const auto [s, c] = chunks[i];
            hashes[s][c] = chunkHash(base + h.sections[s].offset, h.sections[s].bytes, s, c);
            // The whole pages of the chunk go back at once: the check never holds the whole file.
            const quint64 from = h.sections[s].offset + c * kChunk;
            const quint64 to = from + std::min(kChunk, h.sections[s].bytes - c * kChunk);
            const quint64 first = (from + kPage - 1) / kPage * kPage, last = to / kPage * kPage;
            if (first < last)
                madvise(mapping->bytes + first, size_t(last - first), MADV_DONTNEED);
        }
    });
    SnapshotContent content;
    for (int s = 0; s < kSectionCount; ++s) {
        if (combine(hashes[s], s, h.sections[s].bytes) != h.sections[s].hash)
            return std::nullopt;
        content.sections[s] = {base + h.sections[s].offset, h.sections[s].bytes};
    }
    content.figures = {h.rows, h.notes, (h.flags & kIdsAscending) != 0, (h.flags & kFolded) != 0, h.firstId};
    content.mapping = std::move(mapping);
    return content;
}

void releaseCheckedPages(const std::shared_ptr<const void>& mapping)
{
    // Only mapSnapshot makes a content's mapping, always of this type.
    const auto* mapped = static_cast<const Mapping*>(mapping.get());
    if (mapped && mapped->bytes)
        madvise(mapped->bytes, size_t(mapped->file.size()), MADV_DONTNEED);
}

bool writeSnapshot(const QString& path, const QByteArray& key, const SnapshotContent& content)
{
    if (key.size() != kKeySize)
        return false;
    Header h{};
    std::memcpy(h.tag, kTag, sizeof kTag);
    h.version = kVersion;
    h.byteOrder = kByteOrder;
    std::memcpy(h.key, key.constData(), kKeySize);
    h.rows = content.figures.rows;
    h.notes = content.figures.notes;
    h.flags = (content.figures.idsAscending ? quint32(kIdsAscending) : 0u) | (content.figures.folded ? quint32(kFolded) : 0u);
    h.firstId = content.figures.firstId;
    quint64 at = sizeof(Header);
    for (int s = 0; s < kSectionCount; ++s) {
        const SnapshotSpan& span = content.sections[s];
        std::vector<quint64> chunks(chunkCount(span.bytes));
        for (quint64 c = 0; c < chunks.size(); ++c)
            chunks[c] = chunkHash(span.data, span.bytes, s, c);
        h.sections[s] = {at, span.bytes, combine(chunks, s, span.bytes)};
        at = alignUp(at + span.bytes);
    }
    h.fileSize = at;
    h.headerHash = headerHash(h);

    AtomicFile file(path);
    if (!file.open())
        return false;
    static const char zeros[kAlign] = {};
    quint64 written = 0;
    const auto put = [&](const char* data, quint64 bytes) {
        // Written in pieces: a write of more than 2 GiB at once comes up short on Linux.
        for (quint64 from = 0; from < bytes;) {
            const qint64 piece = qint64(std::min<quint64>(bytes - from, quint64(1) << 26));
            if (file.write(data + from, piece) != piece)
                return false;
            from += quint64(piece);
        }
        written += bytes;
        return true;
    };
    const auto padTo = [&](quint64 offset) { return put(zeros, offset - written); };
    if (!put(reinterpret_cast<const char*>(&h), sizeof h))
        return false;
    for (int s = 0; s < kSectionCount; ++s) {
        if (!padTo(h.sections[s].offset) || !put(content.sections[s].data, content.sections[s].bytes))
            return false;
    }
    if (!padTo(h.fileSize))
        return false;
    return file.commit();
}

void WriterPriority::lower()
{
    const std::lock_guard lock(m_mutex);
    m_thread = pthread_self();
    m_running = true;
#ifdef SCHED_IDLE
    if (!m_hurried) {
        sched_param param{};
        pthread_setschedparam(m_thread, SCHED_IDLE, &param);
    }
#endif
}

void WriterPriority::finished()
{
    const std::lock_guard lock(m_mutex);
    m_running = false;
}

void WriterPriority::hurry()
{
    const std::lock_guard lock(m_mutex);
    m_hurried = true;
    // While m_running holds, the thread has not returned, so its handle is still its own.
    if (m_running) {
        sched_param param{};
        pthread_setschedparam(m_thread, SCHED_OTHER, &param);
    }
}

} // namespace tl::firmlist
