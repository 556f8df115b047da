// Benchmark of the hot paths of the firm list on a program folder (make one with telmaris-demo-city):
// start-up to a filled, painted list; resident memory with the full list; name search and its cancel;
// one firm card (all its statements); the cards built while the Down key is held for two seconds.
// cardWorstOf1000Ms is the slowest of the first 1,000 cards; cardWaitedMs, each card's time less the
// processor time its thread spent on it: what it waited for a processor or the disk.
// searchMs is over six texts; worstSearchMedianMs the largest median of ТОРГ, %Т_Р%, А, ' and ЪЪЪ. Each
// text's directoryMs is FirmDirectory::nameSearch alone, the rest of searchMs being the tab's; its
// cancelThenEventsMs is the cancel and the events it left (the list laid out and painted) together.
// residentMbAfterSearches is the resident memory with the full list shown again after every search.
// startupBreakdownMs parts the start-up: the program loaded, QApplication, the window built, FormCreate
// (the directory's load in its steps, the rest of it), and the first paint after show();
// formCreateStepsMs times each step of FormCreate (loadSnapshotUsed: the directory was mapped from the
// snapshot of the last start, loadKey and loadSnapshot the check that allowed it).
// settledMemory: the resident memory once the background reads are done (it has stayed within 1 MB for
// three seconds, the events processed meanwhile), then once the extended search was opened (its data
// read) and used for one search of a name, and the peak resident memory so far.
//   bench_firmlist --folder DIR [--rounds N] [--startup-only]
// --startup-only prints the start-up figures alone and ends.
// Prints one JSON document with the figures in milliseconds and megabytes.
#include "BenchStats.h"
#include "core/Database.h"
#include "core/Edition.h"
#include "core/ProcessFigures.h"
#include "core/ProgramFolder.h"
#include "directory/FirmCard.h"
#include "directory/FirmListModel.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/SearchForm.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/ResultGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using tl::msSinceProcessStart;
using tl::residentMegabytes;
using tl::bench::stats;

namespace {

// The calling thread's processor time in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The peak resident memory of the process (VmHWM), in megabytes.
double peakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Processes events until the resident memory has stayed within 1 MB for three seconds (at most
// limitSeconds); gives the memory then and the seconds waited.
std::pair<double, double> settle(double limitSeconds = 90)
{
    QElapsedTimer waited, steady;
    waited.start();
    steady.start();
    double last = residentMegabytes();
    while (waited.elapsed() < limitSeconds * 1000) {
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 250)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const double now = residentMegabytes();
        if (std::abs(now - last) > 1.0) {
            last = now;
            steady.restart();
        } else if (steady.elapsed() >= 3000) {
            break;
        }
    }
    return {residentMegabytes(), waited.elapsed() / 1000.0};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double atMain = msSinceProcessStart();
    QElapsedTimer phase;
    phase.start();
    const auto lap = [&phase] {
        const double ms = double(phase.nsecsElapsed()) / 1e6;
        phase.restart();
        return ms;
    };
    QApplication app(argc, argv);
    const double appMs = lap();
    QStringList args = QApplication::arguments();
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(args, QApplication::applicationDirPath());
    int rounds = 5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i > 0 && i + 1 < args.size())
        rounds = std::max(1, args[i + 1].toInt());
    const bool startupOnly = args.contains(QStringLiteral("--startup-only"));

