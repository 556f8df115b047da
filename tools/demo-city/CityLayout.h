// Where the demo city lies in map units (metres): its rectangle, each street's centre line and each
// house's point along it. The map link tables are written from these functions, and the map layers
// must be drawn from the same ones, so that the firm card's markers land on the houses of the map.
//
// The layout depends only on the street's id (STREET.ID) and the city's seed, never on how many
// streets or firms the city has:
//   - The city is the rectangle kCityLeft..kCityLeft + kCityWidth by kCityBottom..kCityBottom +
//     kCityHeight. Every centre line keeps kCityMargin inside it.
//   - A street runs east-west (42 in 100), north-south (42) or 30 to 60 degrees off them (16),
//     tilted by up to 5 degrees; its house numbers may run either way along it. It is straight (40 in
//     100), bends once by 3 to 12 degrees (40) or twice by 3 to 8 degrees each (20). Its vertices are
//     whole metres.
//   - House pairs stand `spacing` metres apart along the line (18 to 28, chosen per street); the line
//     is 30 + 130 * spacing long, which holds house 260. House n stands at the distance
//     kFirstHouse + (n - 1) / 2 * spacing (integer division), odd numbers kHouseSetback metres to the
//     left of the direction of the line, even ones as far to the right. A house with a letter ("12 а",
//     "12 /1") stands a quarter to three quarters of a spacing beyond the house without one, by a hash
//     of the letter. Beyond the end of the line, houses continue along its last segment.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QStringView>

namespace tl::demo::layout {

inline constexpr double kCityLeft = 100000;
inline constexpr double kCityBottom = 200000;
inline constexpr double kCityWidth = 16000;
inline constexpr double kCityHeight = 12000;
inline constexpr double kCityMargin = 150;
inline constexpr double kHouseSetback = 8; // from the centre line to a house point
inline constexpr double kFirstHouse = 15;  // from the start of the line to houses 1 and 2

// The city's rectangle, y growing northwards (map units, not screen pixels).
QRectF cityRect();

struct StreetLine {
    QPolygonF points;   // the centre line, from the end where house 1 stands
    double spacing = 0; // along the line from one pair of houses to the next
    double length = 0;  // of the polyline
};

// The centre line of the street with this STREET.ID in the city of this seed.
StreetLine streetLine(int streetId, quint32 seed);

// The point `distance` metres along the line and `offset` metres to its left (negative: right).
QPointF pointAlong(const StreetLine& line, double distance, double offset = 0);

// Distance along the line of house `number` (at least 1) with `letter`, the part of the house key
// after the number ("а", "/1", "а/1"; empty for none).
double houseDistance(const StreetLine& line, int number, QStringView letter);

// The house's point: at houseDistance, kHouseSetback to the left for odd numbers, to the right for even.
QPointF housePoint(const StreetLine& line, int number, QStringView letter);

} // namespace tl::demo::layout
