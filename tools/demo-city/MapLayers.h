// The map layers of the demo city: the eight layer files (ESRI Shapefiles whose main file is named
// .dat, and the roads as MapInfo MIF/MID), drawn from the city plan and its buildings.
#pragma once

#include <QString>

namespace tl::demo {

namespace layout {
struct CityPlan;
struct CityBuildings;
} // namespace layout

// Writes Forest, Rivers, Ostrova, Yellow_mask, Roads, Street_Names, buildings and Railways into
// `folder`, replacing earlier files. Attribute text is Windows-1251. Throws std::runtime_error when a
// file cannot be written.
void writeMapLayers(const QString& folder, const layout::CityPlan& plan,
                    const layout::CityBuildings& buildings);

} // namespace tl::demo
