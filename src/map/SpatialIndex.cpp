#include "SpatialIndex.h"

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tl::map {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Boxes of floats, half the size of doubles. Rounding to the nearest float keeps the order of any two
// coordinates (it may only make them equal), so boxes that meet still meet when rounded; a query checks
// what the tree found against the exact bounds, for boxes that rounding made meet.
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, int>;

// A query may reach beyond the floats (a view zoomed far out): those ends become infinite.
float toFloat(double v)
{
    if (v > std::numeric_limits<float>::max())
        return INFINITY;
    if (v < -std::numeric_limits<float>::max())
        return -INFINITY;
    return static_cast<float>(v);
}

Box toBox(const QRectF& r)
{
    return Box(Point(toFloat(r.left()), toFloat(r.top())), Point(toFloat(r.right()), toFloat(r.bottom())));
}

// Whether the rectangles meet, borders included, as the tree's boxes do.
bool meets(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Projects p onto the line through a and b and clamps the position t to the segment, so beyond an
// end the distance is to that end. For p (5,3), a (0,0), b (4,0), t = 20/16 becomes 1 and the
// result is 1 + 9 = 10. When a equals b, t stays 0 and nothing is divided by zero.
double squaredToSegment(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    double t = 0;
    if (length2 > 0)
        t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / length2, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x();
    const double ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

double squaredToPoint(QPointF p, QPointF a)
{
    const double dx = a.x() - p.x();
    const double dy = a.y() - p.y();
    return dx * dx + dy * dy;
}

// Distance from the point to a rectangle, 0 inside it.
double distanceToRect(QPointF p, const QRectF& r)
{
    // With left <= right at most one of the two differences is positive, and the 0.0 takes over
    // between the edges.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

struct SpatialIndex::Tree {
    // The range constructor packs the tree, which builds faster and queries better than inserting.
    explicit Tree(const std::vector<Entry>& entries) : tree(entries.begin(), entries.end()) {}
    bgi::rtree<Entry, bgi::quadratic<16>> tree;
};

// Defined here, not in the header, because unique_ptr needs the complete Tree to destroy it. A
// default-built or moved-from index has no tree, and query() then finds nothing.
SpatialIndex::SpatialIndex() = default;
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

SpatialIndex::SpatialIndex(const MapLayer& layer) : m_shapeCount(layer.shapeCount())
{
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(m_shapeCount));
    // Shapes without parts stay out of the tree, but i is still the number in the layer, so hits
    // can be passed to layer.shape() directly.
    for (int i = 0; i < m_shapeCount; ++i)
        if (layer.shape(i).partCount > 0)
            entries.emplace_back(toBox(layer.shape(i).bounds), i);
    m_tree = std::make_unique<Tree>(entries);
}

void SpatialIndex::query(const MapLayer& layer, const QRectF& rect, std::vector<int>& out) const
{
    out.clear();
    if (!m_tree)
        return;
    const QRectF exact = rect.normalized();
    const Box box = toBox(exact);
    for (auto it = m_tree->tree.qbegin(bgi::intersects(box)); it != m_tree->tree.qend(); ++it)
        if (meets(layer.shape(it->second).bounds, exact))
            out.push_back(it->second);
    // Back into drawing order: sorted when few, through a bit set when many (linear in the layer).
    if (out.size() * 32 < static_cast<size_t>(m_shapeCount)) {
        std::sort(out.begin(), out.end());
        return;
    }
    std::vector<quint64> bits((static_cast<size_t>(m_shapeCount) + 63) / 64);
    for (int i : out)
        bits[static_cast<size_t>(i) / 64] |= quint64(1) << (i % 64);
    out.clear();
    for (size_t w = 0; w < bits.size(); ++w)
        for (quint64 word = bits[w]; word != 0; word &= word - 1)
            out.push_back(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
}

double distanceToShape(const MapLayer& layer, int shape, QPointF p)
{
    const ShapeRecord& record = layer.shape(shape);
    double best = INFINITY;
    bool inside = false;
    for (int partIndex = 0; partIndex < static_cast<int>(record.partCount); ++partIndex) {
        const PartPoints part = layer.part(shape, partIndex);
        if (part.empty())
            continue;
        if (record.type == ShapeType::Point || part.size() == 1) {
            for (const QPointF& v : part)
                best = std::min(best, squaredToPoint(p, v));
            continue;
        }
        const size_t n = part.size();
        for (size_t i = 0; i + 1 < n; ++i)
            best = std::min(best, squaredToSegment(p, part[i], part[i + 1]));
        if (record.type != ShapeType::Area)
            continue;
        best = std::min(best, squaredToSegment(p, part[n - 1], part[0])); // the closing edge
        // Odd-even rule over all rings together.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const QPointF& a = part[i];
            const QPointF& b = part[j];
            if ((a.y() > p.y()) != (b.y() > p.y()) &&
                p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
                inside = !inside;
        }
    }
    return inside ? 0.0 : std::sqrt(best);
}

std::optional<ShapeHit> nearestShape(std::span<const MapLayer> layers, std::span<const SpatialIndex> indexes,
                                     QPointF point, double maxDistance)
{
    if (!(maxDistance >= 0))
        return std::nullopt;
    std::optional<ShapeHit> best;
    const QRectF around(point.x() - maxDistance, point.y() - maxDistance, 2 * maxDistance, 2 * maxDistance);
    std::vector<int> candidates;
    const size_t count = std::min(layers.size(), indexes.size());
    for (size_t layer = 0; layer < count; ++layer) {
        const MapLayer& l = layers[layer];
        indexes[layer].query(l, around, candidates);
        for (int shape : candidates) {
            // Layers and shapes come in ascending order, so "not farther" lets the later one win.
            const double limit = best ? best->distance : maxDistance;
            if (distanceToRect(point, l.shape(shape).bounds) > limit)
                continue;
            const double d = distanceToShape(l, shape, point);
            if (d <= limit)
                best = ShapeHit{static_cast<int>(layer), shape, d};
        }
    }
    return best;
}

} // namespace tl::map
