// bench_edition digest DB | delta OLD NEW OUT | apply DB DELTA [--vouched]: times one content digest of
// a database, one delta written between two editions, or one apply of a delta to a database (a copy the
// caller throws away; --vouched: the caller knows it is the delta's base), and reports the process's
// peak memory. One operation a run, so the peak is that operation's; run it several times for a median.
// Prints one JSON object.
#include "BenchStats.h"
#include "edition/ContentDigest.h"
#include "edition/RowDelta.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <sys/resource.h>

#include <cstdio>

using namespace tl;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args[0] == QLatin1String("apply") && args.size() < 3)
        || (args[0] == QLatin1String("delta") && args.size() < 4)) {
        std::fprintf(stderr, "usage: bench_edition digest DB | delta OLD NEW OUT | apply DB DELTA [--vouched]\n");
        return 2;
    }
    QJsonObject out{{QStringLiteral("op"), args[0]}};
    QElapsedTimer timer;
    timer.start();
    if (args[0] == QLatin1String("digest")) {
        out[QStringLiteral("digest")] = QString::fromLatin1(edition::contentDigest(args[1]).toHex());
    } else if (args[0] == QLatin1String("delta") || args[0] == QLatin1String("apply")) {
        const bool vouched = args.contains(QLatin1String("--vouched"));
        const edition::DeltaResult result =
            args[0] == QLatin1String("delta")
                ? edition::writeDelta(args[1], args[2], args[3])
                : edition::applyDelta(args[1], args[2], vouched ? edition::BaseCheck::Vouched : edition::BaseCheck::Read);
        out[QStringLiteral("problem")] = result.problem ? result.problem->detail + QStringLiteral(" (")
                                                              + QString::number(int(result.problem->kind)) + ')'
                                                        : QString();
        out[QStringLiteral("removed")] = result.summary.removedRows;
        out[QStringLiteral("added")] = result.summary.addedRows;
    } else {
        std::fprintf(stderr, "unknown operation\n");
        return 2;
    }
    out[QStringLiteral("ms")] = std::round(bench::msSince(timer));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out[QStringLiteral("peakMiB")] = qint64(usage.ru_maxrss / 1024);
    out[QStringLiteral("cpuMs")] = qint64((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
                                          + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
