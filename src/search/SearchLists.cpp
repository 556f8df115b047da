/*
 * Fills the two pick lists from the database in one call. Street rows are gathered in a temporary
 * vector, with their shown text and a flag for city 1, then sorted and copied out, so the full
 * list and the map's list share one order. Rubrics follow in the order of their query. Other
 * cities' names are looked up once per id.
 */
#include "search/SearchLists.h"

#include "core/Database.h"
#include "directory/StreetKey.h"

#include <QHash>

namespace tl {

SearchLists readSearchLists(Database& data)
{
    SearchLists lists;
    // Pushed before any row and outside the later sort, so the empty entry stays at index 0.
    lists.streets.push_back({});
    lists.mapStreets.push_back({});
    lists.rubrics.push_back({});

    // DISTINCT applies to the whole row despite the parentheses: a street with addresses in two
    // cities gives two rows, one without addresses gives none.
    auto streets = data.prepare(QStringLiteral("SELECT DISTINCT(STREET.ID), STREET.NAME, ADDRESS.CITY_ID\n"
                                               "FROM STREET, ADDRESS\n"
                                               "where STREET.ID = ADDRESS.street_id\n"
                                               "Order by name asc"));
    auto city = data.prepare(QStringLiteral("SELECT CITY.name\nFROM CITY\nWHERE CITY.ID = :ID_PARAM"));
    QHash<qint64, QString> cities; // Query_CITY gives the same name for the same id
    struct Street {
        QString name; // as shown, without the city
        PickEntry entry;
        bool ownCity;
    };
    std::vector<Street> found;
    while (streets.next()) {
        const QString name = streetListName(streets.text(1, 50));
        const QString value = QString::number(streets.integer(0));
        const qint64 cityId = streets.integer(2);
        if (cityId == 1) {
            found.push_back({name, {name, value}, true});
            continue;
        }
        auto it = cities.find(cityId);
        if (it == cities.end()) {
            Rewind rewind(city);
            city.bind(":ID_PARAM", cityId);
            // A city id without a row is cached as an empty name, so it is not asked again and its
            // streets show as "name ()".
            it = cities.insert(cityId, city.next() ? city.text(0, 20) : QString());
        }
        found.push_back({name, {name + QStringLiteral(" (") + *it + QLatin1Char(')'), value}, false});
    }
    // By the names shown, a street's entries of several cities together in the order the engine gave.
    sortStreetList(found, [](const Street& s) { return s.name; });
    for (const Street& s : found) {
        lists.streets.push_back(s.entry);
        if (s.ownCity)
            lists.mapStreets.push_back(s.entry);
    }

    auto rubrics = data.prepare(QStringLiteral("SELECT ID,NAME,PARENT_ID\nFROM ACTIVITY\nORDER BY NAME ASC"));
    while (rubrics.next())
        lists.rubrics.push_back({rubrics.text(1, 80), QString::number(rubrics.integer(0))});
    return lists;
}

} // namespace tl
