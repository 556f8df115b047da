/*
 * Measures, cuts and reshapes polylines and rings, mostly in free functions that keep no state.
 * The insets expect counter-clockwise rings, because leftOf() of an edge's direction then points
 * inwards. insetRingSafely() chains three steps: insetRing() moves the edges, goodInset() checks
 * the outcome, and insetByCutting() takes over when the check fails. Two classes keep an index for
 * repeated queries: SegmentGrid has to be filled through add() before distance() or crossings()
 * can find anything, while RingTest sorts its edges in the constructor.
 */
#include "Geometry.h"

#include <QPainterPath>

#include <algorithm>

namespace tl::demo::geo {

double length(const QPolygonF& line)
{
    // Stays 0 for a line of fewer than two points, as the loop then has no segment to add.
    double total = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        total += norm(line[i] - line[i - 1]);
    return total;
}

QPointF pointAt(const QPolygonF& line, double s, QPointF* tangent)
{
    // Without a segment there is no direction, so the tangent falls back to the x axis, the same
    // fallback unit() uses for a zero vector.
    if (line.size() < 2) {
        if (tangent)
            *tangent = QPointF(1, 0);
        return line.isEmpty() ? QPointF() : line.front();
    }
    double start = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF d = line[i] - line[i - 1];
        const double segment = norm(d);
        // The last segment takes whatever is left, so an s past the end lands here and is clamped
        // to the end point; a negative s is clamped in the first segment. For (0,0), (10,0),
        // (10,5) and s = 12, the first segment ends at 10, the second starts there, and t = 2
        // gives (10,2).
        if (s <= start + segment || i + 1 == line.size()) {
            const QPointF u = segment > 0 ? d / segment : QPointF(1, 0);
            if (tangent)
                *tangent = u;
            const double t = std::clamp(s - start, 0.0, segment);
            return line[i - 1] + u * t;
        }
        start += segment;
    }
    return line.back();
}

QPolygonF subLine(const QPolygonF& line, double s0, double s1)
{
    QPolygonF out;
    if (line.size() < 2)
        return line;
    out << pointAt(line, s0);
    double start = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        start += norm(line[i] - line[i - 1]);
        // Keeps only vertices strictly between the two cuts. The tolerance avoids doubling a
        // vertex that a cut falls on, and the last vertex is left out because pointAt() supplies
        // the end.
        if (start > s0 + 1e-9 && start < s1 - 1e-9 && i + 1 < line.size())
            out << line[i];
    }
    out << pointAt(line, s1);
    return out;
}

QPolygonF reversed(const QPolygonF& line)
{
    QPolygonF out(line.rbegin(), line.rend());
    return out;
}

QPolygonF densified(const QPolygonF& line, double step)
{
    QPolygonF out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i > 0) {
            const QPointF d = line[i] - line[i - 1];
            // A segment of 25 with a step of 10 gives 3 pieces, hence two new points at one and
            // two thirds. The step must be above zero.
            const int pieces = static_cast<int>(std::ceil(norm(d) / step));
            for (int k = 1; k < pieces; ++k)
                out << line[i - 1] + d * (static_cast<double>(k) / pieces);
        }
        out << line[i];
    }
    return out;
}

QPolygonF offsetLine(const QPolygonF& line, double offset)
{
    QPolygonF out;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        // An end point has one neighbour and takes the direction of its only segment. The first
        // point reads line[1], so a line that isn't empty needs at least two points.
        const QPointF before = i > 0 ? unit(line[i] - line[i - 1]) : unit(line[1] - line[0]);
        const QPointF after = i + 1 < n ? unit(line[i + 1] - line[i]) : before;
        QPointF normal = leftOf(unit(before + after));
        // This is the cosine of half the turn. Dividing by it lengthens the bisector so that both
        // neighbouring segments move by the full offset: a right-angle bend has 0.707 and moves
        // its vertex 1.41 offsets. The floor of 0.5 caps the move at two offsets, reached at a
        // turn of 120 degrees.
        const double cosine = dot(normal, leftOf(after));
        // Sharp bends are cut short rather than mitred far out.
        normal /= std::max(cosine, 0.5);
        out << line[i] + normal * offset;
    }
    return out;
}

