// The frame of the plan: the map's extent round the city's oval, and at the end the river, the
// tributary and the railway cut back to that extent.
#include "plan/Planner.h"

#include <QPainterPath>

#include <algorithm>

namespace tl::demo::layout::plan {

namespace {

// The longest piece of the line inside the rectangle, cut exactly at its edges.
QPolygonF clippedToRect(const QPolygonF& line, const QRectF& rect)
{
    QPolygonF best, piece;
    // Ends the current piece and keeps it if it is the longest so far. On equal length the earlier
    // one stays.
    const auto flush = [&] {
        if (geo::length(piece) > geo::length(best))
            best = piece;
        piece.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        // Liang-Barsky: the part t0..t1 of the segment a-b inside the rectangle.
        const QPointF a = line[i - 1], d = line[i] - a;
        double t0 = 0, t1 = 1;
        // One entry per side: left, right, top, bottom. For x from -5 to 15 and a rectangle from 0
        // to 10, the left side gives t0 = 5/20 = 0.25 and the right side t1 = 15/20 = 0.75.
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                             rect.bottom() - a.y()};
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            // The segment runs parallel to this side, so it is wholly on one side of it and there
            // is nothing to divide by.
            if (p[k] == 0) {
                inside = q[k] >= 0;
            } else if (const double t = q[k] / p[k]; p[k] < 0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
            inside = inside && t0 <= t1;
        }
        if (!inside) {
            flush();
            continue;
        }
        const QPointF from = a + d * t0, to = a + d * t1;
        // An unfinished piece already ends at this point, so the start is added only to a new one.
        if (piece.isEmpty())
            piece << from;
        piece << to;
        // The segment leaves the rectangle before its end, so a later return starts a new piece.
        if (t1 < 1)
            flush();
    }
    // A line that ends inside never leaves, so its last piece is still open here.
    flush();
    return best;
}

} // namespace

void Planner::frame()
{
    // A radius of 1000 gives a map of 3200 by 2600. The middle set below is what ovalPoint() and
    // radial() measure from.
    const double halfWidth = 1.6 * m_radius, halfHeight = 1.3 * m_radius;
    m_plan.extent = QRectF(kOriginX, kOriginY, std::round(2 * halfWidth), std::round(2 * halfHeight));
    m_middle = m_plan.extent.center();
    m_plan.centre = m_middle;
    m_plan.radius = m_radius;
    m_plan.yards = std::clamp(0.35 + 0.65 * m_t, 0.35, 1.0);
    const QRectF& e = m_plan.extent;
    Line f;
    f.role = Role::Frame;
    f.closed = true;
    f.points = QPolygonF{e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
    if (geo::signedArea(f.points) < 0)
        f.points = geo::reversed(f.points);
    m_lines.push_back(f);
}

QPolygonF Planner::keptToMap(const QPolygonF& points) const
{
    // The margin of 20 lets a line run past the map, so that keepToMap() can later cut it exactly
    // at the edge.
    const QRectF room = m_plan.extent.adjusted(-20, -20, 20, 20);
    return longestRun(points, [&](QPointF p) { return room.contains(p); });
}

QPointF Planner::ovalPoint(double theta, double r) const
{
    return m_middle + m_river.e1 * (r * std::cos(theta) * 1.12) + m_river.e2 * (r * std::sin(theta) * 0.9);
}

// Undoes ovalPoint(): a point made there with r = m_radius gives 1 here, whatever its angle. The
// factors 1.12 and 0.9 must stay the same in both.
double Planner::radial(QPointF p) const
{
    const QPointF q = p - m_plan.centre;
    return std::hypot(dot(q, m_river.e1) / 1.12, dot(q, m_river.e2) / 0.9) / m_radius;
}

void Planner::keepToMap()
{
    for (QPolygonF& track : m_plan.tracks)
        track = clippedToRect(track, m_plan.extent);
    // A track wholly outside the map comes back empty and is dropped.
    std::erase_if(m_plan.tracks, [](const QPolygonF& t) { return t.size() < 2; });
    QPainterPath map;
    map.addRect(m_plan.extent);
    std::vector<QPolygonF> kept;
    for (const QPolygonF& ring : m_plan.water) {
        if (m_plan.extent.contains(ring.boundingRect())) {
            kept.push_back(ring);
            continue;
        }
        QPainterPath water;
        water.addPolygon(ring);
        // The cut may split one ring into several. These polygons repeat their first point at the
        // end, which the rings of the plan do not.
        for (QPolygonF piece : water.intersected(map).toFillPolygons()) {
            if (piece.size() > 1 && piece.front() == piece.back())
                piece.removeLast();
            if (piece.size() >= 3 && std::abs(geo::signedArea(piece)) > 1)
                kept.push_back(geo::signedArea(piece) < 0 ? geo::reversed(piece) : piece);
        }
    }
    m_plan.water = std::move(kept);
}

} // namespace tl::demo::layout::plan
