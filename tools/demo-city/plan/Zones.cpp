// What the land is at a point of the plan (water, railway, riverside, park, building land), as the
// district, block and greenery stages ask it.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

// The order of the tests is the priority where areas overlap: water wins over railway, so a rail
// bridge counts as water, and railway is asked before the boundary, so the line stays railway
// outside the city. prepareZones() must have run.
Zone Planner::zoneAt(QPointF p) const
{
    if (!m_plan.extent.contains(p))
        return Zone::Outside;
    // Across the river by its own frame: the banks follow it closely.
    const QPointF q = p - m_river.centre;
    const double x = dot(q, m_river.e1);
    const double slope = (m_river.y(x + 1) - m_river.y(x - 1)) / 2;
    // Dividing by the root turns the offset along e2 into a distance square to the river: with a
    // slope of 0.75, an offset of 100 becomes 80.
    const double across = std::abs(dot(q, m_river.e2) - m_river.y(x)) / std::sqrt(1 + slope * slope);
    const double half = m_river.width(x) / 2;
    if (across < half || m_tributaryTest.contains(p))
        return Zone::Water;
    for (const geo::RingTest& rail : m_railTests)
        if (rail.contains(p))
            return Zone::Railway;
    if (!m_boundaryTest.contains(p))
        return Zone::Outside;
    if (across < half + kBankToRoad - 2)
        return Zone::Riverside;
    for (const geo::RingTest& park : m_parkTests)
        if (park.contains(p))
            return Zone::Park;
    return Zone::Land;
}

// The centroid can fall outside a bent face or on its edge. Then the point is taken just left of
// the middle of the longest side, which is inside when the ring runs anticlockwise, with smaller
// steps for thin faces.
QPointF Planner::insidePoint(const geo::Arrangement::Face& f)
{
    const QPointF c = geo::areaCentroid(f.ring);
    if (geo::contains(f.ring, c) && geo::distanceToRing(f.ring, c) > 1)
        return c;
    const qsizetype n = f.ring.size();
    qsizetype longest = 0;
    double best = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const double l = norm(f.ring[(i + 1) % n] - f.ring[i]);
        if (l > best) {
            best = l;
            longest = i;
        }
    }
    const QPointF a = f.ring[longest], b = f.ring[(longest + 1) % n];
    for (const double step : {2.0, 0.5, 0.1}) {
        const QPointF p = (a + b) / 2 + leftOf(unit(b - a)) * step;
        if (geo::contains(f.ring, p))
            return p;
    }
    return c;
}

void Planner::prepareZones()
{
    if (!m_tributaryRing.isEmpty())
        m_tributaryTest = geo::RingTest(m_tributaryRing);
    m_boundaryTest = geo::RingTest(m_boundary);
    // Appends, so a second call would double the tests.
    for (const Rail& rail : m_rails)
        m_railTests.emplace_back(rail.strip);
}

std::vector<geo::Arrangement::Input> Planner::inputs() const
{
    std::vector<geo::Arrangement::Input> in;
    for (const Line& l : m_lines)
        in.push_back({l.points, l.closed});
    return in;
}

} // namespace tl::demo::layout::plan