Projection project(const QPolygonF& line, QPointF p)
{
    Projection best;
    best.distance = 1e300;
    double start = 0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], d = line[i] - a;
        const double segment = norm(d);
        const double t = segment > 0 ? std::clamp(dot(p - a, d) / (segment * segment), 0.0, 1.0) : 0.0;
        const QPointF q = a + d * t;
        const double distance = norm(p - q);
        // The strict comparison lets the earlier segment win a tie, as happens when the nearest
        // point is a shared vertex.
        if (distance < best.distance) {
            best.distance = distance;
            best.along = start + t * segment;
            // The cross product grows with the segment's length, so only its sign is meaningful,
            // not its size.
            best.side = cross(d, p - a);
        }
        start += segment;
    }
    return best;
}

double signedArea(const QPolygonF& ring)
{
    // Sums the cross products of neighbouring vertices, each twice the signed area of a triangle
    // with the origin. The ring (0,0), (2,0), (2,1), (0,1) sums to 4 and so has area 2; walked the
    // other way it gives -2.
    double twice = 0;
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i)
        twice += cross(ring[i], ring[(i + 1) % n]);
    return twice / 2;
}

QPointF areaCentroid(const QPolygonF& ring)
{
    double twice = 0, cx = 0, cy = 0;
    const qsizetype n = ring.size();
    if (n == 0)
        return {};
    const QPointF o = ring.front(); // relative to a vertex, for precision far from the origin
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = ring[i] - o, b = ring[(i + 1) % n] - o;
        const double c = cross(a, b);
        twice += c;
        cx += (a.x() + b.x()) * c;
        cy += (a.y() + b.y()) * c;
    }
    // A ring with almost no area would divide by nearly zero, so the middle of its bounding box
    // stands in.
    if (std::abs(twice) < 1e-9)
        return ring.boundingRect().center();
    // Each triangle's centroid is (a + b) / 3 and its weight c / 2; dividing by 3 * twice brings
    // both factors in. The sign of the area cancels, so the ring may run either way round.
    return o + QPointF(cx, cy) / (3 * twice);
}

bool contains(const QPolygonF& ring, QPointF p)
{
    bool inside = false;
    const qsizetype n = ring.size();
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const QPointF a = ring[i], b = ring[j];
        // Counts the edges crossed by a ray from p towards larger x; an odd count means inside.
        // Comparing with > on both ends makes an edge own just one of its end heights, so a vertex
        // level with p isn't counted twice. It also rules out horizontal edges, which would divide
        // by zero below.
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

double distanceToRing(const QPolygonF& ring, QPointF p)
{
    // Measures to the outline, so a point inside gets a positive distance too. An empty ring
    // returns this huge start value.
    double best = 1e300;
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = ring[i], d = ring[(i + 1) % n] - a;
        const double dd = dot(d, d);
        const double t = dd > 0 ? std::clamp(dot(p - a, d) / dd, 0.0, 1.0) : 0.0;
        best = std::min(best, norm(p - (a + d * t)));
    }
    return best;
}

