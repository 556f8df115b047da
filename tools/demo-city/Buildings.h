// The buildings of the demo city: a house on every numbered lot of the plan, the lettered houses the
// directory's addresses name ("12 а" behind or beside house 12), and unnumbered buildings that fill the
// blocks (yards, sheds, blocks of flats set back from the street, works).
#pragma once

#include "CityLayout.h"

#include <QHash>
#include <QPair>
#include <QPointF>
#include <QString>

#include <vector>

namespace tl::demo {

class Random;
struct OwnCityStreet;

namespace layout {

struct Building {
    QPolygonF outer;              // counter-clockwise
    std::vector<QPolygonF> holes; // clockwise
    int street = 0;               // STREET.ID of the street it stands on; 0 for none
    QString number;               // the house key ("12", "12 а"), or "0", "0 б/", "0  у" for none
};

struct CityBuildings {
    std::vector<Building> buildings;
    // A point inside the building of each house, by STREET.ID and house key.
    QHash<QPair<int, QString>, QPointF> houses;
};

// Every building of the city. Lettered houses are drawn for the letters `streets` give their houses.
CityBuildings buildCity(const CityPlan& plan, const std::vector<OwnCityStreet>& streets, Random random);

} // namespace layout
} // namespace tl::demo
