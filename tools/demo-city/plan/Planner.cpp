// The planner of the demo city: how it starts from the seed and the order its stages run in, the line
// helpers several stages use, and planCity, which runs it.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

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
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength == 0)
        return {};
    const qsizetype from = std::max<qsizetype>(0, bestStart - 1);
    const qsizetype to = std::min(points.size(), bestStart + bestLength + 1);
    return points.mid(from, to - from);
}

// The smallest sine of the angles at which the two lines cross; 1 when they do not.
double leastCrossingSine(const QPolygonF& a, const QPolygonF& b)
{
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
            if (geo::segmentsCross(a[i - 1], a[i], b[k - 1], b[k], &ta, &tb))
                least = std::min(least, std::abs(cross(unit(a[i] - a[i - 1]), unit(b[k] - b[k - 1]))));
        }
    }
    return least;
}

Planner::Planner(const QStringList& names, int firms, quint32 seed)
    : m_names(names), m_random(seed ^ kLayoutSalt)
{
    const double t = std::log(std::max(firms, 1) / 3000.0) / std::log(1e6 / 3000.0);
    m_t = std::clamp(t, -0.5, 1.4);
    m_radius = std::max(1300.0, 1500 * std::pow(4.2, m_t));
}

CityPlan Planner::run()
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

} // namespace tl::demo::layout::plan

namespace tl::demo::layout {

CityPlan planCity(const QStringList& streetNames, int firms, quint32 seed)
{
    return plan::Planner(streetNames, firms, seed).run();
}

} // namespace tl::demo::layout
