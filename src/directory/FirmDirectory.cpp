#include "directory/FirmDirectory.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/Like.h"
#include "core/Parallel.h"
#include "core/Text.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <cstring>
#include <limits>
#include <numeric>

#include <malloc.h>
#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // rows: how many rows to make room for (a guess is fine).
    void read(Statement& st, size_t rows = 0)
    {
        parallel::reserveHuge(ids, rows);
        parallel::reserveHuge(offsets, rows + 1);
        parallel::reserveHuge(flags, rows);
        parallel::reserveHuge(noteIds, rows);
        parallel::reserveHuge(names, rows * 24);
        // The columns straight from the engine: this loop runs once per firm at every start, so it
        // reads what Statement's readers read, without their calls and checks. Each column is taken
        // once as a value, whose readers skip the connection's lock that every column reader takes;
        // no other thread uses the connection meanwhile.
        sqlite3_stmt* h = st.handle();
        while (st.next()) {
            ids.push_back(static_cast<qint32>(sqlite3_value_int64(sqlite3_column_value(h, 0))));
            // The type first: reading the text may convert the value.
            quint8 f = 0;
            sqlite3_value* name = sqlite3_column_value(h, 1);
            if (sqlite3_value_type(name) == SQLITE_NULL) {
                f |= FirmDirectory::kNameNull;
            } else if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(name))) {
                names.append(text, sqlite3_value_bytes(name));
            }
            offsets.push_back(static_cast<quint32>(names.size()));
            sqlite3_value* htmlValue = sqlite3_column_value(h, 2);
            const auto* html = reinterpret_cast<const char*>(sqlite3_value_text(htmlValue));
            if (html && readStoredBoolean(QByteArrayView(html, sqlite3_value_bytes(htmlValue))))
                f |= FirmDirectory::kHtml;
            flags.push_back(f);
            sqlite3_value* note = sqlite3_column_value(h, 3);
            noteIds.push_back(sqlite3_value_type(note) == SQLITE_NULL ? kNoNote : sqlite3_value_int64(note));
        }
    }

    // readBoolean(), quicker on the "True" and "False" nearly every row holds.
    static bool readStoredBoolean(QByteArrayView v)
    {
        const auto lower = [&](qsizetype i) { return static_cast<char>(v[i] | 0x20); };
        if (v.size() == 4 && lower(0) == 't' && lower(1) == 'r' && lower(2) == 'u' && lower(3) == 'e')
            return true;
        if (v.size() == 5 && lower(0) == 'f' && lower(1) == 'a' && lower(2) == 'l' && lower(3) == 's' && lower(4) == 'e')
            return false;
        return readBoolean(v);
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

// How many rowids lie in [from, to] (rowids may be negative), at most 2^24: room to reserve for the rows
// there. A sparse range only reserves address space that is never touched.
size_t roomFor(qint64 from, qint64 to)
{
    if (to < from)
        return 0;
    return static_cast<size_t>(std::min<quint64>(static_cast<quint64>(to) - static_cast<quint64>(from), quint64(1) << 24) + 1);
}

// FIRM rows with rowid in [from, to], in table order, with room reserved for rows more.
Raw readFirmRange(Database& data, qint64 from, qint64 to, size_t more = 0)
{
    auto st = data.prepare(kFirmColumns + QStringLiteral("WHERE rowid BETWEEN :FROM AND :TO ORDER BY rowid"));
    st.bind(":FROM", from).bind(":TO", to);
    Raw raw;
    raw.read(st, roomFor(from, to) + more);
    return raw;
}

// Every FIRM row in table order. A large table is read in two halves at once, the second on a
// connection of its own; the halves are joined in rowid order, so the result is the same.
Raw readFirms(Database& data)
{
    const auto range = data.rowidRange(QStringLiteral("FIRM"));
    if (!range)
        return readFirmRange(data, 0, -1);
    const auto [lo, hi] = *range;
    if (roomFor(lo, hi) < 200000)
        return readFirmRange(data, lo, hi);
    const qint64 mid = static_cast<qint64>(static_cast<quint64>(lo) + (static_cast<quint64>(hi) - static_cast<quint64>(lo)) / 2);
    auto second = parallel::start([path = data.path(), mid, hi] {
        // Read-write, as every connection to Data.dat is, so a journal that another copy of the
        // program left by being killed meanwhile is played back instead of failing this read.
        Database other(path);
        return readFirmRange(other, mid + 1, hi);
    });
    // The first half has room for the second, which is then copied in once.
    Raw raw = readFirmRange(data, lo, mid, roomFor(mid + 1, hi));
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

    // Sorts on up to parallel::processorCount() threads: the first radix passes, on this thread, cut the
    // records into buckets no larger than a share of the whole, and the buckets are then sorted apart.
    // Each bucket is a range of its own in the records and in the scratch, so no two threads share one.
    void sort(std::vector<Record>& records)
    {
        const size_t n = records.size();
        m_base = records.data();
        parallel::reserveHuge(m_scratch, n);
        m_scratch.resize(n);
        const int workers = parallel::processorCount();
        if (workers == 1 || n < 2048) {
            sortFrom(records.data(), n, 0, 0, nullptr);
            return;
        }
        std::vector<Bucket> buckets;
        m_splitLimit = std::max<size_t>(512, n / (static_cast<size_t>(workers) * 8));
        sortFrom(records.data(), n, 0, 0, &buckets);
        // Largest first, so no thread is left with a big one at the end.
        std::sort(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.n > b.n; });
        parallel::run(static_cast<int>(buckets.size()), [&](int i) {
            const Bucket& b = buckets[static_cast<size_t>(i)];
            sortFrom(b.records, b.n, b.depth, b.base, nullptr);
        });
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

    // Bucket of records left to sort from depth on, by sort() on a thread of its own.
    struct Bucket {
        Record* records;
        size_t n, depth, base;
    };

    // With defer set, buckets no larger than m_splitLimit are handed to it instead of being sorted.
    void sortFrom(Record* records, size_t n, size_t depth, size_t base, std::vector<Bucket>* defer)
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
                // The records no longer follow the names' order in memory: fetch the names a few
                // records ahead, and their offsets further ahead, so the loads do not wait on memory.
                for (size_t i = 0; i < n; ++i) {
                    if (i + 16 < n)
                        __builtin_prefetch(m_offsets + records[i + 16].row);
                    if (i + 8 < n)
                        __builtin_prefetch(m_names + m_offsets[records[i + 8].row] + base);
                    load(records[i], base);
                }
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
            Record* scratch = m_scratch.data() + (records - m_base);
            for (size_t i = 0; i < n; ++i)
                scratch[next[key(records[i], depth, base)]++] = records[i];
            std::copy(scratch, scratch + n, records);
            // Bucket 0 holds the names that ended here: equal, already in table order.
            for (int b = 1; b < 257; ++b) {
                const size_t len = start[b + 1] - start[b];
                if (len <= 1)
                    continue;
                if (defer && len <= m_splitLimit)
                    defer->push_back({records + start[b], len, depth + 1, base});
                else
                    sortFrom(records + start[b], len, depth + 1, base, defer);
            }
            return;
        }
    }

    const char* m_names;
    const quint32* m_offsets;
    bool m_folded;
    std::vector<Record> m_scratch;
    const Record* m_base = nullptr; // records[0]: where each range's scratch begins
    size_t m_splitLimit = 0;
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
    if (const auto range = data.rowidRange(QStringLiteral("NOTE"))) {
        // Room for the rowid range, as for the firms.
        const auto rows = static_cast<size_t>(std::min<quint64>(static_cast<quint64>(range->second) - static_cast<quint64>(range->first) + 1,
                                                                quint64(1) << 24));
        parallel::reserveHuge(notes.ids, rows);
        parallel::reserveHuge(notes.offsets, rows + 1);
        parallel::reserveHuge(notes.nulls, rows);
        parallel::reserveHuge(notes.texts, rows * 32);
    }
    auto st = data.prepare(QStringLiteral("SELECT ID, NAME FROM NOTE WHERE ID IS NOT NULL ORDER BY ID, rowid"));
    // As Raw::read: each column once as a value.
    sqlite3_stmt* h = st.handle();
    while (st.next()) {
        notes.ids.push_back(sqlite3_value_int64(sqlite3_column_value(h, 0)));
        sqlite3_value* text = sqlite3_column_value(h, 1);
        const bool null = sqlite3_value_type(text) == SQLITE_NULL;
        if (!null) {
            if (const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(text)))
                notes.texts.append(bytes, sqlite3_value_bytes(text));
        }
        notes.offsets.push_back(static_cast<quint32>(notes.texts.size()));
        notes.nulls.push_back(null ? 1 : 0);
    }
    // The texts and offsets stay with the directory: give back the room the guess left over.
    notes.texts.squeeze();
    notes.offsets.shrink_to_fit();
    notes.nulls.shrink_to_fit();
    return notes;
}

