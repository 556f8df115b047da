/*
 * Paints small vector pictures with QPainter and hands them out as icons or as pixmaps. A Drawing
 * ties a cache key, a grid size and a paint function together, and render() scales that grid to a
 * given pixel size; both routes end there. Icons go through DrawnIconEngine, which renders at the
 * size a view asks for and shares the results through the application-wide QPixmapCache. Pixmaps
 * go through renderAt(), which turns a logical size and a ratio into device pixels and draws
 * afresh on each call. Both routes build QPixmaps, so they need a running QGuiApplication and its
 * GUI thread.
 */
#include "ui/Pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tl::ui {
namespace {

const QColor kInk(52, 74, 110);

// The page of a bookmark list, on the left of the list pictures.
void drawListPage(QPainter& p)
{
    // Only the brush is set here. The outline takes whatever pen the painter has, so callers draw
    // the page first and change to a coloured pen afterwards.
    p.setBrush(QColor(250, 225, 150));
    p.drawRoundedRect(QRectF(1.5, 2.5, 9, 11), 1, 1);
}
const QColor kAccent(214, 150, 20);

// Drawn on a 16-unit grid; the caller scales the painter to the pixels it wants.
void drawPicture(QPainter& p, Picture picture)
{
    // The painter keeps its own copy of the pen. Changing the colour or width below has no effect
    // until setPen is called again, which is why the call is repeated after such changes.
    QPen pen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // There is no default case: a value added to the enum without a case here gives a fully
    // transparent picture, not an error.
    switch (picture) {
    case Picture::Search:
        p.setBrush(QColor(225, 236, 250));
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        // The lens is already drawn with the 1.4 pen, so the wider pen affects the handle alone.
        pen.setWidthF(2.4);
        p.setPen(pen);
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case Picture::Cancel:
        pen.setColor(QColor(190, 40, 40));
        pen.setWidthF(2.4);
        p.setPen(pen);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Picture::ClearField:
        p.setBrush(QColor(240, 240, 240));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        pen.setColor(QColor(150, 40, 40));
        p.setPen(pen);
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case Picture::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.setBrush(QColor(200, 210, 225));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        p.setPen(QPen(kAccent, 1));
        p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
        p.drawLine(QPointF(6, 13), QPointF(10, 13));
        break;
    case Picture::Save:
        p.setBrush(QColor(90, 120, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.2, 1.2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(3.5, 9, 9, 5.5));
        break;
    case Picture::Firms:
        p.setBrush(QColor(225, 236, 250));
        p.drawRect(QRectF(2.5, 3.5, 11, 11));
        for (qreal y : {6.0, 9.0, 12.0})
            p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
        break;
    case Picture::Rubrics:
        p.setBrush(kAccent);
        p.drawRect(QRectF(1.5, 2.5, 4, 3));
        p.drawRect(QRectF(6.5, 7.5, 4, 3));
        p.drawRect(QRectF(6.5, 12, 4, 3));
        p.drawLine(QPointF(3.5, 5.5), QPointF(3.5, 13.5));
        p.drawLine(QPointF(3.5, 9), QPointF(6.5, 9));
        p.drawLine(QPointF(3.5, 13.5), QPointF(6.5, 13.5));
        break;
    case Picture::Services: {
        QPainterPath handset;
        handset.moveTo(3, 3);
        handset.cubicTo(2, 9, 7, 14, 13, 13);
        handset.lineTo(13, 10);
        handset.lineTo(10, 9);
        handset.lineTo(9, 10.5);
        handset.cubicTo(7, 9.5, 6.5, 9, 5.5, 7);
        handset.lineTo(7, 6);
        handset.lineTo(6, 3);
        handset.closeSubpath();
        p.setBrush(QColor(80, 150, 90));
        p.drawPath(handset);
        break;
    }
    case Picture::Government:
        p.setBrush(QColor(235, 225, 200));
        p.drawPolygon(QPolygonF({QPointF(1.5, 6), QPointF(8, 1.5), QPointF(14.5, 6)}));
        for (qreal x : {3.5, 7.0, 10.5})
            p.drawRect(QRectF(x, 7, 2, 5.5));
        p.drawLine(QPointF(1.5, 14), QPointF(14.5, 14));
        break;
    case Picture::Bookmarks: {
        QPolygonF star;
        // Ten points, 36 degrees apart, alternate between radius 7 and radius 3 to give five tips.
        // The start angle is -90 degrees because y grows downwards: i = 0 gives the top tip at (8,
        // 1.5), i = 1 the notch at about (9.8, 6.1). The centre is at 8.5, not 8, since the lower
        // tips reach only to about y = 14.2.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 3.0 : 7.0;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        p.setBrush(QColor(250, 200, 40));
        p.drawPolygon(star);
        break;
    }
    case Picture::ListAdd:
    case Picture::ListRemove: {
        drawListPage(p);
        for (qreal y : {5.5, 8.0, 10.5})
            p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
        // Both pictures share the page and the horizontal bar; adding colours it green and crosses
        // it with a vertical stroke, removing leaves it a red minus.
        const bool add = picture == Picture::ListAdd;
        pen.setColor(add ? QColor(40, 140, 60) : QColor(190, 40, 40));
        pen.setWidthF(2.2);
        p.setPen(pen);
        p.drawLine(QPointF(10, 11.5), QPointF(15, 11.5));
        if (add)
            p.drawLine(QPointF(12.5, 9), QPointF(12.5, 14));
        break;
    }
    case Picture::ListClear:
        drawListPage(p);
        p.setBrush(QColor(120, 170, 230));
        p.drawPolygon(QPolygonF({QPointF(8, 14.5), QPointF(11, 8), QPointF(15, 10), QPointF(12, 15)}));
        break;
    case Picture::NameOk:
        pen.setColor(QColor(40, 150, 60));
        pen.setWidthF(2.6);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        break;
    case Picture::MapFullExtent:
        p.setBrush(QColor(200, 225, 250));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        pen.setWidthF(1.6);
        p.setPen(pen);
        // Each stroke starts 35% of the way from the centre to its corner, which keeps the middle
        // free: for (2.5, 2.5) it runs from about (6.1, 6.1) to the corner.
        for (const QPointF& c :
             {QPointF(2.5, 2.5), QPointF(13.5, 2.5), QPointF(2.5, 13.5), QPointF(13.5, 13.5)})
            p.drawLine(QPointF(8, 8) + (c - QPointF(8, 8)) * 0.35, c);
        break;
    case Picture::MapMove:
        pen.setWidthF(1.6);
        p.setPen(pen);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // The arrowheads are filled in the outline colour and laid over the ends of the two
        // strokes, so the joins do not show.
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(5.5, 4), QPointF(10.5, 4)}));
        p.drawPolygon(QPolygonF({QPointF(8, 15), QPointF(5.5, 12), QPointF(10.5, 12)}));
        p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(4, 5.5), QPointF(4, 10.5)}));
        p.drawPolygon(QPolygonF({QPointF(15, 8), QPointF(12, 5.5), QPointF(12, 10.5)}));
        break;
    case Picture::MapZoom:
    case Picture::MapZoomIn:
    case Picture::MapZoomOut:
        p.setBrush(QColor(225, 236, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 9.5, 9.5));
        pen.setWidthF(2.6);
        p.setPen(pen);
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        pen.setWidthF(1.5);
        p.setPen(pen);
        // The mark inside the lens tells the three zoom pictures apart. The lens is centred on
        // (6.25, 6.25) with radius 4.75; the dotted rectangle's corners lie about 3.9 from that
        // centre, so it stays within the rim.
        if (picture == Picture::MapZoom) {
            p.setPen(QPen(kInk, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3.5, 3.5, 5.5, 5.5));
        } else {
            p.drawLine(QPointF(3.8, 6.25), QPointF(8.7, 6.25));
            if (picture == Picture::MapZoomIn)
                p.drawLine(QPointF(6.25, 3.8), QPointF(6.25, 8.7));
        }
        break;
    case Picture::BookmarkDeleted:
        drawListPage(p);
        pen.setColor(QColor(190, 40, 40));
        pen.setWidthF(2.2);
        p.setPen(pen);
        p.drawLine(QPointF(9.5, 8.5), QPointF(14.5, 13.5));
        p.drawLine(QPointF(14.5, 8.5), QPointF(9.5, 13.5));
        break;
    case Picture::ExtendedSearch: // a form with a magnifier over it
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 12));
        for (qreal y : {4.5, 7.0, 9.5})
            p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
        // The lens is slightly transparent (alpha 220 of 255), so the ends of the form's lines
        // still show faintly through it.
        p.setBrush(QColor(225, 236, 250, 220));
        p.drawEllipse(QRectF(7, 6.5, 6, 6));
        pen.setWidthF(2.2);
        p.setPen(pen);
        p.drawLine(QPointF(12, 11.5), QPointF(14.5, 14));
        break;
    case Picture::Help: { // a question mark in a blue disc
        p.setBrush(QColor(70, 120, 190));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        pen.setColor(Qt::white);
        pen.setWidthF(1.8);
        p.setPen(pen);
        QPainterPath mark;
        mark.moveTo(5.8, 6.2);
        mark.cubicTo(5.8, 3.6, 10.4, 3.6, 10.4, 6.2);
        mark.cubicTo(10.4, 8.0, 8.0, 8.0, 8.0, 9.8);
        p.setBrush(Qt::NoBrush);
        p.drawPath(mark);
        // The dot is filled without an outline. The 1.8 pen would add 0.9 to its radius of 1.05
        // and nearly double it.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 12.2), 1.05, 1.05);
        break;
    }
    case Picture::About: // an "i" in an amber disc
        p.setBrush(kAccent);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.9), 1.2, 1.2);
        p.drawRoundedRect(QRectF(6.9, 7, 2.2, 5.8), 0.8, 0.8);
        break;
    case Picture::ProgramUpdate:
    case Picture::DatabaseUpdate: // a box or a database drum with a green arrow into it
        if (picture == Picture::ProgramUpdate) {
            p.setBrush(QColor(225, 236, 250));
            p.drawRect(QRectF(1.5, 5.5, 11, 9));
            p.drawLine(QPointF(1.5, 8.0), QPointF(12.5, 8.0));
        } else {
            p.setBrush(QColor(250, 225, 150));
            // The order builds the drum: the lower ellipse covers the body's bottom edge at y =
            // 13.5, and the upper one, drawn last, covers its top edge at y = 6.5 and becomes the
            // lid.
            p.drawRect(QRectF(1.5, 6.5, 10, 7));
            p.drawEllipse(QRectF(1.5, 12, 10, 3));
            p.drawEllipse(QRectF(1.5, 5, 10, 3));
        }
        pen.setColor(QColor(40, 150, 60));
        pen.setWidthF(2.2);
        p.setPen(pen);
        // All three strokes end at (12.5, 8.5), the arrow's tip, where the round caps merge them.
        p.drawLine(QPointF(12.5, 1.5), QPointF(12.5, 8.5));
        p.drawLine(QPointF(10, 6), QPointF(12.5, 8.5));
        p.drawLine(QPointF(15, 6), QPointF(12.5, 8.5));
        break;
    case Picture::CloseForm:
        p.setBrush(QColor(235, 235, 235));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        pen.setColor(QColor(150, 40, 40));
        pen.setWidthF(1.8);
        p.setPen(pen);
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
}

