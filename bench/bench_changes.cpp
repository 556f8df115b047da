// bench_changes --folder DIR [--next FILE] [--runs N]: measures the comparison the update apply runs
// before it replaces Data.dat, on a demo city and its next edition (made beside it unless --next names
// one), with the log written, and the peak memory. Prints one JSON object.
#include "BenchStats.h"
#include "NextEdition.h"
#include "changes/ChangeLogStore.h"
#include "changes/EditionChanges.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace tl;

// Checks its arguments, takes or makes the newer edition, then in each run times two things in
// turn: the comparison alone, and the call that is given both paths again and a log to write. Bad
// arguments end it with 2, a problem reported by the recording with 1, and in both cases no JSON
// is printed.
int main(int argc, char* argv[])
{
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before that; a platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("A demo city."), QStringLiteral("DIR"));
    const QCommandLineOption next(QStringLiteral("next"), QStringLiteral("Its next edition (Data_Update.dat)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs (default 3)."), QStringLiteral("N"),
                                  QStringLiteral("3"));
    parser.addOptions({folder, next, runs});
    parser.process(app);
    const QString city = parser.value(folder);
    if (city.isEmpty() || !QFileInfo(city + QStringLiteral("/Data.dat")).isFile()) {
        std::fputs("bench_changes: --folder DIR with a Data.dat is required\n", stderr);
        return 2;
    }
    // toInt leaves ok false for text that is not a number, so "abc" is refused like 0 or 101. At
    // least one run also keeps the vectors below from being empty.
    bool ok = false;
    const int runCount = parser.value(runs).toInt(&ok);
    if (!ok || runCount < 1 || runCount > 100) {
        std::fputs("bench_changes: --runs must be 1 to 100\n", stderr);
        return 2;
    }
    // Lives until main returns, then is deleted with the log and any edition made in it.
    QTemporaryDir scratch(city + QStringLiteral("/../bench-changes-XXXXXX"));
    QString newPath = parser.value(next);
    QJsonObject out;
    if (newPath.isEmpty()) {
        QElapsedTimer t;
        t.start();
        newPath = demo::makeNextEdition(city, scratch.path(), 1).database;
        out.insert(QStringLiteral("nextEditionMs"), std::round(bench::msSince(t)));
    }
    const QString oldPath = city + QStringLiteral("/Data.dat");
    std::vector<double> compare, record;
    size_t added = 0, closed = 0, changed = 0;
    for (int i = 0; i < runCount; ++i) {
        QElapsedTimer t;
        t.start();
        {
            // Freed before the write is timed: the update apply holds one comparison at a time.
            const ChangeLog log = compareEditions(oldPath, newPath);
            // Taken while the log still exists, so freeing it is not in the figure.
            compare.push_back(bench::msSince(t));
            added = log.added.size();
            closed = log.closed.size();
            changed = log.changed.size();
        }
        // Called before the restart, so that its own cost stays out of the second figure.
        releaseFreedMemory();
        t.restart();
        const auto why = recordUpdateChanges(
            oldPath, newPath, scratch.filePath(QStringLiteral("ChangeLog.json")), QStringLiteral("bench"));
        record.push_back(bench::msSince(t));
        if (!why.isEmpty()) {
            std::fprintf(stderr, "bench_changes: %s\n", qPrintable(why.first().detail));
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // stats and min_element both need at least one value. The median is the element at size / 2:
    // the second of 3 sorted runs, the third of 4.
    out.insert(QStringLiteral("compareMs"), bench::stats(compare));
    out.insert(QStringLiteral("compareAndWriteMs"), bench::stats(record));
    out.insert(QStringLiteral("compareMinMs"), std::round(*std::min_element(compare.begin(), compare.end())));
    out.insert(QStringLiteral("compareAndWriteMinMs"), std::round(*std::min_element(record.begin(), record.end())));
    out.insert(QStringLiteral("new"), qint64(added));
    out.insert(QStringLiteral("closed"), qint64(closed));
    out.insert(QStringLiteral("changed"), qint64(changed));
    out.insert(QStringLiteral("logBytes"), QFileInfo(scratch.filePath(QStringLiteral("ChangeLog.json"))).size());
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200. The peak is the whole process's, the
    // making of the edition included when --next is absent.
    out.insert(QStringLiteral("peakMiB"), qint64(usage.ru_maxrss / 1024));
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
