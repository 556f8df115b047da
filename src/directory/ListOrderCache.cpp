#include "directory/ListOrderCache.h"

#include "core/AtomicFile.h"
#include "core/Parallel.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tl::firmlist {
namespace {

// The order file: a header (the tag, the order's kind, the row count), then each list row's table row.
constexpr char kOrderTag[8] = {'T', 'L', 'O', 'R', 'D', 'E', 'R', '1'};
struct OrderHeader {
    char tag[8];
    quint32 kind;
    quint32 reserved;
    quint64 rows;
};

} // namespace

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

} // namespace tl::firmlist
