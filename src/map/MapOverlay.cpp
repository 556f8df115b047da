/*
 * Draws, in screen pixels, what lies on top of the finished map. showAddressMarkers() replaces the
 * marker list held in the MapOverlay; each later paintOverlay() turns the stored map coordinates
 * into pixels through the viewport, so the markers follow the view. A street's callout takes its
 * text and length from streetCalloutText(), its box from calloutGeometry() and its painting from
 * drawCallout().
 */
#include "MapOverlay.h"

#include "core/Text.h"
#include "MapViewport.h"

#include <QPainter>

#include <algorithm>

namespace tl::map {
CalloutGeometry calloutGeometry(QPoint anchor, int length, int viewerWidth)
{
    const int ax = anchor.x();
    const int ay = anchor.y();
    // With anchor x 100 and length 10, wide is 81. If 173 is less than the viewer width, the box
    // spans x 110 to 181 with its text at 116; otherwise it spans 19 to 90 with its text at 26.
    // The tip stays 3 pixels off the anchor either way.
    const int wide = 6 * length + 21;
    CalloutGeometry g;
    if (ax + 7 * length + 3 < viewerWidth) {
        g.outline << QPoint(ax + 3, ay + 3) << QPoint(ax + 10, ay + 10) << QPoint(ax + wide, ay + 10)
                  << QPoint(ax + wide, ay + 27) << QPoint(ax + 10, ay + 27) << QPoint(ax + 3, ay + 3);
        g.textStart = QPoint(ax + 16, ay + 12);
    } else {
        g.outline << QPoint(ax - 3, ay + 3) << QPoint(ax - 10, ay + 10) << QPoint(ax - wide, ay + 10)
                  << QPoint(ax - wide, ay + 27) << QPoint(ax - 10, ay + 27) << QPoint(ax - 3, ay + 3);
        g.textStart = QPoint(ax - 6 * length - 14, ay + 12);
    }
    return g;
}

void drawCallout(QPainter& painter, LabelPainter& labels, QPoint anchor, const QString& text, int length,
                 const CalloutStyle& style, int viewerWidth)
{
    const CalloutGeometry g = calloutGeometry(anchor, length, viewerWidth);
    const QColor fill = QColor::fromRgb(style.fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgb(style.border), 1));
    painter.setBrush(fill);
    painter.drawPolygon(g.outline);
    const QFont& font = labels.font(style.fontHeight, style.weight);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(style.colour));
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(fill);
    // drawText() takes the baseline, so the font's ascent is added to the top of the text.
    painter.drawText(QPointF(g.textStart.x(), g.textStart.y() + QFontMetricsF(font).ascent()), text);
    painter.restore();
}

void showAddressMarkers(MapOverlay& overlay, const std::vector<MapEntry>& entries, bool shown)
{
    overlay.AddressMarkers.clear();
    for (const MapEntry& e : entries) {
        // Entries past the limit are dropped. The limit of 80 also keeps the size within a quint8,
        // so the cast below loses nothing.
        if (overlay.AddressMarkers.size() == kMaxAddressMarkers)
            break;
        overlay.AddressMarkers.push_back({e.streetKey, e.houseNumber, e.x, e.y});
    }
    overlay.AddressMarkerCount = static_cast<quint8>(overlay.AddressMarkers.size());
    overlay.AddressMarkersShown = shown;
}

std::pair<QString, int> streetCalloutText(const StreetMarkerState& street)
{
    const QString name = trimBlanks(street.StreetName);
    const QString text = lowerCase(QString(street.StreetType + QLatin1Char(' ') + name));
    // A trimmed type of 3 characters and a trimmed name of 6 give 3 + 1 + 6 = 10.
    const int length = static_cast<int>(trimBlanks(street.StreetType).size() + 1 + name.size());
    return {text, length};
}

bool paintOverlay(QPainter& painter, LabelPainter& labels, const MapOverlay& overlay, const MapViewport& view)
{
    if (overlay.AddressMarkersShown) {
        // The count and the list are separate fields, so the smaller one bounds the index.
        const size_t count = std::min<size_t>(overlay.AddressMarkerCount, overlay.AddressMarkers.size());
        for (size_t i = 0; i < count; ++i) {
            const AddressMarker& m = overlay.AddressMarkers[i];
            // An address not found is passed over and the rest are still drawn, whereas a street
            // at (0, 0) ends the whole overlay.
            if (m.X == 0 && m.Y == 0)
                continue;
            // Puts the picture's point (6, 20), the pin's tip, on the address.
            painter.drawImage(view.toPixel(QPointF(m.X, m.Y)) - QPoint(6, 20), overlay.addressMarker);
        }
    }
    const StreetMarkerState& street = overlay.StreetMarker;
    if (street.Shown) {
        if (street.X == 0 && street.Y == 0)
            return false;
        const QPoint at = view.toPixel(QPointF(street.X, street.Y));
        painter.drawImage(at - QPoint(11, 9), overlay.streetMarker);
        if (view.z() < kStreetCalloutBelowZ) {
            const auto [text, length] = streetCalloutText(street);
            drawCallout(painter, labels, at, text, length, kStreetCallout, view.size().width());
        }
    }
    painter.drawImage(QPoint(view.size().width() - 95, view.size().height() - 41), overlay.emblem);
    return true;
}

} // namespace tl::map
