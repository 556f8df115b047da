// The main roads stage of the plan: the city's boundary, the avenues through the centre, the rings,
// the avenues along the river and the embankments.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

void Planner::mainRoads(Random r)
{
    const double R = m_radius;
    // The city's outline.
    const double b1 = r.uniform(0, 2 * kPi), b2 = r.uniform(0, 2 * kPi), b3 = r.uniform(0, 2 * kPi);
    Line boundary;
    boundary.role = Role::Boundary;
    boundary.closed = true;
    for (int k = 0; k < 240; ++k) {
        const double th = 2 * kPi * k / 240;
        const double rr = R * (1 + 0.07 * std::sin(3 * th + b1) + 0.045 * std::sin(5 * th + b2) +
                               0.025 * std::sin(8 * th + b3));
        boundary.points << ovalPoint(th, rr);
    }
    m_boundary = boundary.points;
    m_lines.push_back(boundary);

    // The centre: a square on the bank, towards the middle of the city.
    const double hubX = r.uniform(-0.1, 0.1) * R;
    const double hubSide = m_river.offset > 0 ? -1 : 1;
    m_plan.centre =
        m_river.at(hubX) +
        m_river.normal(hubX) * (hubSide * (m_river.width(hubX) / 2 + kBankToRoad + r.uniform(0.06, 0.1) * R));
    // Avenues across the city, at 40 to 140 degrees to the river, each through a point near the centre.
    const int diameters = m_t < 0.35 ? 3 : m_t < 0.75 ? 4 : 5;
    const double riverAngle = std::atan2(m_river.e1.y(), m_river.e1.x());
    // Each crosses the meandering river, and the avenues before it, at a good angle: of a few tries
    // the first that does, or the best.
    const QPolygonF banks[2] = {m_river.bank(-1, kBankToRoad, -m_riverReach, m_riverReach),
                                m_river.bank(1, kBankToRoad, -m_riverReach, m_riverReach)};
    std::vector<QPolygonF> placed;
    for (int i = 0; i < diameters; ++i) {
        QPolygonF best;
        double bestSine = -1, bestAlpha = 0;
        for (int attempt = 0; attempt < 24 && bestSine < std::sin(radians(50)); ++attempt) {
            const double alpha = 40 + (i + 0.5) * 100.0 / diameters + r.uniform(-6, 6);
            const QPointF dir = heading(riverAngle + radians(alpha)), n = leftOf(dir);
            const QPointF through =
                m_plan.centre + heading(r.uniform(0, 2 * kPi)) * (r.uniform(0.015, 0.05) * R);
            const double amplitude = (r.percent(50) ? 1 : -1) * 0.035 * R, wave = r.uniform(2.0, 2.8) * R,
                         phase = r.uniform(0, 2 * kPi);
            QPolygonF points;
            for (double s = -2.2 * R; s <= 2.2 * R; s += 30)
                points << through + dir * s + n * (amplitude * std::sin(2 * kPi * s / wave + phase));
            points = keptToMap(points);
            double sine = std::min(leastCrossingSine(points, banks[0]), leastCrossingSine(points, banks[1]));
            for (const QPolygonF& other : placed)
                sine = std::min(sine, 2.5 * leastCrossingSine(points, other));
            if (sine > bestSine) {
                bestSine = sine;
                best = points;
                bestAlpha = alpha;
            }
        }
        placed.push_back(best);
        m_diameterAngles.push_back(bestAlpha);
        Line d;
        d.role = Role::Diameter;
        d.order = i;
        d.points = best;
        d.trim = 60;
        m_lines.push_back(d);
    }

    // Ring roads following the outline.
    const std::vector<double> rings = m_t < 0.5 ? std::vector<double>{0.6} : std::vector<double>{0.32, 0.66};
    for (size_t i = 0; i < rings.size(); ++i) {
        const double q1 = r.uniform(0, 2 * kPi), q2 = r.uniform(0, 2 * kPi);
        Line ring;
        ring.role = Role::Ring;
        ring.closed = true;
        ring.order = static_cast<int>(i);
        const int steps = static_cast<int>(2 * kPi * rings[i] * R / 30);
        for (int k = 0; k < steps; ++k) {
            const double th = 2 * kPi * k / steps;
            ring.points << ovalPoint(
                th, rings[i] * R * (1 + 0.035 * std::sin(2 * th + q1) + 0.02 * std::sin(3 * th + q2)));
        }
        m_lines.push_back(ring);
    }
    m_ringCount = static_cast<int>(rings.size());
    m_ringSizes = rings;

    // Avenues along the river, between the embankments and the outer ring.
    const int chords = m_t < 0.3 ? 1 : 2;
    const double firstSide = r.percent(50) ? 1 : -1;
    for (int i = 0; i < chords; ++i) {
        const double side = i == 0 ? firstSide : -firstSide;
        const double distance = (rings.size() == 1 ? 0.40 : 0.45) * R;
        const double wave = r.uniform(1.1, 1.5) * R, phase = r.uniform(0, 2 * kPi);
        QPolygonF points;
        for (double x = -1.6 * R; x <= 1.6 * R; x += 30) {
            const double y = side * distance + 0.35 * (m_river.y(x) - m_river.offset) +
                             0.02 * R * std::sin(2 * kPi * x / wave + phase);
            points << m_middle + m_river.e1 * x + m_river.e2 * y;
        }
        Line c;
        c.role = Role::Chord;
        c.points = longestRun(points, [&](QPointF p) { return geo::contains(m_boundary, p); });
        c.trim = 40;
        if (c.points.size() >= 2)
            m_lines.push_back(c);
    }

    // Embankments.
    for (const double side : {-1.0, 1.0}) {
        Line e;
        e.role = Role::Embankment;
        e.points = longestRun(m_river.bank(side, kBankToRoad, -m_riverReach, m_riverReach),
                              [&](QPointF p) { return geo::contains(m_boundary, p); });
        e.trim = 30;
        if (e.points.size() >= 2)
            m_lines.push_back(e);
    }
}

} // namespace tl::demo::layout::plan
