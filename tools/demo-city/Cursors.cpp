#include "Cursors.h"

#include "Files.h"

#include <QPainter>
#include <QPainterPath>

namespace tl::demo {

namespace {

void put16(QByteArray& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(QByteArray& out, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

QImage canvas()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A magnifier: a round lens with a light glass and a rim, a plus in it, the handle to the lower right.
QImage magnifier()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF lens(12.5, 12.5);
    p.setPen(QPen(QColor(40, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19.5, 19.5), QPointF(28, 28));
    p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 20.5), QPointF(27, 27));
    p.setPen(QPen(QColor(20, 20, 20), 2.2));
    p.setBrush(QColor(225, 240, 255, 200));
    p.drawEllipse(lens, 8.5, 8.5);
    p.setPen(QPen(QColor(20, 20, 20), 1.6));
    p.drawLine(QPointF(8.5, 12.5), QPointF(16.5, 12.5));
    p.drawLine(QPointF(12.5, 8.5), QPointF(12.5, 16.5));
    return image;
}

// Four arrows from the middle, white with a dark outline so that they show on any map colour.
QImage fourArrows()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow; // pointing up from the middle (16, 16)
    arrow.moveTo(16.5, 1.5);
    arrow.lineTo(21.5, 7.5);
    arrow.lineTo(18, 7.5);
    arrow.lineTo(18, 14);
    arrow.lineTo(15, 14);
    arrow.lineTo(15, 7.5);
    arrow.lineTo(11.5, 7.5);
    arrow.closeSubpath();
    QPainterPath all;
    for (int k = 0; k < 4; ++k) {
        QTransform t;
        t.translate(16.5, 16.5);
        t.rotate(90 * k);
        t.translate(-16.5, -16.5);
        all.addPath(t.map(arrow));
    }
    all.addRect(QRectF(14.5, 14.5, 4, 4));
    p.setPen(QPen(QColor(20, 20, 20), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::white);
    p.drawPath(all.simplified());
    return image;
}

} // namespace

QByteArray cursorFile(const QImage& picture, QPoint hotspot)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32).scaled(32, 32);
    constexpr int side = 32;
    constexpr int maskRow = 4; // 32 bits, already a multiple of four bytes
    const quint32 imageBytes = 40 + side * side * 4 + side * maskRow;
    QByteArray out;
    // ICONDIR: reserved, type 2 (cursor), one image.
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    // ICONDIRENTRY: size, no palette, the hotspot where an icon keeps planes and bit count.
    out += static_cast<char>(side);
    out += static_cast<char>(side);
    out += '\0';
    out += '\0';
    put16(out, hotspot.x());
    put16(out, hotspot.y());
    put32(out, imageBytes);
    put32(out, 22);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    put32(out, 40);
    put32(out, side);
    put32(out, 2 * side);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, side * side * 4 + side * maskRow);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Colour rows bottom up, blue green red alpha.
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const QRgb c = image.pixel(x, y);
            out += static_cast<char>(qBlue(c));
            out += static_cast<char>(qGreen(c));
            out += static_cast<char>(qRed(c));
            out += static_cast<char>(qAlpha(c));
        }
    // AND mask: 1 where the screen shows through.
    for (int y = side - 1; y >= 0; --y)
        for (int byte = 0; byte < maskRow; ++byte) {
            unsigned char bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (qAlpha(image.pixel(byte * 8 + bit, y)) < 128)
                    bits |= static_cast<unsigned char>(0x80 >> bit);
            out += static_cast<char>(bits);
        }
    return out;
}

void writeMapCursors(const QString& folder)
{
    makeFolder(folder);
    writeFile(folder + QStringLiteral("/zoom.cur"), cursorFile(magnifier(), QPoint(12, 12)));
    writeFile(folder + QStringLiteral("/move.cur"), cursorFile(fourArrows(), QPoint(16, 16)));
}

} // namespace tl::demo
