// telmaris-demo-city --out DIR [--firms N] [--seed S]: writes the program folder of an invented city and
// prints a one-line JSON summary; with --next-edition-of CITY, that city's next edition as an update.
// Exit codes: 0 done, 1 the folder could not be written, 2 bad arguments.
#include "DemoCity.h"
#include "NextEdition.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Prints the message with the usage line to stderr and hands back exit code 2, so that main can
// end with a plain return of this call. The text goes through toLocal8Bit because fprintf takes
// bytes, not a QString.
int usageError(const QString& message)
{
    std::fprintf(stderr,
                 "telmaris-demo-city: %s\nUsage: telmaris-demo-city --out DIR [--firms N] [--seed S] [--next-edition-of DIR]\n",
                 message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // The tool draws pictures and needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is built, so the variable above has to be
    // set before it. A platform already named in the environment is kept; an empty value counts as
    // unset.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telmaris-demo-city"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the complete program folder of an invented city, the same for the same seed."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The program folder to write."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption firms(QStringLiteral("firms"),
                                   QStringLiteral("Number of firms, %1 to %2 (default 3000).")
                                       .arg(tl::demo::minimumDemoFirms)
                                       .arg(tl::demo::maximumDemoFirms),
                                   QStringLiteral("N"), QStringLiteral("3000"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the invented data (default 1)."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption nextEdition(
        QStringLiteral("next-edition-of"),
        QStringLiteral("Write the next edition of the demo city in DIR (Data_Update.dat, Data_Update.zip, the delta "
                       "Data_Update.delta and the manifest Data_Update.json signed with the demo key, whose "
                       "public.key goes beside them) into --out instead of a new city."),
        QStringLiteral("DIR"));
    parser.addOptions({out, firms, seed, nextEdition});

    // parse() only records what it finds, where process() would print and exit by itself. That
    // keeps the exit codes in this function's hands. An unknown option beside --help still ends as
    // a usage error, as the help is looked at afterwards.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Tested before the required --out, so that --help works alone.
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));

    tl::demo::DemoCityOptions options;
    // An absent --out and one given an empty value both come out empty here and are refused
    // together.
    options.outDir = parser.value(out);
    if (options.outDir.isEmpty())
        return usageError(QStringLiteral("--out DIR is required"));
    bool ok = false;
    // The default "3000" passes through the same conversion as a typed value. Text that is no
    // number, or too big for an int, clears ok; the range is then checked separately.
    options.firms = parser.value(firms).toInt(&ok);
    if (!ok || options.firms < tl::demo::minimumDemoFirms || options.firms > tl::demo::maximumDemoFirms)
        return usageError(QStringLiteral("--firms must be a whole number from %1 to %2")
                              .arg(tl::demo::minimumDemoFirms)
                              .arg(tl::demo::maximumDemoFirms));
    // The unsigned conversion refuses a minus sign and anything above 32 bits, which gives the
    // range named in the message.
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("--seed must be a whole number from 0 to 4294967295"));

    // Started after the arguments are checked, so the reported seconds cover the work of making
    // the city or edition.
    QElapsedTimer timer;
    timer.start();
    // This mode takes the source folder, the output folder and the seed, and returns before a new
    // city is made.
    if (parser.isSet(nextEdition)) {
        tl::demo::NextEditionSummary next;
        try {
            // A failure arrives as an exception and becomes exit code 1 with its text on stderr.
            // Nothing has gone to stdout from here by then, so a script reading the JSON gets
            // either a whole summary or none.
            next = tl::demo::makeNextEdition(parser.value(nextEdition), options.outDir, options.seed);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "telmaris-demo-city: %s\n", e.what());
            return 1;
        }
        // QJsonObject keeps its keys sorted, so the printed order is not the order written here.
        // The seconds are rounded to two decimals: 1234 ms gives 123.4, rounded to 123, then 1.23.
        const QJsonObject json{
            {QStringLiteral("firms"), next.firms},       {QStringLiteral("closed"), next.closed},
            {QStringLiteral("added"), next.added},       {QStringLiteral("moved"), next.moved},
            {QStringLiteral("renumbered"), next.renumbered}, {QStringLiteral("contacts"), next.contacts},
            {QStringLiteral("renamed"), next.renamed},   {QStringLiteral("archive"), next.archive},
            {QStringLiteral("delta"), next.delta},       {QStringLiteral("manifest"), next.manifest},
            {QStringLiteral("seconds"), std::round(timer.elapsed() / 10.0) / 100.0},
        };
        std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).constData(), stdout);
        // Compact JSON ends without a line break, so it is added by hand to make one full line.
        std::fputs("\n", stdout);
        return 0;
    }
    // Declared outside the try block because the JSON below reads it after the block has closed.
    tl::demo::DemoCitySummary summary;
    try {
        summary = tl::demo::makeDemoCity(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "telmaris-demo-city: %s\n", e.what());
        return 1;
    }
    const QJsonObject json{
        {QStringLiteral("firms"), summary.firms},
        {QStringLiteral("addresses"), summary.addresses},
        {QStringLiteral("rubrics"), summary.rubrics},
        {QStringLiteral("banners"), summary.banners},
        {QStringLiteral("toolbarBanners"), summary.toolbarBanners},
        {QStringLiteral("mapHouses"), summary.mapHouses},
        {QStringLiteral("buildings"), summary.buildings},
        {QStringLiteral("seconds"), std::round(timer.elapsed() / 10.0) / 100.0},
    };
    std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
