// Small map layers for the map tests: named layers and rectangular rings in map units.
#pragma once

#include "map/MapLayer.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace tl::test {

// A closed rectangle, as a shapefile ring stores it: the first point repeated at the end.
inline std::vector<QPointF> box(double left, double bottom, double right, double top)
{
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}};
}

inline map::MapLayer named(const QString& name)
{
    map::MapLayer l;
    l.name = name;
    return l;
}

} // namespace tl::test