// The rows' list order: table rows by name, NULL names first, equal names in table order; the table
// order itself when the engine has sorted them.
std::vector<quint32> sortedOrder(const Raw& raw, Order order)
{
    std::vector<quint32> perm;
    parallel::reserveHuge(perm, raw.ids.size());
    perm.resize(raw.ids.size());
    std::iota(perm.begin(), perm.end(), 0u);
    if (order == Order::ByEngine)
        return perm;
    // NULL names sort before every text, the empty one included; the rest by their bytes.
    const auto firstText = std::stable_partition(perm.begin(), perm.end(),
                                                 [&](quint32 i) { return raw.flags[i] & FirmDirectory::kNameNull; });
    NameSorter sorter(raw.names, raw.offsets, order == Order::LatinFolded);
    std::vector<NameSorter::Record> records;
    parallel::reserveHuge(records, static_cast<size_t>(perm.end() - firstText));
    records.resize(static_cast<size_t>(perm.end() - firstText));
    const quint32* textRows = perm.data() + (firstText - perm.begin());
    const int parts = parallel::processorCount();
    parallel::run(parts, [&](int p) {
        for (size_t i = parallel::partBegin(records.size(), parts, p); i < parallel::partBegin(records.size(), parts, p + 1); ++i)
            records[i] = sorter.record(textRows[i]);
    });
    sorter.sort(records);
    quint32* out = perm.data() + (firstText - perm.begin());
    parallel::run(parts, [&](int p) {
        for (size_t i = parallel::partBegin(records.size(), parts, p); i < parallel::partBegin(records.size(), parts, p + 1); ++i)
            out[i] = records[i].row;
    });
    return perm;
}

