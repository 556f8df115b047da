// How each map layer is drawn: the area, line and marker parts of its style, its opacity at start, the
// zoom style table that re-chooses three opacities and the two label heights at every zoom change, and
// the minimum-size rule that leaves out shapes too small to see.
#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace tl::map {

// A style colour. Pure black is taken as #010101, so that no style colour is exactly black.
QColor styleColour(QRgb rgb);

// One stroke of a style. When `shown` is false the stroke is not drawn (its colour may still be set).
struct Stroke {
    bool shown = false;
    QColor colour;
    int width = 1; // screen pixels
    Qt::PenStyle pattern = Qt::SolidLine;

    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Minimum size N: a shape is drawn only when the width plus the height of its bounding box, in screen
// pixels, is greater than N. No value: every shape is drawn.
using MinimumSize = std::optional<int>;

// Whether a shape whose bounding box is widthPx × heightPx on screen passes the minimum size.
inline bool drawnAtSize(MinimumSize minimum, double widthPx, double heightPx)
{
    return !minimum || widthPx + heightPx > *minimum;
}

// Used for area shapes; the fill is solid and filled by the odd-even rule.
struct AreaStyle {
    QColor fill;
    Stroke outline;
    MinimumSize minimumSize;

    friend bool operator==(const AreaStyle&, const AreaStyle&) = default;
};

// Used for line shapes: the outline is a wider stroke (line width + 2 × outline width) under the line.
struct LineStyle {
    Stroke line;
    Stroke outline;
    MinimumSize minimumSize;

    friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// Used for point shapes: a filled square of `size` pixels centred on the point; size 0 draws nothing.
struct MarkerStyle {
    int size = 0;
    QColor fill;
    Stroke outline;

    friend bool operator==(const MarkerStyle&, const MarkerStyle&) = default;
};

struct LayerStyle {
    AreaStyle area;
    LineStyle line;
    MarkerStyle marker;

    friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

// What a layer the tables do not name is drawn with: area fill #808080 with a 1 px #FFFFFF outline,
// a 1 px #010101 line without outline, and a small grey marker.
LayerStyle defaultLayerStyle();

// The style of the layer of this name ("Forest", "Rivers", "Ostrova", "Yellow_mask", "Roads",
// "Street_Names", "buildings", "Railways"); other names get defaultLayerStyle().
LayerStyle layerStyle(QStringView layerName);

// Opacity in percent the layer of this name starts with; 100 for other names.
int startOpacity(QStringView layerName);

// Area colours of "buildings" once a building has been clicked; they stay for the rest of the run.
inline constexpr QRgb kHighlightFill = 0xFFAA1A;
inline constexpr QRgb kHighlightOutline = 0xE98F36;

// One row of the zoom style table.
struct ZoomStyleRow {
    int buildingsOpacity = 0;
    int yellowMaskOpacity = 0;
    int roadsOpacity = 0;
    quint8 streetLabelHeight = 0; // font cell heights in pixels
    quint8 houseLabelHeight = 0;

    friend bool operator==(const ZoomStyleRow&, const ZoomStyleRow&) = default;
};

// The row whose range holds the scale factor z; each range excludes its lower bound and includes its
// upper one (z = 3 takes the row above 1 up to 3). No row when z ≤ 0: nothing changes then.
std::optional<ZoomStyleRow> zoomStyleRow(double z);

} // namespace tl::map
