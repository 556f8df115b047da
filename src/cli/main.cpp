// telmaris-cli: see Cli.h.
#include "cli/Cli.h"

#include <QFile>
#include <QGuiApplication>

int main(int argc, char* argv[])
{
    // Pictures and text of the map are painted without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile out, err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return tl::cli::Refused;
    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    return tl::cli::run(arguments, QGuiApplication::applicationDirPath(), out, err);
}
