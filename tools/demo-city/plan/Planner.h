// The planner of the demo city: the state its stages share as they lay the city out one after another
// (frame, river, main roads, railway, tributary, districts, local streets, streets, blocks, greenery),
// and the lines, river, railway and districts they hand on. Each stage is written in a file of its own.
#pragma once

#include "Arrangement.h"
#include "CityLayout.h"
#include "Geometry.h"
#include "Random.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace tl::demo::layout::plan {

using geo::Box;
using geo::cross;
using geo::dot;
using geo::heading;
using geo::leftOf;
using geo::norm;
using geo::unit;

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
constexpr double kSidewalk = 3;

inline double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

inline double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// What a line of the plan is. Streets come last.
enum class Role { Frame, Boundary, Bank, RailEdge, Park, Diameter, Ring, Chord, Embankment, Local };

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
        QPolygonF p = points;
        p += points;
        p << points.front();
        return p;
    }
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
QPolygonF longestRun(const QPolygonF& points, const std::function<bool(QPointF)>& inside);

// The smallest sine of the angles at which the two lines cross; 1 when they do not.
double leastCrossingSine(const QPolygonF& a, const QPolygonF& b);

// The river: a meandering centre line across the map in the frame (e1 downstream, e2 to its left) and
// its width, which grows around the islands.
struct River {
    QPointF centre, e1, e2;
    double offset = 0, a1 = 0, l1 = 1, p1 = 0, a2 = 0, l2 = 1, p2 = 0;
    double width0 = 0, wl = 1, wp = 0;
    struct Island {
        double x, length, width, shift;
    };
    std::vector<Island> islands;

    double y(double x) const
    {
        return offset + a1 * std::sin(2 * kPi * x / l1 + p1) + a2 * std::sin(2 * kPi * x / l2 + p2);
    }
    QPointF at(double x) const { return centre + e1 * x + e2 * y(x); }
    QPointF normal(double x) const { return leftOf(unit(at(x + 1) - at(x - 1))); }
    static double bump(const Island& i, double x)
    {
        const double d = std::abs(x - i.x) - i.length / 2;
        const double taper = 1.0 * i.length;
        return d <= 0 ? 1.0 : 1.0 - smoothStep(d / taper);
    }
    double width(double x) const
    {
        double w = width0 * (1 + 0.1 * std::sin(2 * kPi * x / wl + wp));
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
        for (double x = i.x - i.length / 2; x <= i.x + i.length / 2 + 1e-9; x += i.length / 40) {
            const double k = 2 * (x - i.x) / i.length;
            const double half = i.width / 2 * std::pow(std::max(0.0, 1 - k * k), 0.6);
            const QPointF c = at(x) + normal(x) * (i.shift * width0);
            upper << c + normal(x) * half;
            lower << c - normal(x) * half;
        }
        QPolygonF ring = lower;
        for (qsizetype k = upper.size() - 2; k >= 1; --k)
            ring << upper[k];
        return ring;
    }
};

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

enum class Zone { Outside, Water, Railway, Riverside, Park, Land };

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

struct Piece {
    int line = 0;
    double s0 = 0, s1 = 0; // along the line
    bool square = false;
    int street = -1; // index into the plan's streets once named
    bool reversed = false;
};

enum class PieceClass { InnerAvenue, OuterRoad, InnerRing, OuterRing, Chord, Embankment, Local };

struct StyleRule {
    double lotMin, lotMax, gapMin, gapMax, depthMin, depthMax, setbackMin, setbackMax;
    int wingPercent, courtPercent;
    double margin; // kept free between buildings
};

class Planner {
public:
    Planner(const QStringList& names, int firms, quint32 seed);

    // Lays the city out, stage by stage; each stage draws on its own stream of the seed.
    CityPlan run();

private:
    // --- the frame -------------------------------------------------------------------------------

    void frame();

    // Points of a long line kept to the map, ending a little beyond its edge.
    QPolygonF keptToMap(const QPolygonF& points) const;

    QPointF ovalPoint(double theta, double r) const;

    // Distance from the centre in units of the city's radius, measured in its oval.
    double radial(QPointF p) const;

    // The river, the tributary and the railway are drawn long enough to leave the map; they end at
    // its edge, so that the map's extent is the city's.
    void keepToMap();

