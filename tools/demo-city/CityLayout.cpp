/*
 * Plans a whole city from street names, a number of firms and a seed. Planner::run first draws
 * lines: the frame, river, avenues, rings, railway and local streets. An arrangement of these
 * lines then cuts the map into faces, which become blocks with numbered lots, parks and green
 * banks. The steps share the planner's members and depend on their written order, since each reads
 * lines, zones or pieces that earlier ones stored. The free functions at the end tell a street's
 * kind from its name and convert between kinds and type words.
 */
#include "CityLayout.h"

#include <QPainterPath>

#include "Arrangement.h"
#include "core/Text.h"
#include "directory/MapQueries.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <queue>

namespace tl::demo::layout {

using geo::Box;
using geo::cross;
using geo::dot;
using geo::heading;
using geo::leftOf;
using geo::norm;
using geo::unit;

namespace {

// Keeps the layout's numbers apart from the other streams drawn from the same seed.
constexpr std::uint64_t kLayoutSalt = 0x4C41594F5554ull;
constexpr double kPi = std::numbers::pi;
// The south-west corner of the map.
constexpr double kOriginX = 100000;
constexpr double kOriginY = 200000;
// Local streets reach this far past the road they end at, so that the two cross.
constexpr double kOvershoot = 8;
// From the river bank to the centre line of the embankment road.
constexpr double kBankToRoad = 36;
// Added to half the street's width when a block is moved in from its street, so a street 14 m wide
// keeps the block 10 m from its centre line.
constexpr double kSidewalk = 3;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Rises from 0 to 1 with a flat slope at both ends, so river banks and rail yards widen without a
// kink. Input outside 0..1 is clamped; 0.25 gives 0.15625 and 0.5 gives 0.5.
double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// What a line of the plan is. Streets come last.
enum class Role { Frame, Boundary, Bank, RailEdge, Park, Diameter, Ring, Chord, Embankment, Local };

// One line of the plan, whose index in m_lines is also its index in an arrangement built from
// inputs(). street() compares positions in Role, so a new kind of street belongs after Diameter
// and anything else before it.
struct Line {
    QPolygonF points;
    Role role = Role::Local;
    bool closed = false;
    int order = 0;   // which ring (0 the inner one)
    double trim = 0; // a loose end up to this long is cut back to the crossing before it
    bool street() const { return role >= Role::Diameter; }
    // The points walked along the line: a ring twice over, so that a piece may run past its first vertex.
    QPolygonF path() const
    {
        if (!closed)
            return points;
        // A ring with a perimeter of 1000 gets a path 2000 long, so a piece from 900 to 1200 can
        // be cut out as one run.
        QPolygonF p = points;
        p += points;
        p << points.front();
        return p;
    }
    // The length of a ring includes the edge back to its first vertex, which the stored points
    // leave out.
    double length() const
    {
        if (!closed)
            return geo::length(points);
        QPolygonF p = points;
        p << points.front();
        return geo::length(p);
    }
};

// The longest run of consecutive points that pass the test, with one point more at each end.
QPolygonF longestRun(const QPolygonF& points, const std::function<bool(QPointF)>& inside)
{
    qsizetype bestStart = 0, bestLength = 0;
    for (qsizetype i = 0; i < points.size();) {
        if (!inside(points[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < points.size() && inside(points[j]))
            ++j;
        // Length is counted in points, not metres, and of two equal runs the first is kept.
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength == 0)
        return {};
    // The added neighbours lie outside the test, so the result reaches past the edge and can cross
    // it. A run that starts or ends with the line itself has no neighbour to add there.
    const qsizetype from = std::max<qsizetype>(0, bestStart - 1);
    const qsizetype to = std::min(points.size(), bestStart + bestLength + 1);
    return points.mid(from, to - from);
}

// The longest piece of the line inside the rectangle, cut exactly at its edges.
QPolygonF clippedToRect(const QPolygonF& line, const QRectF& rect)
{
    QPolygonF best, piece;
    // Keeps the finished piece if it is longer than the best so far, and starts a new one. It is
    // also called once after the loop, for a line that ends inside the rectangle.
    const auto flush = [&] {
        if (geo::length(piece) > geo::length(best))
            best = piece;
        piece.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        // Liang-Barsky: the part t0..t1 of the segment a-b inside the rectangle.
        const QPointF a = line[i - 1], d = line[i] - a;
        double t0 = 0, t1 = 1;
        // For each side, p tells how the segment moves against it and q how far a lies inside it.
        // With a.x -10, d.x 40 and the left side at 0, p is -40 and q is -10, so the segment
        // enters at t 0.25.
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                             rect.bottom() - a.y()};
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            // Parallel to this side: the whole segment is on one side of it, and there is no t to
            // divide for.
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
        if (piece.isEmpty())
            piece << from;
        piece << to;
        // The line has left the rectangle within this segment, so whatever comes back in later
        // belongs to another piece.
        if (t1 < 1)
            flush();
    }
    flush();
    return best;
}

// The smallest sine of the angles at which the two lines cross; 1 when they do not.
double leastCrossingSine(const QPolygonF& a, const QPolygonF& b)
{
    // Two lines that do not meet get the best possible score, so callers can take the minimum over
    // several lines without a special case.
    double least = 1;
    const QRectF boxB = b.boundingRect();
    for (qsizetype i = 1; i < a.size(); ++i) {
        const QRectF box = QRectF(a[i - 1], a[i]).normalized().adjusted(-1, -1, 1, 1);
        if (!box.intersects(boxB))
            continue;
        for (qsizetype k = 1; k < b.size(); ++k) {
            if (!box.intersects(QRectF(b[k - 1], b[k]).normalized()))
                continue;
            double ta, tb;
            // The cross product of two unit vectors is the sine of the angle between them; its
            // absolute value treats 60 and 120 degrees alike.
            if (geo::segmentsCross(a[i - 1], a[i], b[k - 1], b[k], &ta, &tb))
                least = std::min(least, std::abs(cross(unit(a[i] - a[i - 1]), unit(b[k] - b[k - 1]))));
        }
    }
    return least;
}

// The river: a meandering centre line across the map in the frame (e1 downstream, e2 to its left) and
// its width, which grows around the islands.
struct River {
    // e1 and e2 are perpendicular unit vectors, so two dot products turn a point of the map into
    // river coordinates, as zoneAt does.
    QPointF centre, e1, e2;
    double offset = 0, a1 = 0, l1 = 1, p1 = 0, a2 = 0, l2 = 1, p2 = 0;
    double width0 = 0, wl = 1, wp = 0;
    struct Island {
        double x, length, width, shift;
    };
    std::vector<Island> islands;

    // Two sine waves on top of a constant offset: a long one for the bends and a short, low one
    // that makes them uneven. The phases p1 and p2 are in radians.
    double y(double x) const
    {
        return offset + a1 * std::sin(2 * kPi * x / l1 + p1) + a2 * std::sin(2 * kPi * x / l2 + p2);
    }
    QPointF at(double x) const { return centre + e1 * x + e2 * y(x); }
    // The direction is taken from points a metre to either side, so the normal follows the bends.
    // It points left, towards growing y.
    QPointF normal(double x) const { return leftOf(unit(at(x + 1) - at(x - 1))); }
    // How far the river is widened for the island: 1 along its length, then falling to 0 over
    // another island length at each end. For an island 400 long at x 0 it is 1 up to 200, 0.5 at
    // 400 and 0 from 600 on.
    static double bump(const Island& i, double x)
    {
        const double d = std::abs(x - i.x) - i.length / 2;
        const double taper = 1.0 * i.length;
        return d <= 0 ? 1.0 : 1.0 - smoothStep(d / taper);
    }
    double width(double x) const
    {
        double w = width0 * (1 + 0.1 * std::sin(2 * kPi * x / wl + wp));
        // The river gains the island's width and half its own. With width0 100 and an island 80
        // wide it grows to about 230, which leaves 150 of water for the two channels together.
        for (const Island& i : islands)
            w += bump(i, x) * (i.width + 0.5 * width0);
        return w;
    }
    // The line `extra` metres beyond the bank on the side (+1 left, -1 right).
    QPolygonF bank(double side, double extra, double x0, double x1) const
    {
        QPolygonF out;
        for (double x = x0; x <= x1; x += 20)
            out << at(x) + normal(x) * (side * (width(x) / 2 + extra));
        return out;
    }
    QPolygonF island(const Island& i) const
    {
        QPolygonF upper, lower;
        // The steps are added up in floating point; the tiny surplus keeps rounding from dropping
        // the far tip.
        for (double x = i.x - i.length / 2; x <= i.x + i.length / 2 + 1e-9; x += i.length / 40) {
            // k runs from -1 at one tip to 1 at the other, so the half width falls to 0 at both.
            // max guards pow against a base that rounding has made slightly negative.
            const double k = 2 * (x - i.x) / i.length;
            const double half = i.width / 2 * std::pow(std::max(0.0, 1 - k * k), 0.6);
            const QPointF c = at(x) + normal(x) * (i.shift * width0);
            upper << c + normal(x) * half;
            lower << c - normal(x) * half;
        }
        QPolygonF ring = lower;
        // The upper side is walked back without its two end points, since they are the tips, which
        // the lower side already holds.
        for (qsizetype k = upper.size() - 2; k >= 1; --k)
            ring << upper[k];
        return ring;
    }
};

// The railway with its land. left and right run in the direction of line, and tracks starts with
// line itself. A rail without a station keeps a station length of 0, by which stations() skips it.
struct Rail {
    struct Station {
        double at = 0, length = 0; // along the line: the yard's middle and its length
        double offset = 0;         // of the station building from the line, to its left
    };
    Station station;
    QPolygonF line;
    std::vector<QPolygonF> tracks;
    QPolygonF left, right; // the edges of its strip of land
    QPolygonF strip;       // the strip as a ring
};

// What a point lies on, as decided by zoneAt. The first matching test wins there, so a point where
// the railway crosses the river is Water.
enum class Zone { Outside, Water, Railway, Riverside, Park, Land };

// A face between the lines that bound districts, with what its street grid needs. grid() rewrites
// park in every round of localStreets(), while the other fields keep what districts() gave them.
struct District {
    QPolygonF ring;
    QRectF bounds;
    double area = 0;
    QPointF centroid;
    std::shared_ptr<geo::SegmentGrid> edges; // of the ring
    bool works = false;                      // works stand along its railway
    double shift = 0;                        // moves the bounds between the centre, the flats and the houses
    int parkOrder = -1;                      // in which turn it may take a park; -1: never
    QPolygonF park;                          // blocks left to a park, inside its streets
    double angle = 0;                        // of its street grid
};

// A stretch of a line that gets one name. On a ring s1 may lie beyond the ring's length, so a
// position must be looked up both as it is and one full length further on.
struct Piece {
    int line = 0;
    double s0 = 0, s1 = 0; // along the line
    bool square = false;
    int street = -1; // index into the plan's streets once named
    bool reversed = false;
};

// name() ranks the pieces by this class to match them with kinds of street, and widthOf() takes
// the width of main roads from it.
enum class PieceClass { InnerAvenue, OuterRoad, InnerRing, OuterRing, Chord, Embankment, Local };

// Ranges in metres from which placeLots draws. The two percentages share one roll from 0 to 99:
// with 15 for courts and 30 for wings, a roll below 15 asks for a courtyard and one from 15 to 44
// for a wing.
struct StyleRule {
    double lotMin, lotMax, gapMin, gapMax, depthMin, depthMax, setbackMin, setbackMax;
    int wingPercent, courtPercent;
    double margin; // kept free between buildings
};

// The values are listed in the order of the fields of StyleRule, so a field added in the middle
// must be added at the same place in each list.
StyleRule styleRule(BlockStyle s)
{
    switch (s) {
    case BlockStyle::Centre:
        return {18, 40, 0.5, 3, 12, 18, 0.5, 2, 30, 15, 1.5};
    case BlockStyle::Flats:
        return {26, 60, 6, 14, 11, 15, 6, 14, 15, 0, 3};
    case BlockStyle::Works:
        return {40, 110, 8, 20, 18, 45, 6, 20, 20, 0, 4};
    case BlockStyle::Private:
        break;
    }
    return {14, 24, 4, 9, 7, 11, 3, 7, 15, 0, 2};
}

// Holds the state that the steps of one plan share. The names are kept by reference, so the
// caller's list must outlive the planner.
class Planner {
public:
    Planner(const QStringList& names, int firms, quint32 seed) : m_names(names), m_random(seed ^ kLayoutSalt)
    {
        // The city's size on a logarithmic scale: 0 at 3000 firms, about 0.5 at 55 000 and 1 at a
        // million. max keeps the logarithm away from zero and negative counts.
        const double t = std::log(std::max(firms, 1) / 3000.0) / std::log(1e6 / 3000.0);
        m_t = std::clamp(t, -0.5, 1.4);
        // The radius is 1500 m at size 0 and 6300 m at size 1. Below a size of about -0.1 the
        // floor of 1300 m takes over, so a small town still has room for its roads.
        m_radius = std::max(1300.0, 1500 * std::pow(4.2, m_t));
    }

    // The river gives the frame in which ovalPoint and radial measure, mainRoads moves the plan's
    // centre onto a bank, railway reads the angles of the avenues, and the tributary keeps clear
    // of both. districts() then fixes which lines count as main, so main lines must be added
    // before it. The plan is moved out at the end, which makes run() good for one call.
    CityPlan run()
    {
        frame();
        river(m_random.fork(1));
        mainRoads(m_random.fork(2));
        railway(m_random.fork(3));
        tributary(m_random.fork(5));
        districts(m_random.fork(6));
        localStreets(m_random.fork(7));
        streets(m_random.fork(8));
        blocks(m_random.fork(9));
        greenery(m_random.fork(10));
        keepToMap();
        return std::move(m_plan);
    }

private:
    // --- the frame --------------------------------------------------------------------------------

    void frame()
    {
        // The map measures 3.2 by 2.6 radii, while the city's oval reaches about 1.12 radii along
        // the river and 0.9 across it. The belt left over takes the fields and the forest.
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
        // Outer rings are given a positive signed area, here and for the river, its islands and
        // the forest; the forest's holes get a negative one.
        if (geo::signedArea(f.points) < 0)
            f.points = geo::reversed(f.points);
        m_lines.push_back(f);
    }

    // Points of a long line kept to the map, ending a little beyond its edge.
    QPolygonF keptToMap(const QPolygonF& points) const
    {
        // A line that leaves the map and comes back keeps one stretch, the one with the most
        // points.
        const QRectF room = m_plan.extent.adjusted(-20, -20, 20, 20);
        return longestRun(points, [&](QPointF p) { return room.contains(p); });
    }

    // theta and r are taken in the river's frame, so the river must be set up before the first
    // call. The oval is stretched to 1.12 r along the river and pressed to 0.9 r across it.
    QPointF ovalPoint(double theta, double r) const
    {
        return m_middle + m_river.e1 * (r * std::cos(theta) * 1.12) +
               m_river.e2 * (r * std::sin(theta) * 0.9);
    }

    // Distance from the centre in units of the city's radius, measured in its oval.
    double radial(QPointF p) const
    {
        // Measured from the plan's centre on the bank, while ovalPoint starts from the middle of
        // the map. A value of 1 therefore lies near the outline but not exactly on it.
        const QPointF q = p - m_plan.centre;
        return std::hypot(dot(q, m_river.e1) / 1.12, dot(q, m_river.e2) / 0.9) / m_radius;
    }

    // The river, the tributary and the railway are drawn long enough to leave the map; they end at
    // its edge, so that the map's extent is the city's.
    void keepToMap()
    {
        for (QPolygonF& track : m_plan.tracks)
            track = clippedToRect(track, m_plan.extent);
        // A track without any part on the map has come back empty, and fewer than two points make
        // no line.
        std::erase_if(m_plan.tracks, [](const QPolygonF& t) { return t.size() < 2; });
        QPainterPath map;
        map.addRect(m_plan.extent);
        std::vector<QPolygonF> kept;
        for (const QPolygonF& ring : m_plan.water) {
            // A ring that lies wholly on the map keeps its points untouched; the others go through
            // the path operations below.
            if (m_plan.extent.contains(ring.boundingRect())) {
                kept.push_back(ring);
                continue;
            }
            QPainterPath water;
            water.addPolygon(ring);
            for (QPolygonF piece : water.intersected(map).toFillPolygons()) {
                // The polygons of a painter path repeat their first point at the end, while the
                // rings of the plan leave the closing point out.
                if (piece.size() > 1 && piece.front() == piece.back())
                    piece.removeLast();
                // Pieces of fewer than three points or of at most one square metre are slivers
                // from the cut. The rest are turned to a positive area, like the rings that needed
                // no cut.
                if (piece.size() >= 3 && std::abs(geo::signedArea(piece)) > 1)
                    kept.push_back(geo::signedArea(piece) < 0 ? geo::reversed(piece) : piece);
            }
        }
        m_plan.water = std::move(kept);
    }

    // --- river ------------------------------------------------------------------------------------

    void river(Random r)
    {
        // The river flows within 20 degrees of the map's x axis, and everything measured in its
        // frame turns with it.
        const double theta = radians(r.uniform(-20, 20));
        River& v = m_river;
        v.centre = m_middle;
        v.e1 = heading(theta);
        v.e2 = leftOf(v.e1);
        const double R = m_radius;
        // The river passes the middle of the map at 0.04 to 0.12 radii, never at 0. mainRoads
        // relies on the sign to pick the bank for the centre.
        v.offset = (r.percent(50) ? 1 : -1) * r.uniform(0.04, 0.12) * R;
        v.a1 = r.uniform(0.05, 0.08) * R;
        v.l1 = r.uniform(1.1, 1.5) * R;
        v.p1 = r.uniform(0, 2 * kPi);
        v.a2 = r.uniform(0.01, 0.025) * R;
        v.l2 = r.uniform(0.4, 0.55) * R;
        v.p2 = r.uniform(0, 2 * kPi);
        // Grows slowly with the city: at a radius of 1500 m the river is 70 + 33 = 103 m wide, and
        // it stays between 90 and 260 m.
        v.width0 = std::clamp(70 + 0.022 * R, 90.0, 260.0);
        v.wl = r.uniform(0.6, 0.9) * R;
        v.wp = r.uniform(0, 2 * kPi);
        const int islands = m_t < 0.5 ? 2 : 3;
        double x = -r.uniform(0.35, 0.55) * R;
        for (int i = 0; i < islands; ++i) {
            River::Island island;
            island.length = std::clamp(r.uniform(0.15, 0.28) * R, 200.0, 1300.0);
            // An island is at most 0.35 times as wide as it is long, so short ones stay slender
            // even in a broad river.
            island.width = std::min(0.35 * island.length, r.uniform(0.5, 0.9) * v.width0 + 30);
            island.shift = r.uniform(-0.1, 0.1);
            island.x = x + island.length / 2;
            // x is where the next island begins. After one of 300 m that is at least 480 m past
            // its start, which leaves 180 m and more between the two.
            x += island.length * 1.6 + r.uniform(0.08, 0.25) * R;
            v.islands.push_back(island);
        }
        // The corners of the map are about 2.06 radii from its middle, so a river drawn 2.2 radii
        // each way ends beyond the map.
        const double reach = 2.2 * R;
        m_riverReach = reach;
        // The ring goes down the right bank and back up the left one. It runs beyond the map on
        // purpose, and keepToMap() cuts it at the very end.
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
        // The banks become lines of their own, so that the arrangement ends its faces at the
        // water.
        for (const double side : {-1.0, 1.0}) {
            Line bank;
            bank.role = Role::Bank;
            bank.points = keptToMap(v.bank(side, 0, -reach, reach));
            m_lines.push_back(bank);
        }
    }

    // --- main roads -------------------------------------------------------------------------------

    void mainRoads(Random r)
    {
        const double R = m_radius;
        // The city's outline.
        const double b1 = r.uniform(0, 2 * kPi), b2 = r.uniform(0, 2 * kPi), b3 = r.uniform(0, 2 * kPi);
        Line boundary;
        boundary.role = Role::Boundary;
        boundary.closed = true;
        // The waves repeat 3, 5 and 8 times a turn; whole numbers make the outline meet itself
        // without a jump. Together they move it by at most 14 percent of the radius.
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
        // A positive offset puts the river to the left of the map's middle, so the right bank is
        // the one that faces the middle, and the other way round.
        const double hubSide = m_river.offset > 0 ? -1 : 1;
        m_plan.centre = m_river.at(hubX) +
                        m_river.normal(hubX) *
                            (hubSide * (m_river.width(hubX) / 2 + kBankToRoad + r.uniform(0.06, 0.1) * R));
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
            // A sine of 0.77, which is 50 degrees, ends the search. bestSine starts at -1, so the
            // first attempt is kept whatever its score and best cannot stay unset.
            for (int attempt = 0; attempt < 24 && bestSine < std::sin(radians(50)); ++attempt) {
                // The avenues share 100 degrees evenly. Four of them aim at 52.5, 77.5, 102.5 and
                // 127.5 degrees to the river, each turned by up to 6 degrees.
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
                double sine =
                    std::min(leastCrossingSine(points, banks[0]), leastCrossingSine(points, banks[1]));
                // Avenues meet near one centre and cannot all cross steeply, so their sines count
                // 2.5 times: about 18 degrees between two avenues is worth as much as 50 degrees
                // to the river.
                for (const QPolygonF& other : placed)
                    sine = std::min(sine, 2.5 * leastCrossingSine(points, other));
                if (sine > bestSine) {
                    bestSine = sine;
                    best = points;
                    bestAlpha = alpha;
                }
            }
            placed.push_back(best);
            // railway() later looks for a gap between two of these angles.
            m_diameterAngles.push_back(bestAlpha);
            Line d;
            d.role = Role::Diameter;
            d.order = i;
            d.points = best;
            d.trim = 60;
            m_lines.push_back(d);
        }

        // Ring roads following the outline.
        const std::vector<double> rings =
            m_t < 0.5 ? std::vector<double>{0.6} : std::vector<double>{0.32, 0.66};
        for (size_t i = 0; i < rings.size(); ++i) {
            const double q1 = r.uniform(0, 2 * kPi), q2 = r.uniform(0, 2 * kPi);
            Line ring;
            ring.role = Role::Ring;
            ring.closed = true;
            ring.order = static_cast<int>(i);
            // One point about every 30 m: a ring of 0.6 radii in a city of 1500 m gets 188.
            const int steps = static_cast<int>(2 * kPi * rings[i] * R / 30);
            for (int k = 0; k < steps; ++k) {
                const double th = 2 * kPi * k / steps;
                ring.points << ovalPoint(
                    th, rings[i] * R * (1 + 0.035 * std::sin(2 * th + q1) + 0.02 * std::sin(3 * th + q2)));
            }
            m_lines.push_back(ring);
        }
        // The outer ring is recognised later by its order, m_ringCount - 1, and the sizes tell
        // railway() where a track would graze a ring.
        m_ringCount = static_cast<int>(rings.size());
        m_ringSizes = rings;

        // Avenues along the river, between the embankments and the outer ring.
        const int chords = m_t < 0.3 ? 1 : 2;
        const double firstSide = r.percent(50) ? 1 : -1;
        for (int i = 0; i < chords; ++i) {
            // A second avenue goes to the other bank, so that both halves of the city have one.
            const double side = i == 0 ? firstSide : -firstSide;
            const double distance = (rings.size() == 1 ? 0.40 : 0.45) * R;
            const double wave = r.uniform(1.1, 1.5) * R, phase = r.uniform(0, 2 * kPi);
            QPolygonF points;
            for (double x = -1.6 * R; x <= 1.6 * R; x += 30) {
                // Follows about a third of the river's bends, so it runs along the water without
                // copying each turn. The river's offset is taken out because the distance is
                // counted from the middle of the map.
                const double y = side * distance + 0.35 * (m_river.y(x) - m_river.offset) +
                                 0.02 * R * std::sin(2 * kPi * x / wave + phase);
                points << m_middle + m_river.e1 * x + m_river.e2 * y;
            }
            Line c;
            c.role = Role::Chord;
            // Beyond the outline there are no blocks for it to serve. The extra point at each end
            // lets the avenue cross the boundary line.
            c.points = longestRun(points, [&](QPointF p) { return geo::contains(m_boundary, p); });
            c.trim = 40;
            if (c.points.size() >= 2)
                m_lines.push_back(c);
        }

        // Embankments.
        for (const double side : {-1.0, 1.0}) {
            // Each embankment keeps a fixed distance from its bank. The strip between the two is
            // what zoneAt calls Riverside, and greenery() plants it.
            Line e;
            e.role = Role::Embankment;
            e.points = longestRun(m_river.bank(side, kBankToRoad, -m_riverReach, m_riverReach),
                                  [&](QPointF p) { return geo::contains(m_boundary, p); });
            e.trim = 30;
            if (e.points.size() >= 2)
                m_lines.push_back(e);
        }
    }

    // --- railway ----------------------------------------------------------------------------------

    Rail railLine(const QPolygonF& line, double stationAt, double stationLength, double stationSide,
                  int tracks)
    {
        // stationSide is 1 for a yard to the left of the line and -1 for one to the right. A
        // station length of 0 gives a plain line on a strip reaching 14 m each way.
        Rail rail;
        rail.line = line;
        const double total = geo::length(line);
        const double taper = 150;
        // How far the yard has opened at s: 1 along the station, easing to 0 over 150 m at each
        // end. The same factor moves the edge of the land and the tracks, so the two stay in step.
        const auto yard = [&](double s) {
            if (stationLength <= 0)
                return 0.0;
            const double d = std::abs(s - stationAt) - stationLength / 2;
            return d <= 0 ? 1.0 : 1.0 - smoothStep(d / taper);
        };
        const double trackGap = 5.5;
        // With 4 tracks the land reaches 4 * 5.5 + 45 = 67 m from the line at full width. Just the
        // station's side opens that far; the other stays at 14 m.
        const double yardHalf = tracks * trackGap + 45; // the station building stands in it
        for (double s = 0; s <= total; s += 15) {
            QPointF t;
            const QPointF p = geo::pointAt(line, s, &t);
            const QPointF n = leftOf(t);
            const double y = yard(s);
            const double leftHalf = 14 + (stationSide > 0 ? y * (yardHalf - 14) : 0);
            const double rightHalf = 14 + (stationSide < 0 ? y * (yardHalf - 14) : 0);
            rail.left << p + n * leftHalf;
            rail.right << p - n * rightHalf;
        }
        rail.tracks.push_back(line);
        if (stationLength > 0) {
            // A track leaves the line where the yard factor is 0, swings out to k gaps beside the
            // station and comes back. Its ends are clamped for a line that stops before the yard
            // has closed.
            for (int k = 1; k <= tracks; ++k) {
                QPolygonF track;
                const double from = std::max(0.0, stationAt - stationLength / 2 - taper);
                const double to = std::min(total, stationAt + stationLength / 2 + taper);
                for (double s = from; s <= to; s += 10) {
                    QPointF t;
                    const QPointF p = geo::pointAt(line, s, &t);
                    track << p + leftOf(t) * (stationSide * k * trackGap * yard(s));
                }
                rail.tracks.push_back(track);
            }
            // The building stands 24 m beyond the last track: with 4 tracks its middle is 46 m
            // from the line. stations() makes it 18 m deep, so it ends at 55 m, inside the 67 m of
            // land.
            rail.station = {stationAt, stationLength, stationSide * (tracks * trackGap + 24)};
        }
        rail.strip = rail.right;
        for (qsizetype k = rail.left.size() - 1; k >= 0; --k)
            rail.strip << rail.left[k];
        if (geo::signedArea(rail.strip) < 0)
            rail.strip = geo::reversed(rail.strip);
        return rail;
    }

    void railway(Random r)
    {
        const double R = m_radius;
        // Between two avenues, so that it runs along none of them.
        std::vector<double> angles = m_diameterAngles;
        std::sort(angles.begin(), angles.end());
        std::vector<double> gaps;
        // Halfway between two neighbouring avenues the railway is equally far from both
        // directions. Avenues at 52.5, 77.5, 102.5 and 127.5 degrees offer 65, 90 and 115; the
        // limits keep it from running along the river.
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
        for (double o = -0.7 * R; o <= 0.7 * R; o += 0.02 * R) {
            // In a city of 1500 m radius the line passes 480 to 825 m from the centre. An offset
            // near 1.12 times a ring's size would graze that ring at its tip, so a tenth of a
            // radius on either side of it is left out.
            bool ok = std::abs(o - hubOffset) >= 0.32 * R && std::abs(o - hubOffset) <= 0.55 * R;
            for (const double ring : m_ringSizes)
                ok = ok && std::abs(std::abs(o) - 1.12 * ring * R) >= 0.1 * R;
            ok = ok && std::abs(o) < 1.12 * m_ringSizes.back() * R;
            if (ok)
                offsets.push_back(o);
        }
        // With no offset left by the tests, the line passes 0.4 radii from the centre, whatever
        // the rings do there.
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
            // The sine against an avenue counts double, so 22.5 degrees to an avenue weigh as much
            // as 50 degrees to the river.
            for (const Line& l : m_lines)
                if (l.role == Role::Diameter)
                    sine = std::min(sine, 2 * leastCrossingSine(points, l.points));
            if (sine > bestSine) {
                bestSine = sine;
                line = points;
            }
        }
        // The station lies where the line passes closest to the centre, and the side of that
        // projection turns its yard towards the town.
        const geo::Projection nearest = geo::project(line, m_plan.centre);
        // At size 0 and below the station is 450 m long with 3 tracks beside the line; from size 1
        // on it is 750 m with 5.
        const double stationLength = 450 + 300 * std::clamp(m_t, 0.0, 1.0);
        const int tracks = 3 + static_cast<int>(std::round(2 * std::clamp(m_t, 0.0, 1.0)));
        const double stationSide = nearest.side > 0 ? 1 : -1;
        m_rails.push_back(railLine(line, nearest.along, stationLength, stationSide, tracks));

        if (m_t >= 0.45) {
            // A branch from the end of the station, turning away from the centre.
            const double at = nearest.along + stationLength / 2 + 250;
            QPointF t;
            const QPointF start = geo::pointAt(line, at, &t);
            // A positive turn goes to the left, so the minus sign bends the branch to the side
            // opposite the station and the centre.
            const double turn = -stationSide * radians(r.uniform(30, 45));
            QPointF d = heading(std::atan2(t.y(), t.x()) + turn);
            QPolygonF branch{start};
            double bend = radians(r.uniform(-4, 4));
            // At 20 m a step the branch can grow to 8 km, but it normally ends with the first
            // point more than 20 m off the map.
            for (int k = 0; k < 400; ++k) {
                // The bend is spread over 20 steps, so the branch turns by at most 4 degrees in
                // every 400 m.
                d = heading(std::atan2(d.y(), d.x()) + bend / 20);
                branch << branch.back() + d * 20;
                if (!m_plan.extent.adjusted(-20, -20, 20, 20).contains(branch.back()))
                    break;
            }
            m_rails.push_back(railLine(branch, 0, 0, 0, 0));
        }
        for (const Rail& rail : m_rails) {
            // Both edges of the land become lines, so blocks and districts end there and not at
            // the track.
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

    // --- tributary --------------------------------------------------------------------------------

    void tributary(Random r)
    {
        // About three cities in ten have no tributary. m_tributaryRing then stays empty, and
        // prepareZones() leaves its test at the default.
        if (!r.percent(70))
            return;
        const double R = m_radius;
        // From the side of the river away from the centre.
        const double side =
            dot(m_plan.centre - m_river.at(dot(m_plan.centre - m_middle, m_river.e1)), m_river.e2) > 0 ? -1
                                                                                                       : 1;
        // Of a few courses, the one farthest from the avenues.
        QPolygonF best;
        double bestDistance = -1;
        for (int attempt = 0; attempt < 6; ++attempt) {
            const double x0 = (r.percent(50) ? 1 : -1) * r.uniform(0.35, 0.8) * R;
            double xj = x0 * r.uniform(0.5, 0.8);
            // A mouth within 1.1 island lengths and 100 m of an island's middle is moved out to
            // exactly that distance, on the side it was nearer to. For an island of 300 m that is
            // 430 m.
            for (const River::Island& i : m_river.islands)
                if (std::abs(xj - i.x) < i.length / 2 + 0.6 * i.length + 100)
                    xj = i.x + (xj < i.x ? -1 : 1) * (i.length * 1.1 + 100);
            const QPointF p0 = m_middle + m_river.e1 * x0 + m_river.e2 * (side * 1.7 * R);
            const QPointF pj = m_river.at(xj);
            const QPointF c = (p0 + pj) / 2 + m_river.e1 * (r.uniform(-0.3, 0.3) * R);
            QPolygonF course;
            for (int k = 0; k <= 200; ++k) {
                const double u = k / 200.0;
                // A quadratic curve: u 0 gives the source p0, u 1 the mouth pj, and c pulls the
                // stretch between them to one side.
                course << p0 * ((1 - u) * (1 - u)) + c * (2 * u * (1 - u)) + pj * (u * u);
            }
            course = keptToMap(geo::densified(course, 20));
            // Clear of the avenues, the railway and the centre.
            double nearest = 1e300;
            for (qsizetype k = 0; k < course.size(); k += 5) {
                // Outside the outline there is nothing to keep clear of, so those points do not
                // lower the score.
                if (!geo::contains(m_boundary, course[k]))
                    continue;
                // Halving the distance makes the centre count for more: a course 400 m from the
                // centre scores no better than one 200 m from an avenue.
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
        // The lines are the same half width from the course as the water ring, so faces end at the
        // water's edge.
        for (const double s : {-1.0, 1.0}) {
            Line bank;
            bank.role = Role::Bank;
            bank.points = geo::offsetLine(best, s * width / 2);
            m_lines.push_back(bank);
        }
    }

    // --- zones ------------------------------------------------------------------------------------

    Zone zoneAt(QPointF p) const
    {
        if (!m_plan.extent.contains(p))
            return Zone::Outside;
        // Across the river by its own frame: the banks follow it closely.
        const QPointF q = p - m_river.centre;
        const double x = dot(q, m_river.e1);
        // The distance along e2 overstates how far the water is where the river runs aslant.
        // Dividing by the length of the slope vector corrects it: at a slope of 0.75, 100 m across
        // becomes 80 m.
        const double slope = (m_river.y(x + 1) - m_river.y(x - 1)) / 2;
        const double across = std::abs(dot(q, m_river.e2) - m_river.y(x)) / std::sqrt(1 + slope * slope);
        const double half = m_river.width(x) / 2;
        if (across < half || m_tributaryTest.contains(p))
            return Zone::Water;
        for (const geo::RingTest& rail : m_railTests)
            if (rail.contains(p))
                return Zone::Railway;
        if (!m_boundaryTest.contains(p))
            return Zone::Outside;
        // Two metres short of the embankment's centre line, so a point just across the road still
        // counts as Land.
        if (across < half + kBankToRoad - 2)
            return Zone::Riverside;
        // m_parkTests is filled at the end of localStreets(). districts() therefore sees Land
        // where parks will lie, while blocks() and greenery() see the parks.
        for (const geo::RingTest& park : m_parkTests)
            if (park.contains(p))
                return Zone::Park;
        return Zone::Land;
    }

    // A point inside the face, away from its edges where it can be.
    static QPointF insidePoint(const geo::Arrangement::Face& f)
    {
        // The centroid of a bent face can lie outside it, and that of a thin one close to its
        // edge. Then a point beside the middle of the longest edge is taken.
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
        // The inside of a face is to the left of its edges. A face thinner than 2 m fails the
        // first step and is tried at 0.5 and 0.1; if none fits, the centroid is returned although
        // it may lie outside.
        for (const double step : {2.0, 0.5, 0.1}) {
            const QPointF p = (a + b) / 2 + leftOf(unit(b - a)) * step;
            if (geo::contains(f.ring, p))
                return p;
        }
        return c;
    }

    // Needed once the railway and the tributary are drawn and before the first call of zoneAt,
    // which reads these tests.
    void prepareZones()
    {
        if (!m_tributaryRing.isEmpty())
            m_tributaryTest = geo::RingTest(m_tributaryRing);
        m_boundaryTest = geo::RingTest(m_boundary);
        for (const Rail& rail : m_rails)
            m_railTests.emplace_back(rail.strip);
    }

    // Keeps the order of m_lines, so the line numbers in crossings and faces can be used as
    // indices into m_lines.
    std::vector<geo::Arrangement::Input> inputs() const
    {
        std::vector<geo::Arrangement::Input> in;
        for (const Line& l : m_lines)
            in.push_back({l.points, l.closed});
        return in;
    }

    // --- districts --------------------------------------------------------------------------------

    // Districts lie between every other avenue, the river, the railway and the edge; the other avenues,
    // the rings and the avenues along the river cross their street grids, so that streets run long.
    static bool boundsDistricts(const Line& l)
    {
        // Avenues of even order bound districts, those of odd order cross them: of five avenues 0,
        // 2 and 4 are bounds.
        return l.role != Role::Ring && l.role != Role::Chord &&
               !(l.role == Role::Diameter && l.order % 2 == 1);
    }

    void districts(Random r)
    {
        prepareZones();
        // Lines from this index on are park edges and local streets. mainPieces() and streets()
        // tell the two groups apart by it.
        m_mainLineCount = static_cast<int>(m_lines.size());
        {
            // mainPieces() is needed before the final arrangement exists, so the crossings of the
            // main lines with one another are taken from one built here and dropped again.
            const geo::Arrangement all(inputs());
            for (int i = 0; i < m_mainLineCount; ++i)
                m_mainCrossings.push_back(all.crossings(i));
        }
        std::vector<geo::Arrangement::Input> in;
        // The second arrangement leaves lines out, so its line numbers differ from those of
        // m_lines; lineOf leads back.
        std::vector<int> lineOf;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!boundsDistricts(m_lines[i])) {
                // Lines that bound no district run through the street grids. crossMainRoads()
                // checks the streets against them.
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
            // Moves the borders between styles by up to 0.08 radii for the whole district, so they
            // follow district edges more than a clean oval.
            d.shift = r.uniform(-0.08, 0.08);
            d.angle = gridAngle(f, lineOf, r);
            m_districts.push_back(std::move(d));
        }
        // Parks: a few blocks of a big district between the centre and the edge.
        const double cityArea = kPi * m_radius * m_radius;
        std::vector<int> candidates;
        for (size_t i = 0; i < m_districts.size(); ++i) {
            const double rn = radial(m_districts[i].centroid);
            // The area is measured against the city's: at a radius of 1500 m a district needs more
            // than about 56 500 square metres to be asked for a park.
            if (rn > 0.1 && rn < 0.85 && m_districts[i].area > 0.008 * cityArea)
                candidates.push_back(static_cast<int>(i));
        }
        r.shuffle(candidates);
        // The shuffled rank is a turn, not a promise: if grid() finds no room for a park, the next
        // district in rank gets the chance.
        for (size_t i = 0; i < candidates.size(); ++i)
            m_districts[static_cast<size_t>(candidates[i])].parkOrder = static_cast<int>(i);
        m_parksWanted = m_t < 0.5 ? 2 : 3;
    }

    BlockStyle styleAt(QPointF p, const District* d) const
    {
        const double t = std::clamp(m_t, 0.0, 1.0);
        const double rn = radial(p) + (d ? d->shift : 0);
        // The bands widen with the city. The centre reaches 0.22 radii at size 0 and 0.30 at size
        // 1; the flats follow up to 0.40 and 0.75.
        if (rn < 0.22 + 0.08 * t)
            return BlockStyle::Centre;
        // Works take the place of flats and private houses within 450 m of the railway, but not of
        // the centre, which is tested before.
        if (d && d->works && m_railGrid.distance(p, 450) < 450)
            return BlockStyle::Works;
        if (rn < 0.4 + 0.35 * t)
            return BlockStyle::Flats;
        return BlockStyle::Private;
    }

    // The direction of the longest main road along the district, or now and then of another one.
    double gridAngle(const geo::Arrangement::Face& f, const std::vector<int>& lineOf, Random& r) const
    {
        struct Side {
            double angle, length;
        };
        std::vector<Side> sides;
        const qsizetype n = f.ring.size();
        qsizetype i = 0;
        // Edges in a row from the same line form one side. Its direction is the chord between its
        // ends, so a winding road counts by where it leads.
        while (i < n) {
            qsizetype j = i;
            while (j + 1 < n && f.edgeLine[static_cast<size_t>(j + 1)] == f.edgeLine[static_cast<size_t>(i)])
                ++j;
            const QPointF chord = f.ring[(j + 1) % n] - f.ring[i];
            const int line = lineOf[static_cast<size_t>(f.edgeLine[static_cast<size_t>(i)])];
            const bool road = m_lines[static_cast<size_t>(line)].street();
            // A road counts half as long again: 200 m of avenue outweigh 290 m of river bank.
            sides.push_back({std::atan2(chord.y(), chord.x()), norm(chord) * (road ? 1.5 : 1.0)});
            i = j + 1;
        }
        std::sort(sides.begin(), sides.end(),
                  [](const Side& a, const Side& b) { return a.length > b.length; });
        if (sides.empty())
            return 0;
        // One district in five may follow another side, provided that it is turned by more than 20
        // degrees against the longest; otherwise the longest still decides.
        if (sides.size() > 1 && r.percent(20)) {
            for (size_t k = 1; k < sides.size(); ++k) {
                // Compared within a right angle, because a grid turned by 90 degrees is the same
                // grid: sides at 5 and 97 degrees differ by 2.
                const double diff = std::abs(std::remainder(sides[k].angle - sides[0].angle, kPi / 2));
                if (diff > radians(20))
                    return sides[k].angle;
            }
        }
        return sides[0].angle;
    }

    // --- local streets ----------------------------------------------------------------------------

    struct GridPlan {
        double a = 0, b = 0; // between cross streets, between long streets
        double phaseA = 0, phaseB = 0;
        // A long street is moved sideways by bend * u * u at u metres from the district's
        // centroid; 0 gives a straight grid.
        double bend = 0;
    };

    GridPlan gridPlan(const District& d, Random r) const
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
        // The first street lies 0.3 to 0.7 of a spacing in from the side of the district, so the
        // grid does not begin on the edge itself.
        g.phaseA = r.uniform(0.3, 0.7);
        g.phaseB = r.uniform(0.3, 0.7);
        if (r.percent(35)) {
            const double reach = std::max(d.bounds.width(), d.bounds.height()) / 2;
            // Scaled so that the slope at the far side of the district is 0.12 to 0.22, about 7 to
            // 12 degrees, whatever its size. A reach below 200 m counts as 200, which leaves small
            // districts with a gentler bend.
            g.bend = (r.percent(50) ? 1 : -1) * r.uniform(0.12, 0.22) / (2 * std::max(reach, 200.0));
        }
        return g;
    }

    // The pieces of the line inside the district (and outside its park) that keep clear of the
    // district's edges and meet them at a fair angle, each reaching kOvershoot past the edges it ends at.
    static void clip(const QPolygonF& line, const District& d, const QPolygonF& hole, double clearance,
                     double minimum, std::vector<QPolygonF>& out)
    {
        struct Cut {
            double s, sine;
        };
        std::vector<Cut> cuts;
        double start = 0;
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], b = line[i];
            const double segment = norm(b - a);
            // Grown by a metre because QRectF treats a rectangle without width or height as
            // meeting nothing, and a level or upright street would give just that.
            const QRectF box = QRectF(a, b).normalized().adjusted(-1, -1, 1, 1);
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
        // Between two neighbouring cuts the line is wholly inside or wholly outside both rings, so
        // one test at the middle settles the stretch.
        for (size_t k = 1; k < cuts.size(); ++k) {
            const double s0 = cuts[k - 1].s, s1 = cuts[k].s;
            if (s1 - s0 < minimum)
                continue;
            const QPointF middle = geo::pointAt(line, (s0 + s1) / 2);
            if (!geo::contains(d.ring, middle) || (!hole.isEmpty() && geo::contains(hole, middle)))
                continue;
            // 0.5 is the sine of 30 degrees; a street meeting the edge at less would leave a
            // sharp, unusable corner.
            if (cuts[k - 1].sine < 0.5 || cuts[k].sine < 0.5)
                continue;
            // Near its ends it may come closer, as a street meeting the edge at half a right angle does.
            bool clear = true;
            for (double s = s0 + 5; s < s1 - 5 && clear; s += 10) {
                // The clearance asked for grows with the distance from the nearer end: 20 m in it
                // is 9 m, and a full clearance of 40 m applies from about 89 m on.
                const double needed = std::min(clearance, 0.45 * std::min(s - s0, s1 - s));
                clear = d.edges->distance(geo::pointAt(line, s), needed) >= needed;
            }
            if (clear)
                out.push_back(geo::subLine(line, s0 - kOvershoot, s1 + kOvershoot));
        }
    }

    // The piece cut where it crosses a ring or an avenue along the river at a poor angle or runs close
    // along one; the parts that are left cross them or end at them.
    void crossMainRoads(const QPolygonF& piece, double clearance, double minimum,
                        std::vector<QPolygonF>& out) const
    {
        const double total = geo::length(piece);
        // The piece comes with an overshoot at both ends, so its real ends lie kOvershoot in.
        // clip() has already checked the angles there, so their sine of 1 rules nothing out.
        std::vector<double> stops{kOvershoot}, sines{1.0};
        {
            std::vector<std::pair<double, double>> cuts;
            double start = 0;
            for (qsizetype i = 1; i < piece.size(); ++i) {
                const double segment = norm(piece[i] - piece[i - 1]);
                for (const auto& c : m_crossed.crossings(piece[i - 1], piece[i])) {
                    const double s = start + c.t * segment;
                    // Crossings inside the overshoot lie beyond the road the street ends at and
                    // are not cuts of the street.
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
        const size_t parts = stops.size() - 1;
        std::vector<bool> good(parts, false);
        for (size_t j = 0; j < parts; ++j) {
            const double a = stops[j], b = stops[j + 1];
            // Each part between two stops is judged alone, and a crossing below 30 degrees spoils
            // the parts on both sides of it.
            bool ok = b - a >= 0.5 * minimum && sines[j] >= 0.5 && sines[j + 1] >= 0.5;
            // Where it crosses one, the road it crosses is near; any other must keep its distance.
            for (double s = a; s <= b && ok; s += 10) {
                // The first and the last part have no crossing at their outer end, so 1e9 stands
                // in there and the full clearance is asked for. At a crossing itself needed is 0
                // and the test passes.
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
            // Good parts in a row are joined again, so a street that crosses an avenue well stays
            // one street on both sides of it.
            size_t k = j;
            while (k + 1 < parts && good[k + 1])
                ++k;
            const double s0 = stops[j], s1 = stops[k + 1];
            // With a minimum of 100 m a single part may be as short as 50 m, but what finally
            // becomes a street must reach 60 m.
            if (s1 - s0 >= 0.6 * minimum)
                out.push_back(geo::subLine(piece, s0 - kOvershoot, s1 + kOvershoot));
            j = k + 1;
        }
    }

    // The district's street grid; with `park`, a few of its blocks are left to a park.
    std::vector<QPolygonF> grid(District& d, const GridPlan& g, double density, bool park) const
    {
        std::vector<QPolygonF> out;
        // A density above 1 spreads the streets and so gives fewer of them; localStreets() raises
        // it when it has too many.
        const double a = g.a * density, b = g.b * density;
        const QPointF e1 = heading(d.angle), e2 = leftOf(e1);
        const QPointF o = d.centroid;
        // From grid to map coordinates: u runs along the long streets and v across them. With a
        // bend the long streets become parabolas, while the cross streets stay straight.
        const auto toPlan = [&](double u, double v) { return o + e1 * u + e2 * (v + g.bend * u * u); };
        double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
        for (const QPointF& p : d.ring) {
            // The inverse of toPlan, so that the extremes enclose the district in the bent grid as
            // well.
            const double u = dot(p - o, e1), v = dot(p - o, e2) - g.bend * u * u;
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        std::vector<double> vs, us;
        for (double v = vmin + g.phaseB * b; v < vmax; v += b)
            vs.push_back(v);
        for (double u = umin + g.phaseA * a; u < umax; u += a)
            us.push_back(u);
        // Both limits follow the smaller spacing: with blocks of 180 by 120 m a street keeps about
        // 50 m from the roads beside it and must be at least 72 m long.
        const double clearance = 0.42 * std::min(a, b);
        const double minimum = std::max(60.0, 0.6 * std::min(a, b));

        // The park: the cells between two or three streets each way nearest the middle that lie well
        // inside the district.
        d.park.clear();
        // The second try asks for a smaller park when the first finds no place. With park false
        // the loop does not run, and the park of an earlier round stays cleared.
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
                    // Just a park nearer the centroid can still win, so the costly distance tests
                    // below are spared for the others.
                    if (distance >= best)
                        continue;
                    QPolygonF ring;
                    // Each side gives its first corner and leaves its last to the next side. The
                    // ring keeps 1 m inside the streets that frame it, so their lines do not
                    // coincide; a bent grid needs eight points a side to follow the curve.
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
                    // The points must be inside the district and 0.4 of a spacing away from its
                    // edges and from the roads crossing it, so the streets around the park have
                    // room as well.
                    for (const QPointF& p : ring)
                        inside = inside && geo::contains(d.ring, p) &&
                                 d.edges->distance(p, 0.4 * a) >= 0.4 * a &&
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
            // A straight street needs just its two ends, so the step is its whole length. The 60 m
            // beyond the district at each end leave clip() enough line for the overshoot.
            const double step = g.bend != 0 ? 30 : (umax - umin + 120);
            for (double u = umin - 60; u <= umax + 60 + 1e-9; u += step)
                line << toPlan(u, v);
            // Rounding can end the loop one step early; then the far end is added by hand.
            if (line.size() < 2)
                line << toPlan(umax + 60, v);
            clip(line, d, d.park, clearance, minimum, pieces);
        }
        for (const double u : us)
            clip(QPolygonF{toPlan(u, vmin - 60), toPlan(u, vmax + 60)}, d, d.park, clearance, minimum,
                 pieces);
        // clip() has dealt with the edges of the district and the park; this second pass deals
        // with the rings and avenues that run through the district.
        for (const QPolygonF& p : pieces)
            crossMainRoads(p, clearance, minimum, out);
        return out;
    }

    // Pieces the main roads are named in: avenues from the centre to the outer ring and roads out of
    // town beyond it, rings between the avenues, embankments in two.
    std::vector<Piece> mainPieces() const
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
            // For example, an avenue 4000 m long that meets the outer ring at 900 and 3100 and
            // another avenue at 2000 is named in four pieces, which change at 900, 2000 and 3100.
            if (l.role == Role::Diameter) {
                // The crossing with another avenue nearest the centre, and the outer ring.
                double centre = -1, best = 1e300;
                std::vector<double> outer;
                for (const auto& c : crossings) {
                    if (roleOf(c.other) == Role::Diameter) {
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
                for (const auto& c : crossings)
                    if (roleOf(c.other) == Role::Diameter)
                        cuts.push_back(c.along);
            } else if (l.role == Role::Embankment) {
                double best = 1e300, middle = -1;
                for (const auto& c : crossings)
                    if (roleOf(c.other) == Role::Diameter && std::abs(c.along - total / 2) < best) {
                        best = std::abs(c.along - total / 2);
                        middle = c.along;
                    }
                if (middle >= 0)
                    cuts.push_back(middle);
            }
            std::sort(cuts.begin(), cuts.end());
            if (l.closed) {
                // A ring's pieces run from cut to cut, the last one past the first vertex.
                for (size_t k = 0; k < cuts.size(); ++k) {
                    const double s0 = cuts[k];
                    // With cuts at 200 and 900 on a ring of 1000 m the pieces run from 200 to 900
                    // and from 900 to 1200.
                    const double s1 = k + 1 < cuts.size() ? cuts[k + 1] : cuts[0] + total;
                    out.push_back({i, s0, s1});
                }
                if (cuts.empty())
                    out.push_back({i, 0, total});
                continue;
            }
            double s0 = 0;
            for (const double c : cuts) {
                // Cuts less than a metre apart would give a street without length. s0 moves on all
                // the same, so such a stretch is left out.
                if (c - s0 > 1)
                    out.push_back({i, s0, c});
                s0 = c;
            }
            out.push_back({i, s0, total});
        }
        return out;
    }

    int squareCount() const
    {
        int n = 0;
        for (const QString& name : m_names)
            n += streetKindOf(name) == StreetKind::Square;
        return n;
    }

    // Fits the number of local streets to the names that the main roads leave over, redrawing the
    // grids with another spacing for up to eight rounds. A few too few do no harm, since split()
    // can cut long pieces; too many means that some are dropped. The result is added to m_lines
    // behind the park edges.
    void localStreets(Random r)
    {
        std::vector<GridPlan> gridPlans;
        // The grid plans are drawn once, outside the rounds, so a round changes the spacing of the
        // same pattern and the search can settle.
        for (const District& d : m_districts)
            gridPlans.push_back(gridPlan(d, r.fork(gridPlans.size())));
        const int mainPieceCount = static_cast<int>(mainPieces().size());
        // With 300 names, 40 main pieces and 5 squares, 250 names are left and the target is 0.92
        // * 250 = 230 lines. split() makes up the difference.
        const int wanted = static_cast<int>(m_names.size());
        // Room for the squares, each of which may cut a street in three.
        const int target =
            std::max(20, static_cast<int>(0.92 * (wanted - mainPieceCount - 2 * squareCount())));
        double density = 1.0;
        std::vector<QPolygonF> lines;
        for (int round = 0; round < 8; ++round) {
            lines.clear();
            // Parks go to the districts in their turn, as long as parks are wanted and fit.
            std::vector<size_t> order(m_districts.size());
            std::iota(order.begin(), order.end(), 0);
            // The cast turns -1 into the largest unsigned number, so districts that have no turn
            // for a park come last.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return static_cast<unsigned>(m_districts[a].parkOrder) <
                       static_cast<unsigned>(m_districts[b].parkOrder);
            });
            int parks = 0;
            std::vector<std::vector<QPolygonF>> byDistrict(m_districts.size());
            for (const size_t i : order) {
                const bool park = m_districts[i].parkOrder >= 0 && parks < m_parksWanted;
                byDistrict[i] = grid(m_districts[i], gridPlans[i], density, park);
                // Counted by the result, since a district that found no room must not use up one
                // of the wanted parks.
                parks += !m_districts[i].park.isEmpty();
            }
            for (std::vector<QPolygonF>& ls : byDistrict)
                for (QPolygonF& l : ls)
                    lines.push_back(std::move(l));
            const int count = static_cast<int>(lines.size());
            if (count <= target && count >= 0.93 * target)
                break;
            // With 460 lines for a target of 230 the density grows by 2 to the power 0.8, about
            // 1.74. The exponent below 1 damps the steps, and the clamp keeps blocks between 0.85
            // and 3 times their drawn size.
            const double next = std::clamp(
                density * std::pow(static_cast<double>(std::max(count, 1)) / target, 0.8), 0.85, 3.0);
            // At a limit of the clamp the next round would draw the same grid again.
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
            // Two metres more than the overshoot, so streets() cuts the end of the line back to
            // the road it was drawn across.
            local.trim = kOvershoot + 2;
            m_lines.push_back(std::move(local));
        }
    }

    // --- streets ----------------------------------------------------------------------------------

    double lineLength(int i) const { return m_lines[static_cast<size_t>(i)].length(); }

    // Crossings of the line with streets, strictly inside the piece.
    std::vector<double> streetCrossings(const Piece& p) const
    {
        std::vector<double> out;
        const Line& l = m_lines[static_cast<size_t>(p.line)];
        const double total = lineLength(p.line);
        for (const auto& c : m_final->crossings(p.line)) {
            if (!m_lines[static_cast<size_t>(c.other)].street())
                continue;
            // On a ring of 1000 m a crossing at 100 also stands at 1100, which is where a piece
            // from 900 to 1200 meets it. An open line has just the first.
            for (const double s : {c.along, c.along + total}) {
                if (!l.closed && s != c.along)
                    continue;
                // The metre at each end leaves out the crossings at which the piece itself begins
                // and ends.
                if (s > p.s0 + 1 && s < p.s1 - 1)
                    out.push_back(s);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    PieceClass classOf(const Piece& p) const
    {
        const Line& l = m_lines[static_cast<size_t>(p.line)];
        switch (l.role) {
        case Role::Diameter: {
            const QPointF mid = geo::pointAt(l.points, (p.s0 + p.s1) / 2);
            // These are the sizes of the outer ring set in mainRoads(), one for each number of
            // rings; a change there has to be made here too.
            const double outer = m_ringCount == 1 ? 0.6 : 0.66;
            return radial(mid) < outer ? PieceClass::InnerAvenue : PieceClass::OuterRoad;
        }
        case Role::Ring:
            return l.order == 0 ? PieceClass::InnerRing : PieceClass::OuterRing;
        case Role::Chord:
            return PieceClass::Chord;
        case Role::Embankment:
            return PieceClass::Embankment;
        default:
            return PieceClass::Local;
        }
    }

    QPolygonF pieceLine(const Piece& p) const
    {
        const Line& l = m_lines[static_cast<size_t>(p.line)];
        return geo::subLine(l.path(), p.s0, p.s1);
    }

    void streets(Random r)
    {
        // Built when the last line is in place. Its faces and crossings refer to lines by index,
        // so m_lines must not change from here on.
        m_final = std::make_unique<geo::Arrangement>(inputs());

        // Loose ends past the roads they were drawn to are cut back.
        std::vector<double> from(m_lines.size(), 0), to(m_lines.size(), 0);
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const Line& l = m_lines[i];
            to[i] = lineLength(static_cast<int>(i));
            if (l.closed)
                continue;
            const auto& c = m_final->crossings(static_cast<int>(i));
            // A road leaving the map ends at its edge, however shallow the angle it leaves at.
            for (const auto& x : c) {
                if (m_lines[static_cast<size_t>(x.other)].role != Role::Frame)
                    continue;
                // A crossing with the frame in the first half of the line cuts its start, one in
                // the second half its end.
                if (x.along < to[i] / 2)
                    from[i] = std::max(from[i], x.along);
                else
                    to[i] = std::min(to[i], x.along);
            }
            if (l.trim <= 0 || c.empty())
                continue;
            // A local street crosses the road it ends at about 8 m from its end, within its trim
            // of 10, and now begins there. One that runs 50 m past its last crossing keeps that
            // stretch as a dead end.
            if (c.front().along <= l.trim)
                from[i] = std::max(from[i], c.front().along);
            if (to[i] - c.back().along <= l.trim)
                to[i] = std::min(to[i], c.back().along);
        }
        std::vector<Piece> pieces;
        for (Piece p : mainPieces()) {
            const Line& l = m_lines[static_cast<size_t>(p.line)];
            if (!l.closed) {
                p.s0 = std::max(p.s0, from[static_cast<size_t>(p.line)]);
                p.s1 = std::min(p.s1, to[static_cast<size_t>(p.line)]);
            }
            // Trimming can leave a main piece very short or with its ends swapped; neither becomes
            // a street.
            if (p.s1 - p.s0 > 20)
                pieces.push_back(p);
        }
        for (size_t i = static_cast<size_t>(m_mainLineCount); i < m_lines.size(); ++i)
            if (m_lines[i].street())
                pieces.push_back({static_cast<int>(i), from[i], to[i]});

        const int wanted = static_cast<int>(m_names.size());
        // Squares come first because split() leaves them whole, and name() comes last because it
        // needs one piece for each name.
        squares(pieces, r, wanted);
        split(pieces, wanted);
        name(pieces);
    }

    // Squares: short wide pieces of local streets near the centre, a block long.
    void squares(std::vector<Piece>& pieces, Random& r, int wanted)
    {
        int count = squareCount();
        std::vector<std::pair<double, size_t>> order;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (classOf(pieces[i]) == PieceClass::Local) {
                const QPointF mid = geo::pointAt(pieceLine(pieces[i]), (pieces[i].s1 - pieces[i].s0) / 2);
                // Ordered by distance from the centre, with a random share added so that the
                // squares are not simply the innermost streets.
                order.push_back({radial(mid) + 0.25 * r.uniform(), i});
            }
        std::sort(order.begin(), order.end());
        std::vector<Piece> added;
        std::vector<QPointF> squaresAt;
        for (const auto& [key, index] : order) {
            // A square turns one piece into three, so two more must still fit under the number of
            // names.
            if (count == 0 || static_cast<int>(pieces.size() + added.size()) + 2 > wanted)
                break;
            Piece& p = pieces[index];
            const std::vector<double> c = streetCrossings(p);
            const double middle = (p.s0 + p.s1) / 2;
            int best = -1;
            for (size_t k = 1; k < c.size(); ++k) {
                const double l = c[k] - c[k - 1];
                // A square is 70 to 280 m long and leaves at least 100 m of street at either end.
                if (l < 70 || l > 280 || c[k - 1] - p.s0 < 100 || p.s1 - c[k] < 100)
                    continue;
                if (best < 0 ||
                    std::abs((c[k] + c[k - 1]) / 2 - middle) <
                        std::abs((c[static_cast<size_t>(best)] + c[static_cast<size_t>(best) - 1]) / 2 -
                                 middle))
                    best = static_cast<int>(k);
            }
            if (best < 0)
                continue;
            const double a = c[static_cast<size_t>(best) - 1], b = c[static_cast<size_t>(best)];
            // Squares stand apart.
            const QPointF at = geo::pointAt(m_lines[static_cast<size_t>(p.line)].path(), (a + b) / 2);
            bool alone = true;
            // In a city of 1500 m radius squares keep more than 430 m between their middles.
            for (const QPointF& other : squaresAt)
                alone = alone && norm(other - at) > 0.12 * m_radius + 250;
            if (!alone)
                continue;
            squaresAt.push_back(at);
            // The piece keeps its first part, and the square and the rest wait in a list of their
            // own. Adding them to pieces here could move its elements and leave p dangling.
            added.push_back({p.line, a, b, true});
            added.push_back({p.line, b, p.s1});
            p.s1 = a;
            --count;
        }
        pieces.insert(pieces.end(), added.begin(), added.end());
    }

    // Long pieces are cut at the crossing nearest their middle until every street has one.
    void split(std::vector<Piece>& pieces, int wanted)
    {
        // Three passes with falling demands: first both parts must keep 220 m, then 120, then 40.
        // A pass with looser limits cuts something only if the ones before left too few pieces.
        for (const double shortest : {220.0, 120.0, 40.0}) {
            std::priority_queue<std::pair<double, size_t>> queue;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (!pieces[i].square)
                    queue.push({pieces[i].s1 - pieces[i].s0, i});
            while (static_cast<int>(pieces.size()) < wanted && !queue.empty()) {
                const size_t i = queue.top().second;
                queue.pop();
                Piece& p = pieces[i];
                const double middle = (p.s0 + p.s1) / 2;
                double cut = -1;
                for (const double c : streetCrossings(p))
                    if (c - p.s0 >= shortest && p.s1 - c >= shortest &&
                        (cut < 0 || std::abs(c - middle) < std::abs(cut - middle)))
                        cut = c;
                // No crossing leaves enough on both sides, so the piece is out for this pass; the
                // next one queues it again with a lower limit.
                if (cut < 0)
                    continue;
                Piece tail{p.line, cut, p.s1};
                p.s1 = cut;
                // Queued before the push, which may move the pieces and leave p dangling.
                queue.push({p.s1 - p.s0, i});
                pieces.push_back(tail);
                queue.push({tail.s1 - tail.s0, pieces.size() - 1});
            }
        }
        // A street whose name changes between two crossings, if need be.
        while (static_cast<int>(pieces.size()) < wanted) {
            size_t longest = 0;
            for (size_t i = 1; i < pieces.size(); ++i)
                if (pieces[i].s1 - pieces[i].s0 > pieces[longest].s1 - pieces[longest].s0)
                    longest = i;
            Piece& p = pieces[longest];
            const double cut = (p.s0 + p.s1) / 2;
            Piece tail{p.line, cut, p.s1};
            p.s1 = cut;
            pieces.push_back(tail);
        }
        while (static_cast<int>(pieces.size()) > wanted) {
            // More pieces than streets: the shortest local pieces are left unnamed and undrawn.
            size_t shortest = pieces.size();
            // shortest equal to the number of pieces means that none has been found yet.
            for (size_t i = 0; i < pieces.size(); ++i)
                if (classOf(pieces[i]) == PieceClass::Local && !pieces[i].square &&
                    (shortest == pieces.size() ||
                     pieces[i].s1 - pieces[i].s0 < pieces[shortest].s1 - pieces[shortest].s0))
                    shortest = i;
            // No plain local piece is left, so the last of the list goes, whatever it is.
            if (shortest == pieces.size())
                shortest = pieces.size() - 1;
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(shortest));
        }
    }

    // Main roads take their width from their class, whatever their name says; just local pieces go
    // by the kind of their name. A square is wide on any line.
    double widthOf(PieceClass c, StreetKind kind, bool square) const
    {
        if (square)
            return 32;
        switch (c) {
        case PieceClass::InnerAvenue:
            return 30;
        case PieceClass::OuterRoad:
            return 22;
        case PieceClass::InnerRing:
        case PieceClass::OuterRing:
        case PieceClass::Chord:
            return 26;
        case PieceClass::Embankment:
            return 20;
        case PieceClass::Local:
            break;
        }
        switch (kind) {
        case StreetKind::Avenue:
            return 24;
        case StreetKind::Boulevard:
            return 28;
        case StreetKind::Highway:
            return 20;
        case StreetKind::Lane:
            return 10;
        case StreetKind::Square:
            return 32;
        case StreetKind::Street:
            break;
        }
        return 14;
    }

    // Each street gets a piece by its kind; within a kind the lowest ids get the longest pieces.
    void name(std::vector<Piece>& pieces)
    {
        const int count = static_cast<int>(m_names.size());
        std::vector<std::vector<int>> idsOfKind(6);
        for (int id = 1; id <= count; ++id)
            idsOfKind[static_cast<size_t>(streetKindOf(m_names[id - 1]))].push_back(id);

        std::vector<int> kindOfPiece(pieces.size(), -1);
        std::vector<PieceClass> classes;
        std::vector<double> lengths, radii;
        for (const Piece& p : pieces) {
            classes.push_back(classOf(p));
            lengths.push_back(p.s1 - p.s0);
            radii.push_back(radial(geo::pointAt(pieceLine(p), (p.s1 - p.s0) / 2)));
        }
        // Gives a kind the free pieces with the highest scores, as many as it has names. The order
        // of the calls matters: earlier kinds choose first, and Street takes what is left. The
        // stable sort keeps ties in the order of the pieces.
        const auto take = [&](StreetKind kind, const std::function<double(size_t)>& score) {
            std::vector<size_t> free;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (kindOfPiece[i] < 0)
                    free.push_back(i);
            std::stable_sort(free.begin(), free.end(),
                             [&](size_t a, size_t b) { return score(a) > score(b); });
            const size_t n = std::min(free.size(), idsOfKind[static_cast<size_t>(kind)].size());
            for (size_t k = 0; k < n; ++k)
                kindOfPiece[free[k]] = static_cast<int>(kind);
        };
        const auto is = [&](size_t i, PieceClass c) { return classes[i] == c; };
        // Marked squares come first; names beyond them take the shortest local pieces, and main
        // roads are the last resort.
        take(StreetKind::Square, [&](size_t i) {
            return pieces[i].square ? 1e9 : is(i, PieceClass::Local) ? 1e6 - lengths[i] : -1e9;
        });
        // The millions rank the classes and the length decides within one: an outer road of 300 m
        // scores 4 000 300 and beats an outer ring of 5000 m at 2 005 000.
        take(StreetKind::Highway, [&](size_t i) {
            return is(i, PieceClass::OuterRoad)                  ? 4e6 + lengths[i]
                   : is(i, PieceClass::OuterRing)                ? 2e6 + lengths[i]
                   : is(i, PieceClass::Local) && radii[i] > 0.55 ? 1e6 + lengths[i]
                   : is(i, PieceClass::Local)                    ? lengths[i] * radii[i]
                                                                 : lengths[i] / 10;
        });
        take(StreetKind::Avenue, [&](size_t i) {
            return is(i, PieceClass::InnerAvenue) ? 4e6 + lengths[i]
                   : is(i, PieceClass::Chord)     ? 3e6 + lengths[i]
                   : is(i, PieceClass::OuterRoad) ? 2e6 + lengths[i]
                   : is(i, PieceClass::Local)     ? lengths[i]
                                                  : 1e5 + lengths[i];
        });
        take(StreetKind::Boulevard, [&](size_t i) {
            return is(i, PieceClass::InnerRing)    ? 4e6 + lengths[i]
                   : is(i, PieceClass::Embankment) ? 3e6 + lengths[i]
                   : is(i, PieceClass::OuterRing)  ? 2e6 + lengths[i]
                   : is(i, PieceClass::Local)      ? lengths[i]
                                                   : 1e5 + lengths[i];
        });
        // Subtracting the length gives lanes the shortest local pieces first.
        take(StreetKind::Lane, [&](size_t i) { return is(i, PieceClass::Local) ? 1e6 - lengths[i] : -1e9; });
        take(StreetKind::Street, [](size_t) { return 0.0; });

        // Street id sits at index id - 1. An id that is still 0 after the pieces are dealt out
        // marks a street without one.
        m_plan.streets.resize(static_cast<size_t>(count));
        for (int k = 0; k < 6; ++k) {
            std::vector<size_t> mine;
            for (size_t i = 0; i < pieces.size(); ++i)
                if (kindOfPiece[i] == k)
                    mine.push_back(i);
            // Main roads count three times their length, so an avenue of 500 m goes to a lower id
            // than a local street of 1200 m.
            const auto weight = [&](size_t i) { return lengths[i] * (is(i, PieceClass::Local) ? 1 : 3); };
            std::stable_sort(mine.begin(), mine.end(),
                             [&](size_t a, size_t b) { return weight(a) > weight(b); });
            const std::vector<int>& ids = idsOfKind[static_cast<size_t>(k)];
            for (size_t n = 0; n < mine.size() && n < ids.size(); ++n) {
                Piece& p = pieces[mine[n]];
                const int id = ids[n];
                Street& s = m_plan.streets[static_cast<size_t>(id - 1)];
                s.id = id;
                s.name = m_names[id - 1];
                s.kind = static_cast<StreetKind>(k);
                s.width = widthOf(classes[mine[n]], s.kind, p.square);
                QPolygonF line = pieceLine(p);
                std::vector<double> crossings;
                for (const double c : streetCrossings(p))
                    crossings.push_back(c - p.s0);
                const double total = geo::length(line);
                // Numbers start at the end nearer the centre.
                if (norm(line.back() - m_plan.centre) < norm(line.front() - m_plan.centre)) {
                    line = geo::reversed(line);
                    // blocks() needs this to tell the left of the street from the left of the line
                    // it lies on.
                    p.reversed = true;
                    // On a street of 1000 m a crossing at 300 moves to 700; turning the list round
                    // keeps it in rising order, which labels() relies on.
                    for (double& c : crossings)
                        c = total - c;
                    std::reverse(crossings.begin(), crossings.end());
                }
                s.line = line;
                s.length = total;
                s.crossings = std::move(crossings);
                p.street = id - 1;
            }
        }
        // Any street the pieces did not reach (fewer pieces than names cannot happen after split()).
        for (int id = 1; id <= count; ++id) {
            Street& s = m_plan.streets[static_cast<size_t>(id - 1)];
            if (s.id == 0) {
                s.id = id;
                s.name = m_names[id - 1];
                s.kind = streetKindOf(s.name);
            }
        }
        m_pieces = std::move(pieces);
        // Looks for a place clear of the streets, so it must wait until their lines and widths are
        // set.
        stations();
        m_piecesOfLine.assign(m_lines.size(), {});
        for (size_t i = 0; i < m_pieces.size(); ++i)
            m_piecesOfLine[static_cast<size_t>(m_pieces[i].line)].push_back(static_cast<int>(i));
        for (Street& s : m_plan.streets)
            labels(s);
    }

    // The station building beside the tracks, where no road crosses the yard.
    void stations()
    {
        for (const Rail& rail : m_rails) {
            const Rail::Station& st = rail.station;
            if (st.length <= 0)
                continue;
            Box station;
            station.halfU = std::min(60.0, st.length / 5);
            station.halfV = 9;
            // Starts at the middle of the yard and moves out by 25 m to either side while the
            // building stays within the station. At 450 m halfU is 60 and k ends at 6, 150 m from
            // the middle.
            for (int k = 0; 2 * k * 25 <= st.length - 2 * station.halfU; ++k) {
                for (const int sign : {1, -1}) {
                    QPointF t;
                    const QPointF p = geo::pointAt(rail.line, st.at + sign * k * 25, &t);
                    station.u = t;
                    station.centre = p + leftOf(t) * st.offset;
                    bool clear = true;
                    for (const Street& s : m_plan.streets) {
                        // The box grows by half the street's width and 3 m more, so testing points
                        // of the centre line is enough to keep off the whole street.
                        Box grown = station;
                        grown.halfU += s.width / 2 + 3;
                        grown.halfV += s.width / 2 + 3;
                        if (!s.line.boundingRect().intersects(grown.bounds()))
                            continue;
                        for (double a = 0; a <= s.length && clear; a += 2)
                            clear = !grown.contains(geo::pointAt(s.line, a));
                        if (!clear)
                            break;
                    }
                    if (clear) {
                        m_plan.stations.push_back(station);
                        // The break leaves just the inner loop; this value makes the condition of
                        // the outer one fail. Multiplied by 50 it still fits an int.
                        k = 1 << 20;
                        break;
                    }
                }
            }
        }
    }

    // Labels in the longest runs between crossings, one for every 1.2 km or so, a fifth into the run
    // as the text reads.
    static void labels(Street& s)
    {
        if (s.line.size() < 2)
            return;
        std::vector<double> stops{0};
        for (const double c : s.crossings)
            stops.push_back(c);
        stops.push_back(s.length);
        // A street of 3000 m gets round(2.5) = 3 labels; short ones get one and long ones at most
        // eight.
        const int count = std::clamp(static_cast<int>(std::round(s.length / 1200)), 1, 8);
        for (int w = 0; w < count; ++w) {
            // The street is divided into equal windows, one for each label, and each label goes to
            // the longest stretch free of crossings within its window.
            const double lo = s.length * w / count, hi = s.length * (w + 1) / count;
            double bestFrom = lo, bestTo = hi, best = -1;
            for (size_t k = 1; k < stops.size(); ++k) {
                const double a = std::max(lo, stops[k - 1]), b = std::min(hi, stops[k]);
                if (b - a > best) {
                    best = b - a;
                    bestFrom = a;
                    bestTo = b;
                }
            }
            QPointF t;
            geo::pointAt(s.line, (bestFrom + bestTo) / 2, &t);
            double angle = std::atan2(t.y(), t.x()) * 180 / kPi;
            // Text must not stand on its head. A street heading at 150 degrees is read against its
            // direction, so the label sits a fifth in from the far end and is turned to -30.
            const bool along = angle > -90 && angle <= 90;
            const double at =
                along ? bestFrom + 0.2 * (bestTo - bestFrom) : bestTo - 0.2 * (bestTo - bestFrom);
            // The angle is taken again at the label itself, since a bent street points elsewhere
            // there than in the middle of the stretch.
            const QPointF p = geo::pointAt(s.line, at, &t);
            angle = std::atan2(t.y(), t.x()) * 180 / kPi;
            if (angle > 90)
                angle -= 180;
            else if (angle <= -90)
                angle += 180;
            s.labels.push_back({p, std::round(angle * 10) / 10});
        }
    }

    // The named piece of a line at a distance along it; -1 where none is.
    int pieceAt(int line, double along) const
    {
        const double total = lineLength(line);
        for (const int i : m_piecesOfLine[static_cast<size_t>(line)]) {
            const Piece& p = m_pieces[static_cast<size_t>(i)];
            // The second test finds the part of a ring's piece beyond the first vertex. -1 remains
            // for trimmed ends and for pieces that split() dropped.
            if ((along >= p.s0 && along <= p.s1) || (along + total >= p.s0 && along + total <= p.s1))
                return i;
        }
        return -1;
    }

    // --- blocks and lots --------------------------------------------------------------------------

    const District* districtAt(QPointF p) const
    {
        // bounds is a cheap first test before the walk round the ring. styleAt accepts the null
        // pointer that is returned when no district holds the point.
        for (const District& d : m_districts)
            if (d.bounds.contains(p) && geo::contains(d.ring, p))
                return &d;
        return nullptr;
    }

    void blocks(Random r)
    {
        // crossesStreet() tests against this grid, so it must hold every street before the first
        // block is made.
        for (const Street& s : m_plan.streets)
            m_streetGrid.add(s.line);
        struct Run {
            int street;
            bool left; // the block lies on the street's left
            QPolygonF frontage;
        };
        for (const geo::Arrangement::Face& f : m_final->faces()) {
            const QPointF inside = insidePoint(f);
            if (zoneAt(inside) != Zone::Land)
                continue;
            const District* d = districtAt(inside);
            const size_t n = f.ring.size();
            // One distance for each edge: half the street's width and a sidewalk along a named
            // street, 10 m along one without a name, 4 m at the city's outline and 6 m at other
            // edges.
            std::vector<double> inset(n);
            std::vector<int> streetOfEdge(n, -1);
            for (size_t k = 0; k < n; ++k) {
                const Line& l = m_lines[static_cast<size_t>(f.edgeLine[k])];
                if (l.street()) {
                    const int piece = pieceAt(f.edgeLine[k], f.edgeAlong[k]);
                    if (piece >= 0 && m_pieces[static_cast<size_t>(piece)].street >= 0) {
                        const int s = m_pieces[static_cast<size_t>(piece)].street;
                        streetOfEdge[k] = s;
                        inset[k] = m_plan.streets[static_cast<size_t>(s)].width / 2 + kSidewalk;
                    } else {
                        inset[k] = 7 + kSidewalk;
                    }
                } else {
                    inset[k] = l.role == Role::Boundary ? 4 : 6;
                }
            }
            const QPolygonF ring = geo::insetRingSafely(f.ring, inset);
            // A face narrower than its insets shrinks to nothing or to a scrap below 20 square
            // metres, and makes no block.
            if (ring.size() < 3 || geo::signedArea(ring) < 20 || crossesStreet(ring))
                continue;
            Block block;
            block.ring = ring;
            block.style = styleAt(inside, d);
            const int blockIndex = static_cast<int>(m_plan.blocks.size());

            // The frontages: runs of edges along one street, moved in like the ring. The inset ring has
            // no vertex-to-edge map, so each run is taken from the original edges moved inwards.
            std::vector<Run> runs;
            size_t k = 0;
            // Start at an edge where the street changes, so that no run wraps around.
            size_t first = 0;
            // With one street all round no edge differs from the one before it. first then stays 0
            // and a single run covers the whole ring.
            for (size_t i = 0; i < n; ++i)
                if (streetOfEdge[i] != streetOfEdge[(i + n - 1) % n]) {
                    first = i;
                    break;
                }
            while (k < n) {
                const size_t i = (first + k) % n;
                const int s = streetOfEdge[i];
                size_t j = k;
                while (j + 1 < n && streetOfEdge[(first + j + 1) % n] == s)
                    ++j;
                if (s >= 0) {
                    QPolygonF edge;
                    // Edges k to j have one vertex more than there are edges, so the loop goes to
                    // j + 1.
                    for (size_t e = k; e <= j + 1; ++e)
                        edge << f.ring[(first + e) % n];
                    const QPolygonF moved = geo::offsetLine(edge, inset[i]);
                    // The same lookup has already succeeded when streetOfEdge was filled for this
                    // edge, so the index cannot be -1 here.
                    const Piece& piece =
                        m_pieces[static_cast<size_t>(pieceAt(f.edgeLine[i], f.edgeAlong[i]))];
                    // The block lies to the left of its own edges. That is the street's left as
                    // well if the two run the same way: the edge goes with the line and the street
                    // is not reversed, or both go against it.
                    runs.push_back({s, f.edgeForward[i] != piece.reversed, moved});
                }
                k = j + 1;
            }
            // The widest street places its lots first and so gets the corners; the block is filed
            // under it too.
            std::stable_sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
                return m_plan.streets[static_cast<size_t>(a.street)].width >
                       m_plan.streets[static_cast<size_t>(b.street)].width;
            });
            if (!runs.empty())
                block.street = runs.front().street + 1;

            Random br = r.fork(static_cast<std::uint64_t>(blockIndex));
            const StyleRule rule = styleRule(block.style);
            std::vector<Box> placed;
            for (const Run& run : runs)
                placeLots(run.street, run.left, run.frontage, ring, rule, br, blockIndex, block, placed);
            m_plan.blocks.push_back(std::move(block));
        }
        // A street's lots come from many blocks, so numbering has to wait for the last of them.
        number();
    }

    // A block never reaches over a street; an inset that does is left out rather than built on.
    bool crossesStreet(const QPolygonF& ring) const
    {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i)
            if (!m_streetGrid.crossings(ring[i], ring[(i + 1) % n]).empty())
                return true;
        return false;
    }

    void placeLots(int street, bool left, const QPolygonF& frontage, const QPolygonF& ring,
                   const StyleRule& rule, Random& r, int blockIndex, Block& block, std::vector<Box>& placed)
    {
        const double total = geo::length(frontage);
        const Street& st = m_plan.streets[static_cast<size_t>(street)];
        double s = r.uniform(0.5, 3);
        // Stops when less than 0.6 of the smallest lot is left, which is also the size of the last
        // attempt below.
        while (s + rule.lotMin * 0.6 <= total) {
            double w = r.uniform(rule.lotMin, rule.lotMax);
            if (s + w > total)
                w = total - s;
            bool done = false;
            for (int attempt = 0; attempt < 3 && !done; ++attempt) {
                // Three tries at the same place: the drawn lot, 0.7 of it, and 0.6 of the smallest
                // lot with a shallower house. In the centre a lot of 30 m is tried at 30, 21 and
                // 10.8 m.
                const double lot = attempt == 0 ? w : attempt == 1 ? w * 0.7 : rule.lotMin * 0.6;
                if (s + lot > total)
                    continue;
                QPointF t;
                const QPointF p = geo::pointAt(frontage, s + lot / 2, &t);
                const QPointF inward = leftOf(t);
                // The gap to the neighbours comes out of the lot, but the front keeps at least 6
                // m.
                const double frontWidth = std::max(6.0, lot - r.uniform(rule.gapMin, rule.gapMax));
                double depth = r.uniform(rule.depthMin, rule.depthMax) * (attempt == 2 ? 0.8 : 1.0);
                const double setback = r.uniform(rule.setbackMin, rule.setbackMax);
                Lot l;
                l.street = st.id;
                l.block = blockIndex;
                const int shape = r.below(100);
                double wingDepth = 0;
                // A roll for a courtyard on a front under 30 m is not lost: it also passes the
                // next test, and the house gets a wing if its front reaches 12 m.
                if (shape < rule.courtPercent && frontWidth >= 30) {
                    l.shape = BuildingShape::Courtyard;
                    depth = std::min(frontWidth, r.uniform(22, 34));
                    l.wing = r.uniform(8, 11);
                } else if (shape < rule.courtPercent + rule.wingPercent && frontWidth >= 12) {
                    l.shape = BuildingShape::Wing;
                    l.wing = frontWidth * r.uniform(0.3, 0.45);
                    wingDepth = depth * r.uniform(0.6, 1.2);
                    l.wingSide = r.percent(50) ? 1 : -1;
                }
                l.wingDepth = wingDepth;
                Box b;
                b.u = t;
                b.halfU = frontWidth / 2;
                b.halfV = (depth + wingDepth) / 2;
                // The box is stored by its middle, so half its depth is added to the setback: 2 m
                // of setback and a house 14 m deep put the middle 9 m behind the frontage. The
                // depth includes the wing.
                b.centre = p + inward * (setback + b.halfV);
                if (!geo::boxInside(b, ring, 0.5))
                    continue;
                bool clash = false;
                // placed holds the houses of all the frontages handled so far in this block, so
                // two streets do not build on the same corner.
                for (const Box& other : placed)
                    if (other.overlaps(b, rule.margin)) {
                        clash = true;
                        break;
                    }
                if (clash)
                    continue;
                l.building = b;
                // Measured on the street's own line and not on the frontage, so lots from
                // different blocks can be sorted together.
                l.along = geo::project(st.line, p).along;
                l.number = left ? 1 : 2; // the side, until numbered
                placed.push_back(b);
                block.lots.push_back(static_cast<int>(m_plan.lots.size()));
                m_plan.lots.push_back(l);
                s += lot;
                done = true;
            }
            // Nothing fitted here; moving on by 4 m keeps the loop advancing and tries the next
            // spot.
            if (!done)
                s += 4;
        }
    }

    void number()
    {
        // Two lists for each street, its left side at 2 * (id - 1) and its right side next to it:
        // street 3 has lists 4 and 5.
        std::vector<std::vector<int>> sides(2 * m_plan.streets.size());
        for (size_t i = 0; i < m_plan.lots.size(); ++i) {
            // number still holds the side that placeLots stored, 1 for the left. It is overwritten
            // below, so this runs once, after all lots are placed.
            const Lot& l = m_plan.lots[i];
            sides[2 * static_cast<size_t>(l.street - 1) + (l.number == 1 ? 0 : 1)].push_back(
                static_cast<int>(i));
        }
        for (size_t k = 0; k < sides.size(); ++k) {
            std::vector<int>& lots = sides[k];
            std::stable_sort(lots.begin(), lots.end(), [&](int a, int b) {
                return m_plan.lots[static_cast<size_t>(a)].along < m_plan.lots[static_cast<size_t>(b)].along;
            });
            // Left sides have even indices and take 1, 3, 5; right sides take 2, 4, 6. The third
            // house of a side is number 5 or 6.
            const bool odd = k % 2 == 0;
            for (size_t n = 0; n < lots.size(); ++n)
                m_plan.lots[static_cast<size_t>(lots[n])].number =
                    static_cast<int>(odd ? 2 * n + 1 : 2 * n + 2);
            Street& s = m_plan.streets[k / 2];
            (odd ? s.oddHouses : s.evenHouses) = static_cast<int>(lots.size());
        }
    }

    // --- greenery ---------------------------------------------------------------------------------

    void greenery(Random r)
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
            const double th = 2 * kPi * k / m_boundary.size();
            const QPointF out = m_boundary[k] - m_middle;
            double grow = 1.09 + 0.05 * std::sin(4 * th + f1) + 0.03 * std::sin(9 * th + f2) +
                          0.015 * std::sin(17 * th + f3);
            QPointF p = m_middle + out * grow;
            // Where the edge would come within 40 m of the map's border it is drawn in step by
            // step, at most down to about the city's own outline.
            while (!inner.contains(p) && grow > 1.0) {
                grow -= 0.005;
                p = m_middle + out * grow;
            }
            edge << p;
        }
        if (geo::signedArea(edge) > 0)
            edge = geo::reversed(edge);
        forest.holes.push_back(edge);
        // Clearings, half-way between the forest's edge and the map's.
        const geo::RingTest town(edge);
        const int clearings = 4 + r.below(4);
        for (int c = 0; c < clearings; ++c) {
            const QPointF dir = heading(r.uniform(0, 2 * kPi));
            double near = 0, far = 0;
            // Walks outward in steps of 20 m: near ends at the last step inside the town's ring,
            // far at the first one outside the inner map.
            while (inner.contains(m_middle + dir * far)) {
                far += 20;
                if (town.contains(m_middle + dir * far))
                    near = far;
            }
            // Too little forest in this direction, so the clearing is dropped; the number drawn
            // above is an upper limit.
            if (far - near < 200)
                continue;
            const QPointF at = m_middle + dir * ((near + far) / 2);
            // The clearing sits in the middle of the gap. At most 0.35 of the gap, swollen by 15
            // percent, is about 0.40 of it, less than the half there is on either side.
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
            // Hole 0 is the town's own edge, which has just been tested, so the comparison with
            // other clearings starts at 1.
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
            std::vector<double> inset(n, 4);
            for (size_t k = 0; k < n; ++k) {
                const Line& l = m_lines[static_cast<size_t>(f.edgeLine[k])];
                if (l.street()) {
                    const int piece = pieceAt(f.edgeLine[k], f.edgeAlong[k]);
                    // Greenery starts 2 m beyond the street's half width, a metre closer than a
                    // block. A street without a name counts as 7 m to each side.
                    const int s = piece >= 0 ? m_pieces[static_cast<size_t>(piece)].street : -1;
                    inset[k] = (s >= 0 ? m_plan.streets[static_cast<size_t>(s)].width / 2 : 7) + 2;
                } else if (l.role == Role::Bank) {
                    inset[k] = 2;
                }
            }
            // The remaining ring must be larger than 200 square metres to be planted; narrow
            // scraps between roads stay bare.
            const QPolygonF ring = geo::insetRingSafely(f.ring, inset);
            if (ring.size() >= 3 && geo::signedArea(ring) > 200)
                m_plan.forest.push_back({ring, {}});
            // A pond in a big park.
            if (z == Zone::Park && f.area > 40000 && r.percent(80)) {
                const QPointF c = geo::areaCentroid(ring);
                // The pond grows with the side of a square of the park's size: 40 000 square
                // metres give 200 m and a base radius of 24 to 40 m.
                const double size = std::sqrt(f.area) * r.uniform(0.12, 0.2);
                QPolygonF pond;
                const double turn = r.uniform(0, kPi);
                for (int k = 0; k < 28; ++k) {
                    const double a = 2 * kPi * k / 28;
                    const double rr = size * (1 + 0.12 * std::sin(2 * a + turn) + 0.06 * std::sin(5 * a));
                    pond << c + heading(turn) * (rr * std::cos(a)) +
                                leftOf(heading(turn)) * (0.55 * rr * std::sin(a));
                }
                // A pond with any point outside the lawn or within 15 m of its edge is dropped,
                // not made smaller.
                bool fits = true;
                for (const QPointF& p : pond)
                    fits = fits && geo::contains(ring, p) && geo::distanceToRing(ring, p) > 15;
                if (fits)
                    m_plan.water.push_back(pond);
            }
        }
    }

