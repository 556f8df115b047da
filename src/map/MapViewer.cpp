/*
 * Keeps the map's layers with an index, a style and an opacity for each, and paints them with
 * labels and overlay. The constructor fills these lists, frames the view on the joint extent and
 * hooks GISZoomChange() to the view, so that zooming re-chooses opacities and label heights.
 * Painting goes from the bottom up: the rendered frame, the labels, then the overlay.
 */
#include "MapViewer.h"

#include "core/Parallel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tl::map {

MapViewer::MapViewer(std::vector<MapLayer> layers)
    : m_layers(std::move(layers)), m_renderer(m_layers, m_indexes, m_styles, m_opacity, m_view)
{
    QRectF extent;
    bool hasExtent = false;
    for (const MapLayer& l : m_layers) {
        // The three lists run parallel to m_layers by position, so a layer without vertices must
        // get its entries too, before the loop skips it.
        m_indexes.emplace_back(l);
        m_styles.push_back(layerStyle(l.name));
        m_opacity.push_back(startOpacity(l.name));
        if (!l.hasExtent())
            continue;
        // The first extent is taken as it is: unitedBounds() counts empty rectangles, so joining
        // with the default one would pull the origin into the map.
        extent = hasExtent ? unitedBounds(extent, l.extent()) : l.extent();
        hasExtent = true;
    }
    m_view.setExtent(extent);
    m_view.setCentre(extent.center());
    // The callback holds this viewer's address, so it is valid only while the viewer stays in
    // place.
    m_view.zoomChanged = [this] { GISZoomChange(); };

    m_streetNames = layerIndex(u"Street_Names");
    m_buildings = layerIndex(u"buildings");
    m_yellowMask = layerIndex(u"Yellow_mask");
    m_roads = layerIndex(u"Roads");
    if (m_streetNames >= 0) {
        m_tabLabelField = layer(m_streetNames).fieldIndex(u"Tab_label");
        m_rotationField = layer(m_streetNames).fieldIndex(u"ROTATION");
    }
    if (m_buildings >= 0) {
        m_numberField = layer(m_buildings).fieldIndex(u"Number");
        m_typeStreetField = layer(m_buildings).fieldIndex(u"TypeStreet");
        m_nameStreetField = layer(m_buildings).fieldIndex(u"NameStreet");
    }
    setThreadCount(parallel::processorCount());
}

MapViewer::~MapViewer() = default;

int MapViewer::layerIndex(QStringView name) const
{
    // The match is exact, including case, unlike fieldIndex(); of equal names the first wins.
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void MapViewer::setOpacity(int layer, int percent)
{
    // The index must be valid: -1 would become a huge size_t, so callers test for a missing layer
    // first.
    m_opacity[static_cast<size_t>(layer)] = std::clamp(percent, 0, 100);
}

void MapViewer::setDevicePixelRatio(double ratio)
{
    // A NaN would pass through clamp() unchanged, hence the test; an infinity also gives 1, not
    // the maximum.
    m_ratio = std::isfinite(ratio) ? std::clamp(ratio, 1.0, kMaxDevicePixelRatio) : 1.0;
}

QSize MapViewer::deviceSize(QSize logical, double ratio)
{
    return FrameRenderer::deviceSize(logical, ratio);
}

void MapViewer::setThreadCount(int threads)
{
    m_renderer.setThreadCount(threads);
}

void MapViewer::GISZoomChange()
{
    const std::optional<ZoomStyleRow> row = zoomStyleRow(m_view.z());
    if (!row)
        return;
    // Overwrites whatever opacity setOpacity() gave these three layers before the zoom.
    if (m_buildings >= 0)
        setOpacity(m_buildings, row->buildingsOpacity);
    if (m_yellowMask >= 0)
        setOpacity(m_yellowMask, row->yellowMaskOpacity);
    if (m_roads >= 0)
        setOpacity(m_roads, row->roadsOpacity);
    StreetLabelHeight = row->streetLabelHeight;
    HouseLabelHeight = row->houseLabelHeight;
}

const QImage& MapViewer::frame()
{
    return renderFrame();
}

void MapViewer::paint(QPainter& painter, const MapOverlay& overlay)
{
    painter.drawImage(QPoint(0, 0), renderFrame());
    paintLabels(painter);
    GISAfterPaint(painter, overlay);
}

void MapViewer::quickRepaint(QPainter& painter, const MapOverlay& overlay)
{
    // Same as paint() but without the labels.
    painter.drawImage(QPoint(0, 0), renderFrame());
    GISAfterPaint(painter, overlay);
}

bool MapViewer::GISAfterPaint(QPainter& painter, const MapOverlay& overlay)
{
    painter.save();
    const bool complete = paintOverlay(painter, m_labels, overlay, m_view);
    painter.restore();
    return complete;
}

std::optional<ShapeHit> MapViewer::nearestShape(QPointF mapPoint, double maxDistance) const
{
    // The qualifier is needed because the member of the same name hides the free function.
    return map::nearestShape(m_layers, m_indexes, mapPoint, maxDistance);
}

} // namespace tl::map
