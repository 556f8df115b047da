// Benchmark of reports on a program folder (make one with telmaris-demo-city): the records of N firms
// (10,000 unless given; the first N of the alphabetical list) read alone, the export of those firms as
// PDF, RTF, TXT and CSV (each reading its records as it writes them, as the window and the command line
// do), the preview's pages of 1,000 firms up to its first page shown, and the peak memory.
//   bench_reports --folder DIR [--firms N] [--out DIR] [--only pdf,rtf,txt,csv,preview]
// Prints one JSON document with the figures in milliseconds; files go to --out (a temporary folder
// unless given). An --out folder that does not exist, or a file that cannot be written, ends the run
// with a message on standard error and exit code 1, and no figures are printed. --only measures the
// records and the named parts alone (to profile one of them).
#include "BenchStats.h"
#include "core/Database.h"
#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "directory/FirmDirectory.h"
#include "reports/ReportExport.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <string_view>
#include <sys/resource.h>

using tl::bench::msSince;

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double round3(double v)
{
    return std::round(v * 1000) / 1000;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QGuiApplication::arguments();
    args.removeFirst();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const tl::ProgramFolder folder = tl::ProgramFolder::fromArguments(args, QGuiApplication::applicationDirPath());
    const int count = option(QStringLiteral("--firms"), QStringLiteral("10000")).toInt();
    const QStringList only = option(QStringLiteral("--only"), {}).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto measured = [&](const char* part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    const auto fail = [](const QString& message) {
        QTextStream(stderr) << "bench_reports: " << message << Qt::endl;
        return 1;
    };
    QTemporaryDir temp;
    if (!args.contains(QStringLiteral("--out")) && !temp.isValid())
        return fail(QStringLiteral("cannot make a temporary folder: ") + temp.errorString());
    const QString outDir = option(QStringLiteral("--out"), temp.path());
    if (!QFileInfo(outDir).isDir())
        return fail(QStringLiteral("the --out folder does not exist: ") + QDir::toNativeSeparators(outDir));

    tl::Database data(folder.file(QStringLiteral("Data.dat")), tl::Database::Access::ReadOnly);
    const auto directory = tl::FirmDirectory::load(data);
    std::vector<tl::ReportFirm> firms;
    for (int r = 0; r < std::min(count, directory->size()); ++r)
        firms.push_back({directory->id(r), directory->name(r)});
    const double afterLoad = peakMegabytes();

    const tl::EditionSettings edition = tl::EditionSettings::load(folder);
    tl::ExportInfo info;
    info.creator = edition.publisherSite;
    tl::ReportContent content;
    content.title = tl::ReportTitle::fromEdition(edition, QDate::currentDate());

    QJsonObject o{{QStringLiteral("firms"), int(firms.size())}};
    tl::ReportRecordReader reader(data);
    QElapsedTimer t;
    t.start();
    int progressCalls = 0;
    {
        // Read as the exports read them, a chunk at a time, and dropped.
        tl::FirmRecordStream records(reader, firms, [&](int, int) { ++progressCalls; });
        tl::ReportRecords chunk;
        while (records.next(chunk)) {
        }
    }
    o.insert(QStringLiteral("recordsMs"), round3(msSince(t)));

    // A failed write gives no figure: the time of a write that did not happen would read as one.
    QString failure;
    const auto timeExport = [&](tl::ExportKind kind, const char* key) {
        if (!failure.isEmpty() || !measured(key == std::string_view("csvWithItsReads") ? "csv" : key))
            return;
        const QString path = outDir + QStringLiteral("/bench") + tl::requiredEnding(kind);
        QElapsedTimer e;
        e.start();
        const tl::ExportResult result = tl::exportFirms(reader, firms, kind, path, content.title, info);
        if (!result.ok) {
            failure = tl::exportFailureText(path, result.error);
            return;
        }
        o.insert(QLatin1String(key), QJsonObject{{QStringLiteral("ms"), round3(msSince(e))},
                                                  {QStringLiteral("pages"), result.pages},
                                                  {QStringLiteral("bytes"), QFileInfo(path).size()}});
    };
    timeExport(tl::ExportKind::Pdf, "pdf");
    timeExport(tl::ExportKind::Rtf, "rtf");
    timeExport(tl::ExportKind::Text, "txt");
    timeExport(tl::ExportKind::Csv, "csvWithItsReads");
    if (!failure.isEmpty())
        return fail(failure);
    o.insert(QStringLiteral("peakMemoryMB"), round3(peakMegabytes()));
    o.insert(QStringLiteral("peakMemoryBeforeReportMB"), round3(afterLoad));

    // The preview of 1,000 firms: records, pages laid out at the printer's resolution, and every page
    // recorded as the preview dialog records them before it shows the first.
    if (measured("preview")) {
        std::vector<tl::ReportFirm> some(firms.begin(), firms.begin() + std::min<size_t>(1000, firms.size()));
        QElapsedTimer p;
        p.start();
        tl::ReportContent c;
        c.title = content.title;
        c.records = tl::produceRecords(reader, some);
        const double recordsMs = msSince(p);
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        tl::ReportLayout layout(c);
        layout.paginate(&printer);
        const double layoutMs = msSince(p) - recordsMs;
        std::vector<QPicture> pictures(layout.pageCount());
        for (int i = 0; i < layout.pageCount(); ++i) {
            QPainter painter(&pictures[i]);
            layout.paintPage(painter, i);
        }
        o.insert(QStringLiteral("preview1000"),
                 QJsonObject{{QStringLiteral("firstPageMs"), round3(msSince(p))},
                             {QStringLiteral("recordsMs"), round3(recordsMs)},
                             {QStringLiteral("layoutMs"), round3(layoutMs)},
                             {QStringLiteral("pages"), layout.pageCount()}});
    }
    o.insert(QStringLiteral("progressCalls"), progressCalls);
    QTextStream(stdout) << QJsonDocument(o).toJson(QJsonDocument::Indented);
    return 0;
}