    lap();
    tl::ui::TForm_Main window(folder, tl::EditionSettings::load(folder));
    const double windowMs = lap();
    if (!window.FormCreate())
        return 1;
    const double formCreateMs = lap();
    // The firm list's page, by its object name as the window's tests reach it.
    auto* tab = window.findChild<tl::ui::Firms_Tab*>(QStringLiteral("Firms_Tab"));
    auto* nameEdit = tab->findChild<QLineEdit*>(QStringLiteral("Find_edit"));
    PaintWatcher watcher;
    tab->firmGrid()->viewport()->installEventFilter(&watcher);
    window.show();
    while (!watcher.painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double paintMs = lap();
    const double startup = msSinceProcessStart();
    const tl::FirmDirectory::LoadTimings& load = tab->directory()->loadTimings();
    const double loadMs = load.readFirms + load.sort + load.waitNotes + load.rebuild + load.idIndex + load.trim +
                          load.checkOrder + load.key + load.snapshot;
    const QJsonObject breakdown{{QStringLiteral("beforeMain"), atMain},
                                {QStringLiteral("application"), appMs},
                                {QStringLiteral("window"), windowMs},
                                {QStringLiteral("formCreate"), formCreateMs},
                                {QStringLiteral("loadReadFirms"), load.readFirms},
                                {QStringLiteral("loadSort"), load.sort},
                                {QStringLiteral("loadWaitNotes"), load.waitNotes},
                                {QStringLiteral("loadRebuild"), load.rebuild},
                                {QStringLiteral("loadIdIndex"), load.idIndex},
                                {QStringLiteral("loadTrim"), load.trim},
                                {QStringLiteral("loadCheckOrder"), load.checkOrder},
                                {QStringLiteral("loadStoredOrderUsed"), load.storedOrderUsed},
                                {QStringLiteral("loadKey"), load.key},
                                {QStringLiteral("loadSnapshot"), load.snapshot},
                                {QStringLiteral("loadSnapshotUsed"), load.snapshotUsed},
                                {QStringLiteral("formCreateBesidesLoad"), formCreateMs - loadMs},
                                {QStringLiteral("showToPaint"), paintMs}};
    // FormCreate's steps one by one, the directory's load among them.
    QJsonObject formCreateSteps;
    for (const auto& [step, ms] : window.formCreateLaps())
        formCreateSteps.insert(QString::fromLatin1(step), ms);
    const double rss = residentMegabytes();
    const int firms = tab->rowCount();
    if (startupOnly) {
        QTextStream(stdout) << QJsonDocument(QJsonObject{{QStringLiteral("firms"), firms},
                                                         {QStringLiteral("startupToPaintedListMs"), startup},
                                                         {QStringLiteral("startupBreakdownMs"), breakdown},
                                                         {QStringLiteral("formCreateStepsMs"), formCreateSteps},
                                                         {QStringLiteral("residentMbWithFullList"), rss}})
                                   .toJson(QJsonDocument::Indented);
        return 0;
    }

    // The memory once the window has read what it reads in the background.
    const auto [settledMb, settledSeconds] = settle();

    QJsonArray searches;
    std::vector<double> allSearch, allCancel;
    // The six texts of the median, then the further ones whose worst is the budget's figure.
    const QStringList medianTexts = {QStringLiteral("АПТЕКА"), QStringLiteral("ООО"), QStringLiteral("А"),
                                     QStringLiteral("СЕВЕР"), QStringLiteral("%Т_Р%"), QStringLiteral("ЯЯЯЯ")};
    const QStringList worstTexts = {QStringLiteral("ТОРГ"), QStringLiteral("%Т_Р%"), QStringLiteral("А"), QStringLiteral("'"),
                                    QStringLiteral("ЪЪЪ")};
    double worstSearch = 0, worstCancel = 0;
    // The cancel with the events it left, the list's layout and paint among them.
    double worstCancelThenEvents = 0;
    for (const QString& text : medianTexts + QStringList{QStringLiteral("ТОРГ"), QStringLiteral("'"), QStringLiteral("ЪЪЪ")}) {
        std::vector<double> search, cancel, directorySearch, cancelThenEvents;
        int found = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer d;
            d.start();
            const std::vector<quint32> rows = tab->directory()->nameSearch(text);
            directorySearch.push_back(d.nsecsElapsed() / 1e6);
            Q_UNUSED(rows);
        }
        for (int r = 0; r < rounds; ++r) {
            nameEdit->setText(text);
            QElapsedTimer t;
            t.start();
            tab->NameSearch();
            search.push_back(t.nsecsElapsed() / 1e6);
            found = tab->Query_Main()->rowCount();
            QApplication::processEvents();
            t.restart();
            tab->NameSearch();
            cancel.push_back(t.nsecsElapsed() / 1e6);
            QApplication::processEvents();
            cancelThenEvents.push_back(t.nsecsElapsed() / 1e6);
        }
        if (medianTexts.contains(text)) {
            allSearch.insert(allSearch.end(), search.begin(), search.end());
            allCancel.insert(allCancel.end(), cancel.begin(), cancel.end());
        }
        if (worstTexts.contains(text)) {
            std::sort(search.begin(), search.end());
            std::sort(cancel.begin(), cancel.end());
            worstSearch = std::max(worstSearch, search[search.size() / 2]);
            worstCancel = std::max(worstCancel, cancel[cancel.size() / 2]);
            std::sort(cancelThenEvents.begin(), cancelThenEvents.end());
            worstCancelThenEvents = std::max(worstCancelThenEvents, cancelThenEvents[cancelThenEvents.size() / 2]);
        }
        searches.append(QJsonObject{{QStringLiteral("text"), text},
                                    {QStringLiteral("rows"), found},
                                    {QStringLiteral("searchMs"), stats(search)},
                                    {QStringLiteral("directoryMs"), stats(directorySearch)},
                                    {QStringLiteral("cancelMs"), stats(cancel)},
                                    {QStringLiteral("cancelThenEventsMs"), stats(cancelThenEvents)}});
    }

