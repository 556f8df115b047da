/*
 * Turns a layer's style into the pens and brushes ShapePainter draws with, and works out how far
 * its paint can spread. Both functions only read the style; pensFor multiplies widths by the
 * scale, while marginOf stays in the style's own units.
 */
#include "map/raster/ShapePainter.h"

namespace tl::map {
namespace {

// The caller passes the final width, already scaled; a hidden stroke becomes NoPen, which drawArea
// tests to skip outlines.
QPen strokePen(const Stroke& s, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    if (!s.shown)
        return QPen(Qt::NoPen);
    // Dashes keep their ends square-cut, so that the pattern stays readable.
    return QPen(s.colour, width, s.pattern, s.pattern == Qt::SolidLine ? cap : Qt::FlatCap, join);
}

QPen squareCapped(QPen pen)
{
    if (pen.style() == Qt::SolidLine)
        pen.setCapStyle(Qt::SquareCap);
    return pen;
}

} // namespace

LayerPens pensFor(const LayerStyle& style, double scale)
{
    LayerPens k;
    k.fill = QBrush(style.area.fill);
    k.areaPen =
        strokePen(style.area.outline, style.area.outline.width * scale, Qt::SquareCap, Qt::MiterJoin);
    // The line passes are chosen by these flags, so clearing lineShown below is enough to drop a
    // pass.
    k.lineShown = style.line.line.shown;
    k.lineOutlineShown = style.line.outline.shown;
    k.line = strokePen(style.line.line, style.line.line.width * scale, Qt::RoundCap, Qt::RoundJoin);
    k.lineOutline = strokePen(style.line.outline,
                              (style.line.line.width + 2 * style.line.outline.width) * scale, Qt::RoundCap,
                              Qt::RoundJoin);
    // A solid line of the outline's colour adds nothing over its outline.
    if (k.lineShown && k.lineOutlineShown && k.line.style() == Qt::SolidLine &&
        k.lineOutline.style() == Qt::SolidLine && k.line.color() == k.lineOutline.color() &&
        k.line.widthF() <= k.lineOutline.widthF())
        k.lineShown = false;
    // Square caps fill the gaps where separately drawn segments meet at a bend.
    k.areaSegments = squareCapped(k.areaPen);
    k.lineSegments = squareCapped(k.line);
    k.lineOutlineSegments = squareCapped(k.lineOutline);
    k.markerSize = style.marker.size * scale;
    k.markerFill = QBrush(style.marker.fill);
    k.markerPen =
        strokePen(style.marker.outline, style.marker.outline.width * scale, Qt::SquareCap, Qt::MiterJoin);
    return k;
}

double marginOf(const LayerStyle& style)
{
    double widest = 0;
    if (style.area.outline.shown)
        widest = std::max(widest, double(style.area.outline.width));
    if (style.line.line.shown)
        widest = std::max(widest, double(style.line.line.width));
    if (style.line.outline.shown)
        widest = std::max(widest, double(style.line.line.width + 2 * style.line.outline.width));
    // A marker's pen straddles its edge, adding half its width per side.
    widest = std::max(widest, double(style.marker.size + style.marker.outline.width));
    return widest / 2 + 2;
}

} // namespace tl::map
