// The railway stage of the plan: the line past the centre with its station yard, and a branch line
// in a bigger city.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

// Walks the centre line in steps of 15, setting a point off to each side, and joins the two edges
// into the ring of railway land. The sign of stationSide chooses the side the yard widens to:
// above 0 the left of the line, below 0 the right. A stationLength of 0 gives a plain corridor 14
// wide on each side with one track and no station, which is how railway() builds the branch.
Rail Planner::railLine(const QPolygonF& line, double stationAt, double stationLength, double stationSide,
                       int tracks)
{
    Rail rail;
    rail.line = line;
    const double total = geo::length(line);
    const double taper = 150;
    // The share of the full yard at a distance s: 1 alongside the station, then eased down over
    // the taper. For a station 450 long that is 1 up to 225 from its middle, with the easing
    // spread over the next 150.
    const auto yard = [&](double s) {
        if (stationLength <= 0)
            return 0.0;
        const double d = std::abs(s - stationAt) - stationLength / 2;
        return d <= 0 ? 1.0 : 1.0 - smoothStep(d / taper);
    };
    const double trackGap = 5.5;
    const double yardHalf = tracks * trackGap + 45; // the station building stands in it
    for (double s = 0; s <= total; s += 15) {
        QPointF t;
        const QPointF p = geo::pointAt(line, s, &t);
        const QPointF n = leftOf(t);
        const double y = yard(s);
        // Only the station's side grows. With 3 tracks yardHalf is 3 * 5.5 + 45 = 61.5, so that
        // side goes from 14 to 61.5 while the other stays at 14.
        const double leftHalf = 14 + (stationSide > 0 ? y * (yardHalf - 14) : 0);
        const double rightHalf = 14 + (stationSide < 0 ? y * (yardHalf - 14) : 0);
        rail.left << p + n * leftHalf;
        rail.right << p - n * rightHalf;
    }
    rail.tracks.push_back(line);
    if (stationLength > 0) {
        for (int k = 1; k <= tracks; ++k) {
            QPolygonF track;
            // The yard tracks cover the station and both tapers, held within the line. Their
            // offset is scaled by yard(s), so track k leaves the main line gradually, runs k * 5.5
            // beside it at the station and comes back.
            const double from = std::max(0.0, stationAt - stationLength / 2 - taper);
            const double to = std::min(total, stationAt + stationLength / 2 + taper);
            for (double s = from; s <= to; s += 10) {
                QPointF t;
                const QPointF p = geo::pointAt(line, s, &t);
                track << p + leftOf(t) * (stationSide * k * trackGap * yard(s));
            }
            rail.tracks.push_back(track);
        }
        // The building's offset lies beyond the outermost track and inside the yard: 3 * 5.5 + 24
        // = 40.5 against an edge at 61.5. stations() places the building from it.
        rail.station = {stationAt, stationLength, stationSide * (tracks * trackGap + 24)};
    }
    // Out along the right edge and back along the left makes one ring; it is then turned if needed
    // so that its signed area is not negative.
    rail.strip = rail.right;
    for (qsizetype k = rail.left.size() - 1; k >= 0; --k)
        rail.strip << rail.left[k];
    if (geo::signedArea(rail.strip) < 0)
        rail.strip = geo::reversed(rail.strip);
    return rail;
}

