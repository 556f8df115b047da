// FirmDirectory's load: the snapshot of the last start mapped when its key matches the rows, or else the
// rows read, put in list order (sorted, or in the order stored at the last start once it proves to sort
// them), and laid out compactly with their notes and the list row of each id.
#include "directory/FirmDirectory.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "directory/FirmListKey.h"
#include "directory/FirmRows.h"
#include "directory/ListOrderCache.h"
#include "directory/NameSort.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <functional>
#include <limits>
#include <numeric>
#include <type_traits>

#include <malloc.h>

namespace tl {

using firmlist::kNoNote;
using firmlist::Notes;
using firmlist::Order;
using firmlist::Raw;

namespace {

// True when every value of the column lies in [low, high).
template <class T>
bool allWithin(const firmlist::Column<T>& column, qint64 low, qint64 high)
{
    const size_t n = column.size();
    const int parts = n < 65536 ? 1 : parallel::processorCount() * 2;
    std::atomic<bool> within{true};
    parallel::run(parts, [&](int p) {
        const T* v = column.data();
        bool ok = true;
        for (size_t i = parallel::partBegin(n, parts, p); i < parallel::partBegin(n, parts, p + 1); ++i)
            ok &= qint64(v[i]) >= low && qint64(v[i]) < high;
        if (!ok)
            within = false;
    });
    return within;
}

// True when the offsets start at 0, never fall and end at bytes: each text lies within its buffer.
bool offsetsWithin(const firmlist::Column<quint32>& offsets, quint64 bytes)
{
    const size_t n = offsets.size();
    if (n == 0 || offsets[0] != 0 || offsets[n - 1] != bytes)
        return false;
    const int parts = n < 65536 ? 1 : parallel::processorCount() * 2;
    std::atomic<bool> ascending{true};
    parallel::run(parts, [&](int p) {
        const quint32* v = offsets.data();
        bool ok = true;
        const size_t end = std::min(parallel::partBegin(n, parts, p + 1), n - 1);
        for (size_t i = parallel::partBegin(n, parts, p); i < end; ++i)
            ok &= v[i] <= v[i + 1];
        if (!ok)
            ascending = false;
    });
    return ascending;
}

} // namespace

std::shared_ptr<FirmDirectory> FirmDirectory::fromSnapshot(firmlist::SnapshotContent&& content)
{
    using namespace firmlist;
    const SnapshotFigures& f = content.figures;
    // The rows are counted in an int, the texts' offsets in 32 bits.
    if (f.rows >= quint64(std::numeric_limits<int>::max()) || f.notes >= quint64(std::numeric_limits<qint32>::max()))
        return nullptr;
    const quint64 n = f.rows, m = f.notes;
    const auto& s = content.sections;
    const auto elements = [&](Section section) { return s[section].bytes / quint64(sectionElementSize(section)); };
    const quint64 tableRows = f.idsAscending ? n : 0;
    if (elements(kIds) != n || elements(kNameOffsets) != n + 1 || elements(kFlags) != n || elements(kNotes) != n ||
        elements(kNoteOffsets) != m + 1 || elements(kNoteFlags) != m || elements(kRowOfTable) != tableRows ||
        (elements(kTableIds) != 0 && elements(kTableIds) != tableRows) || s[kNames].bytes > 0xFFFFFFFFu ||
        s[kNoteTexts].bytes > 0xFFFFFFFFu)
        return nullptr;
    auto dir = std::make_shared<FirmDirectory>();
    const auto column = [&](auto& target, Section section) {
        using T = std::remove_cv_t<std::remove_reference_t<decltype(target[0])>>;
        target = Column<T>(reinterpret_cast<const T*>(s[section].data), elements(section), content.mapping);
    };
    column(dir->m_ids, kIds);
    column(dir->m_nameOffsets, kNameOffsets);
    column(dir->m_flags, kFlags);
    column(dir->m_notes, kNotes);
    column(dir->m_noteOffsets, kNoteOffsets);
    column(dir->m_noteFlags, kNoteFlags);
    column(dir->m_rowOfTable, kRowOfTable);
    column(dir->m_tableIds, kTableIds);
    if (!offsetsWithin(dir->m_nameOffsets, s[kNames].bytes) || !offsetsWithin(dir->m_noteOffsets, s[kNoteTexts].bytes) ||
        !allWithin(dir->m_notes, -1, qint64(m)) || !allWithin(dir->m_rowOfTable, 0, qint64(n)) ||
        std::adjacent_find(dir->m_tableIds.begin(), dir->m_tableIds.end(), std::greater_equal<qint32>()) != dir->m_tableIds.end())
        return nullptr;
    dir->m_mapping = content.mapping;
    dir->m_names = QByteArray::fromRawData(s[kNames].data, qsizetype(s[kNames].bytes));
    dir->m_noteTexts = QByteArray::fromRawData(s[kNoteTexts].data, qsizetype(s[kNoteTexts].bytes));
    dir->m_idsAscending = f.idsAscending;
    dir->m_folded = f.folded;
    dir->m_firstId = f.firstId;
    return dir;
}

firmlist::SnapshotContent FirmDirectory::snapshotContent() const
{
    using namespace firmlist;
    SnapshotContent content;
    content.figures = {m_ids.size(), m_noteFlags.size(), m_idsAscending, m_folded, m_firstId};
    const auto span = [&](Section section, const auto& column) {
        content.sections[section] = {reinterpret_cast<const char*>(column.data()), quint64(column.size()) * sizeof(column[0])};
    };
    span(kIds, m_ids);
    span(kNameOffsets, m_nameOffsets);
    span(kFlags, m_flags);
    span(kNotes, m_notes);
    span(kNoteOffsets, m_noteOffsets);
    span(kNoteFlags, m_noteFlags);
    span(kRowOfTable, m_rowOfTable);
    span(kTableIds, m_tableIds);
    content.sections[kNames] = {m_names.constData(), quint64(m_names.size())};
    content.sections[kNoteTexts] = {m_noteTexts.constData(), quint64(m_noteTexts.size())};
    return content;
}

std::shared_ptr<FirmDirectory> FirmDirectory::loadRows(Database& data, const QString& orderFile, const QString& snapshotFile)
{
    QElapsedTimer clock;
    clock.start();
    // Milliseconds since the last call.
    const auto lap = [&clock] {
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        return ms;
    };
    LoadTimings timings;
    // The key and the rows read after it under one read of the file: no write can come between them,
    // so a snapshot written from these rows carries their key.
    std::optional<firmlist::ReadHold> hold;
    if (!snapshotFile.isEmpty())
        hold.emplace(data);
    const Order order = firmlist::orderOf(data);
    std::optional<QByteArray> key;
    if (hold && order != Order::ByEngine) {
        key = firmlist::firmRowsKey(data);
        timings.key = lap();
        if (key) {
            std::shared_ptr<FirmDirectory> dir;
            if (auto content = firmlist::mapSnapshot(snapshotFile, *key)) {
                const std::shared_ptr<const void> mapping = content->mapping;
                dir = fromSnapshot(std::move(*content));
                if (dir)
                    firmlist::releaseCheckedPages(mapping);
            }
            timings.snapshot = lap();
            if (dir) {
                timings.snapshotUsed = true;
                dir->m_timings = timings;
                return dir;
            }
        }
    }
    if (!key)
        hold.reset();
    auto notesRead = parallel::start(firmlist::readNotes, data.path());
    // Without ORDER BY NAME the rows come in table order, which is also how the engine breaks ties
    // between equal names, so the stable sort below gives the engine's order.
    Raw raw = order == Order::ByEngine ? firmlist::readFirmsByName(data) : firmlist::readFirms(data);
    const size_t n = raw.ids.size();
    timings.readFirms = lap();

    // A stored order is only a guess until the rows laid out in it are seen to be in order below.
    const bool orderStorable = order != Order::ByEngine && !orderFile.isEmpty() && n > 1;
    std::vector<quint32> perm;
    bool storedOrder = orderStorable && firmlist::readStoredOrder(orderFile, static_cast<quint32>(order), n, perm);
    if (!storedOrder)
        perm = firmlist::sortedOrder(raw, order);
    timings.sort = lap();

    auto dir = std::make_shared<FirmDirectory>();
    parallel::reserveHuge(dir->m_ids.vector(), n);
    parallel::reserveHuge(dir->m_flags.vector(), n);
    parallel::reserveHuge(dir->m_nameOffsets.vector(), n + 1);
    parallel::reserveHuge(dir->m_notes.vector(), n);
    parallel::reserveHuge(dir->m_names, static_cast<size_t>(raw.names.size()));
    dir->m_ids.vector().resize(n);
    dir->m_flags.vector().resize(n);
    dir->m_nameOffsets.vector().resize(n + 1);
    dir->m_names.resize(raw.names.size());
    const double beforeNotes = lap();
    Notes notes = notesRead.get();
    // Every row is read: other connections may write again.
    hold.reset();
    timings.waitNotes = lap();
    timings.rebuild = beforeNotes;
    const std::vector<qint64>& noteIds = notes.ids;
    // The first note of each id: a table over the ids' span when they are dense enough (as a key column
    // is), else a binary search of the sorted ids.
    std::vector<qint32> firstNoteOf;
    const qint64 firstNoteId = noteIds.empty() ? 0 : noteIds.front();
    if (!noteIds.empty() && static_cast<quint64>(noteIds.back()) - static_cast<quint64>(firstNoteId) < 4 * noteIds.size() + 4096) {
        firstNoteOf.assign(static_cast<size_t>(noteIds.back() - firstNoteId) + 1, -1);
        for (size_t k = noteIds.size(); k-- > 0;)
            firstNoteOf[static_cast<size_t>(noteIds[k] - firstNoteId)] = static_cast<qint32>(k);
    }
    const int parts = parallel::processorCount() * 4;
    // The rows in list order, each part on a thread of its own: ids, flags, names and note runs. False,
    // with nothing laid out, when the names would not fill their room exactly: a stored order that
    // names some table row twice.
    const auto layOut = [&] {
        // Where each name goes: the lengths in list order, then their running sums, a part per thread.
        quint32* nameOffsets = dir->m_nameOffsets.vector().data();
        nameOffsets[0] = 0;
        std::vector<quint64> partEnds(static_cast<size_t>(parts) + 1, 0);
        parallel::run(parts, [&](int p) {
            quint64 sum = 0;
            const size_t end = parallel::partBegin(n, parts, p + 1);
            for (size_t i = parallel::partBegin(n, parts, p); i < end; ++i) {
                if (i + 16 < end)
                    __builtin_prefetch(raw.offsets.data() + perm[i + 16]);
                const quint32 src = perm[i];
                nameOffsets[i + 1] = raw.offsets[src + 1] - raw.offsets[src];
                sum += nameOffsets[i + 1];
            }
            partEnds[static_cast<size_t>(p) + 1] = sum;
        });
        std::partial_sum(partEnds.begin(), partEnds.end(), partEnds.begin());
        if (partEnds.back() != static_cast<quint64>(raw.names.size()))
            return false;
        parallel::run(parts, [&](int p) {
            auto at = static_cast<quint32>(partEnds[static_cast<size_t>(p)]);
            for (size_t i = parallel::partBegin(n, parts, p); i < parallel::partBegin(n, parts, p + 1); ++i)
                nameOffsets[i + 1] = at += nameOffsets[i + 1];
        });
        dir->m_notes.vector().assign(n, -1);
        qint32* ids = dir->m_ids.vector().data();
        quint8* flags = dir->m_flags.vector().data();
        qint32* firstNotes = dir->m_notes.vector().data();
        parallel::run(parts, [&](int p) {
            char* names = dir->m_names.data();
            const size_t end = parallel::partBegin(n, parts, p + 1);
            for (size_t i = parallel::partBegin(n, parts, p); i < end; ++i) {
                // Rows are met in list order, scattered over the table order: fetch ahead what they read.
                if (i + 16 < end)
                    __builtin_prefetch(raw.offsets.data() + perm[i + 16]);
                if (i + 8 < end) {
                    const quint32 ahead = perm[i + 8];
                    __builtin_prefetch(raw.names.constData() + raw.offsets[ahead]);
                    __builtin_prefetch(raw.noteIds.data() + ahead);
                    __builtin_prefetch(raw.ids.data() + ahead);
                }
                const quint32 src = perm[i];
                ids[i] = raw.ids[src];
                flags[i] = raw.flags[src];
                std::memcpy(names + nameOffsets[i], raw.names.constData() + raw.offsets[src],
                            raw.offsets[src + 1] - raw.offsets[src]);
                const qint64 noteId = raw.noteIds[src];
                if (noteId == kNoNote)
                    continue;
                if (!firstNoteOf.empty()) {
                    if (noteId >= firstNoteId && noteId <= noteIds.back())
                        firstNotes[i] = firstNoteOf[static_cast<size_t>(noteId - firstNoteId)];
                    continue;
                }
                const auto first = std::lower_bound(noteIds.begin(), noteIds.end(), noteId);
                if (first != noteIds.end() && *first == noteId)
                    firstNotes[i] = static_cast<qint32>(first - noteIds.begin());
            }
        });
        return true;
    };
    const bool laidOut = layOut();
    timings.rebuild += lap();
    if (storedOrder) {
        dir->m_folded = order == Order::LatinFolded;
        if (!laidOut || !dir->inListOrder(perm)) {
            // The data changed since the order was stored (an update): the full sort, and the file anew.
            storedOrder = false;
            perm = firmlist::sortedOrder(raw, order);
            layOut();
        }
        timings.checkOrder = lap();
    }
    timings.storedOrderUsed = storedOrder;
    // A note continues the run of the one before it when both have the same id.
    for (size_t k = 1; k < noteIds.size(); ++k) {
        if (noteIds[k] == noteIds[k - 1])
            notes.nulls[k] |= kNoteContinues;
    }
    dir->m_noteFlags = std::move(notes.nulls);
    dir->m_noteOffsets = std::move(notes.offsets);
    dir->m_noteTexts = std::move(notes.texts);

    timings.rebuild += lap();

    dir->m_folded = order == Order::LatinFolded;
    const bool ascending = std::adjacent_find(raw.ids.begin(), raw.ids.end(), std::greater_equal<qint32>()) == raw.ids.end();
    if (ascending && order != Order::ByEngine) {
        dir->m_idsAscending = true;
        parallel::reserveHuge(dir->m_rowOfTable.vector(), n);
        dir->m_rowOfTable.vector().resize(n);
        quint32* rowOfTable = dir->m_rowOfTable.vector().data();
        parallel::run(parts, [&](int p) {
            for (size_t i = parallel::partBegin(n, parts, p); i < parallel::partBegin(n, parts, p + 1); ++i)
                rowOfTable[perm[i]] = static_cast<quint32>(i);
        });
        if (n > 0) {
            dir->m_firstId = raw.ids.front();
            if (static_cast<qint64>(raw.ids.back()) - raw.ids.front() != static_cast<qint64>(n) - 1)
                dir->m_tableIds = std::move(raw.ids);
        }
    }
    timings.idIndex = lap();
    if (orderStorable && !storedOrder) {
        // The task keeps what it captures as long as the directory keeps its future: the order is moved
        // out of the capture, and freed once written.
        dir->m_orderSaved = parallel::start([orderFile, kind = static_cast<quint32>(order),
                                             perm = std::move(perm)]() mutable {
            const std::vector<quint32> rows = std::move(perm);
            firmlist::writeStoredOrder(orderFile, kind, rows);
        }).share();
    }
    if (key) {
        // The directory is not changed from here on, so the write reads it while the window does, at
        // the lowest priority until the directory goes (see ~FirmDirectory).
        auto priority = std::make_shared<firmlist::WriterPriority>();
        dir->m_snapshotPriority = priority;
        dir->m_snapshotSaved = parallel::start([path = snapshotFile, key = *key, from = dir.get(), priority] {
            priority->lower();
            struct Done {
                firmlist::WriterPriority& p;
                ~Done() { p.finished(); }
            } done{*priority};
            firmlist::writeSnapshot(path, key, from->snapshotContent());
        }).share();
    }
    dir->m_timings = timings;
    return dir;
}

FirmDirectory::~FirmDirectory()
{
    // The members that wait for the writes go first; a snapshot still being written then runs at the
    // normal priority, so the wait ends as soon as the write can.
    if (m_snapshotPriority)
        m_snapshotPriority->hurry();
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data)
{
    return load(data, QString());
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data, const QString& orderFile)
{
    return load(data, orderFile, QString());
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data, const QString& orderFile, const QString& snapshotFile)
{
    auto dir = loadRows(data, orderFile, snapshotFile);
    QElapsedTimer clock;
    clock.start();
    // The rows as read and their order are freed by now: tens of megabytes at a million firms that
    // the allocator would otherwise keep for the life of the process.
    malloc_trim(0);
    dir->m_timings.trim = double(clock.nsecsElapsed()) / 1e6;
    return dir;
}

} // namespace tl
