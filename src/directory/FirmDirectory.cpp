#include "directory/FirmDirectory.h"

#include "core/Database.h"
#include "core/Like.h"
#include "core/Text.h"

#include <algorithm>
#include <array>
#include <future>
#include <cstring>
#include <limits>
#include <numeric>

namespace tl {
namespace {

enum class Order { Bytes, LatinFolded, ByEngine };

// ORDER BY NAME follows the collating sequence declared for the column.
Order orderOf(Database& data)
{
    const QString collation = data.declaredCollation(QStringLiteral("FIRM"), QStringLiteral("NAME")).toUpper();
    if (collation == QLatin1String("BINARY") || collation == QLatin1String("SYSTEM"))
        return Order::Bytes;
    if (collation == QLatin1String("NOCASE") || collation == QLatin1String("SYSTEMNOCASE"))
        return Order::LatinFolded;
    return Order::ByEngine;
}

constexpr qint64 kNoNote = std::numeric_limits<qint64>::min();

// FIRM rows as read, in table order.
struct Raw {
    std::vector<qint32> ids;
    std::vector<quint32> offsets{0};
    std::vector<quint8> flags;
    std::vector<qint64> noteIds; // kNoNote: NULL
    QByteArray names;

    void read(Statement& st)
    {
        while (st.next()) {
            ids.push_back(static_cast<qint32>(st.integer(0)));
            const QByteArrayView name = st.bytes(1);
            names.append(name.data(), name.size());
            offsets.push_back(static_cast<quint32>(names.size()));
            quint8 f = 0;
            if (st.boolean(2))
                f |= FirmDirectory::kHtml;
            if (st.isNull(1))
                f |= FirmDirectory::kNameNull;
            flags.push_back(f);
            noteIds.push_back(st.isNull(3) ? kNoNote : st.integer(3));
        }
    }

    void append(Raw&& more)
    {
        const quint32 base = static_cast<quint32>(names.size());
        ids.insert(ids.end(), more.ids.begin(), more.ids.end());
        flags.insert(flags.end(), more.flags.begin(), more.flags.end());
        noteIds.insert(noteIds.end(), more.noteIds.begin(), more.noteIds.end());
        for (size_t i = 1; i < more.offsets.size(); ++i)
            offsets.push_back(base + more.offsets[i]);
        names.append(more.names);
    }
};

const QString kFirmColumns = QStringLiteral("SELECT ID, NAME, HTML_BOOL, NOTE_ID FROM FIRM ");

// FIRM rows with rowid in [from, to], in table order.
Raw readFirmRange(Database& data, qint64 from, qint64 to)
{
    auto st = data.prepare(kFirmColumns + QStringLiteral("WHERE rowid BETWEEN :FROM AND :TO ORDER BY rowid"));
    st.bind(":FROM", from).bind(":TO", to);
    Raw raw;
    raw.read(st);
    return raw;
}

// Every FIRM row in table order. A large table is read in two halves at once, the second on a
// connection of its own; the halves are joined in rowid order, so the result is the same.
Raw readFirms(Database& data)
{
    auto range = data.prepare(QStringLiteral("SELECT min(rowid), max(rowid) FROM FIRM"));
    range.next();
    const qint64 lo = range.integer(0), hi = range.integer(1);
    if (range.isNull(0) || hi - lo < 200000)
        return readFirmRange(data, lo, hi);
    const qint64 mid = lo + (hi - lo) / 2;
    auto second = std::async(std::launch::async, [path = data.path(), mid, hi] {
        // Read-write, as every connection to Data.dat is, so a journal that another copy of the
        // program left by being killed meanwhile is played back instead of failing this read.
        Database other(path);
        return readFirmRange(other, mid + 1, hi);
    });
    Raw raw = readFirmRange(data, lo, mid);
    raw.append(second.get());
    return raw;
}

// A stable most-significant-byte radix sort of rows by their names. Equal names keep the table order,
// which is how the engine orders them too. Names that share long beginnings ("ООО ...") cost one pass
// per byte instead of repeated whole-name comparisons. Each record carries eight bytes of its name from
// the current depth on, reloaded every eighth level, so the passes read contiguous memory.
class NameSorter {
public:
    struct Record {
        quint64 window; // eight bytes of the name from the record's base depth, big-endian
        quint32 length;
        quint32 row;
    };

    NameSorter(const QByteArray& names, const std::vector<quint32>& offsets, bool folded)
        : m_names(names.constData()), m_offsets(offsets.data()), m_folded(folded)
    {
    }

    Record record(quint32 row) const
    {
        Record r{0, m_offsets[row + 1] - m_offsets[row], row};
        load(r, 0);
        return r;
    }

