// FirmDirectory's load: the rows read, put in list order (sorted, or in the order stored at the last start
// once it proves to sort them), and laid out compactly with their notes and the list row of each id.
#include "directory/FirmDirectory.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "directory/FirmRows.h"
#include "directory/ListOrderCache.h"
#include "directory/NameSort.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include <malloc.h>

namespace tl {

using firmlist::kNoNote;
using firmlist::Notes;
using firmlist::Order;
using firmlist::Raw;

std::shared_ptr<FirmDirectory> FirmDirectory::loadRows(Database& data, const QString& orderFile)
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
    const Order order = firmlist::orderOf(data);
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
    parallel::reserveHuge(dir->m_ids, n);
    parallel::reserveHuge(dir->m_flags, n);
    parallel::reserveHuge(dir->m_nameOffsets, n + 1);
    parallel::reserveHuge(dir->m_notes, n);
    parallel::reserveHuge(dir->m_names, static_cast<size_t>(raw.names.size()));
    dir->m_ids.resize(n);
    dir->m_flags.resize(n);
    dir->m_nameOffsets.resize(n + 1);
    dir->m_names.resize(raw.names.size());
    const double beforeNotes = lap();
    Notes notes = notesRead.get();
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
        quint32* nameOffsets = dir->m_nameOffsets.data();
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
        dir->m_notes.assign(n, -1);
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
                dir->m_ids[i] = raw.ids[src];
                dir->m_flags[i] = raw.flags[src];
                std::memcpy(names + dir->m_nameOffsets[i], raw.names.constData() + raw.offsets[src],
                            raw.offsets[src + 1] - raw.offsets[src]);
                const qint64 noteId = raw.noteIds[src];
                if (noteId == kNoNote)
                    continue;
                if (!firstNoteOf.empty()) {
                    if (noteId >= firstNoteId && noteId <= noteIds.back())
                        dir->m_notes[i] = firstNoteOf[static_cast<size_t>(noteId - firstNoteId)];
                    continue;
                }
                const auto first = std::lower_bound(noteIds.begin(), noteIds.end(), noteId);
                if (first != noteIds.end() && *first == noteId)
                    dir->m_notes[i] = static_cast<qint32>(first - noteIds.begin());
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
    dir->m_noteFlags = std::move(notes.nulls);
    for (size_t k = 1; k < noteIds.size(); ++k) {
        if (noteIds[k] == noteIds[k - 1])
            dir->m_noteFlags[k] |= kNoteContinues;
    }
    dir->m_noteOffsets = std::move(notes.offsets);
    dir->m_noteTexts = std::move(notes.texts);

    timings.rebuild += lap();

    dir->m_folded = order == Order::LatinFolded;
    const bool ascending = std::adjacent_find(raw.ids.begin(), raw.ids.end(), std::greater_equal<qint32>()) == raw.ids.end();
    if (ascending && order != Order::ByEngine) {
        dir->m_idsAscending = true;
        parallel::reserveHuge(dir->m_rowOfTable, n);
        dir->m_rowOfTable.resize(n);
        parallel::run(parts, [&](int p) {
            for (size_t i = parallel::partBegin(n, parts, p); i < parallel::partBegin(n, parts, p + 1); ++i)
                dir->m_rowOfTable[perm[i]] = static_cast<quint32>(i);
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
    dir->m_timings = timings;
    return dir;
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data)
{
    return load(data, QString());
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data, const QString& orderFile)
{
    auto dir = loadRows(data, orderFile);
    QElapsedTimer clock;
    clock.start();
    // The rows as read and their order are freed by now: tens of megabytes at a million firms that
    // the allocator would otherwise keep for the life of the process.
    malloc_trim(0);
    dir->m_timings.trim = double(clock.nsecsElapsed()) / 1e6;
    return dir;
}

} // namespace tl
