// The plan of the demo city in map units (metres, y growing northwards): its streets, blocks, house
// lots, river, railway, parks and forest. The directory draws its house numbers from the lots, the map
// link tables take their points from the buildings on them, and the map layers are drawn from it, so
// the firm card's markers land on the buildings of the map.
//
// How the city is laid out:
//   - It is an oval stretched along a river that crosses the map from west to east (tilted by up to
//     20 degrees), meandering near the centre, with two or three islands where it widens; a smaller
//     tributary may join it from one side. Forest covers the land around the city, with clearings.
//   - Main roads: three to five long avenues cross the city through points near its centre, at 40 to
//     140 degrees to the river, and go on beyond it as highways; one or two ring roads follow the
//     city's outline; an embankment road runs along each bank; one or two avenues run parallel to the
//     river between the embankments and the outer ring.
//   - A railway passes the centre at some distance, with a station yard of several tracks at its
//     nearest point; a bigger city has a branch line from the station. Trains and the river are
//     crossed only by main roads.
//   - The land between main roads, river and railway is cut into districts. Each district has its
//     own grid of local streets, turned to its longest main road, some of them gently bent; its block
//     sizes follow the district's kind: blocks of the centre, blocks of flats, small private houses,
//     works beside the railway. One or two districts are parks; the strip between river and
//     embankment is green.
//   - Streets are the named pieces of these lines: the directory's streets (by STREET.ID) are given
//     out by their kind (avenues to the long avenues, highways to the roads out of town, boulevards
//     to the rings and embankments, squares to short wide pieces near the centre, lanes to the
//     shortest pieces) and within a kind the lowest ids to the longest pieces. A line is split into
//     more named pieces at crossings until every street has one. Streets cross but never run along
//     each other.
//   - Each street runs from its end nearer the centre. Houses stand in the blocks along it, odd
//     numbers on its left and even ones on its right, numbered in order along it from 1 and 2 with
//     no gaps; corner plots belong to the wider street.
//   - The size follows the directory: the city's radius grows with the number of firms (about 1.5 km
//     for 3,000 firms, 6 km for 1,000,000) and the street grids are made as dense as the number of
//     streets needs.
// Everything depends only on the seed, the street names and the number of firms. The planner that
// makes the plan is in plan/, with a file for each of its stages.
#pragma once

#include "Geometry.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tl::demo::layout {

// The kinds of street the names carry, as the map's street-type split reads them.
enum class StreetKind { Street, Lane, Avenue, Highway, Boulevard, Square };

// The name as the map's street list offers it: every "ул." removed, any letter case.
QString streetListName(const QString& streetName);
// The kind the street search's split gives the listed name.
StreetKind streetKindOf(const QString& streetName);
// The type word the map shows for the kind: "ул.", "пер.", "проспект", "шоссе", "бульвар", "пл.".
QString streetTypeWord(StreetKind kind);
// The name without its type: "ул. 2-я Морская" -> "2-я Морская", "Лесной пер." -> "Лесной".
QString streetNameWithoutType(const QString& streetName);

struct StreetLabel {
    QPointF at;      // on the centre line
    double rotation; // degrees counter-clockwise, -90 < rotation <= 90
};

struct Street {
    int id = 0;   // STREET.ID
    QString name; // STREET.NAME
    StreetKind kind = StreetKind::Street;
    QPolygonF line;                // the centre line, from the end where houses 1 and 2 stand
    double length = 0;             // of the line
    double width = 0;              // of the road surface
    std::vector<double> crossings; // distances along the line where other streets cross it
    std::vector<StreetLabel> labels;
    int oddHouses = 0;  // houses 1, 3, 5, ... stand on the left of the line
    int evenHouses = 0; // houses 2, 4, 6, ... on its right
    int highestHouse() const { return std::max(2 * oddHouses - 1, 2 * evenHouses); }
    bool hasHouse(int number) const
    {
        return number > 0 && (number % 2 ? (number + 1) / 2 <= oddHouses : number / 2 <= evenHouses);
    }
};

enum class BlockStyle { Centre, Flats, Private, Works };

enum class BuildingShape { Plain, Wing, Courtyard };

// One numbered house plot: the building on it faces the street.
struct Lot {
    int street = 0; // STREET.ID
    int number = 0;
    int block = 0;     // index into CityPlan::blocks
    double along = 0;  // where it stands along the street's line
    geo::Box building; // u runs along the street frontage, v into the block
    BuildingShape shape = BuildingShape::Plain;
    int wingSide = 1;     // +1: the wing at the end of u, -1 at its start
    double wing = 0;      // width of the wing or the courtyard walls
    double wingDepth = 0; // how far the wing reaches back beyond the building
};

struct Block {
    QPolygonF ring; // inset from the streets, counter-clockwise
    BlockStyle style = BlockStyle::Private;
    int street = 0;        // the widest street it faces, 0 for none
    std::vector<int> lots; // indices into CityPlan::lots
};

// A polygon with holes: outer ring counter-clockwise, holes clockwise.
struct Area {
    QPolygonF outer;
    std::vector<QPolygonF> holes;
};

struct CityPlan {
    QRectF extent;  // the map
    QPointF centre; // the main square, where the avenues meet
    double radius = 0;
    double yards = 1;            // how full the blocks are built beyond the numbered houses: 1 in a big city
    std::vector<Street> streets; // by id - 1
    std::vector<Block> blocks;
    std::vector<Lot> lots;
    std::vector<QPolygonF> water;   // the river, the tributary, ponds
    std::vector<QPolygonF> islands; // in the river
    std::vector<Area> forest;       // around the city, parks and the green river banks
    std::vector<QPolygonF> tracks;  // railway lines
    std::vector<geo::Box> stations; // station buildings

    const Street& street(int id) const { return streets[static_cast<size_t>(id - 1)]; }
};

// The plan of the city of this seed for these streets (STREET.NAME by id - 1) and number of firms.
CityPlan planCity(const QStringList& streetNames, int firms, quint32 seed);

} // namespace tl::demo::layout