    void sort(std::vector<Record>& records)
    {
        m_scratch.resize(records.size());
        sortFrom(records.data(), records.size(), 0, 0);
    }

private:
    void load(Record& r, size_t base) const
    {
        const char* name = m_names + m_offsets[r.row];
        quint64 window = 0;
        for (size_t k = base; k < base + 8; ++k) {
            unsigned char c = k < r.length ? static_cast<unsigned char>(name[k]) : 0u;
            window = (window << 8) | (m_folded ? foldLatin(c) : c);
        }
        r.window = window;
    }

    // 0 when the name has ended, else the (folded) byte + 1, so a shorter name comes before its
    // continuations. depth lies in [base, base + 8).
    static int key(const Record& r, size_t depth, size_t base)
    {
        if (depth >= r.length)
            return 0;
        return static_cast<int>((r.window >> (56 - 8 * (depth - base))) & 0xFF) + 1;
    }

    int byteKey(const Record& r, size_t depth) const
    {
        if (depth >= r.length)
            return 0;
        const auto c = static_cast<unsigned char>(m_names[m_offsets[r.row] + depth]);
        return (m_folded ? foldLatin(c) : c) + 1;
    }

    bool less(const Record& x, const Record& y, size_t depth) const
    {
        for (;; ++depth) {
            const int a = byteKey(x, depth), b = byteKey(y, depth);
            if (a != b)
                return a < b;
            if (a == 0)
                return false; // equal names keep their order
        }
    }

    bool allEqualFrom(const Record* records, size_t n, size_t depth) const
    {
        const Record& first = records[0];
        const char* a = m_names + m_offsets[first.row];
        const size_t rest = first.length > depth ? first.length - depth : 0;
        for (size_t i = 1; i < n; ++i) {
            const Record& r = records[i];
            if (r.length != first.length || std::memcmp(a + depth, m_names + m_offsets[r.row] + depth, rest) != 0)
                return false;
        }
        return true;
    }

    void sortFrom(Record* records, size_t n, size_t depth, size_t base)
    {
        for (;;) {
            if (n < 48) {
                // Insertion sort: stable, and quick on short runs.
                for (size_t i = 1; i < n; ++i) {
                    const Record v = records[i];
                    size_t j = i;
                    for (; j > 0 && less(v, records[j - 1], depth); --j)
                        records[j] = records[j - 1];
                    records[j] = v;
                }
                return;
            }
            if (depth == base + 8) {
                // A run of one name repeated (many "АПТЕКА") is already in table order.
                if (allEqualFrom(records, n, depth))
                    return;
                base = depth;
                for (size_t i = 0; i < n; ++i)
                    load(records[i], base);
            }
            std::array<size_t, 258> start{};
            for (size_t i = 0; i < n; ++i)
                ++start[key(records[i], depth, base) + 1];
            const int only = int(std::find(start.begin() + 1, start.end(), n) - start.begin()) - 1;
            if (only == 0)
                return; // every name ended here: all equal
            if (only > 0 && only < 257) {
                ++depth; // one shared byte: nothing to move
                continue;
            }
            for (int b = 1; b < 258; ++b)
                start[b] += start[b - 1];
            std::array<size_t, 258> next = start;
            for (size_t i = 0; i < n; ++i)
                m_scratch[next[key(records[i], depth, base)]++] = records[i];
            std::copy(m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(n), records);
            // Bucket 0 holds the names that ended here: equal, already in table order.
            for (int b = 1; b < 257; ++b) {
                const size_t len = start[b + 1] - start[b];
                if (len > 1)
                    sortFrom(records + start[b], len, depth + 1, base);
            }
            return;
        }
    }

