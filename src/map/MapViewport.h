// The map's view transform and zoom rules: zoom in pixels per map unit, the map point at the centre,
// the viewer's size and dots per inch; map units ↔ viewer pixels; full extent, zoom buttons, wheel,
// pan and rectangle zoom. Pure arithmetic, no painting, so it is tested without a display.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include "MapLayer.h"

#include <functional>

namespace tl::map {

// Scale factor limits of the zoom buttons and the wheel.
inline constexpr double kZoomInLimitZ = 40;        // at or above: zoom in jumps to kZoomInMaximum
inline constexpr double kZoomInMaximum = 8;        // pixels per map unit
inline constexpr double kZoomOutLimitZ = 0.245;    // below: zoom out and the wheel do nothing
inline constexpr double kQuickRepaintBelowZ = 0.3; // a zoom out ending below asks for a quick repaint
inline constexpr double kMinimumZoomRectangleTwips = 15;

// The zoom of any view is kept within these, in pixels per map unit (the full extent of a city of the
// largest coordinates, ±kMapCoordinateLimit, still fits above the lowest): with them, every pixel and
// map coordinate the view computes from a map coordinate, a viewer size or a pixel within
// ±kPixelCoordinateLimit is a finite number.
inline constexpr double kMinimumZoom = 1e-18;
inline constexpr double kMaximumZoom = 1e6;
// Pixel coordinates given to the view, and those it rounds to whole pixels, are kept within this.
inline constexpr double kPixelCoordinateLimit = 1e9;

// A pixel coordinate kept within ±kPixelCoordinateLimit; a NaN is taken as −kPixelCoordinateLimit,
// far off the viewer.
double limitedPixel(double v);
// The point rounded to the nearest pixel, each coordinate first limited by limitedPixel(), so that
// converting a number from outside (a click, a far-off marker) to int never overflows.
QPoint roundedPixel(QPointF pixel);

class MapViewport {
public:
    // Called after every change of zoom (GISZoomChange), also when the value stays the same (a full
    // extent that fits as before still re-applies the zoom styles).
    std::function<void()> zoomChanged;

    double zoom() const { return m_zoom; } // pixels per map unit
    QPointF centre() const { return m_centre; }
    QSize size() const { return m_size; }
    double dpi() const { return m_dpi; }

    // The scale factor z: twips per map unit, zoom × 1440 ÷ dpi.
    double z() const { return m_zoom * 1440.0 / m_dpi; }

    // Sizes below 1 × 1 are taken as 1 × 1. The zoom is left as it is.
    void setSize(QSize size);
    void setDpi(double dpi);
    // The union of the layers' extents, which the full extent fits and the zoom floor follows.
    void setExtent(const QRectF& extent) { m_extent = extent; }
    QRectF extent() const { return m_extent; }
    // A centre whose coordinates are not both numbers is ignored; others are kept within
    // ±kMapCoordinateLimit, as every later centre is (the full extent's, a pan's, a rectangle's).
    void setCentre(QPointF centre);

    // Map y grows northwards, screen y downwards; the map centre is at the viewer's centre. toMap()
    // takes the pixel as limitedPixel() gives it.
    QPointF toScreen(QPointF map) const;
    QPointF toMap(QPointF pixel) const;
    // toScreen() rounded by roundedPixel(), so that a point far off the map, or no number, does not
    // overflow the conversion.
    QPoint toPixel(QPointF map) const;
    // The map rectangle the viewer shows (top() is the smallest y).
    QRectF visibleRect() const;

    // The zoom at which the extent fits the viewer: the smaller of the width and height ratios. A flat
    // extent fits by its other side; without any extent there is no floor (0).
    double fullExtentZoom() const;

    // Fits the extent and centres on it; reports a zoom change.
    void showFullExtent();
    // Keeps the centre; a value below the full-extent zoom is raised to it, and every zoom is kept
    // within kMinimumZoom..kMaximumZoom. Values that are not positive and finite are ignored. Reports a
    // zoom change.
    void setZoom(double zoom);

    // btnZoomInClick: at z ≥ 40 the zoom becomes 8 pixels per map unit, otherwise it doubles.
    void zoomIn();
    // btnZoomOutClick: nothing below z = 0.245, otherwise half the zoom. True when z then is below 0.3,
    // when the program does a quick repaint.
    bool zoomOut();
    // One wheel notch: ± zoom ÷ 200, not at or above z = 40 (up) nor below z = 0.245 (down).
    void wheelUp();
    void wheelDown();

    // The map follows the pointer moved by `delta` pixels.
    void panBy(QPointF delta);

    // The smallest zoom rectangle side: 15 twips in pixels, at least 1 pixel.
    double minimumRectanglePixels() const;
    // Rectangle zoom from the press to the release point (viewer pixels). Dragged right and down: fits
    // the rectangle; any other way: centres on it and multiplies the zoom by rectangle diagonal ÷ viewer
    // diagonal. A rectangle narrower or lower than the minimum, or a click, is ignored. True when the
    // zoom was changed.
    bool zoomToRectangle(QPoint from, QPoint to);

private:
    void changeZoom(double zoom);
    void keepCentre(QPointF centre);

    double m_zoom = 1;
    QPointF m_centre;
    QSize m_size{1, 1};
    double m_dpi = 96;
    QRectF m_extent;
};

} // namespace tl::map