// The card trees' pictures, on a 16-unit grid.
void drawCardPicture(QPainter& p, int index)
{
    // This pen has no round caps or joins, unlike the one in drawPicture, so corners here come out
    // square.
    p.setPen(QPen(kInk, 1.1));
    // The numbers are positions in the list that cardPicture documents. Nothing checks the range:
    // 7 and each number without a case of its own get the full-name card.
    switch (index) {
    case 0: // address: a house
        p.setBrush(QColor(250, 225, 160));
        p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(8, 2.5), QPointF(14, 8)}));
        p.setBrush(QColor(255, 245, 225));
        p.drawRect(QRectF(3.5, 8, 9, 6.5));
        p.setBrush(kInk);
        p.drawRect(QRectF(7, 10.5, 2, 4));
        break;
    case 1: // telephone
        p.setBrush(QColor(80, 150, 90));
        p.drawRoundedRect(QRectF(2, 3, 12, 4), 2, 2);
        p.drawRect(QRectF(4.5, 7, 7, 6.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6.5, 8.5, 3, 3));
        break;
    case 2: // e-mail: an envelope
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        break;
    case 3: // web site: a globe
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case 4: // rubric: a tag
        p.setBrush(kAccent);
        p.drawPolygon(QPolygonF(
            {QPointF(1.5, 5), QPointF(10, 5), QPointF(14.5, 8), QPointF(10, 11), QPointF(1.5, 11)}));
        break;
    case 5: // note: a sheet with lines
        p.setBrush(QColor(255, 250, 200));
        p.drawRect(QRectF(3, 1.5, 10, 13));
        for (qreal y : {5.0, 8.0, 11.0})
            p.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case 6: // form of ownership: a seal
        p.setBrush(QColor(190, 60, 60));
        p.drawEllipse(QRectF(3, 1.5, 10, 10));
        // The ribbon is drawn after the disc and overlaps its lower edge, which ends at y = 11.5,
        // so the two read as one seal.
        p.drawPolygon(
            QPolygonF({QPointF(5, 10), QPointF(4, 15), QPointF(8, 13), QPointF(12, 15), QPointF(11, 10)}));
        break;
    default: // full name: a card with a title line
        p.setBrush(QColor(225, 236, 250));
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        p.setPen(QPen(kInk, 1.8));
        p.drawLine(QPointF(4, 6.5), QPointF(12, 6.5));
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(4, 10), QPointF(10, 10));
        break;
    }
}