namespace {

// One edge of a ring during insetting. p and t describe the moved line, whose ends stay open until
// corner() meets it with its neighbours; d and origin limit how far from the old vertex such a
// meeting may lie.
struct OffsetEdge {
    QPointF p; // a point of the moved edge: its original start moved inwards
    QPointF t; // unit direction
    double d;
    QPointF origin; // the original start vertex
};

// Where the moved edges a (before) and b (after) meet: one point, or two where they run parallel or
// meet too far out.
void corner(const OffsetEdge& a, const OffsetEdge& b, QPolygonF& out)
{
    // The sine of the turn between the two unit directions; near zero the lines have no usable
    // meeting point.
    const double c = cross(a.t, b.t);
    if (std::abs(c) > 1e-3) {
        // The distance along a from a.p to the meeting point. With an inset of 1, an edge along x
        // from (0,0) moves to (0,1), and an edge going up from (10,0) moves to (9,0); c is 1, s is
        // 9, and the corner is (9,1).
        const double s = cross(b.p - a.p, b.t) / c;
        const QPointF q = a.p + a.t * s;
        if (norm(q - b.origin) <= 6 * std::max({a.d, b.d, 1.0})) {
            out << q;
            return;
        }
    }
    // Parallel edges (or a spike): step from one to the other.
    const QPointF onA = a.p + a.t * dot(b.p - a.p, a.t);
    // The foot of b.p on a's line. Edges in one line with equal insets yield a single point here;
    // unequal insets add b.p as the second end of the step.
    out << onA;
    if (norm(onA - b.p) > 1e-6)
        out << b.p;
}

} // namespace

QPolygonF insetRing(const QPolygonF& ring, const std::vector<double>& inset)
{
    const int n = static_cast<int>(ring.size());
    if (n < 3)
        return {};
    std::vector<OffsetEdge> edges;
    edges.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QPointF a = ring[i], b = ring[(i + 1) % n];
        // An edge of no length has no direction to move along. Its inset is skipped with it, which
        // is why the inset is stored in the edge rather than looked up by position later.
        if (norm(b - a) < 1e-6)
            continue;
        const QPointF t = unit(b - a);
        const double d = inset[static_cast<size_t>(i)];
        edges.push_back({a + leftOf(t) * d, t, d, a});
    }
    // A round either returns or drops at least one edge, so n rounds are enough. Dropping makes
    // new neighbours, whose corners have to be worked out afresh.
    for (int round = 0; round < n && edges.size() >= 3; ++round) {
        const size_t m = edges.size();
        std::vector<QPolygonF> corners(m);
        // corners[k] is where edge k starts, between edge k - 1 and edge k; the added m keeps the
        // index from going below zero.
        for (size_t k = 0; k < m; ++k)
            corner(edges[(k + m - 1) % m], edges[k], corners[k]);
        std::vector<bool> keep(m, true);
        bool dropped = false;
        for (size_t k = 0; k < m; ++k) {
            const QPointF from = corners[k].back(), to = corners[(k + 1) % m].front();
            // Edge k now runs from the last point of its start corner to the first point of its
            // end corner. If that no longer points along its direction, the neighbours have met in
            // front of it and it is swallowed.
            if (dot(to - from, edges[k].t) <= 1e-6) {
                keep[k] = false;
                dropped = true;
            }
        }
        if (!dropped) {
            QPolygonF out;
            for (const QPolygonF& c : corners)
                out += c;
            // A result of at most one square unit, or one turned inside out with negative area,
            // counts as collapsed.
            if (signedArea(out) <= 1.0)
                return {};
            return out;
        }
        std::vector<OffsetEdge> left;
        for (size_t k = 0; k < m; ++k)
            if (keep[k])
                left.push_back(edges[k]);
        edges = std::move(left);
    }
    return {};
}

