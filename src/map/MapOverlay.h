// What is drawn over every paint of the map: the markers of the selected firm's addresses, the marker
// and callout of a searched street, and the corner emblem; and the callout box used for a street and
// for a clicked building.
#pragma once

#include "core/MapMarks.h"
#include "MapLabels.h"

#include <QImage>
#include <QPolygon>
#include <QString>

#include <vector>

class QPainter;

namespace tl::map {

class MapViewport;

inline constexpr int kMaxAddressMarkers = 80;
inline constexpr double kStreetCalloutBelowZ = 18;

// One address of the firm whose card was built last; X and Y both 0: not found on the map.
struct AddressMarker {
    QString StreetKey;   // at most 20 characters
    QString HouseNumber; // at most 7 characters
    float X = 0;         // map units
    float Y = 0;
};

// The street found by the street search, as the directory fills it.
using tl::StreetMarkerState;

// The overlay's state and pictures, kept by the window and filled by the address and street search.
struct MapOverlay {
    std::vector<AddressMarker> AddressMarkers; // the first AddressMarkerCount are in use
    quint8 AddressMarkerCount = 0;
    bool AddressMarkersShown = false; // at least one entry was found
    StreetMarkerState StreetMarker;

    QImage addressMarker; // 22 × 22
    QImage streetMarker;  // 22 × 22
    QImage emblem;        // 90 × 36
};

struct CalloutStyle {
    QRgb fill = 0;
    QRgb border = 0;
    quint8 fontHeight = 0; // cell height in pixels
    int weight = 400;
    QRgb colour = 0; // of the text
};

inline constexpr CalloutStyle kStreetCallout{0xFFFFDD, 0xE8DC00, 14, 500, 0x514D00};
inline constexpr CalloutStyle kBuildingCallout{0xFFFFDD, 0xE8DC00, 14, 400, 0x3C0000};

struct CalloutGeometry {
    QPolygon outline; // closed: the last point is the first
    QPoint textStart; // top-left of the text
};

// The firm card's map entries as the overlay draws them (at most 80).
void showAddressMarkers(MapOverlay& overlay, const std::vector<MapEntry>& entries, bool shown);

// The callout box for an anchor and a text of `length` characters, estimated at 6 to 7 pixels a
// character: it opens to the right while anchor x + 7 × length + 3 is left of the viewer's width,
// otherwise to the left.
CalloutGeometry calloutGeometry(QPoint anchor, int length, int viewerWidth);

// Draws the callout: the box filled and outlined 1 pixel, the text on the fill colour.
void drawCallout(QPainter& painter, LabelPainter& labels, QPoint anchor, const QString& text, int length,
                 const CalloutStyle& style, int viewerWidth);

// The text of the street callout and the length its box is sized for: type + " " + name (trimmed),
// lower-cased; the length counts the trimmed type, a space and the trimmed name.
std::pair<QString, int> streetCalloutText(const StreetMarkerState& street);

// The overlay (GISAfterPaint): address markers, the street marker with its callout below z = 18, the
// emblem 5 pixels from the right and bottom edges. False when a street marker at (0, 0) ended it
// before the emblem.
bool paintOverlay(QPainter& painter, LabelPainter& labels, const MapOverlay& overlay,
                  const MapViewport& view);

} // namespace tl::map