// The type-ahead indicator's pictures, on a 16-unit grid.
void drawTypeAheadPicture(QPainter& p, bool noHit)
{
    if (noHit) {
        p.setPen(QPen(QColor(180, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else {
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 1.5, 1.5);
        p.setBrush(kInk);
        for (qreal x : {3.5, 6.5, 9.5})
            p.drawRect(QRectF(x, 6.5, 1.5, 1.5));
        p.drawRect(QRectF(4.5, 9.5, 7, 1.2));
    }
}

// The firm grid's page picture, on a 20 × 18 grid.
void drawPagePicture(QPainter& p)
{
    p.setPen(QPen(QColor(40, 90, 160), 1));
    p.setBrush(QColor(235, 243, 255));
    p.drawRoundedRect(QRectF(3.5, 1.5, 12, 15), 1.5, 1.5);
    p.setPen(QPen(QColor(40, 90, 160), 1.2));
    for (qreal y : {5.5, 8.5, 11.5})
        p.drawLine(QPointF(6, y), QPointF(13, y));
    p.setPen(QPen(kAccent, 1.6));
    p.drawLine(QPointF(6, 14), QPointF(10, 14));
}

void drawSplashPicture(QPainter& p)
{
    // Coordinates here are the picture's logical pixels. The gradient runs over the full height of
    // 256 units, and the painter's scale stretches it together with the text, so it needs no
    // change for other ratios.
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(38, 70, 120));
    g.setColorAt(1, QColor(20, 38, 70));
    p.fillRect(QRectF(0, 0, 455, 256), g);
    p.setPen(QPen(kAccent, 3));
    p.drawLine(40, 150, 415, 150);
    QFont title(QStringLiteral("Arial"), 34, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 60, 455, 80), Qt::AlignCenter, QStringLiteral("Телмарис 2009"));
    QFont sub(QStringLiteral("Arial"), 12);
    p.setFont(sub);
    p.setPen(QColor(220, 228, 240));
    p.drawText(QRect(0, 160, 455, 30), Qt::AlignCenter, QStringLiteral("Справочник предприятий города"));
    p.setPen(QColor(150, 165, 190));
    p.setFont(QFont(QStringLiteral("Arial"), 9));
    p.drawText(QRect(0, 215, 455, 24), Qt::AlignCenter, QStringLiteral("Загрузка…"));
}

// A picture drawn by code on a grid of its own units, so it can be painted at any pixel size.
struct Drawing {
    // Must differ between drawings given to DrawnIconEngine, or one would be served the other's
    // cached pixmap.
    QString key; // names the picture in the pixmap cache
    // Both sides must be above zero, since render() divides by them.
    QSizeF grid;
    std::function<void(QPainter&)> draw;
};

// The lambda captures the enum value by copy, because the Drawing lives on inside an icon after
// this call. The key holds the enum's number; the cache exists only in memory, so reordering the
// enum does no harm.
Drawing drawing(Picture picture)
{
    return {QStringLiteral("icon%1").arg(int(picture)), QSizeF(16, 16),
            [picture](QPainter& p) { drawPicture(p, picture); }};
}

// The drawing painted on `pixels` device pixels, its grid scaled to fit and centred.
QPixmap render(const Drawing& d, const QSize& pixels)
{
    QPixmap pm(pixels);
    // A new pixmap's contents are undefined, so it is cleared first. An empty size gives a null
    // pixmap, on which a painter cannot begin, hence the early return after this.
    pm.fill(Qt::transparent);
    if (pixels.isEmpty())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The smaller factor keeps the proportions and fits both sides. A 20 × 18 grid on 32 × 32
    // pixels gets min(1.6, 1.78) = 1.6, covers 32 × 28.8 and is moved down by 1.6. The move comes
    // before the scaling below, so it counts in device pixels.
    const qreal scale = std::min(pixels.width() / d.grid.width(), pixels.height() / d.grid.height());
    p.translate((pixels.width() - d.grid.width() * scale) / 2,
                (pixels.height() - d.grid.height() * scale) / 2);
    p.scale(scale, scale);
    d.draw(p);
    return pm;
}

// The drawing at `logical` pixels for a screen of device pixel ratio `ratio`: drawn on as many
// device pixels, not enlarged from the 1x picture.
QPixmap renderAt(const Drawing& d, const QSize& logical, qreal ratio)
{
    // Written as a negation so that NaN is caught along with zero and negative ratios; the second
    // test catches infinity. All of them fall back to 1.
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    // The cap bounds the memory used: the 455 × 256 splash picture grows to 7280 × 4096 pixels at
    // most.
    ratio = std::min(ratio, 16.0);
    // The small margin keeps 1.5 × 22 at 33 pixels, not 34 after a rounding error.
    const QSize pixels(int(std::ceil(logical.width() * ratio - 1e-6)),
                       int(std::ceil(logical.height() * ratio - 1e-6)));
    QPixmap pm = render(d, pixels);
    // Set only after drawing. A painter opened on a pixmap that already has a ratio would apply it
    // on top of render()'s own scale, and the picture would come out too large.
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// Paints its drawing at whatever pixel size a view asks for, so toolbar, tab and tree icons are drawn
// at the screen's device pixel ratio (1.25 and 1.5 included) instead of being scaled from a fixed set.
class DrawnIconEngine : public QIconEngine {
public:
    DrawnIconEngine(Drawing drawing, QSize nominal) : m_drawing(std::move(drawing)), m_nominal(nominal) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The key holds all that changes the result: drawing, pixel size, mode and palette. A new
        // palette brings a new key, so disabled or selected looks are generated again. The on/off
        // state is left out because it does not affect the drawing.
        const QString key = QStringLiteral("tl-drawn:%1:%2x%3:%4:%5")
                                .arg(m_drawing.key)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(QGuiApplication::palette().cacheKey());
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = render(m_drawing, size);
        // Disabled, selected and active looks come from the style, as for icons made of pixmaps.
        if (mode != QIcon::Normal)
            if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                // No widget is known here, so the style gets the application palette alone.
                // Without a QApplication there is no style to ask, and the normal picture is used;
                // a null result from the style also keeps it.
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                const QPixmap generated = app->style()->generatedIconPixmap(mode, pm, &option);
                if (!generated.isNull())
                    pm = generated;
            }
        // Stored after the mode's look is applied, so a later hit needs no further work. The cache
        // may refuse or drop an entry; the picture is then drawn again at the next request.
        QPixmapCache::insert(key, pm);
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, so it is multiplied by the device's ratio: 16 at 1.25
        // asks for 20 pixels. The whole pixmap is then mapped onto the rectangle, pixel for pixel
        // when the sizes match.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm =
            pixmap(QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)), mode, state);
        painter->drawPixmap(QRectF(rect), pm, QRectF(pm.rect()));
    }

    // The drawing scales freely, so a request is granted in full; the nominal size below is only
    // what is reported as available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_nominal}; }
    QIconEngine* clone() const override { return new DrawnIconEngine(m_drawing, m_nominal); }
    QString key() const override { return QStringLiteral("tl-drawn"); }

