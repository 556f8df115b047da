#include "directory/MapQueries.h"

#include "core/Database.h"
#include "core/Text.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace tl {

namespace {

const QString kStreetStatement = QStringLiteral("SELECT DISTINCT(STREET.ID), STREET.NAME, ADDRESS.CITY_ID "
                                                "FROM STREET, ADDRESS WHERE STREET.ID = ADDRESS.street_id "
                                                "ORDER BY name ASC");

QString streetName(const Statement& st, int column) { return streetListName(st.text(column, 50)); }

// The rows in the join's order, then by the names shown: a stored "ул. X" sorts as X.
std::vector<StreetItem> byShownName(std::vector<StreetItem> items)
{
    sortStreetList(items, [](const StreetItem& s) { return s.name; });
    return items;
}

// -1, 0 or 1 as a sorts before, with or after b, NULL (a null view) first, by bytes with Latin
// letters folded when asked.
int compareNames(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b, bool folded)
{
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    const qsizetype n = std::min(a->size(), b->size());
    for (qsizetype k = 0; k < n; ++k) {
        unsigned char x = static_cast<unsigned char>((*a)[k]), y = static_cast<unsigned char>((*b)[k]);
        if (folded) {
            x = foldLatin(x);
            y = foldLatin(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a->size() == b->size() ? 0 : a->size() < b->size() ? -1 : 1;
}

} // namespace

std::vector<StreetItem> mapStreetItemsInRuns(Database& data)
{
    // The join scans ADDRESS in rowid order, looks each street up by its key, and sorts the distinct
    // rows by name keeping equal names in the order it met them: the first own-city address decides.
    QStringList plan;
    {
        Statement st = data.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + kStreetStatement);
        while (st.next())
            plan << st.text(3);
    }
    const QString collation = data.declaredCollation(QStringLiteral("STREET"), QStringLiteral("NAME")).toUpper();
    const bool folded = collation == QLatin1String("NOCASE");
    if (plan != QStringList{QStringLiteral("SCAN ADDRESS"), QStringLiteral("SEARCH STREET USING INTEGER PRIMARY KEY (rowid=?)"),
                            QStringLiteral("USE TEMP B-TREE FOR DISTINCT"), QStringLiteral("USE TEMP B-TREE FOR ORDER BY")} ||
        !(collation == QLatin1String("BINARY") || folded))
        return mapStreetItems(data);

    std::unordered_map<qint64, qint64> firstMet; // street id -> rowid of its first own-city address
    qint64 from, last;
    if (const auto range = data.rowidRange(QStringLiteral("ADDRESS")))
        std::tie(from, last) = *range;
    else
        return {};
    constexpr qint64 kRun = 50000;
    Statement run = data.prepare(QStringLiteral("SELECT rowid, STREET_ID, CITY_ID FROM ADDRESS WHERE rowid BETWEEN :FROM AND :TO"));
    for (; from <= last; from += kRun) {
        run.reset();
        run.bind(":FROM", from).bind(":TO", std::min(last, from + kRun - 1));
        while (run.next()) {
            // Only an integer street id equals a key; the city is read as the join's reader reads it.
            if (sqlite3_column_type(run.handle(), 1) != SQLITE_INTEGER || run.integer(2) != 1)
                continue;
            firstMet.try_emplace(run.integer(1), run.integer(0));
        }
        run.reset(); // ends the read, so a waiting writer may go first
    }

    struct Street {
        qint64 id, met;
        std::optional<QByteArray> name;
        QString text;
    };
    std::vector<Street> streets;
    Statement st = data.prepare(QStringLiteral("SELECT ID, NAME FROM STREET"));
    while (st.next()) {
        const auto it = firstMet.find(st.integer(0));
        if (sqlite3_column_type(st.handle(), 0) != SQLITE_INTEGER || it == firstMet.end())
            continue;
        std::optional<QByteArray> name;
        if (!st.isNull(1))
            name = st.bytes(1).toByteArray();
        streets.push_back({it->first, it->second, std::move(name), streetName(st, 1)});
    }
    std::stable_sort(streets.begin(), streets.end(), [&](const Street& a, const Street& b) {
        const int c = compareNames(a.name, b.name, folded);
        return c != 0 ? c < 0 : a.met < b.met;
    });
    std::vector<StreetItem> items;
    items.reserve(streets.size());
    for (Street& s : streets)
        items.push_back({std::move(s.text), static_cast<qint32>(s.id)});
    return byShownName(std::move(items));
}

std::vector<StreetItem> mapStreetItems(Database& data)
{
    // The pairs of street and city the addresses name, by street name; only the own city's go to the map.
    Statement st = data.prepare(kStreetStatement);
    std::vector<StreetItem> items;
    while (st.next()) {
        if (st.integer(2) != 1)
            continue;
        items.push_back({streetName(st, 1), static_cast<qint32>(st.integer(0))});
    }
    return byShownName(std::move(items));
}

StreetTypeSplit streetSearchSplit(const QString& comboText)
{
    return splitStreetType(lowerCase(trimBlanks(comboText)).left(100));
}

std::optional<QPointF> findStreetLabel(Database& data, const StreetTypeSplit& street)
{
    Statement st =
        data.prepare(QStringLiteral("SELECT ID, X, Y FROM MAP_STREET_NAMES "
                                    "WHERE Name = :NAME OR Name = :NAME_TYPE OR Name = :TYPE_NAME"));
    st.bind(":NAME", street.name);
    st.bind(":NAME_TYPE", street.name + QLatin1Char(' ') + street.type);
    st.bind(":TYPE_NAME", street.type + QLatin1Char(' ') + street.name);
    if (!st.next())
        return std::nullopt;
    // Stored as 32-bit floats in the marker.
    return QPointF(static_cast<float>(st.real(1)), static_cast<float>(st.real(2)));
}

bool searchStreet(Database& data, const QString& comboText, StreetMarkerState& marker)
{
    const StreetTypeSplit split = streetSearchSplit(comboText);
    marker.StreetName = split.name;
    marker.StreetType = split.type;
    marker.Shown = false;
    if (const std::optional<QPointF> at = findStreetLabel(data, split)) {
        marker.Shown = true;
        marker.X = static_cast<float>(at->x());
        marker.Y = static_cast<float>(at->y());
    }
    return marker.Shown;
}

} // namespace tl
