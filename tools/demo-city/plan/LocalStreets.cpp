// The local streets stage of the plan: each district's own grid of streets, kept clear of its edges
// and of the main roads they cross, and the pieces the main roads are named in.
#include "plan/Planner.h"

#include <algorithm>
#include <numeric>

namespace tl::demo::layout::plan {

namespace {

// The pieces of the line inside the district (and outside its park) that keep clear of the
// district's edges and meet them at a fair angle, each reaching kOvershoot past the edges it ends at.
void clip(const QPolygonF& line, const District& d, const QPolygonF& hole, double clearance, double minimum,
          std::vector<QPolygonF>& out)
{
    // Where the line meets an edge: the distance along the line, and the sine of the angle between
    // them.
    struct Cut {
        double s, sine;
    };
    std::vector<Cut> cuts;
    double start = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i];
        const double segment = norm(b - a);
        // Quick test before the exact one. The rectangles are widened because a level or upright
        // segment has one without height or width, which QRectF::intersects does not count as
        // meeting anything.
        const QRectF box = QRectF(a, b).normalized().adjusted(-1, -1, 1, 1);
        // An empty hole has no edges and adds no cuts.
        for (const QPolygonF* ring : {&d.ring, &hole}) {
            const qsizetype n = ring->size();
            for (qsizetype k = 0; k < n; ++k) {
                const QPointF c = (*ring)[k], e = (*ring)[(k + 1) % n];
                if (!box.intersects(QRectF(c, e).normalized().adjusted(-0.01, -0.01, 0.01, 0.01)))
                    continue;
                double ta, tb;
                if (geo::segmentsCross(a, b, c, e, &ta, &tb))
                    cuts.push_back({start + ta * segment, std::abs(cross(unit(b - a), unit(e - c)))});
            }
        }
        start += segment;
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.s < y.s; });
    // Looks at the stretches between neighbouring cuts, so the parts before the first and after
    // the last are never kept. The line must therefore begin and end outside the district, which
    // grid() sees to by running 60 past it.
    for (size_t k = 1; k < cuts.size(); ++k) {
        const double s0 = cuts[k - 1].s, s1 = cuts[k].s;
        if (s1 - s0 < minimum)
            continue;
        // Whether a stretch is inside is decided by its middle point and not by counting cuts, so
        // a cut found twice at a shared corner does not turn inside into outside.
        const QPointF middle = geo::pointAt(line, (s0 + s1) / 2);
        if (!geo::contains(d.ring, middle) || (!hole.isEmpty() && geo::contains(hole, middle)))
            continue;
        // A sine of 0.5 is 30 degrees; a street meeting the edge more sharply than that is
        // dropped.
        if (cuts[k - 1].sine < 0.5 || cuts[k].sine < 0.5)
            continue;
        // Near its ends it may come closer, as a street meeting the edge at half a right angle does.
        bool clear = true;
        // Checked every 10 along the stretch. With a clearance of 40, a point 20 from its end
        // needs 0.45 * 20 = 9, and one 100 from both ends the full 40.
        for (double s = s0 + 5; s < s1 - 5 && clear; s += 10) {
            const double needed = std::min(clearance, 0.45 * std::min(s - s0, s1 - s));
            clear = d.edges->distance(geo::pointAt(line, s), needed) >= needed;
        }
        // The extra length at both ends makes the street truly cross the edge it ends at, instead
        // of stopping on it or just short of it through rounding.
        if (clear)
            out.push_back(geo::subLine(line, s0 - kOvershoot, s1 + kOvershoot));
    }
}

} // namespace

