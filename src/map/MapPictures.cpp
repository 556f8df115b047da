#include "map/MapPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tl::map {
namespace {

const QColor kInk(52, 74, 110);

// A transparent picture of this size in logical pixels, painted antialiased by `paint` on
// `ratio` times as many device pixels, so a painter at that device pixel ratio draws it 1:1.
template <class Paint> QImage painted(int width, int height, qreal ratio, Paint paint)
{
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    ratio = std::min(ratio, 16.0);
    // The small margin keeps 1.5 × 22 at 33 pixels, not 34 after a rounding error.
    QImage image(int(std::ceil(width * ratio - 1e-6)), int(std::ceil(height * ratio - 1e-6)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(image.width() / qreal(width), image.height() / qreal(height));
        paint(p);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QImage addressMarkerPicture(qreal ratio)
{
    return painted(22, 22, ratio, [](QPainter& p) {
        // A pin leaning right, its tip on the address.
        QPainterPath pin;
        pin.moveTo(6, 20.5);
        pin.cubicTo(5, 15, 3.5, 12, 5.5, 7.5);
        pin.arcTo(QRectF(5, 1, 13, 13), 200, -300);
        pin.cubicTo(13, 14, 9, 16, 6, 20.5);
        p.setPen(QPen(QColor(120, 10, 10), 1.2));
        p.setBrush(QColor(220, 40, 30));
        p.drawPath(pin);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 4.5, 6, 6));
    });
}

QImage streetMarkerPicture(qreal ratio)
{
    return painted(22, 22, ratio, [](QPainter& p) {
        p.setPen(QPen(QColor(90, 70, 0), 1.2));
        p.setBrush(QColor(255, 226, 60));
        p.drawEllipse(QPointF(11, 9), 7.5, 7.5);
        p.setBrush(QColor(200, 60, 20));
        p.drawEllipse(QPointF(11, 9), 3, 3);
    });
}

QImage mapEmblemPicture(qreal ratio)
{
    return painted(90, 36, ratio, [](QPainter& p) {
        p.setPen(QPen(QColor(150, 130, 60), 1));
        p.setBrush(QColor(255, 252, 235, 230));
        p.drawRoundedRect(QRectF(0.5, 0.5, 89, 35), 5, 5);
        // A compass needle and the program's name.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 50, 30));
        p.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(20, 18), QPointF(12, 18)}));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(16, 32), QPointF(20, 18), QPointF(12, 18)}));
        QFont font;
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(26, 0, 62, 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Телмарис"));
    });
}

} // namespace tl::map
