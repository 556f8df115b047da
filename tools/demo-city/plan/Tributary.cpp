// The tributary stage of the plan: a smaller river that may join the main one from one side.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

void Planner::tributary(Random r)
{
    if (!r.percent(70))
        return;
    const double R = m_radius;
    // From the side of the river away from the centre.
    const double side =
        dot(m_plan.centre - m_river.at(dot(m_plan.centre - m_middle, m_river.e1)), m_river.e2) > 0 ? -1 : 1;
    // Of a few courses, the one farthest from the avenues.
    QPolygonF best;
    double bestDistance = -1;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const double x0 = (r.percent(50) ? 1 : -1) * r.uniform(0.35, 0.8) * R;
        double xj = x0 * r.uniform(0.5, 0.8);
        for (const River::Island& i : m_river.islands)
            if (std::abs(xj - i.x) < i.length / 2 + 0.6 * i.length + 100)
                xj = i.x + (xj < i.x ? -1 : 1) * (i.length * 1.1 + 100);
        const QPointF p0 = m_middle + m_river.e1 * x0 + m_river.e2 * (side * 1.7 * R);
        const QPointF pj = m_river.at(xj);
        const QPointF c = (p0 + pj) / 2 + m_river.e1 * (r.uniform(-0.3, 0.3) * R);
        QPolygonF course;
        for (int k = 0; k <= 200; ++k) {
            const double u = k / 200.0;
            course << p0 * ((1 - u) * (1 - u)) + c * (2 * u * (1 - u)) + pj * (u * u);
        }
        course = keptToMap(geo::densified(course, 20));
        // Clear of the avenues, the railway and the centre.
        double nearest = 1e300;
        for (qsizetype k = 0; k < course.size(); k += 5) {
            if (!geo::contains(m_boundary, course[k]))
                continue;
            nearest = std::min(nearest, norm(course[k] - m_plan.centre) / 2);
            for (const Line& l : m_lines)
                if (l.role == Role::Diameter || l.role == Role::RailEdge)
                    nearest = std::min(nearest, geo::project(l.points, course[k]).distance);
        }
        if (nearest > bestDistance) {
            bestDistance = nearest;
            best = course;
        }
    }
    if (best.size() < 2)
        return;
    const double width = 26 + 10 * std::clamp(m_t, 0.0, 1.0);
    m_tributaryRing = geo::band(best, width / 2);
    m_plan.water.push_back(m_tributaryRing);
    for (const double s : {-1.0, 1.0}) {
        Line bank;
        bank.role = Role::Bank;
        bank.points = geo::offsetLine(best, s * width / 2);
        m_lines.push_back(bank);
    }
}

} // namespace tl::demo::layout::plan
