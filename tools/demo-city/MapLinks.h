// The map link tables of the demo city's Data.dat: the street and house keys the firm card looks a
// firm's buildings up by, each house's point in the city layout, and the street label points the
// street search on the map finds.
#pragma once

#include "Random.h"

#include <QtGlobal>

#include <vector>

namespace tl::demo {

class SqlFile;
struct OwnCityStreet;

struct MapLinkSummary {
    int streets = 0; // MAP_STREET_LINKS rows: distinct street keys
    int houses = 0;  // MAP_LINK_TAB rows, those without a kind row included
    int labels = 0;  // MAP_STREET_NAMES rows
};

// Creates, fills and indexes MAP_STREET_PREFIX_LINKS, MAP_STREET_LINKS, MAP_LINK_TAB and
// MAP_STREET_NAMES for the own city's streets, placing houses and labels by the layout of layoutSeed.
MapLinkSummary writeMapLinks(SqlFile& db, const std::vector<OwnCityStreet>& streets, quint32 layoutSeed,
                             Random random);

} // namespace tl::demo