    const QStringList& m_names;
    Random m_random;
    // The city's size as worked out in the constructor, between -0.5 and 1.4. Steps that need it
    // between 0 and 1 clamp it again themselves.
    double m_t = 0;
    double m_radius = 0;
    CityPlan m_plan;
    QPointF m_middle; // of the map, which the city's oval is drawn around; its centre is on the river
    River m_river;
    // How far the river is drawn from the middle in each direction; lines that follow the banks
    // are sampled over the same range.
    double m_riverReach = 0;
    QPolygonF m_riverRing, m_tributaryRing, m_boundary;
    geo::RingTest m_tributaryTest, m_boundaryTest;
    std::vector<geo::RingTest> m_railTests;
    std::vector<Rail> m_rails;
    // Main lines first, then park edges, then local streets. Pieces, faces and crossings point
    // into it by index, so its order must stay as it is.
    std::vector<Line> m_lines;
    int m_mainLineCount = 0;
    std::vector<std::vector<geo::Arrangement::Crossing>> m_mainCrossings;
    int m_ringCount = 0;
    int m_parksWanted = 0;
    std::vector<double> m_ringSizes; // of the rings, in city radii
    std::vector<double> m_diameterAngles;
    std::vector<District> m_districts;
    geo::SegmentGrid m_crossed{60};    // rings and avenues along the river
    geo::SegmentGrid m_railGrid{100};  // edges of the railway's land
    geo::SegmentGrid m_streetGrid{80}; // centre lines of the streets
    std::vector<geo::RingTest> m_parkTests;
    std::unique_ptr<geo::Arrangement> m_final;
    // Filled at the end of name(), when the cutting is done; m_piecesOfLine holds indices into it
    // for each line.
    std::vector<Piece> m_pieces;
    std::vector<std::vector<int>> m_piecesOfLine;
};

} // namespace

