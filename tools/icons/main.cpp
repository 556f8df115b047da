// telmaris-icons: draws the program's icon into a hicolor icon tree (<out>/<n>x<n>/apps/telmaris.png)
// at the sizes a desktop asks for, with the drawing the program gives its windows.
#include "ui/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fputs("usage: telmaris-icons --out DIR\n", stderr);
        return 2;
    }
    const QString out = args[at + 1];
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        tl::ui::drawProgramIcon(painter, size);
        painter.end();
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/telmaris.png"))) {
            std::fprintf(stderr, "telmaris-icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
