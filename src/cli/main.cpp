// telmaris-cli: see Cli.h.
#include "cli/Cli.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QFile out, err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return tl::cli::Refused;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tl::cli::run(arguments, QCoreApplication::applicationDirPath(), out, err);
}
