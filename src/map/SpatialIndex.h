// A static index over the shape bounds of one layer, built once when the map is set up: it culls the
// shapes against the visible rectangle and finds the shape nearest to a map point over all layers.
#pragma once

#include "MapLayer.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tl::map {

class SpatialIndex {
public:
    SpatialIndex();
    // A packed tree over the bounds of every shape of the layer.
    explicit SpatialIndex(const MapLayer& layer);
    ~SpatialIndex();
    SpatialIndex(SpatialIndex&&) noexcept;
    SpatialIndex& operator=(SpatialIndex&&) noexcept;

    // Replaces `out` with the shapes whose bounds meet `rect` (borders included), in ascending order,
    // which is the layer's drawing order. `layer` is the one the index was built from: its exact
    // bounds decide what the tree's rounded boxes found.
    void query(const MapLayer& layer, const QRectF& rect, std::vector<int>& out) const;

private:
    struct Tree;
    std::unique_ptr<Tree> m_tree;
    int m_shapeCount = 0;
};

// Distance in map units from the point to the shape: 0 inside an area (its rings taken by the odd-even
// rule, so a point in a hole is outside), else to the nearest edge of its rings; to the nearest segment
// of a line's parts; to the nearest point of a point shape.
double distanceToShape(const MapLayer& layer, int shape, QPointF point);

struct ShapeHit {
    int layer = -1; // index into the layer list
    int shape = -1;
    double distance = 0;
};

// The shape of all layers nearest to the point, at most maxDistance away: the smallest distance wins;
// at equal distance the later (upper) layer, and within a layer the later shape, wins. `indexes` holds
// one index per layer, in the same order.
std::optional<ShapeHit> nearestShape(std::span<const MapLayer> layers, std::span<const SpatialIndex> indexes,
                                     QPointF point, double maxDistance);

} // namespace tl::map