    const char* m_names;
    const quint32* m_offsets;
    bool m_folded;
    std::vector<Record> m_scratch;
};

struct Notes {
    std::vector<qint64> ids;
    std::vector<quint32> offsets{0};
    std::vector<quint8> nulls;
    QByteArray texts;
};

// Notes in the order the join meets them for one NOTE_ID. Read on a connection of its own, so it can
// run while the firms are read and sorted.
Notes readNotes(const QString& path)
{
    Database data(path);
    Notes notes;
    auto st = data.prepare(QStringLiteral("SELECT ID, NAME FROM NOTE WHERE ID IS NOT NULL ORDER BY ID, rowid"));
    while (st.next()) {
        notes.ids.push_back(st.integer(0));
        const QByteArrayView text = st.bytes(1);
        notes.texts.append(text.data(), text.size());
        notes.offsets.push_back(static_cast<quint32>(notes.texts.size()));
        notes.nulls.push_back(st.isNull(1) ? 1 : 0);
    }
    return notes;
}

} // namespace

QString FirmDirectory::allFirmsStatement()
{
    return QStringLiteral("SELECT ID,NAME, HTML_BOOL\nFROM FIRM\nORDER BY NAME ASC");
}

QString FirmDirectory::nameSearchStatement()
{
    return QStringLiteral("SELECT FIRM.ID, FIRM.NAME, FIRM.HTML_BOOL From FIRM LEFT OUTER JOIN NOTE ON "
                          "(FIRM.NOTE_ID=NOTE.id) Where FIRM.name like :P Or NOTE.Name Like :P Order by FIRM.name asc");
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data)
{
    const Order order = orderOf(data);
    auto notesRead = std::async(std::launch::async, readNotes, data.path());
    // Without ORDER BY NAME the rows come in table order, which is also how the engine breaks ties
    // between equal names, so the stable sort below gives the engine's order.
    Raw raw;
    if (order == Order::ByEngine) {
        auto st = data.prepare(kFirmColumns + QStringLiteral("ORDER BY NAME ASC"));
        raw.read(st);
    } else {
        raw = readFirms(data);
    }
    const size_t n = raw.ids.size();

    std::vector<quint32> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    if (order != Order::ByEngine) {
        // NULL names sort before every text, the empty one included; the rest by their bytes.
        const auto firstText = std::stable_partition(perm.begin(), perm.end(),
                                                     [&](quint32 i) { return raw.flags[i] & kNameNull; });
        NameSorter sorter(raw.names, raw.offsets, order == Order::LatinFolded);
        std::vector<NameSorter::Record> records;
        records.reserve(static_cast<size_t>(perm.end() - firstText));
        for (auto it = firstText; it != perm.end(); ++it)
            records.push_back(sorter.record(*it));
        sorter.sort(records);
        auto out = firstText;
        for (const auto& r : records)
            *out++ = r.row;
    }

    auto dir = std::make_shared<FirmDirectory>();
    dir->m_ids.resize(n);
    dir->m_flags.resize(n);
    dir->m_nameOffsets.resize(n + 1);
    dir->m_names.reserve(raw.names.size());
    dir->m_nameOffsets[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint32 src = perm[i];
        dir->m_ids[i] = raw.ids[src];
        dir->m_flags[i] = raw.flags[src];
        dir->m_names.append(raw.names.constData() + raw.offsets[src], raw.offsets[src + 1] - raw.offsets[src]);
        dir->m_nameOffsets[i + 1] = static_cast<quint32>(dir->m_names.size());
    }

    Notes notes = notesRead.get();
    dir->m_noteOffsets = std::move(notes.offsets);
    dir->m_noteNull = std::move(notes.nulls);
    dir->m_noteTexts = std::move(notes.texts);
    const std::vector<qint64>& noteIds = notes.ids;
    dir->m_notes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const qint64 noteId = raw.noteIds[perm[i]];
        if (noteId == kNoNote)
            continue;
        const auto range = std::equal_range(noteIds.begin(), noteIds.end(), noteId);
        if (range.first != range.second) {
            dir->m_notes[i].first = static_cast<qint32>(range.first - noteIds.begin());
            dir->m_notes[i].count = static_cast<qint32>(range.second - range.first);
        }
    }
    return dir;
}

QString FirmDirectory::name(int row) const
{
    const QByteArrayView bytes = nameBytes(row);
    return fromCp1251(bytes.first(std::min<qsizetype>(bytes.size(), kNameLength)));
}

QByteArrayView FirmDirectory::nameBytes(int row) const
{
    return QByteArrayView(m_names.constData() + m_nameOffsets[row], m_nameOffsets[row + 1] - m_nameOffsets[row]);
}

std::vector<quint32> FirmDirectory::nameSearch(const QString& text) const
{
    const LikePattern pattern(toCp1251(QStringLiteral("%") + text + QStringLiteral("%")));

    const size_t notes = m_noteNull.size();
    std::vector<quint8> noteMatches(notes);
    for (size_t k = 0; k < notes; ++k) {
        const QByteArrayView note(m_noteTexts.constData() + m_noteOffsets[k], m_noteOffsets[k + 1] - m_noteOffsets[k]);
        noteMatches[k] = !m_noteNull[k] && pattern.matches(note);
    }

    std::vector<quint32> rows;
    const int n = size();
    for (int row = 0; row < n; ++row) {
        const bool nameMatches = !(m_flags[row] & kNameNull) && pattern.matches(nameBytes(row));
        const NoteRun run = m_notes[row];
        if (run.count == 0) {
            if (nameMatches)
                rows.push_back(static_cast<quint32>(row));
            continue;
        }
        for (qint32 k = run.first; k < run.first + run.count; ++k) {
            if (nameMatches || noteMatches[k])
                rows.push_back(static_cast<quint32>(row));
        }
    }
    return rows;
}

} // namespace tl