// The order file: a header (the tag, the order's kind, the row count), then each list row's table row.
constexpr char kOrderTag[8] = {'T', 'L', 'O', 'R', 'D', 'E', 'R', '1'};
struct OrderHeader {
    char tag[8];
    quint32 kind;
    quint32 reserved;
    quint64 rows;
};

// The stored order for n rows sorted as kind, when the file holds one that names only rows of the table.
bool readStoredOrder(const QString& path, quint32 kind, size_t n, std::vector<quint32>& perm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(sizeof(OrderHeader) + n * sizeof(quint32)))
        return false;
    OrderHeader header{};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.tag, kOrderTag, sizeof kOrderTag) != 0 || header.kind != kind || header.rows != n)
        return false;
    parallel::reserveHuge(perm, n);
    perm.resize(n);
    const qint64 bytes = qint64(n * sizeof(quint32));
    if (file.read(reinterpret_cast<char*>(perm.data()), bytes) != bytes) {
        perm.clear();
        return false;
    }
    // Every table row named lies in the table, so the rows can be laid out in this order. That each is
    // named once follows from the order check after that: the rows come out strictly ascending by
    // (name, table row), which no repeated table row can be.
    std::atomic<bool> valid{true};
    const int parts = parallel::processorCount() * 4;
    parallel::run(parts, [&](int p) {
        quint32 highest = 0;
        for (size_t i = parallel::partBegin(n, parts, p); i < parallel::partBegin(n, parts, p + 1); ++i)
            highest = std::max(highest, perm[i]);
        if (highest >= n)
            valid = false;
    });
    if (!valid)
        perm.clear();
    return valid;
}

// Written whole under a temporary name and then renamed, so a reader meets the old file or the new one.
// A failure leaves the next start to sort again.
void writeStoredOrder(const QString& path, quint32 kind, const std::vector<quint32>& perm)
{
    AtomicFile file(path);
    if (!file.open())
        return;
    OrderHeader header{};
    std::memcpy(header.tag, kOrderTag, sizeof kOrderTag);
    header.kind = kind;
    header.rows = perm.size();
    const qint64 bytes = qint64(perm.size() * sizeof(quint32));
    if (file.write(reinterpret_cast<const char*>(&header), sizeof header) != qint64(sizeof header) ||
        file.write(reinterpret_cast<const char*>(perm.data()), bytes) != bytes)
        return;
    file.commit();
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
    const Order order = orderOf(data);
    auto notesRead = parallel::start(readNotes, data.path());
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
    timings.readFirms = lap();

    // A stored order is only a guess until the rows laid out in it are seen to be in order below.
    const bool orderStorable = order != Order::ByEngine && !orderFile.isEmpty() && n > 1;
    std::vector<quint32> perm;
    bool storedOrder = orderStorable && readStoredOrder(orderFile, static_cast<quint32>(order), n, perm);
    if (!storedOrder)
        perm = sortedOrder(raw, order);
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
            perm = sortedOrder(raw, order);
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
            writeStoredOrder(orderFile, kind, rows);
        }).share();
    }
    dir->m_timings = timings;
    return dir;
}