void Planner::railway(Random r)
{
    const double R = m_radius;
    // Between two avenues, so that it runs along none of them.
    std::vector<double> angles = m_diameterAngles;
    std::sort(angles.begin(), angles.end());
    std::vector<double> gaps;
    // Candidate directions are the middles between neighbouring avenues, in degrees from the
    // river. Keeping 50 to 130 holds the line within 40 degrees of square to the river; avenues at
    // 60 and 100 give 80.
    for (size_t i = 1; i < angles.size(); ++i)
        if ((angles[i] + angles[i - 1]) / 2 >= 50 && (angles[i] + angles[i - 1]) / 2 <= 130)
            gaps.push_back((angles[i] + angles[i - 1]) / 2);
    const double alpha = gaps.empty() ? 90 : r.pick(gaps);
    const double riverAngle = std::atan2(m_river.e1.y(), m_river.e1.x());
    const QPointF dir = heading(riverAngle + radians(alpha)), n = leftOf(dir);
    // Away from the centre, and across the rings rather than along them. The rings are ovals round the
    // middle of the map, reaching about 1.12 of their size along the river.
    const double hubOffset = dot(m_plan.centre - m_middle, n);
    std::vector<double> offsets;
    // Each offset is a distance from the middle of the map along n. It must pass the centre at
    // 0.32 to 0.55 R, stay inside the outermost ring and keep 0.1 R from where a ring runs
    // parallel to the line: a ring of size 0.5 has its side at 0.56 R, which rules out offsets
    // between 0.46 and 0.66 R.
    for (double o = -0.7 * R; o <= 0.7 * R; o += 0.02 * R) {
        bool ok = std::abs(o - hubOffset) >= 0.32 * R && std::abs(o - hubOffset) <= 0.55 * R;
        for (const double ring : m_ringSizes)
            ok = ok && std::abs(std::abs(o) - 1.12 * ring * R) >= 0.1 * R;
        ok = ok && std::abs(o) < 1.12 * m_ringSizes.back() * R;
        if (ok)
            offsets.push_back(o);
    }
    // Without a candidate the loop below would not run and the line would stay empty.
    if (offsets.empty())
        offsets.push_back(hubOffset + 0.4 * R);
    r.shuffle(offsets);
    // Across the river and the avenues at a good angle: the first offset that gives it, or the best.
    const QPolygonF banks[2] = {m_river.bank(-1, kBankToRoad, -m_riverReach, m_riverReach),
                                m_river.bank(1, kBankToRoad, -m_riverReach, m_riverReach)};
    QPolygonF line;
    double bestSine = -1;
    for (size_t k = 0; k < offsets.size() && k < 12 && bestSine < std::sin(radians(50)); ++k) {
        const QPointF through = m_middle + n * offsets[k];
        const double amplitude = 0.04 * R, wave = r.uniform(1.5, 2.0) * R, phase = r.uniform(0, 2 * kPi);
        QPolygonF points;
        for (double s = -2.4 * R; s <= 2.4 * R; s += 20)
            points << through + dir * s + n * (amplitude * std::sin(2 * kPi * s / wave + phase));
        points = keptToMap(points);
        double sine = std::min(leastCrossingSine(points, banks[0]), leastCrossingSine(points, banks[1]));
        // An avenue's sine counts double, so avenues may be crossed at a flatter angle than the
        // river: the target of sin 50, about 0.77, is met by an avenue at about 23 degrees.
        for (const Line& l : m_lines)
            if (l.role == Role::Diameter)
                sine = std::min(sine, 2 * leastCrossingSine(points, l.points));
        if (sine > bestSine) {
            bestSine = sine;
            line = points;
        }
    }
    const geo::Projection nearest = geo::project(line, m_plan.centre);
    const double stationLength = 450 + 300 * std::clamp(m_t, 0.0, 1.0);
    const int tracks = 3 + static_cast<int>(std::round(2 * std::clamp(m_t, 0.0, 1.0)));
    const double stationSide = nearest.side > 0 ? 1 : -1;
    m_rails.push_back(railLine(line, nearest.along, stationLength, stationSide, tracks));

    if (m_t >= 0.45) {
        // A branch from the end of the station, turning away from the centre.
        const double at = nearest.along + stationLength / 2 + 250;
        QPointF t;
        const QPointF start = geo::pointAt(line, at, &t);
        const double turn = -stationSide * radians(r.uniform(30, 45));
        QPointF d = heading(std::atan2(t.y(), t.x()) + turn);
        QPolygonF branch{start};
        double bend = radians(r.uniform(-4, 4));
        // The heading changes by a twentieth of bend at each step of 20, which gives a steady
        // curve. The point that leaves the widened extent is kept, so the branch reaches past the
        // map's edge; 400 steps bound a branch that never gets there.
        for (int k = 0; k < 400; ++k) {
            d = heading(std::atan2(d.y(), d.x()) + bend / 20);
            branch << branch.back() + d * 20;
            if (!m_plan.extent.adjusted(-20, -20, 20, 20).contains(branch.back()))
                break;
        }
        m_rails.push_back(railLine(branch, 0, 0, 0, 0));
    }
    for (const Rail& rail : m_rails) {
        for (const QPolygonF* edge : {&rail.left, &rail.right}) {
            Line e;
            e.role = Role::RailEdge;
            e.points = keptToMap(*edge);
            m_lines.push_back(e);
        }
        for (const QPolygonF& track : rail.tracks)
            m_plan.tracks.push_back(track);
    }
}

} // namespace tl::demo::layout::plan