    // --- river -----------------------------------------------------------------------------------

    void river(Random r);

    // --- main roads ------------------------------------------------------------------------------

    void mainRoads(Random r);

    // --- railway ---------------------------------------------------------------------------------

    Rail railLine(const QPolygonF& line, double stationAt, double stationLength, double stationSide,
                  int tracks);

    void railway(Random r);

    // --- tributary -------------------------------------------------------------------------------

    void tributary(Random r);

    // --- zones -----------------------------------------------------------------------------------

    Zone zoneAt(QPointF p) const;

    // A point inside the face, away from its edges where it can be.
    static QPointF insidePoint(const geo::Arrangement::Face& f);

    void prepareZones();

    std::vector<geo::Arrangement::Input> inputs() const;

    // --- districts -------------------------------------------------------------------------------

    void districts(Random r);

    BlockStyle styleAt(QPointF p, const District* d) const;

    // The direction of the longest main road along the district, or now and then of another one.
    double gridAngle(const geo::Arrangement::Face& f, const std::vector<int>& lineOf, Random& r) const;

    // --- local streets ---------------------------------------------------------------------------

    struct GridPlan {
        double a = 0, b = 0; // between cross streets, between long streets
        double phaseA = 0, phaseB = 0;
        double bend = 0;
    };

    GridPlan gridPlan(const District& d, Random r) const;

    // The piece cut where it crosses a ring or an avenue along the river at a poor angle or runs close
    // along one; the parts that are left cross them or end at them.
    void crossMainRoads(const QPolygonF& piece, double clearance, double minimum,
                        std::vector<QPolygonF>& out) const;

    // The district's street grid; with `park`, a few of its blocks are left to a park.
    std::vector<QPolygonF> grid(District& d, const GridPlan& g, double density, bool park) const;

    // Pieces the main roads are named in: avenues from the centre to the outer ring and roads out of
    // town beyond it, rings between the avenues, embankments in two.
    std::vector<Piece> mainPieces() const;

    int squareCount() const;

    void localStreets(Random r);

    // --- streets ---------------------------------------------------------------------------------

    double lineLength(int i) const { return m_lines[static_cast<size_t>(i)].length(); }

    // Crossings of the line with streets, strictly inside the piece.
    std::vector<double> streetCrossings(const Piece& p) const;

    PieceClass classOf(const Piece& p) const;

    QPolygonF pieceLine(const Piece& p) const;

    void streets(Random r);

    // Squares: short wide pieces of local streets near the centre, a block long.
    void squares(std::vector<Piece>& pieces, Random& r, int wanted);

    // Long pieces are cut at the crossing nearest their middle until every street has one.
    void split(std::vector<Piece>& pieces, int wanted);

    double widthOf(PieceClass c, StreetKind kind, bool square) const;

    // Each street gets a piece by its kind; within a kind the lowest ids get the longest pieces.
    void name(std::vector<Piece>& pieces);

    // The station building beside the tracks, where no road crosses the yard.
    void stations();

    // The named piece of a line at a distance along it; -1 where none is.
    int pieceAt(int line, double along) const;

    // --- blocks and lots -------------------------------------------------------------------------

    const District* districtAt(QPointF p) const;

    void blocks(Random r);

    // A block never reaches over a street; an inset that does is left out rather than built on.
    bool crossesStreet(const QPolygonF& ring) const;

    void placeLots(int street, bool left, const QPolygonF& frontage, const QPolygonF& ring,
                   const StyleRule& rule, Random& r, int blockIndex, Block& block, std::vector<Box>& placed);

    void number();

    // --- greenery --------------------------------------------------------------------------------

    void greenery(Random r);

    const QStringList& m_names;
    Random m_random;
    double m_t = 0;
    double m_radius = 0;
    CityPlan m_plan;
    QPointF m_middle; // of the map, which the city's oval is drawn around; its centre is on the river
    River m_river;
    double m_riverReach = 0;
    QPolygonF m_riverRing, m_tributaryRing, m_boundary;
    geo::RingTest m_tributaryTest, m_boundaryTest;
    std::vector<geo::RingTest> m_railTests;
    std::vector<Rail> m_rails;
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
    std::vector<Piece> m_pieces;
    std::vector<std::vector<int>> m_piecesOfLine;
};

} // namespace tl::demo::layout::plan
