#include "directory/FirmListKey.h"

#include "core/Database.h"
#include "core/Parallel.h"

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <sqlite3.h>

namespace tl::firmlist {
namespace {

constexpr quint64 kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                  kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;

inline quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
inline quint64 load64(const unsigned char* p)
{
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline quint64 lane(quint64 acc, quint64 in) { return rotl(acc + in * kP2, 31) * kP1; }
inline quint64 avalanche(quint64 h)
{
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
}

quint32 be32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 be16(const unsigned char* p) { return quint32(p[0]) << 8 | p[1]; }

// An SQLite varint at p, no further than end; false when it runs past end.
bool varint(const unsigned char*& p, const unsigned char* end, quint64& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const unsigned char c = *p++;
        if (i == 8) {
            value = (value << 8) | c;
            return true;
        }
        value = (value << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    return true;
}

// A page of a table's tree to read: a b-tree page, or an overflow page of a leaf's cell.
struct PageRef {
    quint32 number;
    bool overflow;
    bool operator<(const PageRef& o) const { return number < o.number; }
};

// Reads pages of one file straight through the engine's own file handle (never a handle of our own:
// closing one would drop the locks the engine holds on the file), under the connection's read lock.
class TreeWalk {
public:
    TreeWalk(sqlite3_file* file, quint32 pageSize, quint32 usable, quint64 pageCount)
        : m_file(file), m_pageSize(pageSize), m_usable(usable), m_pageCount(pageCount)
    {
    }

    // Walks the trees of the given root pages level by level, each level's pages read in the file's
    // order, and returns false when in doubt. The digest adds up a hash of each page with its number,
    // which the pages of every tree determine whatever order they are met in.
    bool walk(const std::vector<quint32>& roots)
    {
        std::vector<PageRef> level;
        for (const quint32 root : roots)
            level.push_back({root, false});
        quint64 visited = 0;
        while (!level.empty()) {
            visited += level.size();
            if (visited > m_pageCount)
                return false; // a page met twice: no tree
            std::sort(level.begin(), level.end());
            const int parts = level.size() < 64 ? 1 : parallel::processorCount() * 2;
            std::vector<std::vector<PageRef>> next(static_cast<size_t>(parts));
            std::vector<std::pair<quint64, quint64>> sums(static_cast<size_t>(parts));
            std::atomic<bool> sound{true};
            parallel::run(parts, [&](int p) {
                const size_t begin = parallel::partBegin(level.size(), parts, p), end = parallel::partBegin(level.size(), parts, p + 1);
                if (!walkPart(level.data() + begin, end - begin, next[static_cast<size_t>(p)], sums[static_cast<size_t>(p)]))
                    sound = false;
            });
            if (!sound)
                return false;
            level.clear();
            for (size_t p = 0; p < next.size(); ++p) {
                level.insert(level.end(), next[p].begin(), next[p].end());
                m_sumA += sums[p].first;
                m_sumB += sums[p].second;
            }
        }
        m_pages += visited;
        return true;
    }

    quint64 sumA() const { return m_sumA; }
    quint64 sumB() const { return m_sumB; }
    quint64 pages() const { return m_pages; }

private:
    // Pages read together when their numbers follow on.
    static constexpr size_t kRun = 64;

    bool walkPart(const PageRef* pages, size_t n, std::vector<PageRef>& next, std::pair<quint64, quint64>& sums) const
    {
        std::vector<unsigned char> buffer(kRun * m_pageSize);
        for (size_t i = 0; i < n;) {
            size_t run = 1;
            while (i + run < n && run < kRun && pages[i + run].number == pages[i].number + run)
                ++run;
            for (size_t k = 0; k < run; ++k) {
                if (pages[i + k].number < 2 || pages[i + k].number > m_pageCount)
                    return false;
            }
            const sqlite3_int64 at = sqlite3_int64(pages[i].number - 1) * m_pageSize;
            if (m_file->pMethods->xRead(m_file, buffer.data(), int(run * m_pageSize), at) != SQLITE_OK)
                return false;
            for (size_t k = 0; k < run; ++k) {
                const unsigned char* page = buffer.data() + k * m_pageSize;
                const quint64 h = hashBytes(page, m_pageSize, pages[i + k].number);
                sums.first += h;
                sums.second += avalanche(h ^ (quint64(pages[i + k].number) * kP4));
                if (!children(page, pages[i + k].overflow, next))
                    return false;
            }
            i += run;
        }
        return true;
    }

    // The pages a page leads to: an interior page's children, a leaf cell's first overflow page, the
    // next page of an overflow chain.
    bool children(const unsigned char* page, bool overflow, std::vector<PageRef>& next) const
    {
        if (overflow) {
            if (const quint32 more = be32(page))
                next.push_back({more, true});
            return true;
        }
        const unsigned char type = page[0];
        const quint32 cells = be16(page + 3);
        const unsigned char* end = page + m_usable;
        if (type == 0x05) { // interior page of a table
            const unsigned char* pointers = page + 12;
            if (pointers + 2 * size_t(cells) > end)
                return false;
            for (quint32 c = 0; c < cells; ++c) {
                const quint32 at = be16(pointers + 2 * c);
                if (at + 4 > m_usable)
                    return false;
                next.push_back({be32(page + at), false});
            }
            next.push_back({be32(page + 8), false});
            return true;
        }
        if (type != 0x0D) // not a leaf of a table: an index tree, or no tree at all
            return false;
        const unsigned char* pointers = page + 8;
        if (pointers + 2 * size_t(cells) > end)
            return false;
        const quint64 maxLocal = m_usable - 35;
        const quint64 minLocal = (quint64(m_usable - 12) * 32 / 255) - 23;
        for (quint32 c = 0; c < cells; ++c) {
            const quint32 at = be16(pointers + 2 * c);
            if (at >= m_usable)
                return false;
            const unsigned char* p = page + at;
            quint64 payload = 0, rowid = 0;
            if (!varint(p, end, payload) || !varint(p, end, rowid))
                return false;
            if (payload <= maxLocal)
                continue;
            const quint64 k = minLocal + (payload - minLocal) % (m_usable - 4);
            const quint64 local = k <= maxLocal ? k : minLocal;
            if (p + local + 4 > end)
                return false;
            next.push_back({be32(p + local), true});
        }
        return true;
    }

    sqlite3_file* m_file;
    quint32 m_pageSize, m_usable;
    quint64 m_pageCount;
    quint64 m_sumA = 0, m_sumB = 0, m_pages = 0;
};

} // namespace

quint64 hashBytes(const void* bytes, std::size_t size, quint64 seed)
{
    // Positions counted rather than pointers moved, so no pointer is formed past the bytes (or from
    // none at all, for an empty section).
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t at = 0;
    quint64 h;
    if (size >= 32) {
        quint64 a = seed + kP1 + kP2, b = seed + kP2, c = seed, d = seed - kP1;
        for (; size - at >= 32; at += 32) {
            a = lane(a, load64(p + at));
            b = lane(b, load64(p + at + 8));
            c = lane(c, load64(p + at + 16));
            d = lane(d, load64(p + at + 24));
        }
        h = rotl(a, 1) + rotl(b, 7) + rotl(c, 12) + rotl(d, 18);
        for (const quint64 v : {a, b, c, d})
            h = (h ^ lane(0, v)) * kP1 + kP4;
    } else {
        h = seed + kP5;
    }
    h += size;
    for (; size - at >= 8; at += 8)
        h = rotl(h ^ lane(0, load64(p + at)), 27) * kP1 + kP4;
    for (; at < size; ++at)
        h = rotl(h ^ (p[at] * kP5), 11) * kP1;
    return avalanche(h);
}

ReadHold::ReadHold(Database& data) : m_data(&data)
{
    data.execute(QStringLiteral("BEGIN"));
    try {
        // The first read of a deferred transaction takes the shared lock, and it is kept to the end.
        auto st = data.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        st.next();
    } catch (...) {
        data.rollbackQuietly();
        throw;
    }
}

ReadHold::~ReadHold()
{
    release();
}

void ReadHold::release()
{
    if (!m_data)
        return;
    // Nothing was written: ending the read cannot lose anything.
    m_data->rollbackQuietly();
    m_data = nullptr;
}

std::optional<QByteArray> firmRowsKey(Database& data)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(data.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    unsigned char header[100];
    if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK)
        return std::nullopt;
    // A write-ahead log holds pages that the file does not have yet.
    if (header[18] != 1 || header[19] != 1)
        return std::nullopt;
    const quint32 pageSize = be16(header + 16) == 1 ? 65536 : be16(header + 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || header[20] > pageSize - 480)
        return std::nullopt;
    sqlite3_int64 fileSize = 0;
    if (file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK)
        return std::nullopt;

    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(QByteArrayView(reinterpret_cast<const char*>(header + 16), 6)); // page size, versions, reserved
    key.addData(QByteArrayView(reinterpret_cast<const char*>(header + 56), 4)); // text encoding
    std::vector<quint32> roots;
    for (const char* table : {"FIRM", "NOTE"}) {
        auto st = data.prepare(QStringLiteral("SELECT type, rootpage, sql FROM sqlite_master WHERE name = :NAME"));
        st.bind(":NAME", QString::fromLatin1(table));
        if (!st.next() || st.text(0) != QLatin1String("table"))
            return std::nullopt;
        const qint64 root = st.integer(1);
        if (root < 2 || root > fileSize / pageSize)
            return std::nullopt;
        roots.push_back(static_cast<quint32>(root));
        const QByteArrayView sql = st.bytes(2);
        const quint64 rootAndLength[2] = {quint64(root), quint64(sql.size())};
        key.addData(QByteArrayView(reinterpret_cast<const char*>(rootAndLength), sizeof rootAndLength));
        key.addData(sql);
        if (st.next())
            return std::nullopt;
    }
    TreeWalk walk(file, pageSize, pageSize - header[20], static_cast<quint64>(fileSize / pageSize));
    if (!walk.walk(roots))
        return std::nullopt;
    const quint64 digest[3] = {walk.sumA(), walk.sumB(), walk.pages()};
    key.addData(QByteArrayView(reinterpret_cast<const char*>(digest), sizeof digest));
    return key.result();
}

} // namespace tl::firmlist
