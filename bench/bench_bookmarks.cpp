// Benchmark of the bookmarks on a program folder (make one with telmaris-demo-city; it writes User.dat,
// so run it on a copy): adding a name search result of 10,000 firms to a new list, as "Добавить всё в
// избранное" does, showing that list, that is reading its ids from User.dat and its firms from
// Data.dat, and deleting one firm of the list shown, as the bookmarks tab's Delete does (the bookmark
// from User.dat, its row from the list's model). Each run makes its list, and removes it afterwards.
// A 150,000-firm list needs a folder of about 200,000 firms: --firms 150000 --search " ".
//   bench_bookmarks --folder DIR [--runs N] [--firms N] [--search TEXT]
// Prints one JSON document with the figures in milliseconds (median and maximum over the runs).
#include "BenchStats.h"
#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "directory/FirmDirectory.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "texts/BookmarkTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

using tl::bench::msSince;
using tl::bench::stats;

namespace {

constexpr double kAddBudgetMs = 200;
constexpr double kShowBudgetMs = 100;
constexpr double kDeleteBudgetMs = 20;

// Median and maximum, to the microsecond.
QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i > 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(args, QCoreApplication::applicationDirPath());
    const int runs = std::max(1, option(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt());
    const int wanted = std::max(1, option(args, QStringLiteral("--firms"), QStringLiteral("10000")).toInt());
    const QString text = option(args, QStringLiteral("--search"), QStringLiteral("А"));

    try {
        tl::Database data(folder.file(QStringLiteral("Data.dat")), tl::Database::Access::ReadOnly);
        tl::Database user(folder.file(QStringLiteral("User.dat")));
        tl::BookmarkStore store(user);

        // The search result as the firm list holds it, cut to the wanted size.
        const auto directory = tl::FirmDirectory::load(data);
        const std::vector<quint32> rows = directory->nameSearch(text);
        std::vector<qint32> firms;
        for (const quint32 row : rows) {
            if (static_cast<int>(firms.size()) == wanted)
                break;
            firms.push_back(directory->id(static_cast<int>(row)));
        }

        std::vector<double> create, add, show, remove;
        int added = 0, shown = 0;
        QString status;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const tl::NewListResult list = store.createList(QStringLiteral("Замер %1").arg(r));
            create.push_back(msSince(t));
            if (!list.ok()) {
                QTextStream(stderr) << "cannot make a list: "
                                    << (list.outcome == tl::NewListResult::Duplicate
                                            ? tl::BookmarkTexts::problem({tl::BookmarkProblem::DuplicateName, {}})
                                            : QString())
                                    << "\n";
                return 1;
            }
            t.restart();
            const tl::BulkAddResult result = store.addFirms(list.id, firms);
            add.push_back(msSince(t));
            if (result.problem) {
                QTextStream(stderr) << result.problem->detail << "\n";
                return 1;
            }
            added = result.added;
            status = tl::BookmarkTexts::status(result.status);
            t.restart();
            tl::ListRowsModel model(tl::RubricQueries::rubricFirmsHeaderPrefix(), false);
            model.setRows(store.listFirms(data, list.id));
            show.push_back(msSince(t));
            shown = model.rowCount();
            if (shown > 0) {
                // A firm from the middle of the list.
                const int row = shown / 2;
                t.restart();
                store.deleteBookmark(list.id, model.id(row));
                model.removeRows(row, 1);
                remove.push_back(msSince(t));
            }
            store.removeList(list.id);
        }

        const QJsonObject addStats = stats(add), showStats = stats(show);
        const QJsonObject removeStats = remove.empty() ? QJsonObject() : stats(remove);
        const QJsonObject out{
            {QStringLiteral("firmsInDirectory"), directory->size()},
            {QStringLiteral("searchText"), text},
            {QStringLiteral("searchRows"), static_cast<int>(rows.size())},
            {QStringLiteral("firms"), static_cast<int>(firms.size())},
            {QStringLiteral("runs"), runs},
            {QStringLiteral("createListMs"), stats(create)},
            {QStringLiteral("addSearchResult"),
             QJsonObject{{QStringLiteral("ms"), addStats},
                         {QStringLiteral("added"), added},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("budgetMs"), kAddBudgetMs},
                         {QStringLiteral("withinBudget"), addStats.value(QStringLiteral("max")).toDouble() <= kAddBudgetMs}}},
            {QStringLiteral("showList"),
             QJsonObject{{QStringLiteral("ms"), showStats},
                         {QStringLiteral("rows"), shown},
                         {QStringLiteral("budgetMs"), kShowBudgetMs},
                         {QStringLiteral("withinBudget"), showStats.value(QStringLiteral("max")).toDouble() <= kShowBudgetMs}}},
            {QStringLiteral("deleteOneFirm"),
             QJsonObject{{QStringLiteral("ms"), removeStats},
                         {QStringLiteral("listRows"), shown},
                         {QStringLiteral("budgetMs"), kDeleteBudgetMs},
                         {QStringLiteral("withinBudget"),
                          !remove.empty() && removeStats.value(QStringLiteral("max")).toDouble() <= kDeleteBudgetMs}}},
        };
        QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
        return 0;
    } catch (const tl::DatabaseError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
}
