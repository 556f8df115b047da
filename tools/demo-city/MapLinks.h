// The map link tables of the demo city's Data.dat: the street and house keys the firm card looks a
// firm's buildings up by, a point inside each house's building, and the street label points the
// street search on the map finds.
#pragma once

#include "Random.h"

#include <vector>

namespace tl::demo {

class SqlFile;
struct OwnCityStreet;

namespace layout {
struct CityPlan;
struct CityBuildings;
} // namespace layout

// Creates, fills and indexes MAP_STREET_PREFIX_LINKS, MAP_STREET_LINKS, MAP_LINK_TAB and
// MAP_STREET_NAMES for the own city's streets: houses at their buildings, streets at the points of
// their labels on the map. Returns the number of MAP_LINK_TAB rows, those without a kind row included.
int writeMapLinks(SqlFile& db, const std::vector<OwnCityStreet>& streets, const layout::CityPlan& plan,
                  const layout::CityBuildings& buildings, Random random);

} // namespace tl::demo
