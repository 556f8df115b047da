// Benchmark of the rubric tab on a program folder (make one with telmaris-demo-city): switching to a
// rubric, that is reading its firms into the list model and building the card of the first firm, for the
// rubric with the most firms and for the one nearest 5,000 firms, before and after the window's read of
// every rubric's firms into memory (and how long that read takes); and the rubric list with a search.
//   bench_rubrics --folder DIR [--runs N]
// Prints one JSON document with the figures in milliseconds (median and maximum over the runs).
#include "BenchStats.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricFirmIndex.h"
#include "directory/RubricList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using tl::bench::msSince;
using tl::bench::stats;

namespace {

struct RubricSize {
    qint32 id = 0;
    qint64 firms = 0;
};

// Every rubric with the number of distinct firms filed under it.
std::vector<RubricSize> rubricSizes(tl::Database& data)
{
    auto st = data.prepare(QStringLiteral(
        "SELECT ADDRESS_ACTIVITY.ACTIVITY_ID, count(DISTINCT FIRM.ID) FROM ADDRESS_ACTIVITY, ADDRESS, FIRM "
        "WHERE ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID AND FIRM.ID = ADDRESS.FIRM_ID "
        "GROUP BY ADDRESS_ACTIVITY.ACTIVITY_ID"));
    std::vector<RubricSize> sizes;
    while (st.next())
        sizes.push_back({static_cast<qint32>(st.integer(0)), st.integer(1)});
    return sizes;
}

// What the rubric tab does when the rubric timer fires on a new rubric: the firm list, then the card of
// its first firm.
QJsonObject timeSwitch(tl::RubricQueries& queries, tl::FirmCardReader& reader, const RubricSize& rubric, int runs,
                       const QString& role)
{
    tl::ListRowsModel model(tl::RubricQueries::rubricFirmsHeaderPrefix(), false);
    std::vector<double> list, card, total;
    int firms = 0, nodes = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        model.setRows(queries.readRubricFirms(rubric.id));
        const double listMs = msSince(t);
        firms = model.rowCount();
        if (firms > 0)
            nodes = static_cast<int>(reader.read(model.id(0), tl::CardOptions::rubricTab(), 0).nodes.size());
        const double all = msSince(t);
        list.push_back(listMs);
        card.push_back(all - listMs);
        total.push_back(all);
    }
    return {{QStringLiteral("rubric"), role},
            {QStringLiteral("rubricId"), rubric.id},
            {QStringLiteral("firms"), firms},
            {QStringLiteral("firstCardNodes"), nodes},
            {QStringLiteral("switchMs"), stats(total)},
            {QStringLiteral("listMs"), stats(list)},
            {QStringLiteral("cardMs"), stats(card)}};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(args, QCoreApplication::applicationDirPath());
    int runs = 20;
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args[i + 1].toInt());

    try {
        tl::Database data(folder.file(QStringLiteral("Data.dat")), tl::Database::Access::ReadOnly);
        const std::vector<RubricSize> sizes = rubricSizes(data);
        if (sizes.empty()) {
            QTextStream(stderr) << "no rubric has firms\n";
            return 1;
        }
        const RubricSize largest = *std::max_element(sizes.begin(), sizes.end(), [](const RubricSize& a, const RubricSize& b) {
            return a.firms < b.firms;
        });
        const RubricSize near5000 = *std::min_element(sizes.begin(), sizes.end(), [](const RubricSize& a, const RubricSize& b) {
            return std::llabs(a.firms - 5000) < std::llabs(b.firms - 5000);
        });

        // As the window has it: the firms of a rubric from the directory in memory where they can be.
        tl::RubricQueries queries(data);
        const auto directory = tl::FirmDirectory::load(data);
        queries.setDirectory(directory);
        tl::FirmCardReader reader(data);
        const QJsonArray beforeIndex{timeSwitch(queries, reader, largest, runs, QStringLiteral("most firms")),
                                     timeSwitch(queries, reader, near5000, runs, QStringLiteral("nearest 5000 firms"))};
        // As the window has it a moment after start-up: every rubric's firms read into memory.
        QElapsedTimer indexTimer;
        indexTimer.start();
        queries.setFirmIndex(tl::RubricFirmIndex::read(data, directory));
        const double indexMs = msSince(indexTimer);
        QJsonArray switches{timeSwitch(queries, reader, largest, runs, QStringLiteral("most firms")),
                            timeSwitch(queries, reader, near5000, runs, QStringLiteral("nearest 5000 firms"))};

        std::vector<double> list, search;
        const QString text = QStringLiteral("А");
        int listed = 0, found = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            listed = static_cast<int>(queries.readRubrics(nullptr).size());
            list.push_back(msSince(t));
            t.restart();
            found = static_cast<int>(queries.readRubrics(&text).size());
            search.push_back(msSince(t));
        }

        const QJsonObject out{{QStringLiteral("runs"), runs},
                              {QStringLiteral("rubricFirmsFromDirectory"), queries.readsFirmsFromDirectory()},
                              {QStringLiteral("rubricFirmsInRanges"), queries.readsFirmsInRanges()},
                              {QStringLiteral("rubricSwitch"), switches},
                              {QStringLiteral("rubricFirmsFromIndex"), queries.readsFirmsFromIndex()},
                              {QStringLiteral("firmIndexReadMs"), indexMs},
                              {QStringLiteral("rubricSwitchBeforeIndex"), beforeIndex},
                              {QStringLiteral("rubricList"), QJsonObject{{QStringLiteral("rows"), listed},
                                                                         {QStringLiteral("ms"), stats(list)}}},
                              {QStringLiteral("rubricSearch"), QJsonObject{{QStringLiteral("text"), text},
                                                                           {QStringLiteral("rows"), found},
                                                                           {QStringLiteral("ms"), stats(search)}}}};
        QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
    } catch (const tl::DatabaseError& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
