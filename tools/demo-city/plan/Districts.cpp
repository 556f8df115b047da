// The districts stage of the plan: the land between the main roads, the river and the railway, each
// with the kind of blocks it holds and the turn of its street grid.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

namespace {

// Districts lie between every other avenue, the river, the railway and the edge; the other avenues,
// the rings and the avenues along the river cross their street grids, so that streets run long.
bool boundsDistricts(const Line& l)
{
    return l.role != Role::Ring && l.role != Role::Chord && !(l.role == Role::Diameter && l.order % 2 == 1);
}

} // namespace

void Planner::districts(Random r)
{
    prepareZones();
    m_mainLineCount = static_cast<int>(m_lines.size());
    {
        const geo::Arrangement all(inputs());
        for (int i = 0; i < m_mainLineCount; ++i)
            m_mainCrossings.push_back(all.crossings(i));
    }
    std::vector<geo::Arrangement::Input> in;
    std::vector<int> lineOf;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!boundsDistricts(m_lines[i])) {
            m_crossed.add(m_lines[i].points, m_lines[i].closed);
            continue;
        }
        in.push_back({m_lines[i].points, m_lines[i].closed});
        lineOf.push_back(static_cast<int>(i));
    }
    for (const Rail& rail : m_rails) {
        m_railGrid.add(rail.left);
        m_railGrid.add(rail.right);
    }
    const geo::Arrangement plan(in);
    for (const geo::Arrangement::Face& f : plan.faces()) {
        if (zoneAt(insidePoint(f)) != Zone::Land)
            continue;
        District d;
        d.ring = f.ring;
        d.bounds = f.ring.boundingRect();
        d.area = f.area;
        d.centroid = geo::areaCentroid(f.ring);
        d.edges = std::make_shared<geo::SegmentGrid>(60);
        d.edges->add(f.ring, true);
        bool byRail = false;
        for (const int e : f.edgeLine)
            byRail |= m_lines[static_cast<size_t>(lineOf[static_cast<size_t>(e)])].role == Role::RailEdge;
        d.works = byRail && r.percent(60);
        d.shift = r.uniform(-0.08, 0.08);
        d.angle = gridAngle(f, lineOf, r);
        m_districts.push_back(std::move(d));
    }
    // Parks: a few blocks of a big district between the centre and the edge.
    const double cityArea = kPi * m_radius * m_radius;
    std::vector<int> candidates;
    for (size_t i = 0; i < m_districts.size(); ++i) {
        const double rn = radial(m_districts[i].centroid);
        if (rn > 0.1 && rn < 0.85 && m_districts[i].area > 0.008 * cityArea)
            candidates.push_back(static_cast<int>(i));
    }
    r.shuffle(candidates);
    for (size_t i = 0; i < candidates.size(); ++i)
        m_districts[static_cast<size_t>(candidates[i])].parkOrder = static_cast<int>(i);
    m_parksWanted = m_t < 0.5 ? 2 : 3;
}

BlockStyle Planner::styleAt(QPointF p, const District* d) const
{
    const double t = std::clamp(m_t, 0.0, 1.0);
    const double rn = radial(p) + (d ? d->shift : 0);
    if (rn < 0.22 + 0.08 * t)
        return BlockStyle::Centre;
    if (d && d->works && m_railGrid.distance(p, 450) < 450)
        return BlockStyle::Works;
    if (rn < 0.4 + 0.35 * t)
        return BlockStyle::Flats;
    return BlockStyle::Private;
}

double Planner::gridAngle(const geo::Arrangement::Face& f, const std::vector<int>& lineOf, Random& r) const
{
    struct Side {
        double angle, length;
    };
    std::vector<Side> sides;
    const qsizetype n = f.ring.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j + 1 < n && f.edgeLine[static_cast<size_t>(j + 1)] == f.edgeLine[static_cast<size_t>(i)])
            ++j;
        const QPointF chord = f.ring[(j + 1) % n] - f.ring[i];
        const int line = lineOf[static_cast<size_t>(f.edgeLine[static_cast<size_t>(i)])];
        const bool road = m_lines[static_cast<size_t>(line)].street();
        sides.push_back({std::atan2(chord.y(), chord.x()), norm(chord) * (road ? 1.5 : 1.0)});
        i = j + 1;
    }
    std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return a.length > b.length; });
    if (sides.empty())
        return 0;
    if (sides.size() > 1 && r.percent(20)) {
        for (size_t k = 1; k < sides.size(); ++k) {
            const double diff = std::abs(std::remainder(sides[k].angle - sides[0].angle, kPi / 2));
            if (diff > radians(20))
                return sides[k].angle;
        }
    }
    return sides[0].angle;
}

} // namespace tl::demo::layout::plan
