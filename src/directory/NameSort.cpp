#include "directory/NameSort.h"

#include "core/Parallel.h"
#include "core/Text.h"
#include "directory/FirmDirectory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace tl::firmlist {
namespace {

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

} // namespace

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

} // namespace tl::firmlist