// Draws the spacing, offsets and bend of a district's grid once. localStreets() keeps the result
// through its rounds and changes only the density, so a grid keeps its character while its streets
// move closer or further apart.
Planner::GridPlan Planner::gridPlan(const District& d, Random r) const
{
    GridPlan g;
    const double grow = 1 + 0.1 * std::clamp(m_t, 0.0, 1.0);
    switch (styleAt(d.centroid, &d)) {
    case BlockStyle::Centre:
        g.a = r.uniform(140, 200) * grow;
        g.b = r.uniform(100, 140) * grow;
        break;
    case BlockStyle::Flats:
        g.a = r.uniform(180, 260) * grow;
        g.b = r.uniform(130, 180) * grow;
        break;
    case BlockStyle::Works:
        g.a = r.uniform(200, 320);
        g.b = r.uniform(140, 200);
        break;
    case BlockStyle::Private:
        g.a = r.uniform(150, 220);
        g.b = r.uniform(72, 92);
        break;
    }
    // A first street 0.3 to 0.7 of a cell in from the district's edge does not run right along it.
    g.phaseA = r.uniform(0.3, 0.7);
    g.phaseB = r.uniform(0.3, 0.7);
    if (r.percent(35)) {
        const double reach = std::max(d.bounds.width(), d.bounds.height()) / 2;
        // The bend shifts a street sideways by bend * u * u, so its slope at u is 2 * bend * u. A
        // reach of 500 and a draw of 0.2 give 0.0002, which is a slope of 0.2 and a shift of 50 at
        // the far end. The floor of 200 keeps small districts from bending too sharply.
        g.bend = (r.percent(50) ? 1 : -1) * r.uniform(0.12, 0.22) / (2 * std::max(reach, 200.0));
    }
    return g;
}

// Splits a piece from clip() at the main roads inside the district, tests each part by itself and
// joins the good neighbours again, so one street can run on over a crossing while a bad part is
// left out.
void Planner::crossMainRoads(const QPolygonF& piece, double clearance, double minimum,
                             std::vector<QPolygonF>& out) const
{
    const double total = geo::length(piece);
    // The piece still carries its overshoot, so its real ends lie kOvershoot in from both. Those
    // ends count as square crossings, since clip() has already tested their angles.
    std::vector<double> stops{kOvershoot}, sines{1.0};
    {
        std::vector<std::pair<double, double>> cuts;
        double start = 0;
        for (qsizetype i = 1; i < piece.size(); ++i) {
            const double segment = norm(piece[i] - piece[i - 1]);
            for (const auto& c : m_crossed.crossings(piece[i - 1], piece[i])) {
                const double s = start + c.t * segment;
                // A crossing within the overshoot is beyond the street's real end and does not
                // split it.
                if (s > kOvershoot && s < total - kOvershoot)
                    cuts.push_back({s, c.sine});
            }
            start += segment;
        }
        std::sort(cuts.begin(), cuts.end());
        for (const auto& [s, sine] : cuts) {
            stops.push_back(s);
            sines.push_back(sine);
        }
    }
    stops.push_back(total - kOvershoot);
    sines.push_back(1.0);
    // Two ends and n crossings make n + 1 parts, and part j lies between stops j and j + 1.
    const size_t parts = stops.size() - 1;
    std::vector<bool> good(parts, false);
    for (size_t j = 0; j < parts; ++j) {
        const double a = stops[j], b = stops[j + 1];
        bool ok = b - a >= 0.5 * minimum && sines[j] >= 0.5 && sines[j + 1] >= 0.5;
        // Where it crosses one, the road it crosses is near; any other must keep its distance.
        for (double s = a; s <= b && ok; s += 10) {
            // The piece's own ends count as very far away, so only a crossing loosens the rule.
            // With a clearance of 50, a point 40 from a crossing needs 0.45 * 40 = 18, and at the
            // crossing itself nothing is needed.
            const double fromCut = std::min(j == 0 ? 1e9 : s - a, j + 1 == parts ? 1e9 : b - s);
            const double needed = std::min(clearance, 0.45 * fromCut);
            ok = needed <= 0 || m_crossed.distance(geo::pointAt(piece, s), needed) >= needed;
        }
        good[j] = ok;
    }
    for (size_t j = 0; j < parts;) {
        if (!good[j]) {
            ++j;
            continue;
        }
        // Joins a run of good parts. Good, good, bad, good gives one street from stop 0 to stop 2
        // and another from stop 3 to stop 4.
        size_t k = j;
        while (k + 1 < parts && good[k + 1])
            ++k;
        const double s0 = stops[j], s1 = stops[k + 1];
        // Single parts passed with half the minimum, but the joined street must reach 0.6 of it.
        if (s1 - s0 >= 0.6 * minimum)
            out.push_back(geo::subLine(piece, s0 - kOvershoot, s1 + kOvershoot));
        j = k + 1;
    }
}

