// What the map does with a layer once it is read, run by the reader harnesses on every layer a reader
// accepts: the parts, bounds and label anchor of each shape, the layer's extent, the spatial index and
// the nearest-shape lookup at the middle of the extent.
#pragma once

#include "map/MapLayer.h"
#include "map/SpatialIndex.h"

#include <cstdlib>
#include <vector>

namespace tl::fuzz {

inline void useLayer(const map::MapLayer& layer)
{
    double sink = 0;
    for (int s = 0; s < layer.shapeCount(); ++s) {
        // addShape promises every part at least one vertex.
        for (int p = 0; p < layer.partCount(s); ++p)
            if (layer.part(s, p).empty())
                std::abort();
        const QPointF c = layer.centroid(s);
        sink += c.x() + c.y() + layer.shape(s).bounds.width();
        for (int f = 0; f < layer.fields().size(); ++f)
            sink += layer.attribute(s, f).size();
    }
    if (layer.hasExtent()) {
        const map::SpatialIndex index(layer);
        std::vector<int> hits;
        index.query(layer, layer.extent(), hits);
        const map::MapLayer* layers = &layer;
        (void)map::nearestShape({layers, 1}, {&index, 1}, layer.extent().center(), 10.0);
    }
    volatile double keep = sink;
    (void)keep;
}

} // namespace tl::fuzz
