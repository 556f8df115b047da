// Benchmark of the extended search on a program folder (make one with telmaris-demo-city): reading what
// the fast route keeps in memory and the pick lists, and for each combination of fields the time from
// "Искать" to the rows in the firm list's model; with --as-written also the statement as written.
//   bench_search --folder DIR [--runs N] [--as-written] [--dialog]
// With --dialog also the dialog's opening: building it, starting its read and painting it shown (the
// first opening and a later one), and the fill of its pick lists when the read arrives.
// Also every combination of the fields (name anywhere, by first letters or none; street; house with or
// without a letter; office; telephone anywhere, by first digits or none; rubric), run once each, and the
// resident memory before the read, after it and after the searches (heap handed back first).
// Prints one JSON document with the figures in milliseconds (median and maximum over the runs).
#include "BenchStats.h"
#include "core/Database.h"
#include "core/ProcessFigures.h"
#include "core/ProgramFolder.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "search/FirmSearch.h"
#include "search/SearchLists.h"
#include "ui/dialogs/SearchForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <malloc.h>

#include <vector>

using namespace tl;
using tl::bench::msSince;
using tl::bench::stats;

int main(int argc, char** argv)
{
    // The dialog's figures need widgets; painted off screen, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    int runs = 5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::clamp(args[i + 1].toInt(), 1, 1000);
    const bool asWritten = args.contains(QStringLiteral("--as-written"));
    const bool dialog = args.contains(QStringLiteral("--dialog"));
    const ProgramFolder folder = ProgramFolder::fromArguments(args, QCoreApplication::applicationDirPath());
    Database data(folder.file(QStringLiteral("Data.dat")));

    QJsonObject out;
    QElapsedTimer t;
    t.start();
    const auto directory = FirmDirectory::load(data);
    out.insert(QStringLiteral("firms"), directory->size());
    out.insert(QStringLiteral("directoryLoadMs"), msSince(t));
    t.restart();
    const SearchLists lists = readSearchLists(data);
    out.insert(QStringLiteral("pickListsMs"), msSince(t));
    malloc_trim(0);
    const double residentBefore = residentMegabytes();
    t.restart();
    const auto search = FirmSearch::load(data.path(), directory);
    out.insert(QStringLiteral("searchLoadMs"), msSince(t));
    malloc_trim(0);
    const double residentLoaded = residentMegabytes();
    out.insert(QStringLiteral("residentMbBeforeSearchData"), residentBefore);
    out.insert(QStringLiteral("residentMbWithSearchData"), residentLoaded);
    out.insert(QStringLiteral("searchDataMb"), residentLoaded - residentBefore);

    const qint64 street = lists.mapStreets.at(1).value.toLongLong();
    const qint64 rubric = lists.rubrics.at(1).value.toLongLong();
    struct Case {
        const char* name;
        SearchFields f;
    };
    const auto fields = [](QString name, bool anywhere, std::optional<qint64> s, QString house,
                           QString office, QString phone, bool phoneAnywhere, std::optional<qint64> r) {
        SearchFields f;
        f.name = std::move(name);
        f.nameAnywhere = anywhere;
        f.street = s;
        f.house = std::move(house);
        f.office = std::move(office);
        f.phone = std::move(phone);
        f.phoneAnywhere = phoneAnywhere;
        f.rubric = r;
        return f;
    };
    const std::vector<Case> cases = {
        {"one letter anywhere", fields("А", true, {}, {}, {}, {}, true, {})},
        {"one letter by first letters", fields("А", false, {}, {}, {}, {}, true, {})},
        {"name anywhere", fields("АПТЕКА", true, {}, {}, {}, {}, true, {})},
        {"street", fields({}, true, street, {}, {}, {}, true, {})},
        {"house", fields({}, true, {}, "12", {}, {}, true, {})},
        {"house with letter", fields({}, true, {}, "12А", {}, {}, true, {})},
        {"office", fields({}, true, {}, {}, "1", {}, true, {})},
        {"telephone first digits", fields({}, true, {}, {}, {}, "52", false, {})},
        {"telephone anywhere", fields({}, true, {}, {}, {}, "2-3", true, {})},
        {"rubric", fields({}, true, {}, {}, {}, {}, true, rubric)},
        {"one letter and telephone anywhere", fields("А", true, {}, {}, {}, "2", true, {})},
        {"name, street, house, rubric", fields("А", true, street, "1", {}, {}, true, rubric)},
        {"every field", fields("О", true, street, "1", "1", "2", true, rubric)},
    };

    FirmListModel model;
    QJsonArray results;
    for (const Case& c : cases) {
        std::vector<double> times;
        qsizetype count = 0;
        for (int i = 0; i < runs; ++i) {
            t.restart();
            std::vector<quint32> rows = search->search(c.f, data);
            count = static_cast<qsizetype>(rows.size());
            model.showRows(directory, std::move(rows));
            times.push_back(msSince(t));
        }
        QJsonObject r{{QStringLiteral("case"), QLatin1String(c.name)},
                      {QStringLiteral("rows"), count},
                      {QStringLiteral("searchToModelMs"), stats(times)}};
        if (asWritten) {
            t.restart();
            const std::vector<quint32> rows = runSearchAsWritten(data, *directory, c.f);
            r.insert(QStringLiteral("asWrittenMs"), msSince(t));
            r.insert(QStringLiteral("asWrittenSameRows"), rows == search->search(c.f, data));
        }
        results.append(r);
    }
    out.insert(QStringLiteral("searches"), results);

    // Every combination once: the worst is the figure the budget names.
    {
        const QString names[] = {QString(), QStringLiteral("А"), QStringLiteral("А")};
        const QString houses[] = {QString(), QStringLiteral("12"), QStringLiteral("12А")};
        const QString phones[] = {QString(), QStringLiteral("2-3"), QStringLiteral("52")};
        double worst = 0;
        QString worstCase;
        int combinations = 0;
        for (int n = 0; n < 3; ++n)
            for (int s = 0; s < 2; ++s)
                for (int h = 0; h < 3; ++h)
                    for (int o = 0; o < 2; ++o)
                        for (int p = 0; p < 3; ++p)
                            for (int r = 0; r < 2; ++r) {
                                const SearchFields f =
                                    fields(names[n], n != 2, s ? std::optional<qint64>(street) : std::nullopt, houses[h],
                                           o ? QStringLiteral("1") : QString(), phones[p], p != 2,
                                           r ? std::optional<qint64>(rubric) : std::nullopt);
                                if (!f.anyField())
                                    continue;
                                ++combinations;
                                t.restart();
                                model.showRows(directory, search->search(f, data));
                                const double ms = msSince(t);
                                if (ms > worst) {
                                    worst = ms;
                                    worstCase = QStringLiteral("name %1, street %2, house %3, office %4, telephone %5, rubric %6")
                                                    .arg(n == 0 ? QStringLiteral("-") : n == 1 ? QStringLiteral("anywhere") : QStringLiteral("first letters"))
                                                    .arg(s).arg(houses[h].isEmpty() ? QStringLiteral("-") : houses[h]).arg(o)
                                                    .arg(p == 0 ? QStringLiteral("-") : p == 1 ? QStringLiteral("anywhere") : QStringLiteral("first digits"))
                                                    .arg(r);
                                }
                            }
        out.insert(QStringLiteral("combinations"), combinations);
        out.insert(QStringLiteral("worstCombinationMs"), std::round(worst * 1000.0) / 1000.0);
        out.insert(QStringLiteral("worstCombination"), worstCase);
    }
    model.showRows(directory, {});
    malloc_trim(0);
    out.insert(QStringLiteral("residentMbAfterSearches"), residentMegabytes());

    if (dialog) {
        // What the window does on "Расширенный поиск": the dialog is built with the window, and its
        // opening starts the read and shows it; grab() paints it as the screen would.
        t.restart();
        ui::TSearch_Form form([](const SearchFields&, const FirmSearch&) {});
        out.insert(QStringLiteral("dialogBuildMs"), msSince(t));
        t.restart();
        form.prepare(data.path(), directory);
        form.show();
        form.grab();
        out.insert(QStringLiteral("dialogFirstOpenMs"), msSince(t));
        form.hide();
        form.waitUntilReady();
        // The fill itself runs on the window's thread when the read arrives: timed apart from the read.
        ui::TSearch_Form second([](const SearchFields&, const FirmSearch&) {});
        t.restart();
        second.setData(lists, search);
        out.insert(QStringLiteral("dialogPickListsFillMs"), msSince(t));
        t.restart();
        form.show();
        form.grab();
        out.insert(QStringLiteral("dialogLaterOpenMs"), msSince(t));
    }
    QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
    return 0;
}
