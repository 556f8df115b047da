/*
 * Paints advertising banners in memory and returns them as JPEG bytes. Both public functions hand
 * a size, a gradient direction and a text layout to drawBanner, which chooses the colours, fills
 * the background, decorates it and only then calls the layout back, so text lies on top. All
 * variety comes from the one Random passed in: an added or removed draw changes the rest of the
 * picture and everything the caller takes from that generator afterwards.
 */
#include "Pictures.h"

#include "Directory.h"
#include "Random.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <stdexcept>

namespace tl::demo {

namespace {

struct Colours {
    QColor from, to, text, accent;
};

Colours colours(Random& r)
{
    const int hue = r.below(360);
    const int saturation = r.between(110, 230);
    const int value = r.between(80, 220);
    Colours c;
    c.from = QColor::fromHsv(hue, saturation, value);
    // The hue wraps round the colour circle: 350 + 40 gives 390, so 30. The value is held at 40 or
    // more, because a start of 80 less 80 would end in plain black.
    c.to = QColor::fromHsv((hue + r.between(20, 80)) % 360, std::min(255, saturation + 20),
                           std::max(40, value - r.between(30, 80)));
    // Perceived brightness; the weights add up to 1000, so the result stays within 0 to 255. A
    // start colour of (200, 180, 60) gives 172300 / 1000 = 172, above 160, and gets dark text;
    // darker ones get white. Only the start colour counts, as the text begins on that side.
    const int light = (299 * c.from.red() + 587 * c.from.green() + 114 * c.from.blue()) / 1000;
    c.text = light > 160 ? QColor(28, 24, 40) : QColor(255, 255, 255);
    c.accent = QColor::fromHsv((hue + 180) % 360, 190, 245);
    return c;
}

QFont font(int pixels, bool bold, bool italic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, so text keeps its proportion to the fixed pixel boxes whatever
    // the screen resolution setting.
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The largest bold font, from largest down to smallest, in which text fits the box.
QFont fitting(const QString& text, const QRect& box, int largest, int smallest, int flags)
{
    // The smallest size is returned without being measured, so the text may still overflow then.
    // With 34 and 12, the sizes 34 to 13 are tried and 12 is the fallback.
    for (int size = largest; size > smallest; --size) {
        const QFont f = font(size, true);
        // With Qt::TextWordWrap in flags the text is broken at the box width and grows in height;
        // the width test then catches a single word longer than a line.
        const QRect needed = QFontMetrics(f).boundingRect(box, flags, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            return f;
    }
    return font(smallest, true);
}

// Leaves its own brush and no pen set on the painter, so whatever draws next must set both. Shapes
// may reach past the edges, where the image clips them.
void decorate(QPainter& p, const QSize& size, const Colours& c, Random& r)
{
    p.setPen(Qt::NoPen);
    switch (r.below(3)) {
    case 0: // bubbles
        for (int k = r.between(4, 8); k > 0; --k) {
            p.setBrush(QColor(255, 255, 255, r.between(15, 45)));
            const int radius = r.between(size.height() / 6, size.height());
            p.drawEllipse(QPoint(r.below(size.width()), r.below(size.height())), radius, radius);
        }
        break;
    case 1: // stripes
        for (int k = r.between(3, 6); k > 0; --k) {
            p.setBrush(QColor(0, 0, 0, r.between(15, 40)));
            const int x = r.below(size.width()), w = r.between(10, 60);
            // A band leaning at 45 degrees, as its lower end is shifted left by the full height: x
            // = 100, w = 30 and height 208 run from 100..130 at the top to -108..-78 at the
            // bottom.
            const QPoint band[] = {{x, 0},
                                   {x + w, 0},
                                   {x + w - size.height(), size.height()},
                                   {x - size.height(), size.height()}};
            p.drawPolygon(band, 4);
        }
        break;
    default: { // a wave along the bottom
        QPainterPath wave;
        const int h = size.height(), w = size.width();
        wave.moveTo(0, h * 0.65);
        wave.cubicTo(w * 0.3, h * (0.4 + r.below(30) / 100.0), w * 0.6, h * 0.95, w, h * 0.6);
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        QColor fill = c.accent;
        fill.setAlpha(60);
        p.setBrush(fill);
        p.drawPath(wave);
        break;
    }
    }
}

QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    // Writes straight into bytes, which is declared first so that it outlives the buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode a banner as JPEG: " + writer.errorString().toStdString());
    return bytes;
}

// Text cut with an ellipsis where it is wider than the box.
void drawElided(QPainter& p, const QRect& box, int flags, const QFont& f, const QString& text)
{
    p.setFont(f);
    p.drawText(box, flags, QFontMetrics(f).elidedText(text, Qt::ElideRight, box.width()));
}

// A banner of the given size: a gradient from the top left corner towards gradientEnd in colours of its
// own, a decoration over it, then what content draws in those colours; as JPEG bytes.
template <class Content>
QByteArray drawBanner(QSize size, QPointF gradientEnd, Random& random, Content content)
{
    // The pixels start uninitialised; the gradient below covers the whole rectangle. There is no
    // alpha channel, as JPEG could not keep one.
    QImage image(size, QImage::Format_RGB32);
    const Colours c = colours(random);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient gradient(QPointF(0, 0), gradientEnd);
        gradient.setColorAt(0, c.from);
        gradient.setColorAt(1, c.to);
        p.fillRect(image.rect(), gradient);
        decorate(p, size, c, random);
        content(p, c);
    }
    return jpeg(image);
}

} // namespace

QByteArray drawStripBanner(const BannerPicture& banner, Random& random)
{
    const QSize size(454, 208);
    return drawBanner(size, QPointF(size.width(), size.height()), random, [&](QPainter& p, const Colours& c) {
        // Without this the frame would be filled with the brush left by the decoration.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.accent, 3));
        // A 3 pixel pen centred on 4.5 covers exactly pixels 3 to 6, which keeps the straight
        // edges sharp.
        p.drawRoundedRect(QRectF(4.5, 4.5, size.width() - 9, size.height() - 9), 10, 10);

        const int nameFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        const QRect nameBox(20, 14, 414, 104);
        p.setPen(c.text);
        p.setFont(fitting(banner.firm, nameBox, 34, 12, nameFlags));
        p.drawText(nameBox, nameFlags, banner.firm);
        drawElided(p, QRect(20, 120, 414, 26), Qt::AlignLeft | Qt::AlignVCenter, font(16, false, true),
                   banner.rubric);

        // A translucent dark plate just inside the frame; it lets the white text below stay
        // readable on light backgrounds, where c.text would be dark.
        p.fillRect(QRect(7, 152, size.width() - 14, 49), QColor(0, 0, 0, 80));
        p.setPen(QColor(255, 255, 255));
        p.setFont(font(20, true));
        p.drawText(QRect(20, 152, 220, 49), Qt::AlignLeft | Qt::AlignVCenter, banner.phone);
        drawElided(p, QRect(240, 152, 194, 49), Qt::AlignRight | Qt::AlignVCenter, font(13, false),
                   banner.address);
    });
}

QByteArray drawToolbarBanner(const BannerPicture& banner, Random& random)
{
    const QSize size(450, 60);
    return drawBanner(size, QPointF(size.width(), 0), random, [&](QPainter& p, const Colours& c) {
        p.setPen(c.text);
        const QRect nameBox(12, 4, 290, 52);
        const int nameFlags = Qt::AlignLeft | Qt::AlignVCenter;
        // No word wrap here: the name shrinks to 12 pixels at the least, and what is still too
        // wide ends in an ellipsis.
        drawElided(p, nameBox, nameFlags, fitting(banner.firm, nameBox, 26, 12, nameFlags), banner.firm);

        p.setFont(font(15, true));
        p.drawText(QRect(306, 6, 134, 24), Qt::AlignRight | Qt::AlignVCenter, banner.phone);
        drawElided(p, QRect(306, 32, 134, 22), Qt::AlignRight | Qt::AlignVCenter, font(11, false, true),
                   banner.rubric);
    });
}

} // namespace tl::demo
