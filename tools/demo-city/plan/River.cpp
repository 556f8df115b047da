// The river stage of the plan: its meandering course across the map, its islands and its banks.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

// Fills in the river's frame and its two waves first, because bank() and island() work from them,
// and then derives the water, the islands and the bank lines.
void Planner::river(Random r)
{
    const double theta = radians(r.uniform(-20, 20));
    River& v = m_river;
    v.centre = m_middle;
    v.e1 = heading(theta);
    v.e2 = leftOf(v.e1);
    const double R = m_radius;
    v.offset = (r.percent(50) ? 1 : -1) * r.uniform(0.04, 0.12) * R;
    v.a1 = r.uniform(0.05, 0.08) * R;
    v.l1 = r.uniform(1.1, 1.5) * R;
    v.p1 = r.uniform(0, 2 * kPi);
    v.a2 = r.uniform(0.01, 0.025) * R;
    v.l2 = r.uniform(0.4, 0.55) * R;
    v.p2 = r.uniform(0, 2 * kPi);
    // Width grows with the city between fixed limits: R = 5000 gives 70 + 110 = 180.
    v.width0 = std::clamp(70 + 0.022 * R, 90.0, 260.0);
    v.wl = r.uniform(0.6, 0.9) * R;
    v.wp = r.uniform(0, 2 * kPi);
    const int islands = m_t < 0.5 ? 2 : 3;
    double x = -r.uniform(0.35, 0.55) * R;
    for (int i = 0; i < islands; ++i) {
        River::Island island;
        island.length = std::clamp(r.uniform(0.15, 0.28) * R, 200.0, 1300.0);
        island.width = std::min(0.35 * island.length, r.uniform(0.5, 0.9) * v.width0 + 30);
        island.shift = r.uniform(-0.1, 0.1);
        island.x = x + island.length / 2;
        // The next island starts at least 0.6 of this one's length plus 0.08 R beyond its end, so
        // islands cannot overlap along the river.
        x += island.length * 1.6 + r.uniform(0.08, 0.25) * R;
        v.islands.push_back(island);
    }
    const double reach = 2.2 * R;
    m_riverReach = reach;
    // One bank forward and the other backward close the ring. The reach of 2.2 R is kept in
    // m_riverReach because railway() draws its banks over the same range.
    m_riverRing = v.bank(-1, 0, -reach, reach);
    const QPolygonF left = v.bank(1, 0, -reach, reach);
    for (qsizetype k = left.size() - 1; k >= 0; --k)
        m_riverRing << left[k];
    if (geo::signedArea(m_riverRing) < 0)
        m_riverRing = geo::reversed(m_riverRing);
    m_plan.water.push_back(m_riverRing);
    for (const River::Island& i : v.islands) {
        QPolygonF ring = v.island(i);
        if (geo::signedArea(ring) < 0)
            ring = geo::reversed(ring);
        m_plan.islands.push_back(ring);
    }
    // These lines are cut to the map, unlike the water ring.
    for (const double side : {-1.0, 1.0}) {
        Line bank;
        bank.role = Role::Bank;
        bank.points = keptToMap(v.bank(side, 0, -reach, reach));
        m_lines.push_back(bank);
    }
}

} // namespace tl::demo::layout::plan
