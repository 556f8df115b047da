/*
 * One routine paints the icon as vector shapes in a 64-unit square, and the other runs it once per
 * pixel size on a transparent image and gathers the results in a single QIcon.
 */
#include "ui/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tl::ui {

// In a 64 × 64 design space: a blue tile, an open white book, an orange map pin over its right page.
void drawProgramIcon(QPainter& p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The scale, pen and brush stay changed on return, so a caller that paints on afterwards has
    // to save and restore the painter.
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
    // The left ends lie at y = 25, 31, 37 and 43; a fifth at 49 would fall below the page's lower
    // edge.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(14, 25 + 6 * i), QPointF(27, 26 + 6 * i));

    QPainterPath pin;
    pin.moveTo(43.5, 46);
    pin.cubicTo(37, 37, 36, 33, 36, 30);
    // The half circle runs clockwise over the top, from (36, 30), where the curve before it ends,
    // to (51, 30).
    pin.arcTo(QRectF(36, 22.5, 15, 15), 180, -180);
    pin.cubicTo(51, 33, 50, 37, 43.5, 46);
    pin.closeSubpath();
    // Without this the pin would be outlined with the text lines' pen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0x8a, 0x00));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(43.5, 30), 3, 3);
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the area outside the tile's rounded corners is
        // never painted.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawProgramIcon(painter, size);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace tl::ui
