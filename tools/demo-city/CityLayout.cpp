#include "CityLayout.h"

#include "Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tl::demo::layout {

namespace {

// Keeps the layout's numbers apart from the other streams drawn from the same seed.
constexpr std::uint64_t kLayoutSalt = 0x4C41594F5554ull;

double uniform(Random& r)
{
    return r.below(1'000'000) / 1'000'000.0;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// FNV-1a over the UTF-16 code units: the same on every platform and Qt version, unlike qHash.
double letterFraction(QStringView letter)
{
    std::uint32_t h = 2166136261u;
    for (const QChar c : letter) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return (h % 1000) / 1000.0;
}

} // namespace

QRectF cityRect()
{
    return QRectF(kCityLeft, kCityBottom, kCityWidth, kCityHeight);
}

StreetLine streetLine(int streetId, quint32 seed)
{
    Random r = Random(seed ^ kLayoutSalt).fork(static_cast<std::uint64_t>(streetId));
    StreetLine line;
    line.spacing = r.between(18, 28);
    const double length = 30 + 130 * line.spacing;

    const int direction = r.below(100);
    double heading = direction < 42 ? 0 : direction < 84 ? 90 : r.between(30, 60) + (r.percent(50) ? 90 : 0);
    heading += r.between(-5, 5);
    if (r.percent(50))
        heading += 180;

    // Bends as (fraction of the length, turn in degrees).
    struct Bend {
        double at, turn;
    };
    std::vector<Bend> bends;
    const int shape = r.below(100);
    const auto turn = [&r](int low, int high) { return (r.percent(50) ? 1 : -1) * r.between(low, high); };
    if (shape >= 40 && shape < 80) {
        bends.push_back({0.3 + 0.4 * uniform(r), static_cast<double>(turn(3, 12))});
    } else if (shape >= 80) {
        bends.push_back({0.2 + 0.25 * uniform(r), static_cast<double>(turn(3, 8))});
        bends.push_back({0.55 + 0.25 * uniform(r), static_cast<double>(turn(3, 8))});
    }

    QPolygonF shapeAtOrigin{QPointF(0, 0)};
    double done = 0;
    QPointF at(0, 0);
    bends.push_back({1.0, 0});
    for (const Bend& b : bends) {
        const double run = b.at * length - done;
        at += QPointF(std::cos(radians(heading)), std::sin(radians(heading))) * run;
        shapeAtOrigin << at;
        done = b.at * length;
        heading += b.turn;
    }

    // Anywhere in the city that holds the whole line.
    const QRectF box = shapeAtOrigin.boundingRect();
    const QRectF room =
        cityRect().adjusted(kCityMargin + 1, kCityMargin + 1, -kCityMargin - 1, -kCityMargin - 1);
    const double dx = room.left() - box.left() + uniform(r) * (room.width() - box.width());
    const double dy = room.top() - box.top() + uniform(r) * (room.height() - box.height());
    for (const QPointF& p : shapeAtOrigin)
        line.points << QPointF(std::round(p.x() + dx), std::round(p.y() + dy));
    for (qsizetype i = 1; i < line.points.size(); ++i)
        line.length += std::hypot(line.points[i].x() - line.points[i - 1].x(),
                                  line.points[i].y() - line.points[i - 1].y());
    return line;
}

QPointF pointAlong(const StreetLine& line, double distance, double offset)
{
    const QPolygonF& p = line.points;
    qsizetype i = 1;
    double start = 0;
    // The segment holding the distance; before the start and beyond the end the first and last one.
    for (; i + 1 < p.size(); ++i) {
        const double segment = std::hypot(p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y());
        if (distance < start + segment)
            break;
        start += segment;
    }
    const QPointF d = p[i] - p[i - 1];
    const double segment = std::hypot(d.x(), d.y());
    const QPointF unit = d / segment;
    const QPointF left(-unit.y(), unit.x());
    return p[i - 1] + unit * (distance - start) + left * offset;
}

double houseDistance(const StreetLine& line, int number, QStringView letter)
{
    double d = kFirstHouse + (std::max(number, 1) - 1) / 2 * line.spacing;
    if (!letter.isEmpty())
        d += (0.25 + 0.5 * letterFraction(letter)) * line.spacing;
    return d;
}

QPointF housePoint(const StreetLine& line, int number, QStringView letter)
{
    return pointAlong(line, houseDistance(line, number, letter),
                      number % 2 != 0 ? kHouseSetback : -kHouseSetback);
}

} // namespace tl::demo::layout
