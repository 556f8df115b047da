// The map viewer's click on a building: the building highlighted over the last layer picture, the labels
// and the overlay again, and the callout with its address.
#include "MapViewer.h"

#include "core/Text.h"
#include "map/raster/ShapePainter.h"

#include <QPainter>

namespace tl::map {

void MapViewer::drawShape(QPainter& painter, int layer, int shape, const LayerStyle& style) const
{
    ShapePainter shapes(m_layers[static_cast<size_t>(layer)], m_view.zoom(), pixelOrigin(m_view));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
    shapes.draw(painter, shape, pensFor(style));
    painter.restore();
}

BuildingClick MapViewer::clickBuilding(QPainter& painter, QPointF pixel, bool panMode,
                                       const MapOverlay& overlay)
{
    BuildingClick result;
    if (!panMode || !(m_view.z() > kBuildingClickAboveZ) || m_buildings < 0)
        return result;
    // The click as the pointer gives it, a whole pixel; a number from outside is rounded without
    // overflowing.
    const QPoint at = roundedPixel(pixel);
    const std::optional<ShapeHit> hit =
        nearestShape(m_view.toMap(QPointF(at)), kBuildingClickPixels / m_view.zoom());
    if (!hit || hit->layer != m_buildings)
        return result;
    // The map as the last paint drew it: the layers, then (below) the labels and the overlay. The
    // highlighted building goes between, so that the house numbers and street names stay on top.
    painter.drawImage(QPoint(0, 0), renderFrame());
    result.repainted = true;
    result.shape = hit->shape;

    const MapLayer& buildings = layer(m_buildings);
    const QString number = trimBlanks(buildings.attribute(hit->shape, m_numberField)).left(10);
    const QString type = buildings.attribute(hit->shape, m_typeStreetField).left(20);
    const QString name = buildings.attribute(hit->shape, m_nameStreetField).left(100);
    const bool numbered = !number.isEmpty() && !isNoHouseNumber(number);
    if (numbered) {
        LayerStyle highlighted = style(m_buildings);
        highlighted.area.fill = styleColour(kHighlightFill);
        highlighted.area.outline.colour = styleColour(kHighlightOutline);
        setStyle(m_buildings, highlighted);
        drawShape(painter, m_buildings, hit->shape, highlighted);
    }
    paintLabels(painter);
    // A street marker at (0, 0) ends the overlay, and the callout with it.
    if (!GISAfterPaint(painter, overlay) || !numbered)
        return result;
    const QString text =
        QString(type + QLatin1Char(' ') + name + QLatin1Char('-') + number).left(kBuildingCalloutLength);
    drawCallout(painter, m_labels, at, text, static_cast<int>(text.size()), kBuildingCallout,
                m_view.size().width());
    result.callout = text;
    return result;
}

} // namespace tl::map
