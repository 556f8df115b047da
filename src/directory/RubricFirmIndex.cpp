#include "directory/RubricFirmIndex.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricStatements.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace tl {
namespace {

constexpr quint32 kNoRow = std::numeric_limits<quint32>::max();

// A column's declared type gives it INTEGER affinity when it contains "INT". Such a column stores every
// value that reads as a whole number as an integer, so the equalities of the statement (with an integer
// bound, with an INTEGER PRIMARY KEY) hold exactly for the values stored as integers that are equal.
bool hasIntegerAffinity(Database& data, const QString& table, const QString& column)
{
    Statement st = data.prepare(QStringLiteral("SELECT type FROM pragma_table_info(:T) WHERE name = :C COLLATE NOCASE"));
    st.bind(":T", table).bind(":C", column);
    return st.next() && st.text(0).contains(QLatin1String("INT"), Qt::CaseInsensitive);
}

bool readsAsStatement(Database& data)
{
    return rubricsql::plannedForDirectory(data) && rubricsql::rubricIndexOrdersByRowid(data) &&
           hasIntegerAffinity(data, QStringLiteral("ADDRESS_ACTIVITY"), QStringLiteral("ACTIVITY_ID")) &&
           hasIntegerAffinity(data, QStringLiteral("ADDRESS_ACTIVITY"), QStringLiteral("ADDRESS_ID")) &&
           hasIntegerAffinity(data, QStringLiteral("ADDRESS"), QStringLiteral("FIRM_ID"));
}

bool isInteger(const Statement& st, int column)
{
    return sqlite3_column_type(st.handle(), column) == SQLITE_INTEGER;
}

bool fitsInt32(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Each address's firm as a list row (kNoRow: none), by address id.
struct Addresses {
    std::vector<qint64> ids; // ascending; empty when the ids run without a gap from first
    qint64 first = 0;
    std::vector<quint32> rows;

    quint32 rowOf(qint64 id) const
    {
        if (ids.empty()) {
            const qint64 at = id - first;
            return at >= 0 && at < static_cast<qint64>(rows.size()) ? rows[static_cast<size_t>(at)] : kNoRow;
        }
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? rows[static_cast<size_t>(it - ids.begin())] : kNoRow;
    }
};

} // namespace

std::shared_ptr<const RubricFirmIndex> RubricFirmIndex::read(Database& data, std::shared_ptr<const FirmDirectory> directory,
                                                             const std::atomic<bool>* stop)
{
    if (!directory || !directory->mapsFirmIds() || !readsAsStatement(data))
        return nullptr;
    const FirmDirectory& dir = *directory;

    Addresses addresses;
    {
        // ID is the table's key (the plan searched it as such), so this is a scan in key order.
        Statement st = data.prepare(QStringLiteral("SELECT ID, FIRM_ID FROM ADDRESS ORDER BY ID"));
        for (size_t k = 0; st.next(); ++k) {
            if ((k & 0xFFFF) == 0 && stopped(stop))
                return nullptr;
            addresses.ids.push_back(st.integer(0));
            quint32 row = kNoRow;
            // A NULL or a text no key equals joins no firm.
            if (isInteger(st, 1) && fitsInt32(st.integer(1))) {
                if (const auto r = dir.rowOfId(static_cast<qint32>(st.integer(1))))
                    row = *r;
            }
            addresses.rows.push_back(row);
        }
        if (!addresses.ids.empty() &&
            addresses.ids.back() - addresses.ids.front() == static_cast<qint64>(addresses.ids.size()) - 1) {
            addresses.first = addresses.ids.front();
            addresses.ids = {};
        }
    }

    // (rubric, list row) of every link that reaches a firm, in rowid order; then by rubric, keeping
    // that order within each, as the index meets them.
    std::vector<std::pair<qint32, quint32>> links;
    {
        Statement st = data.prepare(QStringLiteral("SELECT ACTIVITY_ID, ADDRESS_ID FROM ADDRESS_ACTIVITY ORDER BY rowid"));
        for (size_t k = 0; st.next(); ++k) {
            if ((k & 0xFFFF) == 0 && stopped(stop))
                return nullptr;
            if (!isInteger(st, 0) || !fitsInt32(st.integer(0)) || !isInteger(st, 1))
                continue;
            const quint32 row = addresses.rowOf(st.integer(1));
            if (row != kNoRow)
                links.emplace_back(static_cast<qint32>(st.integer(0)), row);
        }
    }
    addresses = {};
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    auto index = std::make_shared<RubricFirmIndex>();
    std::vector<size_t> starts;
    for (size_t k = 0; k < links.size(); ++k) {
        if (k == 0 || links[k].first != links[k - 1].first) {
            starts.push_back(k);
            index->m_rubrics.push_back(links[k].first);
        }
    }
    starts.push_back(links.size());
    const int rubrics = static_cast<int>(index->m_rubrics.size());
    std::vector<std::vector<quint32>> perRubric(static_cast<size_t>(rubrics));
    parallel::run(rubrics, [&](int r) {
        std::vector<quint32> met;
        met.reserve(starts[r + 1] - starts[r]);
        for (size_t k = starts[r]; k < starts[r + 1]; ++k)
            met.push_back(links[k].second);
        perRubric[static_cast<size_t>(r)] = dir.rowsByNameFromMeetOrder(met);
    });
    links = {};
    if (stopped(stop))
        return nullptr;
    index->m_offsets.reserve(perRubric.size() + 1);
    index->m_offsets.push_back(0);
    size_t total = 0;
    for (const auto& rows : perRubric)
        total += rows.size();
    index->m_rows.reserve(total);
    for (auto& rows : perRubric) {
        index->m_rows.insert(index->m_rows.end(), rows.begin(), rows.end());
        index->m_offsets.push_back(static_cast<quint32>(index->m_rows.size()));
        rows = {};
    }
    index->m_directory = std::move(directory);
    return index;
}

std::span<const quint32> RubricFirmIndex::rows(qint32 rubricId) const
{
    const auto it = std::lower_bound(m_rubrics.begin(), m_rubrics.end(), rubricId);
    if (it == m_rubrics.end() || *it != rubricId)
        return {};
    const size_t r = static_cast<size_t>(it - m_rubrics.begin());
    return std::span<const quint32>(m_rows.data() + m_offsets[r], m_offsets[r + 1] - m_offsets[r]);
}

} // namespace tl
