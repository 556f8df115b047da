/*
 * Fills the lists of the search dialog from one pass over the streets that addresses refer to and
 * one over the rubrics. City names are fetched on demand and remembered by id, and the order
 * within each list is the one the queries return.
 */
#include "search/SearchLists.h"

#include "core/Database.h"

#include <QHash>

namespace tl {

SearchLists readSearchLists(Database& data)
{
    SearchLists lists;
    lists.streets.push_back({});
    lists.mapStreets.push_back({});
    lists.rubrics.push_back({});

    // DISTINCT covers the whole row, so a street with addresses in two cities gives two entries
    // with the same value.
    auto streets = data.prepare(QStringLiteral("SELECT DISTINCT(STREET.ID), STREET.NAME, ADDRESS.CITY_ID\n"
                                               "FROM STREET, ADDRESS\n"
                                               "where STREET.ID = ADDRESS.street_id\n"
                                               "Order by name asc"));
    auto city = data.prepare(QStringLiteral("SELECT CITY.name\nFROM CITY\nWHERE CITY.ID = :ID_PARAM"));
    QHash<qint64, QString> cities; // Query_CITY gives the same name for the same id
    while (streets.next()) {
        QString name = streets.text(1, 50);
        // The query has already sorted by the stored name, prefix included. "ул. Садовая" becomes
        // " Садовая" with its blank.
        name.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
        const QString value = QString::number(streets.integer(0));
        const qint64 cityId = streets.integer(2);
        if (cityId == 1) {
            lists.streets.push_back({name, value});
            lists.mapStreets.push_back({name, value});
            continue;
        }
        auto it = cities.find(cityId);
        if (it == cities.end()) {
            Rewind rewind(city);
            city.bind(":ID_PARAM", cityId);
            // An unknown city is remembered as an empty name, giving "Садовая ()".
            it = cities.insert(cityId, city.next() ? city.text(0, 20) : QString());
        }
        lists.streets.push_back({name + QStringLiteral(" (") + *it + QLatin1Char(')'), value});
    }

    auto rubrics = data.prepare(QStringLiteral("SELECT ID,NAME,PARENT_ID\nFROM ACTIVITY\nORDER BY NAME ASC"));
    while (rubrics.next())
        lists.rubrics.push_back({rubrics.text(1, 80), QString::number(rubrics.integer(0))});
    return lists;
}

} // namespace tl