// Lays the streets of one district for the given density, a factor on the spacing, so a higher one
// gives fewer streets. It also sets d.park, or leaves it empty when none was asked for or none
// fits.
std::vector<QPolygonF> Planner::grid(District& d, const GridPlan& g, double density, bool park) const
{
    std::vector<QPolygonF> out;
    const double a = g.a * density, b = g.b * density;
    const QPointF e1 = heading(d.angle), e2 = leftOf(e1);
    const QPointF o = d.centroid;
    // u runs along the grid's main direction and v across it, from the centroid; the bend is added
    // to v. The loop below takes the same term off again, so the limits of v hold for the bent
    // streets.
    const auto toPlan = [&](double u, double v) { return o + e1 * u + e2 * (v + g.bend * u * u); };
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (const QPointF& p : d.ring) {
        const double u = dot(p - o, e1), v = dot(p - o, e2) - g.bend * u * u;
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    std::vector<double> vs, us;
    // With vmin -200, vmax 200, spacing 100 and phase 0.5 the streets lie at -150, -50, 50 and
    // 150.
    for (double v = vmin + g.phaseB * b; v < vmax; v += b)
        vs.push_back(v);
    for (double u = umin + g.phaseA * a; u < umax; u += a)
        us.push_back(u);
    // Less than half the spacing, so that a street in the middle between two others could still
    // pass. Spacings of 200 and 100 give a clearance of 42 and a minimum length of 60.
    const double clearance = 0.42 * std::min(a, b);
    const double minimum = std::max(60.0, 0.6 * std::min(a, b));

    // The park: the cells between two or three streets each way nearest the middle that lie well
    // inside the district.
    d.park.clear();
    // A second, smaller size is tried only if the first found no place. With a = 200 and b = 80
    // the park spans 3 by 4 cells at first, then 2 by 3.
    for (int size = 0; park && size < 2 && d.park.isEmpty(); ++size) {
        const int du = (a > 220 ? 2 : 3) - size, dv = (b < 100   ? 4
                                                       : b < 150 ? 3
                                                                 : 2) -
                                                      (size && b < 150 ? 1 : 0);
        double best = 1e300;
        for (size_t i = 0; i + du < us.size(); ++i)
            for (size_t j = 0; j + dv < vs.size(); ++j) {
                const double u0 = us[i], u1 = us[i + du], v0 = vs[j], v1 = vs[j + dv];
                const QPointF mid = toPlan((u0 + u1) / 2, (v0 + v1) / 2);
                const double distance = norm(mid - o);
                // Places no nearer than the best so far are passed over before the costly ring
                // test.
                if (distance >= best)
                    continue;
                QPolygonF ring;
                // A straight cell needs just its corners; a bent one gets 8 points a side to
                // follow its streets. The ring lies 1 inside the streets round it, so they pass
                // beside the park and the ones between them are cut by it.
                const int steps = g.bend != 0 ? 8 : 1;
                for (int k = 0; k < steps; ++k)
                    ring << toPlan(u0 + 1 + (u1 - u0 - 2) * k / steps, v0 + 1);
                for (int k = 0; k < steps; ++k)
                    ring << toPlan(u1 - 1, v0 + 1 + (v1 - v0 - 2) * k / steps);
                for (int k = 0; k < steps; ++k)
                    ring << toPlan(u1 - 1 - (u1 - u0 - 2) * k / steps, v1 - 1);
                for (int k = 0; k < steps; ++k)
                    ring << toPlan(u0 + 1, v1 - 1 - (v1 - v0 - 2) * k / steps);
                bool inside = true;
                // Each point of the ring must keep 0.4 of a cell from the district's edge and from
                // the main roads that cross it.
                for (const QPointF& p : ring)
                    inside = inside && geo::contains(d.ring, p) && d.edges->distance(p, 0.4 * a) >= 0.4 * a &&
                             m_crossed.distance(p, 0.4 * a) >= 0.4 * a;
                if (!inside)
                    continue;
                best = distance;
                d.park = geo::signedArea(ring) < 0 ? geo::reversed(ring) : ring;
            }
    }

    std::vector<QPolygonF> pieces;
    for (const double v : vs) {
        QPolygonF line;
        // Without a bend one step covers the whole length and the line has two points. The 1e-9 in
        // the loop keeps the last point from being lost to rounding, and the check after it adds
        // the point if it is lost all the same.
        const double step = g.bend != 0 ? 30 : (umax - umin + 120);
        for (double u = umin - 60; u <= umax + 60 + 1e-9; u += step)
            line << toPlan(u, v);
        if (line.size() < 2)
            line << toPlan(umax + 60, v);
        clip(line, d, d.park, clearance, minimum, pieces);
    }
    // At a fixed u the bend is a constant shift, so these streets are straight and need two points
    // even in a bent grid.
    for (const double u : us)
        clip(QPolygonF{toPlan(u, vmin - 60), toPlan(u, vmax + 60)}, d, d.park, clearance, minimum, pieces);
    for (const QPolygonF& p : pieces)
        crossMainRoads(p, clearance, minimum, out);
    return out;
}

// Cuts the main roads into the stretches that are named one by one. Needs the line count and
// crossings stored by districts(), which index m_lines as it was then, so lines added later do not
// disturb them.
std::vector<Piece> Planner::mainPieces() const
{
    std::vector<Piece> out;
    for (int i = 0; i < m_mainLineCount; ++i) {
        const Line& l = m_lines[static_cast<size_t>(i)];
        if (!l.street())
            continue;
        const double total = l.length();
        std::vector<double> cuts;
        const auto& crossings = m_mainCrossings[static_cast<size_t>(i)];
        const auto roleOf = [&](int other) { return m_lines[static_cast<size_t>(other)].role; };
        // An avenue 1000 long that crosses another at 500 and the outer ring at 100 and 900
        // becomes four pieces: 0 to 100, 100 to 500, 500 to 900 and 900 to 1000.
        if (l.role == Role::Diameter) {
            // The crossing with another avenue nearest the centre, and the outer ring.
            double centre = -1, best = 1e300;
            std::vector<double> outer;
            for (const auto& c : crossings) {
                if (roleOf(c.other) == Role::Diameter) {
                    // An avenue may cross several others; the crossing nearest the centre is the
                    // one that cuts it.
                    const double d = norm(geo::pointAt(l.points, c.along) - m_plan.centre);
                    if (d < best) {
                        best = d;
                        centre = c.along;
                    }
                }
                if (roleOf(c.other) == Role::Ring &&
                    m_lines[static_cast<size_t>(c.other)].order == m_ringCount - 1)
                    outer.push_back(c.along);
            }
            if (centre >= 0)
                cuts.push_back(centre);
            for (const double s : outer)
                cuts.push_back(s);
        } else if (l.role == Role::Ring) {
            // A ring is cut at each avenue it crosses.
            for (const auto& c : crossings)
                if (roleOf(c.other) == Role::Diameter)
                    cuts.push_back(c.along);
        } else if (l.role == Role::Embankment) {
            // An embankment is cut at most once, at the avenue nearest the middle of its length.
            double best = 1e300, middle = -1;
            for (const auto& c : crossings)
                if (roleOf(c.other) == Role::Diameter && std::abs(c.along - total / 2) < best) {
                    best = std::abs(c.along - total / 2);
                    middle = c.along;
                }
            if (middle >= 0)
                cuts.push_back(middle);
        }
        // The cuts may have been collected out of order, and the pieces below are built between
        // neighbours.
        std::sort(cuts.begin(), cuts.end());
        if (l.closed) {
            // A ring's pieces run from cut to cut, the last one past the first vertex.
            for (size_t k = 0; k < cuts.size(); ++k) {
                const double s0 = cuts[k];
                // The last piece may end beyond the line's length. On a ring of 100 with cuts at
                // 20 and 70 the pieces are 20 to 70 and 70 to 120; a single cut at 20 gives 20 to
                // 120, the full round.
                const double s1 = k + 1 < cuts.size() ? cuts[k + 1] : cuts[0] + total;
                out.push_back({i, s0, s1});
            }
            if (cuts.empty())
                out.push_back({i, 0, total});
            continue;
        }
        double s0 = 0;
        for (const double c : cuts) {
            // A stretch of 1 or less gets no piece, but the start still moves on to the cut.
            if (c - s0 > 1)
                out.push_back({i, s0, c});
            s0 = c;
        }
        out.push_back({i, s0, total});
    }
    return out;
}

int Planner::squareCount() const
{
    int n = 0;
    for (const QString& name : m_names)
        n += streetKindOf(name) == StreetKind::Square;
    return n;
}

// Searches for a density at which all the grids together give about as many streets as there are
// names left, then adds the parks' edges and the streets to m_lines. Needs the districts with
// their park order, the names and the main crossings.
void Planner::localStreets(Random r)
{
    std::vector<GridPlan> gridPlans;
    // The fork number is the district's index, as one plan is added per district.
    for (const District& d : m_districts)
        gridPlans.push_back(gridPlan(d, r.fork(gridPlans.size())));
    const int mainPieceCount = static_cast<int>(mainPieces().size());
    // With 200 names, 40 main pieces and 5 squares, 200 - 40 - 10 = 150 names are left, and the
    // target is 0.92 of that, 138.
    const int wanted = static_cast<int>(m_names.size());
    // Room for the squares, each of which may cut a street in three.
    const int target = std::max(20, static_cast<int>(0.92 * (wanted - mainPieceCount - 2 * squareCount())));
    double density = 1.0;
    std::vector<QPolygonF> lines;
    for (int round = 0; round < 8; ++round) {
        lines.clear();
        // Parks go to the districts in their turn, as long as parks are wanted and fit.
        std::vector<size_t> order(m_districts.size());
        std::iota(order.begin(), order.end(), 0);
        // Cast to unsigned, a negative parkOrder becomes a huge number, so districts that are no
        // candidates come last.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return static_cast<unsigned>(m_districts[a].parkOrder) <
                   static_cast<unsigned>(m_districts[b].parkOrder);
        });
        int parks = 0;
        // Stored by district index, so the order of the lines does not depend on the order in
        // which parks were handed out.
        std::vector<std::vector<QPolygonF>> byDistrict(m_districts.size());
        for (const size_t i : order) {
            const bool park = m_districts[i].parkOrder >= 0 && parks < m_parksWanted;
            byDistrict[i] = grid(m_districts[i], gridPlans[i], density, park);
            // Counts the parks that found a place, so a district where none fits passes its turn
            // to the next.
            parks += !m_districts[i].park.isEmpty();
        }
        for (std::vector<QPolygonF>& ls : byDistrict)
            for (QPolygonF& l : ls)
                lines.push_back(std::move(l));
        const int count = static_cast<int>(lines.size());
        // A target of 138 accepts from 129 to 138 lines.
        if (count <= target && count >= 0.93 * target)
            break;
        // Twice the target multiplies the spacing by 2 to the power 0.8, about 1.74; too few lines
        // shrink it. The limits keep the grids from getting far too tight or too wide.
        const double next =
            std::clamp(density * std::pow(static_cast<double>(std::max(count, 1)) / target, 0.8), 0.85, 3.0);
        // Held at a limit, the density no longer moves and another round would give the same
        // lines.
        if (std::abs(next - density) < 1e-3)
            break;
        density = next;
    }
    // Too many after all: the shortest go.
    const int room = std::max(0, wanted - mainPieceCount - 2 * squareCount());
    if (static_cast<int>(lines.size()) > room) {
        std::stable_sort(lines.begin(), lines.end(), [](const QPolygonF& x, const QPolygonF& y) {
            return geo::length(x) > geo::length(y);
        });
        lines.resize(static_cast<size_t>(room));
    }
    // The park's edge closes it even where a street round it was left out.
    for (const District& d : m_districts)
        if (!d.park.isEmpty()) {
            // Done after the rounds, because grid() clears and chooses the park anew in each of
            // them.
            m_parkTests.emplace_back(d.park);
            Line edge;
            edge.role = Role::Park;
            edge.closed = true;
            edge.points = d.park;
            m_lines.push_back(std::move(edge));
        }
    for (QPolygonF& l : lines) {
        Line local;
        local.role = Role::Local;
        local.points = std::move(l);
        // Slightly more than the overshoot that clip() and crossMainRoads() left at the ends of
        // the line.
        local.trim = kOvershoot + 2;
        m_lines.push_back(std::move(local));
    }
}

} // namespace tl::demo::layout::plan
