// Plane geometry for drawing the demo city: polylines measured by their length, rings (polygons without
// the closing point, counter-clockwise with y growing northwards), insets, road bands and the
// oriented boxes buildings are placed with.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace tl::demo::geo {

inline double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}
inline double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}
inline double norm(QPointF a)
{
    return std::hypot(a.x(), a.y());
}
inline QPointF unit(QPointF a)
{
    const double n = norm(a);
    return n > 0 ? a / n : QPointF(1, 0);
}
// The direction a quarter turn counter-clockwise.
inline QPointF leftOf(QPointF d)
{
    return QPointF(-d.y(), d.x());
}
inline QPointF heading(double radians)
{
    return QPointF(std::cos(radians), std::sin(radians));
}

double length(const QPolygonF& line);
// The point `s` metres along the line, clamped to its ends; `tangent` receives the unit direction there.
QPointF pointAt(const QPolygonF& line, double s, QPointF* tangent = nullptr);
// The part of the line from s0 to s1 metres along it (s0 < s1).
QPolygonF subLine(const QPolygonF& line, double s0, double s1);
QPolygonF reversed(const QPolygonF& line);
// Vertices added so that no segment is longer than `step`.
QPolygonF densified(const QPolygonF& line, double step);
// The line moved `offset` metres to its left (negative: right), vertex by vertex along the bisectors.
QPolygonF offsetLine(const QPolygonF& line, double offset);

struct Projection {
    double along = 0;    // distance along the line of the nearest point
    double distance = 0; // from the point to the line
    double side = 0;     // positive when the point lies left of the line
};
Projection project(const QPolygonF& line, QPointF p);

// Rings: no closing vertex; positive area when counter-clockwise.
double signedArea(const QPolygonF& ring);
QPointF areaCentroid(const QPolygonF& ring);
bool contains(const QPolygonF& ring, QPointF p);
double distanceToRing(const QPolygonF& ring, QPointF p);
// The counter-clockwise ring with edge i (ring[i] to ring[i + 1]) moved inwards by inset[i]. Edges that
// the inset swallows are dropped; empty when the whole ring collapses.
QPolygonF insetRing(const QPolygonF& ring, const std::vector<double>& inset);
// The same, checked: where the moved edges fold over each other, the ring with a band along each edge
// cut away instead.
QPolygonF insetRingSafely(const QPolygonF& ring, const std::vector<double>& inset);
// A counter-clockwise ring around the line, `halfWidth` to either side.
QPolygonF band(const QPolygonF& line, double halfWidth);

// The crossing of segments a0-a1 and b0-b1: true with the fractions along each when they cross.
bool segmentsCross(QPointF a0, QPointF a1, QPointF b0, QPointF b1, double* ta, double* tb);

// A rectangle turned to the direction u: what buildings are placed and tested with.
struct Box {
    QPointF centre;
    QPointF u{1, 0}; // unit direction of the first half size
    double halfU = 0, halfV = 0;
    QPointF v() const { return leftOf(u); }
    QPointF at(double du, double dv) const { return centre + u * du + v() * dv; }
    // Counter-clockwise corners.
    QPolygonF ring() const;
    QRectF bounds() const;
    bool contains(QPointF p) const;
    // True when the two boxes, each grown by `margin`, overlap.
    bool overlaps(const Box& other, double margin) const;
};

// True when the box lies inside the ring, at least `margin` from its edges.
bool boxInside(const Box& box, const QPolygonF& ring, double margin);

// Segments of many lines sorted into square cells, for distances to whichever of them is near.
class SegmentGrid {
public:
    explicit SegmentGrid(double cell = 100) : m_cell(cell) {}
    void add(const QPolygonF& line, bool closed = false);
    // The distance from p to the nearest segment, or `limit` when none is nearer.
    double distance(QPointF p, double limit) const;
    struct Crossing {
        double t;    // fraction along a-b
        double sine; // of the angle between the two
    };
    // Where segments of the grid cross the segment a-b.
    std::vector<Crossing> crossings(QPointF a, QPointF b) const;

private:
    long long key(int cx, int cy) const
    {
        return (static_cast<long long>(cx) << 32) ^ static_cast<unsigned>(cy);
    }
    // Calls visit(key) for each cell the segment a-b passes, walked in pieces of a cell's length.
    template <class Visit> void forEachCell(QPointF a, QPointF b, Visit visit) const;
    double m_cell;
    std::vector<std::pair<QPointF, QPointF>> m_segments;
    std::unordered_map<long long, std::vector<int>> m_cells;
};

// A ring with its edges sorted into horizontal strips, for many inside tests on one long ring.
class RingTest {
public:
    RingTest() = default;
    explicit RingTest(const QPolygonF& ring, double strip = 50);
    bool contains(QPointF p) const;
    bool isEmpty() const { return m_ring.isEmpty(); }

private:
    QPolygonF m_ring;
    QRectF m_bounds;
    double m_strip = 50;
    std::vector<std::vector<int>> m_edges; // by strip: edges whose y range meets it
};

} // namespace tl::demo::geo