bool FirmDirectory::inListOrder(const std::vector<quint32>& tableRows) const
{
    // Each row against the next: the names in the list's order, equal names, or two NULLs, in table
    // order. Such an order is the only one there is, the stable sort's.
    const size_t n = m_ids.size();
    if (n < 2)
        return true;
    const auto rowLess = [&](size_t a, size_t b) {
        const int c = compareNames(static_cast<quint32>(a), static_cast<quint32>(b));
        return c != 0 ? c < 0 : tableRows[a] < tableRows[b];
    };
    const int parts = parallel::processorCount() * 4;
    std::atomic<bool> inOrder{true};
    parallel::run(parts, [&](int p) {
        const size_t end = std::min(parallel::partBegin(n, parts, p + 1), n - 1);
        for (size_t i = parallel::partBegin(n, parts, p); i < end && inOrder.load(std::memory_order_relaxed); ++i) {
            if (!rowLess(i, i + 1)) {
                inOrder = false;
                return;
            }
        }
    });
    return inOrder;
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

int FirmDirectory::compareNames(quint32 a, quint32 b) const
{
    const bool nullA = m_flags[a] & kNameNull, nullB = m_flags[b] & kNameNull;
    if (nullA || nullB)
        return int(nullB) - int(nullA);
    const auto* x = reinterpret_cast<const unsigned char*>(m_names.constData()) + m_nameOffsets[a];
    const auto* y = reinterpret_cast<const unsigned char*>(m_names.constData()) + m_nameOffsets[b];
    const size_t lx = m_nameOffsets[a + 1] - m_nameOffsets[a], ly = m_nameOffsets[b + 1] - m_nameOffsets[b];
    const size_t common = std::min(lx, ly);
    if (!m_folded) {
        if (const int c = std::memcmp(x, y, common); c != 0)
            return c;
    } else {
        for (size_t k = 0; k < common; ++k) {
            if (const int c = foldLatin(x[k]) - foldLatin(y[k]); c != 0)
                return c;
        }
    }
    return lx < ly ? -1 : lx > ly ? 1 : 0;
}

bool FirmDirectory::sameName(quint32 a, quint32 b) const
{
    return compareNames(a, b) == 0;
}

std::optional<quint32> FirmDirectory::rowOfId(qint32 id) const
{
    if (!m_idsAscending)
        return std::nullopt;
    const size_t n = m_rowOfTable.size();
    size_t table;
    if (m_tableIds.empty()) {
        const qint64 at = static_cast<qint64>(id) - m_firstId;
        if (at < 0 || at >= static_cast<qint64>(n))
            return std::nullopt;
        table = static_cast<size_t>(at);
    } else {
        const auto it = std::lower_bound(m_tableIds.begin(), m_tableIds.end(), id);
        if (it == m_tableIds.end() || *it != id)
            return std::nullopt;
        table = static_cast<size_t>(it - m_tableIds.begin());
    }
    return m_rowOfTable[table];
}

std::optional<std::vector<quint32>> FirmDirectory::rowsByNameInMeetOrder(const std::vector<qint32>& ids) const
{
    if (!m_idsAscending)
        return std::nullopt;
    std::vector<quint32> metRows;
    metRows.reserve(ids.size());
    for (const qint32 id : ids) {
        if (const auto row = rowOfId(id))
            metRows.push_back(*row);
    }
    return rowsByNameFromMeetOrder(metRows);
}

std::vector<quint32> FirmDirectory::rowsByNameFromMeetOrder(const std::vector<quint32>& metRows) const
{
    // (list row, the position its firm was first met at), by row.
    std::vector<std::pair<quint32, quint32>> met(metRows.size());
    for (size_t k = 0; k < metRows.size(); ++k)
        met[k] = {metRows[k], static_cast<quint32>(k)};
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              met.end());
    // The list orders equal names by table order; the statement by the order it met them in.
    for (size_t from = 0; from < met.size();) {
        size_t to = from + 1;
        while (to < met.size() && sameName(met[from].first, met[to].first))
            ++to;
        if (to - from > 1) {
            std::sort(met.begin() + static_cast<std::ptrdiff_t>(from), met.begin() + static_cast<std::ptrdiff_t>(to),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
        }
        from = to;
    }
    std::vector<quint32> rows(met.size());
    for (size_t k = 0; k < met.size(); ++k)
        rows[k] = met[k].first;
    return rows;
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
    const auto matchTexts = [&pattern](const QByteArray& bytes, const std::vector<quint32>& offsets,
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