namespace {

// An inset is good when it is a simple ring inside the original that keeps its distance from every edge.
bool goodInset(const QPolygonF& out, const QPolygonF& ring, const std::vector<double>& inset)
{
    const qsizetype n = out.size(), m = ring.size();
    if (n < 3 || signedArea(out) <= 1.0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = out[i];
        if (!contains(ring, p))
            return false;
        for (qsizetype k = 0; k < m; ++k) {
            const QPointF a = ring[k], d = ring[(k + 1) % m] - a;
            const double dd = dot(d, d);
            const double t = dd > 0 ? std::clamp(dot(p - a, d) / dd, 0.0, 1.0) : 0.0;
            // Each edge has its own inset, so each is measured separately. Half a unit of slack is
            // granted: an inset of 4 accepts a distance of 3.5.
            if (norm(p - (a + d * t)) < inset[static_cast<size_t>(k)] - 0.5)
                return false;
        }
        // Neighbouring edges share a vertex and would count as crossing, so the search starts two
        // edges on. The first and last edge are neighbours as well, hence the exception below.
        for (qsizetype j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            double ta, tb;
            if (segmentsCross(out[i], out[(i + 1) % n], out[j], out[(j + 1) % n], &ta, &tb))
                return false;
        }
    }
    return true;
}

// The ring with a band of each edge's inset cut away, for the shapes the edge offsets get wrong.
QPolygonF insetByCutting(const QPolygonF& ring, const std::vector<double>& inset)
{
    QPainterPath face;
    face.addPolygon(ring);
    face.closeSubpath();
    QPainterPath cut;
    // Bands overlap at corners. With winding fill they add up to one area, where the odd-even rule
    // would leave the overlaps uncut.
    cut.setFillRule(Qt::WindingFill);
    const qsizetype n = ring.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF a = ring[k], b = ring[(k + 1) % n];
        const double d = inset[static_cast<size_t>(k)];
        // t lengthens the band by the inset beyond both ends, and l gives it the inset on both
        // sides, so the corners between bands are covered too.
        const QPointF t = unit(b - a) * d, l = leftOf(unit(b - a)) * d;
        cut.addPolygon(QPolygonF{a - t - l, b + t - l, b + t + l, a - t + l});
        cut.closeSubpath();
    }
    QPolygonF best;
    for (QPolygonF p : face.subtracted(cut).toSubpathPolygons()) {
        // Painter paths close a polygon by repeating its first point, while rings here carry no
        // closing vertex.
        if (p.size() > 1 && p.front() == p.back())
            p.removeLast();
        // Cutting may split the ring into several pieces; only the largest is kept. Absolute areas
        // are compared because the pieces may run either way round.
        if (std::abs(signedArea(p)) > std::abs(signedArea(best)))
            best = p;
    }
    if (signedArea(best) < 0)
        best = reversed(best);
    return signedArea(best) > 1.0 ? best : QPolygonF();
}

} // namespace

QPolygonF insetRingSafely(const QPolygonF& ring, const std::vector<double>& inset)
{
    // When insetRing() returns an empty ring, goodInset() rejects it, so a collapsed ring also
    // gets its chance with the cutting.
    const QPolygonF out = insetRing(ring, inset);
    return goodInset(out, ring, inset) ? out : insetByCutting(ring, inset);
}

QPolygonF band(const QPolygonF& line, double halfWidth)
{
    // Goes forward along the right side and back along the left, which is counter-clockwise on a
    // straight line: (0,0) to (10,0) with half width 2 gives (0,-2), (10,-2), (10,2), (0,2). Needs
    // two points, as offsetLine() does.
    QPolygonF out = offsetLine(line, -halfWidth);
    const QPolygonF left = offsetLine(line, halfWidth);
    for (qsizetype i = left.size() - 1; i >= 0; --i)
        out << left[i];
    if (signedArea(out) < 0)
        out = reversed(out);
    return out;
}

bool segmentsCross(QPointF a0, QPointF a1, QPointF b0, QPointF b1, double* ta, double* tb)
{
    const QPointF r = a1 - a0, s = b1 - b0;
    const double denominator = cross(r, s);
    if (std::abs(denominator) < 1e-12 * norm(r) * norm(s))
        return false;
    const QPointF q = b0 - a0;
    // Solves a0 + r * t = b0 + s * u. For (0,0)-(4,0) and (1,-1)-(1,3) the denominator is 16 and
    // both t and u are 4 / 16 = 0.25. Touching at an end counts as crossing, and ta and tb are
    // written only when the result is true.
    const double t = cross(q, s) / denominator, u = cross(q, r) / denominator;
    constexpr double e = 1e-9;
    if (t < -e || t > 1 + e || u < -e || u > 1 + e)
        return false;
    *ta = std::clamp(t, 0.0, 1.0);
    *tb = std::clamp(u, 0.0, 1.0);
    return true;
}

QPolygonF Box::ring() const
{
    return QPolygonF{at(-halfU, -halfV), at(halfU, -halfV), at(halfU, halfV), at(-halfU, halfV)};
}

