/*
 * Converts between map units and viewer pixels and turns zoom, wheel, pan and rectangle input into
 * a new centre and zoom. Centres are stored through keepCentre() and zooms through changeZoom(),
 * which apply the limits, so the divisions by the zoom stay valid. changeZoom() also runs the
 * zoomChanged callback, which is why methods that move the centre as well do so first.
 */
#include "MapViewport.h"

#include <algorithm>
#include <cmath>

namespace tl::map {

double limitedPixel(double v)
{
    if (!(v >= -kPixelCoordinateLimit)) // also a NaN
        return -kPixelCoordinateLimit;
    return std::min(v, kPixelCoordinateLimit);
}

QPoint roundedPixel(QPointF pixel)
{
    // The limit of 1e9 fits a 32-bit int, so the cast cannot overflow.
    return {static_cast<int>(std::lround(limitedPixel(pixel.x()))),
            static_cast<int>(std::lround(limitedPixel(pixel.y())))};
}

void MapViewport::setCentre(QPointF centre)
{
    if (std::isnan(centre.x()) || std::isnan(centre.y()))
        return;
    keepCentre(centre);
}

void MapViewport::keepCentre(QPointF centre)
{
    const auto limited = [](double v) {
        // std::clamp would let a NaN through, so it becomes 0 here.
        return std::isnan(v) ? 0.0 : std::clamp(v, -kMapCoordinateLimit, kMapCoordinateLimit);
    };
    m_centre = QPointF(limited(centre.x()), limited(centre.y()));
}

void MapViewport::setSize(QSize size)
{
    m_size = QSize(std::max(size.width(), 1), std::max(size.height(), 1));
}

void MapViewport::setDpi(double dpi)
{
    if (dpi > 0 && std::isfinite(dpi))
        m_dpi = dpi;
}

QPointF MapViewport::toScreen(QPointF map) const
{
    // In an 800 × 600 view centred on (100, 50) at zoom 2, the map point (110, 60) lands on pixel
    // (420, 280).
    return {m_size.width() / 2.0 + (map.x() - m_centre.x()) * m_zoom,
            m_size.height() / 2.0 - (map.y() - m_centre.y()) * m_zoom};
}

QPointF MapViewport::toMap(QPointF pixel) const
{
    return {m_centre.x() + (limitedPixel(pixel.x()) - m_size.width() / 2.0) / m_zoom,
            m_centre.y() - (limitedPixel(pixel.y()) - m_size.height() / 2.0) / m_zoom};
}

QPoint MapViewport::toPixel(QPointF map) const
{
    return roundedPixel(toScreen(map));
}

QRectF MapViewport::visibleRect() const
{
    const double w = m_size.width() / m_zoom;
    const double h = m_size.height() / m_zoom;
    return {m_centre.x() - w / 2, m_centre.y() - h / 2, w, h};
}

double MapViewport::fullExtentZoom() const
{
    const double ew = m_extent.width();
    const double eh = m_extent.height();
    const double byWidth = ew > 0 ? m_size.width() / ew : 0;
    const double byHeight = eh > 0 ? m_size.height() / eh : 0;
    if (byWidth > 0 && byHeight > 0)
        return std::min(byWidth, byHeight);
    // At most one ratio is positive here, so the larger is the usable one, or 0 without an extent.
    return std::max(byWidth, byHeight);
}

void MapViewport::changeZoom(double zoom)
{
    // The clamp comes last, so the fixed limits win over the full-extent floor.
    if (zoom > 0 && std::isfinite(zoom))
        m_zoom = std::clamp(std::max(zoom, fullExtentZoom()), kMinimumZoom, kMaximumZoom);
    if (zoomChanged)
        zoomChanged();
}

void MapViewport::showFullExtent()
{
    keepCentre(m_extent.center());
    const double fit = fullExtentZoom();
    // Without an extent the current zoom is passed on, so that the callback still runs.
    changeZoom(fit > 0 ? fit : m_zoom);
}

void MapViewport::setZoom(double zoom)
{
    // changeZoom() would run the callback even for a rejected value, so such values stop here.
    if (!(zoom > 0) || !std::isfinite(zoom))
        return;
    changeZoom(zoom);
}

void MapViewport::zoomIn()
{
    changeZoom(z() >= kZoomInLimitZ ? kZoomInMaximum : m_zoom * 2);
}

bool MapViewport::zoomOut()
{
    if (z() < kZoomOutLimitZ)
        return false;
    changeZoom(m_zoom / 2);
    // z is read again because the full-extent floor may have raised the halved zoom.
    return z() < kQuickRepaintBelowZ;
}

void MapViewport::wheelUp()
{
    if (z() >= kZoomInLimitZ)
        return;
    changeZoom(m_zoom + m_zoom / 200);
}

void MapViewport::wheelDown()
{
    if (z() < kZoomOutLimitZ)
        return;
    changeZoom(m_zoom - m_zoom / 200);
}

void MapViewport::panBy(QPointF delta)
{
    if (std::isnan(delta.x()) || std::isnan(delta.y()))
        return;
    // The centre moves against the pointer: at zoom 2, a drag of 10 pixels right and down shifts
    // it 5 units west and 5 north.
    keepCentre(m_centre + QPointF(-limitedPixel(delta.x()) / m_zoom, limitedPixel(delta.y()) / m_zoom));
}

double MapViewport::minimumRectanglePixels() const
{
    return std::max(1.0, kMinimumZoomRectangleTwips * m_dpi / 1440.0);
}

bool MapViewport::zoomToRectangle(QPoint from, QPoint to)
{
    const QPoint d = to - from;
    const double minimum = minimumRectanglePixels();
    if (std::abs(d.x()) < minimum || std::abs(d.y()) < minimum)
        return false;
    const QRectF pixels = QRectF(QPointF(from), QPointF(to)).normalized();
    // Needs the old centre and zoom, so it is taken before either changes.
    const QPointF middle = toMap(pixels.center());
    double zoom;
    if (d.x() > 0 && d.y() > 0) {
        // A 200 × 150 rectangle in an 800 × 600 view gives a factor of 4; dragged another way, its
        // diagonal of 250 against 1000 gives 0.25.
        zoom = m_zoom * std::min(m_size.width() / pixels.width(), m_size.height() / pixels.height());
    } else {
        const double diagonal = std::hypot(pixels.width(), pixels.height());
        const double viewer = std::hypot(m_size.width(), m_size.height());
        zoom = m_zoom * diagonal / viewer;
    }
    keepCentre(middle);
    changeZoom(zoom);
    return true;
}

} // namespace tl::map
