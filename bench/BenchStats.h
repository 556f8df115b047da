// What every benchmark reports: elapsed milliseconds, and the median and maximum of a set of runs.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::bench {

inline double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// {"median", "max"} of the runs, in milliseconds to the microsecond.
inline QJsonObject stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto ms = [](double x) { return std::round(x * 1000.0) / 1000.0; };
    return {{QStringLiteral("median"), ms(v[v.size() / 2])}, {QStringLiteral("max"), ms(v.back())}};
}

} // namespace tl::bench