QRectF Box::bounds() const
{
    // The half sizes projected on the x and y axes. With u = (0.6, 0.8), halfU = 10 and halfV = 5,
    // ex is 6 + 4 = 10 and ey is 8 + 3 = 11.
    const double ex = std::abs(u.x()) * halfU + std::abs(u.y()) * halfV;
    const double ey = std::abs(u.y()) * halfU + std::abs(u.x()) * halfV;
    return QRectF(centre.x() - ex, centre.y() - ey, 2 * ex, 2 * ey);
}

bool Box::contains(QPointF p) const
{
    const QPointF d = p - centre;
    return std::abs(dot(d, u)) <= halfU && std::abs(dot(d, v())) <= halfV;
}

bool Box::overlaps(const Box& o, double margin) const
{
    // Each box takes half the margin on every side, so together they demand the whole margin
    // between them.
    const double h = margin / 2;
    const QPointF d = o.centre - centre;
    const QPointF axes[4] = {u, v(), o.u, o.v()};
    // Two rectangles are apart exactly when their projections are apart on one of their side
    // directions, so four axes settle it. Two aligned boxes of halfU 5 with centres 13 apart and
    // margin 4 reach 7 + 7 = 14, so they overlap despite a gap of 3.
    for (const QPointF& axis : axes) {
        const double r1 = (halfU + h) * std::abs(dot(u, axis)) + (halfV + h) * std::abs(dot(v(), axis));
        const double r2 =
            (o.halfU + h) * std::abs(dot(o.u, axis)) + (o.halfV + h) * std::abs(dot(o.v(), axis));
        if (std::abs(dot(d, axis)) > r1 + r2)
            return false;
    }
    return true;
}

bool boxInside(const Box& box, const QPolygonF& ring, double margin)
{
    Box grown = box;
    grown.halfU += margin;
    grown.halfV += margin;
    const QPolygonF corners = grown.ring();
    for (int i = 0; i < 4; ++i) {
        if (!contains(ring, corners[i]) || !contains(ring, (corners[i] + corners[(i + 1) % 4]) / 2))
            return false;
    }
    // The corners and edge middles can all be inside while a narrow notch of the ring pokes in
    // between them; a ring vertex within the grown box reveals it.
    for (const QPointF& p : ring)
        if (grown.contains(p))
            return false;
    return true;
}

// Visits all cells under the bounding box of each piece, so a visitor may get the same cell twice,
// or one the segment merely passes close to. Both callers allow for this.
template <class Visit> void SegmentGrid::forEachCell(QPointF a, QPointF b, Visit visit) const
{
    // No piece is longer than a cell, which keeps its bounding box to about two cells each way; a
    // long diagonal taken whole would visit a large square. A segment of 250 with cells of 100
    // makes 3 pieces.
    const int pieces = std::max(1, static_cast<int>(std::ceil(norm(b - a) / m_cell)));
    for (int k = 0; k < pieces; ++k) {
        const QPointF p0 = a + (b - a) * (static_cast<double>(k) / pieces);
        const QPointF p1 = a + (b - a) * (static_cast<double>(k + 1) / pieces);
        // floor rather than a plain cast, which would round -0.5 to 0 and merge the cells on both
        // sides of zero.
        const int x0 = static_cast<int>(std::floor(std::min(p0.x(), p1.x()) / m_cell));
        const int x1 = static_cast<int>(std::floor(std::max(p0.x(), p1.x()) / m_cell));
        const int y0 = static_cast<int>(std::floor(std::min(p0.y(), p1.y()) / m_cell));
        const int y1 = static_cast<int>(std::floor(std::max(p0.y(), p1.y()) / m_cell));
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy)
                visit(key(cx, cy));
    }
}

