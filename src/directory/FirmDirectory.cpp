// FirmDirectory's statements, its rows by id and by name, and the list order's check. The load is in
// FirmListLoad.cpp, the name search in NameSearch.cpp.
#include "directory/FirmDirectory.h"

#include "core/Parallel.h"
#include "core/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tl {

// Answers lookups over columns that the load has laid out in list order. An id is turned into its
// position in table order and from there into its list row. Rows met in some statement's order are
// sorted by row number, which already is name order, and only equal names then need rearranging.
// One name comparison serves both that step and the check of a stored order, so the names,
// offsets, flags and folding choice must be set before either runs.
QString FirmDirectory::allFirmsStatement()
{
    return QStringLiteral("SELECT ID,NAME, HTML_BOOL\nFROM FIRM\nORDER BY NAME ASC");
}

QString FirmDirectory::nameSearchStatement()
{
    return QStringLiteral("SELECT FIRM.ID, FIRM.NAME, FIRM.HTML_BOOL From FIRM LEFT OUTER JOIN NOTE ON "
                          "(FIRM.NOTE_ID=NOTE.id) Where FIRM.name like :P Or NOTE.Name Like :P Order by FIRM.name asc");
}

bool FirmDirectory::inListOrder(const std::vector<quint32>& tableRows) const
{
    // Each row against the next: the names in the list's order, equal names, or two NULLs, in table
    // order. Such an order is the only one there is, the stable sort's.
    const size_t n = m_ids.size();
    // Also keeps n - 1 below from wrapping round when there are no rows.
    if (n < 2)
        return true;
    const auto rowLess = [&](size_t a, size_t b) {
        const int c = compareNames(static_cast<quint32>(a), static_cast<quint32>(b));
        // The tie-break is strict, so a table row listed twice in succession compares as not less
        // and the order is refused.
        return c != 0 ? c < 0 : tableRows[a] < tableRows[b];
    };
    const int parts = parallel::processorCount() * 4;
    std::atomic<bool> inOrder{true};
    parallel::run(parts, [&](int p) {
        // A part also compares its last row with the first row of the next part, so no pair is
        // missed at a seam. The cap at n - 1 keeps i + 1 inside the list: with 10 rows the last
        // pair is 8 and 9.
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
        // Widened to 64 bits so that the subtraction cannot overflow for ids far apart. With a
        // first id of 5 and three rows, id 7 gives position 2, while id 8 gives 3 and is refused.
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
    // Pairs sort by row and then by position, so the one kept for each row is its earliest
    // meeting: rows 7, 3, 7 become (3,1), (7,0), (7,2), and the last is dropped.
    met.erase(std::unique(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              met.end());
    // The list orders equal names by table order; the statement by the order it met them in.
    for (size_t from = 0; from < met.size();) {
        size_t to = from + 1;
        while (to < met.size() && sameName(met[from].first, met[to].first))
            ++to;
        if (to - from > 1) {
            // Equal names are neighbours in the list, so each run is complete here. If rows 3 and
            // 7 above share a name, 7 was met first and the result is 7, 3.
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
    // The cut is made on bytes, which is the same as characters because CP1251 stores one byte for
    // each.
    return fromCp1251(bytes.first(std::min<qsizetype>(bytes.size(), kNameLength)));
}

QByteArrayView FirmDirectory::nameBytes(int row) const
{
    // The view points into m_names and copies nothing, so it must not outlive the directory; row
    // is not range-checked.
    return QByteArrayView(m_names.constData() + m_nameOffsets[row], m_nameOffsets[row + 1] - m_nameOffsets[row]);
}

} // namespace tl