// Takes out "ул." wherever it stands and in either case. The blanks around it stay, so callers
// that need a clean name trim it.
QString streetListName(const QString& streetName)
{
    QString s = streetName;
    s.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
    return s;
}

// The type is compared with the exact spellings that streetSearchSplit gives. Anything else, also
// a name without a type, counts as a plain street.
StreetKind streetKindOf(const QString& streetName)
{
    const QString type = streetSearchSplit(streetListName(streetName)).type;
    if (type == QStringLiteral("пер."))
        return StreetKind::Lane;
    if (type == QStringLiteral("проспект"))
        return StreetKind::Avenue;
    if (type == QStringLiteral("шоссе"))
        return StreetKind::Highway;
    if (type == QStringLiteral("бульвар"))
        return StreetKind::Boulevard;
    if (type == QStringLiteral("пл."))
        return StreetKind::Square;
    return StreetKind::Street;
}

// The words are the ones streetKindOf() compares with, so a change in one of the two functions has
// to be made in the other.
QString streetTypeWord(StreetKind kind)
{
    switch (kind) {
    case StreetKind::Lane:
        return QStringLiteral("пер.");
    case StreetKind::Avenue:
        return QStringLiteral("проспект");
    case StreetKind::Highway:
        return QStringLiteral("шоссе");
    case StreetKind::Boulevard:
        return QStringLiteral("бульвар");
    case StreetKind::Square:
        return QStringLiteral("пл.");
    case StreetKind::Street:
        break;
    }
    return QStringLiteral("ул.");
}

QString streetNameWithoutType(const QString& streetName)
{
    QString s = trimBlanks(streetListName(streetName));
    // For the other kinds the type is taken to be the last word: "Лесной пер." gives "Лесной". A
    // name of a single word stays whole, as there is no blank to cut at.
    if (streetKindOf(streetName) != StreetKind::Street) {
        const qsizetype space = s.lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            s = trimBlanks(QStringView(s).left(space));
    }
    return s;
}

// The planner lives for this one call, within which the reference to the names stays valid. firms
// sets just the size of the city, while the names decide how many streets it gets.
CityPlan planCity(const QStringList& streetNames, int firms, quint32 seed)
{
    return Planner(streetNames, firms, seed).run();
}

} // namespace tl::demo::layout