void SegmentGrid::add(const QPolygonF& line, bool closed)
{
    const qsizetype n = line.size();
    const qsizetype count = closed ? n : n - 1;
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF a = line[i], b = line[(i + 1) % n];
        const int id = static_cast<int>(m_segments.size());
        m_segments.push_back({a, b});
        forEachCell(a, b, [&](long long k) {
            std::vector<int>& cell = m_cells[k];
            // Ids only grow, so if this segment is already in the cell, it is the last entry.
            if (cell.empty() || cell.back() != id)
                cell.push_back(id);
        });
    }
}

double SegmentGrid::distance(QPointF p, double limit) const
{
    double best = limit;
    // Enough cells to hold anything nearer than the limit: 150 with cells of 100 reaches 2 cells
    // each way, 25 in all. The cost grows with the square of the limit.
    const int reach = static_cast<int>(std::ceil(limit / m_cell));
    const int cx = static_cast<int>(std::floor(p.x() / m_cell)),
              cy = static_cast<int>(std::floor(p.y() / m_cell));
    for (int x = cx - reach; x <= cx + reach; ++x)
        for (int y = cy - reach; y <= cy + reach; ++y) {
            const auto found = m_cells.find(key(x, y));
            if (found == m_cells.end())
                continue;
            for (const int id : found->second) {
                const auto& [a, b] = m_segments[static_cast<size_t>(id)];
                const QPointF d = b - a;
                const double dd = dot(d, d);
                const double t = dd > 0 ? std::clamp(dot(p - a, d) / dd, 0.0, 1.0) : 0.0;
                best = std::min(best, norm(p - (a + d * t)));
            }
        }
    return best;
}

std::vector<SegmentGrid::Crossing> SegmentGrid::crossings(QPointF a, QPointF b) const
{
    std::vector<int> seen;
    std::vector<Crossing> out;
    forEachCell(a, b, [&](long long k) {
        const auto found = m_cells.find(k);
        if (found == m_cells.end())
            return;
        for (const int id : found->second) {
            // A segment is listed in several cells, and without this check one crossing would be
            // reported repeatedly. Results come in the order of the walk, not sorted by t.
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
            const auto& [c, d] = m_segments[static_cast<size_t>(id)];
            double ta, tb;
            if (segmentsCross(a, b, c, d, &ta, &tb))
                out.push_back({ta, std::abs(cross(unit(b - a), unit(d - c)))});
        }
    });
    return out;
}

RingTest::RingTest(const QPolygonF& ring, double strip)
    : m_ring(ring), m_bounds(ring.boundingRect()), m_strip(strip)
{
    // The extra strip takes the remainder and the far edge: a height of 120 with strips of 50
    // gives 3. There is at least one strip, even for a flat ring.
    const int strips = static_cast<int>(m_bounds.height() / strip) + 1;
    m_edges.resize(static_cast<size_t>(strips));
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double y0 = std::min(ring[i].y(), ring[(i + 1) % n].y());
        const double y1 = std::max(ring[i].y(), ring[(i + 1) % n].y());
        const int s0 = std::clamp(static_cast<int>((y0 - m_bounds.top()) / strip), 0, strips - 1);
        const int s1 = std::clamp(static_cast<int>((y1 - m_bounds.top()) / strip), 0, strips - 1);
        for (int s = s0; s <= s1; ++s)
            m_edges[static_cast<size_t>(s)].push_back(static_cast<int>(i));
    }
}

bool RingTest::contains(QPointF p) const
{
    // Comes first because a default-constructed test has no strips to index.
    if (m_ring.isEmpty() || !m_bounds.contains(p))
        return false;
    const int strips = static_cast<int>(m_edges.size());
    const int s = std::clamp(static_cast<int>((p.y() - m_bounds.top()) / m_strip), 0, strips - 1);
    bool inside = false;
    const qsizetype n = m_ring.size();
    // Any edge that spans p's height is listed in p's strip, since both are placed by the same
    // formula. The crossing rule therefore gives the same answer as contains() over the whole
    // ring.
    for (const int i : m_edges[static_cast<size_t>(s)]) {
        const QPointF a = m_ring[i], b = m_ring[(i + 1) % n];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

} // namespace tl::demo::geo
