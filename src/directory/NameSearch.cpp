// FirmDirectory's name search: the LIKE pattern over every name and note, the parts of the list and the
// notes matched on threads of their own, then joined in list order as the search statement joins them.
#include "directory/FirmDirectory.h"

#include "core/Like.h"
#include "core/Parallel.h"
#include "core/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tl {
namespace {

// Calls found(i), in ascending order, for each text i in [begin, end) that holds the run of a run
// pattern, the texts laid end to end: text i is bytes[offsets[i], offsets[i + 1]). A run found counts for
// the text it starts in when it ends there too; a text without bytes (NULL) holds none.
template <class Found>
void findRunIn(const LikePattern& pattern, const char* bytes, const quint32* offsets, size_t begin, size_t end,
               Found&& found)
{
    if (end <= begin)
        return;
    const QByteArrayView all(bytes, offsets[end]);
    const qsizetype length = pattern.runLength();
    size_t i = begin;
    for (qsizetype at = offsets[begin]; (at = pattern.findRun(all, at)) >= 0;) {
        // The text holding byte at: the first whose end lies beyond it, most often one of the next few
        // when runs are found in most texts.
        for (int step = 0; step < 8 && offsets[i + 1] <= static_cast<quint32>(at); ++step)
            ++i;
        if (offsets[i + 1] <= static_cast<quint32>(at))
            i = static_cast<size_t>(std::upper_bound(offsets + i + 1, offsets + end + 1, static_cast<quint32>(at)) - offsets) - 1;
        if (at + length <= static_cast<qsizetype>(offsets[i + 1]))
            found(i);
        // A later run in this text would end beyond it too; the next text starts afresh.
        at = offsets[i + 1];
    }
}

// The same for a run of one plain byte. One search over texts laid end to end, a call for each text
// found, suits a rare byte; a common letter, in most texts, is better looked for in each text on its
// own, sixteen bytes at a time. Which way is chosen again for every 256 texts, by how many of the
// 256 before held the byte.
template <class Found>
void findByteIn(const LikePattern& pattern, const char* bytes, qsizetype size, const quint32* offsets, size_t begin,
                size_t end, Found&& found)
{
    const char wanted = pattern.runByte();
#if defined(__SSE2__)
    const __m128i sixteen = _mm_set1_epi8(wanted);
#endif
    size_t hits = 0;
    const auto hit = [&](size_t i) {
        found(i);
        ++hits;
    };
    bool common = false;
    for (size_t chunk = begin; chunk < end;) {
        const size_t chunkEnd = std::min(end, chunk + 256);
        hits = 0;
        if (!common) {
            findRunIn(pattern, bytes, offsets, chunk, chunkEnd, hit);
        } else {
            for (size_t i = chunk; i < chunkEnd; ++i) {
                qsizetype at = offsets[i];
                const qsizetype to = offsets[i + 1];
#if defined(__SSE2__)
                bool held = false;
                // Sixteen bytes are loaded where sixteen lie in the buffer, those beyond the text masked off.
                for (; at < to && at + 16 <= size; at += 16) {
                    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), sixteen)));
                    if (to - at < 16)
                        mask &= (1u << (to - at)) - 1;
                    if (mask != 0) {
                        held = true;
                        break;
                    }
                }
                if (held) {
                    hit(i);
                    continue;
                }
#endif
                if (at < to && std::memchr(bytes + at, wanted, static_cast<size_t>(to - at)))
                    hit(i);
            }
        }
        common = hits * 8 > chunkEnd - chunk;
        chunk = chunkEnd;
    }
}

// Per note during a search: it matched, and it continues the run of the note before it.
enum NoteState : quint8 { kNoteMatched = 1, kNoteRunGoesOn = 2 };

} // namespace