private:
    Drawing m_drawing;
    QSize m_nominal;
};

QIcon drawnIcon(Drawing d, QSize nominal)
{
    // QIcon takes ownership of the engine and deletes it with its last copy.
    return QIcon(new DrawnIconEngine(std::move(d), nominal));
}

} // namespace

QIcon icon(Picture picture, int size)
{
    return drawnIcon(drawing(picture), QSize(size, size));
}

QPixmap picturePixmap(Picture picture, int size, qreal ratio)
{
    return renderAt(drawing(picture), QSize(size, size), ratio);
}

QIcon cardPicture(int index)
{
    // The prefix keeps these entries apart from the toolbar's: both number from 0, so card 0 and
    // the first Picture would otherwise share a pixmap.
    return drawnIcon({QStringLiteral("card%1").arg(index), QSizeF(16, 16),
                      [index](QPainter& p) { drawCardPicture(p, index); }},
                     QSize(16, 16));
}

QPixmap typeAheadPicture(bool noHit, qreal ratio)
{
    // The key plays no part on this route, since renderAt() uses only the grid and the paint
    // function.
    return renderAt({QString(), QSizeF(16, 16), [noHit](QPainter& p) { drawTypeAheadPicture(p, noHit); }},
                    QSize(16, 16), ratio);
}

QIcon pagePicture()
{
    // The nominal size equals the grid, so one unit is one pixel there. In a 20 × 20 request the
    // scale stays 1 and the page is centred with one pixel above and below.
    return drawnIcon({QStringLiteral("page"), QSizeF(20, 18), drawPagePicture}, QSize(20, 18));
}

QPixmap splashPicture(qreal ratio)
{
    // At a ratio of 1.25 the width of 568.75 is rounded up to 569 pixels and the height is exactly
    // 320; the scale stays 1.25, which leaves a transparent margin of 0.125 pixel at each side.
    return renderAt({QString(), QSizeF(455, 256), drawSplashPicture}, QSize(455, 256), ratio);
}

} // namespace tl::ui