    // The full list shown again after every search and cancel: what the searches left behind.
    const double rssAfterSearches = residentMegabytes();

    // One card: every statement of the card for firms spread over the list.
    std::vector<double> card, cardWaited;
    {
        tl::Database data(folder.file(QStringLiteral("Data.dat")), tl::Database::Access::ReadOnly);
        tl::FirmCardReader reader(data);
        const int samples = 2000;
        for (int i = 0; i < samples; ++i) {
            const int row = static_cast<int>((static_cast<qint64>(i) * 7919 * 104729) % firms);
            const qint32 id = tab->Query_Main()->firmId(row);
            QElapsedTimer t;
            const double cpu = threadCpuMs();
            t.start();
            const tl::FirmCard c = reader.read(id, tl::CardOptions::firmsTab(), 0);
            card.push_back(t.nsecsElapsed() / 1e6);
            cardWaited.push_back(std::max(0.0, card.back() - (threadCpuMs() - cpu)));
            Q_UNUSED(c);
        }
    }

    // Holding Down: the desktop repeats the key about 30 times a second; the card follows at most once
    // per read period.
    int cardsBuilt = 0;
    QObject::connect(tab, &tl::ui::Firms_Tab::currentFirmChanged, [&](qint32) { ++cardsBuilt; });
    tab->firmGrid()->setFocus();
    tab->firmGrid()->selectRow(0);
    QApplication::processEvents();
    cardsBuilt = 0;
    QElapsedTimer held;
    held.start();
    int presses = 0;
    while (held.elapsed() < 2000) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(tab->firmGrid(), &down);
        ++presses;
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 33)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(tab->firmGrid(), &up);

    // Last, as it leaves its result in the list: the extended search opened (its data read, as its
    // button starts it) and one search of a name run.
    auto* search = window.findChild<tl::ui::TSearch_Form*>(QStringLiteral("Search"));
    search->prepare(folder.file(QStringLiteral("Data.dat")), tab->directory());
    search->waitUntilReady();
    search->findChild<QLineEdit*>(QStringLiteral("Name_edit"))->setText(QStringLiteral("ООО"));
    search->Proverka();
    search->Search_ButtonClick();
    const auto [searchSettledMb, searchSettledSeconds] = settle();
    const QJsonObject settledMemory{{QStringLiteral("residentMbSettled"), settledMb},
                                    {QStringLiteral("secondsToSettle"), settledSeconds},
                                    {QStringLiteral("residentMbSettledAfterExtendedSearch"), searchSettledMb},
                                    {QStringLiteral("secondsToSettleAfterExtendedSearch"), searchSettledSeconds},
                                    {QStringLiteral("extendedSearchRows"), tab->rowCount()},
                                    {QStringLiteral("peakResidentMb"), peakResidentMegabytes()}};

    const QJsonObject result{{QStringLiteral("firms"), firms},
                             {QStringLiteral("cardMs"), stats(card)},
                             {QStringLiteral("cardWorstOf1000Ms"),
                              stats(std::vector<double>(card.begin(), card.begin() + std::min<size_t>(card.size(), 1000)))
                                  .value(QStringLiteral("max"))},
                             {QStringLiteral("cardWaitedMs"), stats(cardWaited)},
                             {QStringLiteral("downKeyPresses"), presses},
                             {QStringLiteral("cardsWhileHoldingDownTwoSeconds"), cardsBuilt},
                             {QStringLiteral("startupToPaintedListMs"), startup},
                             {QStringLiteral("startupBreakdownMs"), breakdown},
                             {QStringLiteral("formCreateStepsMs"), formCreateSteps},
                             {QStringLiteral("residentMbWithFullList"), rss},
                             {QStringLiteral("residentMbAfterSearches"), rssAfterSearches},
                             {QStringLiteral("settledMemory"), settledMemory},
                             {QStringLiteral("searchMs"), stats(allSearch)},
                             {QStringLiteral("cancelMs"), stats(allCancel)},
                             {QStringLiteral("worstSearchMedianMs"), worstSearch},
                             {QStringLiteral("worstCancelMedianMs"), worstCancel},
                             {QStringLiteral("worstCancelThenEventsMedianMs"), worstCancelThenEvents},
                             {QStringLiteral("searches"), searches}};
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Indented);
    return 0;
}
