// telmaris-icons: draws the program's icon into a hicolor icon tree (<out>/<n>x<n>/apps/telmaris.png)
// at the sizes a desktop asks for. The drawing follows packaging/telmaris.svg, the scalable icon.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// In a 64 × 64 design space: a blue tile, an open white book, an orange map pin over its right page.
void drawIcon(QPainter& p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    QPainterPath left, right;
    left.moveTo(31, 20);
    left.cubicTo(24, 16, 16, 16, 10, 18);
    left.lineTo(10, 48);
    left.cubicTo(16, 46, 24, 46, 31, 50);
    left.closeSubpath();
    right.moveTo(33, 20);
    right.cubicTo(40, 16, 48, 16, 54, 18);
    right.lineTo(54, 48);
    right.cubicTo(48, 46, 40, 46, 33, 50);
    right.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(left);
    p.drawPath(right);

    // Lines of text on the left page.
    p.setPen(QPen(QColor(0x9d, 0xb4, 0xca), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(14, 25 + 6 * i), QPointF(27, 26 + 6 * i));

    QPainterPath pin;
    pin.moveTo(43.5, 46);
    pin.cubicTo(37, 37, 36, 33, 36, 30);
    pin.arcTo(QRectF(36, 22.5, 15, 15), 180, -180);
    pin.cubicTo(51, 33, 50, 37, 43.5, 46);
    pin.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0x8a, 0x00));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(43.5, 30), 3, 3);
}

} // namespace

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
        drawIcon(painter, size);
        painter.end();
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/telmaris.png"))) {
            std::fprintf(stderr, "telmaris-icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
