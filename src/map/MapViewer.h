// The map viewer: the layers with their styles, opacities and spatial indexes, the view transform and
// the label heights, and the painting of it all onto any QPainter (the window's off-screen image, a
// test picture, the command line's PNG): the layer picture (FrameRenderer), then the labels
// (MapViewerLabels.cpp) and the overlay, and the click on a building (MapViewerClicks.cpp).
#pragma once

#include "FrameRenderer.h"
#include "MapLabels.h"
#include "MapLayer.h"
#include "MapOverlay.h"
#include "MapStyle.h"
#include "MapViewport.h"
#include "SpatialIndex.h"

#include <QImage>
#include <QLineF>

#include <optional>
#include <vector>

class QPainter;

namespace tl::map {

inline constexpr double kBuildingClickAboveZ = 7;
inline constexpr double kBuildingClickPixels = 5; // how near a click must be to a shape
inline constexpr int kBuildingCalloutLength = 132;
inline constexpr double kMaxDevicePixelRatio = 8;

// What a click on the map did to the picture.
struct BuildingClick {
    bool repainted = false; // the map was quick-repainted onto the painter
    int shape = -1;         // the building clicked, in the "buildings" layer
    QString callout;        // the callout's text; empty when none was drawn
};

class MapViewer {
public:
    // Builds the spatial indexes, gives every layer the style and opacity of its name and fits the
    // view's extent to the layers. The zoom is left at 1 until the full extent is shown.
    explicit MapViewer(std::vector<MapLayer> layers);
    ~MapViewer();
    MapViewer(const MapViewer&) = delete;
    MapViewer& operator=(const MapViewer&) = delete;

    int layerCount() const { return static_cast<int>(m_layers.size()); }
    const MapLayer& layer(int index) const { return m_layers[static_cast<size_t>(index)]; }
    // The layer of this name, -1 when there is none.
    int layerIndex(QStringView name) const;

    const LayerStyle& style(int layer) const { return m_styles[static_cast<size_t>(layer)]; }
    void setStyle(int layer, const LayerStyle& style) { m_styles[static_cast<size_t>(layer)] = style; }
    int opacity(int layer) const { return m_opacity[static_cast<size_t>(layer)]; }
    // Percent, kept within 0..100.
    void setOpacity(int layer, int percent);

    // Label font cell heights in pixels, set by the zoom style table.
    quint8 StreetLabelHeight = 11;
    quint8 HouseLabelHeight = 11;

    // Zoom changes on the viewport call GISZoomChange.
    MapViewport& viewport() { return m_view; }
    const MapViewport& viewport() const { return m_view; }

    // Applies the zoom style table's row for the current z to the opacities of "buildings",
    // "Yellow_mask" and "Roads" and to the two label heights; at z ≤ 0 nothing changes.
    void GISZoomChange();

    // A full paint: the layers, then the labels, then the overlay. The painter's device has the
    // viewport's size.
    void paint(QPainter& painter, const MapOverlay& overlay);
    // The layers without labels, then the overlay; reuses the layer picture of the last paint when
    // the view, size, opacities and styles are as they were.
    void quickRepaint(QPainter& painter, const MapOverlay& overlay);
    // The layers alone as the last paint drew them, painted first if out of date; what a pan shows
    // while the pointer drags it.
    const QImage& frame();

    // The street and house labels of the shapes in the visible area, placed so that none overlaps
    // another: the street names first, then the house numbers, each kind in the order of its shapes; a
    // label that would overlap one placed before it is left out of this paint.
    void paintLabels(QPainter& painter);
    // Label painters, for one shape of "Street_Names" and of "buildings": the label is drawn when it
    // finds room beside those placed since paintLabels began.
    void PaintStreetLabel(QPainter& painter, int shape);
    void PaintHouseLabel(QPainter& painter, int shape);
    // The boxes of the labels the last paintLabels drew, in the order they were placed.
    const std::vector<LabelBox>& placedLabels() const { return m_placer.placed(); }
    // The overlay; false when a street marker at (0, 0) ended it early.
    bool GISAfterPaint(QPainter& painter, const MapOverlay& overlay);

    // The shape nearest to a map point over all layers (see nearestShape in SpatialIndex.h).
    std::optional<ShapeHit> nearestShape(QPointF mapPoint, double maxDistance) const;

    // The left button pressed at `pixel` (GISMouseDown): in pan mode and above z = 7, a click on a
    // building repaints the map from the last layer picture, turns the buildings to their highlight
    // colours for good and draws the clicked building in them, then the labels (street names kept), the
    // overlay, and a callout with its address. The pixel is rounded by roundedPixel(), so any finite or
    // far-off number is a click off the map.
    BuildingClick clickBuilding(QPainter& painter, QPointF pixel, bool panMode, const MapOverlay& overlay);

    // Whether shapes are antialiased; on unless set off. Text is antialiased either way.
    void setAntialiasing(bool on) { m_antialiasing = on; }
    bool antialiasing() const { return m_antialiasing; }

    // Device pixels per logical pixel of the painter's device (a screen's device pixel ratio). The layer
    // picture is made at the device's resolution and carries the ratio, so that a painter on an image or
    // widget of that ratio lays it 1:1; the view, the zoom rules, the labels and the overlay stay in
    // logical pixels, where the painter's own transform draws them sharp. Kept within 1..8; 1 unless set.
    void setDevicePixelRatio(double ratio);
    double devicePixelRatio() const { return m_ratio; }
    // The device pixels of a view of `logical` pixels at `ratio`: each side rounded up.
    static QSize deviceSize(QSize logical, double ratio);

    // Threads that paint the layers in horizontal bands; 1 paints on the calling thread alone.
    void setThreadCount(int threads);
    int threadCount() const { return m_renderer.threadCount(); }

private:
    // The layers as the view shows them, painted first if out of date.
    const QImage& renderFrame() { return m_renderer.render(m_ratio, m_antialiasing); }
    void drawShape(QPainter& painter, int layer, int shape, const LayerStyle& style) const;
    // The labels of the layer's shapes in the visible area, each painted by `paintLabel` in the order
    // of the shapes, so that the same labels win from one paint to the next.
    void paintLayerLabels(QPainter& painter, int layer, void (MapViewer::*paintLabel)(QPainter&, int));
    // Draws the label when its box overlaps none placed before it; `size` is its laid-out text's
    // (LabelPainter::size), looked up when not given.
    void placeLabel(QPainter& painter, const TextLabel& label, std::optional<QSizeF> size = std::nullopt);

    std::vector<MapLayer> m_layers;
    std::vector<SpatialIndex> m_indexes;
    std::vector<LayerStyle> m_styles;
    std::vector<int> m_opacity;
    MapViewport m_view;
    LabelPainter m_labels;
    LabelPlacer m_placer;

    int m_streetNames = -1;
    int m_buildings = -1;
    int m_yellowMask = -1;
    int m_roads = -1;
    int m_tabLabelField = -1;
    int m_rotationField = -1;
    int m_numberField = -1;
    int m_typeStreetField = -1;
    int m_nameStreetField = -1;

    std::vector<int> m_scratch; // the shapes whose labels are painted

    bool m_antialiasing = true;
    double m_ratio = 1;
    // Declared after the layers, indexes, styles, opacities and view it paints from.
    FrameRenderer m_renderer;

    HouseNumbers m_houseNumbers; // of the "buildings" layer
};

} // namespace tl::map
