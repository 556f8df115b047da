// The greenery stage of the plan: forest round the city with clearings, the parks, the green river
// banks and the ponds.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

// The forest goes in first, as one area with the town and the clearings as holes. Parks and banks
// follow as areas of their own, measured from the final faces, so the pieces and street widths
// must be known by now.
void Planner::greenery(Random r)
{
    // Forest beyond a belt of fields round the city, with clearings.
    Area forest;
    const QRectF& e = m_plan.extent;
    forest.outer = QPolygonF{e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
    if (geo::signedArea(forest.outer) < 0)
        forest.outer = geo::reversed(forest.outer);
    const double f1 = r.uniform(0, 2 * kPi), f2 = r.uniform(0, 2 * kPi), f3 = r.uniform(0, 2 * kPi);
    QPolygonF edge;
    const QRectF inner = e.adjusted(40, 40, -40, -40);
    for (qsizetype k = 0; k < m_boundary.size(); ++k) {
        // The waves take whole numbers of turns round the ring (4, 9 and 17), so the edge closes
        // without a step. Together they keep grow between 0.995 and 1.185.
        const double th = 2 * kPi * k / m_boundary.size();
        const QPointF out = m_boundary[k] - m_middle;
        double grow = 1.09 + 0.05 * std::sin(4 * th + f1) + 0.03 * std::sin(9 * th + f2) +
                      0.015 * std::sin(17 * th + f3);
        QPointF p = m_middle + out * grow;
        // Pulls the point back until it is 40 inside the map, but no further than about the city's
        // own boundary.
        while (!inner.contains(p) && grow > 1.0) {
            grow -= 0.005;
            p = m_middle + out * grow;
        }
        edge << p;
    }
    // Holes run the opposite way to the outer ring.
    if (geo::signedArea(edge) > 0)
        edge = geo::reversed(edge);
    forest.holes.push_back(edge);
    // Clearings, half-way between the forest's edge and the map's.
    const geo::RingTest town(edge);
    const int clearings = 4 + r.below(4);
    for (int c = 0; c < clearings; ++c) {
        const QPointF dir = heading(r.uniform(0, 2 * kPi));
        double near = 0, far = 0;
        // Steps outwards by 20. near ends as the last step still inside the forest's edge, far as
        // the first one outside the inner map; with less than 200 between them there is no room
        // for a clearing.
        while (inner.contains(m_middle + dir * far)) {
            far += 20;
            if (town.contains(m_middle + dir * far))
                near = far;
        }
        if (far - near < 200)
            continue;
        const QPointF at = m_middle + dir * ((near + far) / 2);
        // The gap limits the size: 400 between near and far allows at most 140, or 161 with the
        // wave, which is less than the 200 from the middle of the gap to either end.
        const double size = std::min(r.uniform(0.06, 0.14) * m_radius, 0.35 * (far - near));
        QPolygonF clearing;
        const double turn = r.uniform(0, kPi);
        for (int k = 0; k < 24; ++k) {
            const double a = 2 * kPi * k / 24;
            const double rr = size * (1 + 0.15 * std::sin(3 * a + turn));
            clearing << at + heading(turn) * (rr * std::cos(a)) +
                            leftOf(heading(turn)) * (0.6 * rr * std::sin(a));
        }
        bool fits = true;
        for (const QPointF& p : clearing)
            fits = fits && inner.contains(p) && !town.contains(p) && geo::distanceToRing(edge, p) > 40;
        // Starts at 1, since hole 0 is the forest's edge, already tested above. Clearings that
        // come too close to an earlier one are left out and not tried again, so fewer may appear
        // than were drawn.
        for (size_t h = 1; h < forest.holes.size(); ++h)
            for (const QPointF& p : clearing)
                fits = fits && !geo::contains(forest.holes[h], p) &&
                       geo::distanceToRing(forest.holes[h], p) > 40;
        if (fits)
            forest.holes.push_back(geo::reversed(clearing));
    }
    m_plan.forest.push_back(std::move(forest));

    // Parks and the green river banks, inside their streets.
    for (const geo::Arrangement::Face& f : m_final->faces()) {
        const QPointF inside = insidePoint(f);
        const Zone z = zoneAt(inside);
        if (z != Zone::Riverside && z != Zone::Park)
            continue;
        const size_t n = f.ring.size();
        // Edges on no street and no bank keep 4. A street 12 wide gives 6 + 2 = 8, and a street
        // line with no street assigned 7 + 2 = 9.
        std::vector<double> inset(n, 4);
        for (size_t k = 0; k < n; ++k) {
            const Line& l = m_lines[static_cast<size_t>(f.edgeLine[k])];
            if (l.street()) {
                const int piece = pieceAt(f.edgeLine[k], f.edgeAlong[k]);
                const int s = piece >= 0 ? m_pieces[static_cast<size_t>(piece)].street : -1;
                inset[k] = (s >= 0 ? m_plan.streets[static_cast<size_t>(s)].width / 2 : 7) + 2;
            } else if (l.role == Role::Bank) {
                inset[k] = 2;
            }
        }
        const QPolygonF ring = geo::insetRingSafely(f.ring, inset);
        if (ring.size() >= 3 && geo::signedArea(ring) > 200)
            m_plan.forest.push_back({ring, {}});
        // A pond in a big park.
        if (z == Zone::Park && f.area > 40000 && r.percent(80)) {
            const QPointF c = geo::areaCentroid(ring);
            // The pond grows with the side of a square of the park's area: 90000 gives 300, and so
            // a size from 36 to 60.
            const double size = std::sqrt(f.area) * r.uniform(0.12, 0.2);
            QPolygonF pond;
            const double turn = r.uniform(0, kPi);
            for (int k = 0; k < 28; ++k) {
                const double a = 2 * kPi * k / 28;
                const double rr = size * (1 + 0.12 * std::sin(2 * a + turn) + 0.06 * std::sin(5 * a));
                pond << c + heading(turn) * (rr * std::cos(a)) +
                            leftOf(heading(turn)) * (0.55 * rr * std::sin(a));
            }
            // All the points must be well inside the shrunk ring. That also covers a bent park
            // whose centroid falls outside it, and a ring that shrank to nothing: the pond is then
            // left out.
            bool fits = true;
            for (const QPointF& p : pond)
                fits = fits && geo::contains(ring, p) && geo::distanceToRing(ring, p) > 15;
            if (fits)
                m_plan.water.push_back(pond);
        }
    }
}

} // namespace tl::demo::layout::plan