std::vector<quint32> FirmDirectory::nameSearch(const QString& text) const
{
    const LikePattern pattern(toCp1251(QStringLiteral("%") + text + QStringLiteral("%")));
    const int processors = parallel::processorCount();
    const size_t n = m_ids.size();
    const size_t notes = m_noteFlags.size();
    const int nameParts = n < 4096 ? 1 : processors;
    const int noteParts = notes == 0 ? 0 : notes < 4096 ? 1 : processors;

    // Which of the texts [begin, end) laid end to end in bytes match: flag(i) is called for each, in order.
    const auto matchTexts = [&pattern](const QByteArray& bytes, const auto& offsets,
                                       const auto& isNull, size_t begin, size_t end, const auto& flag) {
        if (pattern.isRun() && pattern.runLength() == 1 && pattern.isRunLiteral()) {
            findByteIn(pattern, bytes.constData(), bytes.size(), offsets.data(), begin, end, flag);
        } else if (pattern.isRun()) {
            findRunIn(pattern, bytes.constData(), offsets.data(), begin, end, flag);
        } else {
            for (size_t i = begin; i < end; ++i) {
                if (isNull(i))
                    continue;
                const quint32 from = offsets[i], length = offsets[i + 1] - from;
                if (pattern.isWildcardsOnly() ? pattern.matchesLength(length)
                                              : pattern.matches(QByteArrayView(bytes.constData() + from, length)))
                    flag(i);
            }
        }
    };

    // First the notes and the names are matched, each part on a thread of its own: a note's state, and
    // per part of the list which names match.
    std::vector<quint8> noteState(notes);
    std::vector<std::vector<quint8>> nameFound(static_cast<size_t>(nameParts));
    std::atomic<size_t> notesMatched{0};
    parallel::run(noteParts + nameParts, [&](int task) {
        if (task < noteParts) {
            const size_t begin = parallel::partBegin(notes, noteParts, task), end = parallel::partBegin(notes, noteParts, task + 1);
            quint8* state = noteState.data();
            for (size_t k = begin; k < end; ++k)
                state[k] = (m_noteFlags[k] & kNoteContinues) ? kNoteRunGoesOn : 0;
            size_t matched = 0;
            matchTexts(
                m_noteTexts, m_noteOffsets, [this](size_t k) { return (m_noteFlags[k] & kNoteNull) != 0; }, begin, end,
                [&](size_t k) {
                    state[k] |= kNoteMatched;
                    ++matched;
                });
            notesMatched += matched;
            return;
        }
        const int p = task - noteParts;
        const size_t begin = parallel::partBegin(n, nameParts, p), end = parallel::partBegin(n, nameParts, p + 1);
        std::vector<quint8>& found = nameFound[static_cast<size_t>(p)];
        found.assign(end - begin, 0);
        quint8* flags = found.data();
        matchTexts(
            m_names, m_nameOffsets, [this](size_t row) { return (m_flags[row] & kNameNull) != 0; }, begin, end,
            [flags, begin](size_t row) { flags[row - begin] = 1; });
    });

    // Then the join: each part of the list in list order, a firm once per note row under its NOTE_ID
    // that matched, or once per such row (at least once) when its name matched. Each part is counted,
    // then written where it falls in the result, so the rows keep the list order and are laid down once.
    const bool namesOnly = notesMatched == 0;
    const auto join = [&](int p, quint32* out) {
        const size_t begin = parallel::partBegin(n, nameParts, p), end = parallel::partBegin(n, nameParts, p + 1);
        const quint8* found = nameFound[static_cast<size_t>(p)].data();
        const quint8* state = noteState.data();
        const qint32* firstNote = m_notes.data();
        size_t count = 0;
        const auto put = [&](size_t row) {
            if (out)
                out[count] = static_cast<quint32>(row);
            ++count;
        };
        // Every note row of a found name's firm, at least one.
        const auto putFound = [&](size_t row) {
            const qint32 first = firstNote[row];
            size_t k = first < 0 ? notes : static_cast<size_t>(first);
            do {
                put(row);
                ++k;
            } while (k < notes && (state[k] & kNoteRunGoesOn));
        };
        const size_t rows = end - begin;
        if (namesOnly) {
            // Only the names found count: go from one to the next, eight flags at a time.
            for (size_t i = 0; i < rows;) {
                quint64 eight = 0;
                if (i + 8 <= rows) {
                    std::memcpy(&eight, found + i, 8);
                    if (eight == 0) {
                        i += 8;
                        continue;
                    }
                }
                if (found[i])
                    putFound(begin + i);
                ++i;
            }
            return count;
        }
        for (size_t i = 0; i < rows; ++i) {
            const size_t row = begin + i;
            // The notes are in id order, the rows in name order: fetch ahead the state a row will read.
            if (i + 16 < rows && firstNote[row + 16] >= 0)
                __builtin_prefetch(state + firstNote[row + 16]);
            if (found[i]) {
                putFound(row);
                continue;
            }
            const qint32 first = firstNote[row];
            if (first < 0)
                continue;
            size_t k = static_cast<size_t>(first);
            do {
                if (state[k] & kNoteMatched)
                    put(row);
                ++k;
            } while (k < notes && (state[k] & kNoteRunGoesOn));
        }
        return count;
    };
    if (nameParts == 1) {
        std::vector<quint32> rows(join(0, nullptr));
        join(0, rows.data());
        return rows;
    }
    std::vector<size_t> at(static_cast<size_t>(nameParts) + 1, 0);
    parallel::run(nameParts, [&](int p) { at[static_cast<size_t>(p) + 1] = join(p, nullptr); });
    std::partial_sum(at.begin(), at.end(), at.begin());
    std::vector<quint32> rows(at.back());
    parallel::run(nameParts, [&](int p) { join(p, rows.data() + at[static_cast<size_t>(p)]); });
    return rows;
}


} // namespace tl
