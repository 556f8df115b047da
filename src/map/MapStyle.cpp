/*
 * Fixed drawing tables and their lookups: a layer's name selects its style and starting opacity,
 * and the scale factor z selects a row of opacities and label heights. A style lookup begins with
 * the default style and overwrites parts of it, so an unknown name still gets a complete style.
 * The functions keep no state between calls, and the colours they put into a style pass through
 * styleColour().
 */
#include "MapStyle.h"

#include <array>
#include <limits>

namespace tl::map {
namespace {

Stroke stroke(QRgb rgb, int width = 1, Qt::PenStyle pattern = Qt::SolidLine)
{
    return {true, styleColour(rgb), width, pattern};
}

// A stroke that is set but not drawn.
Stroke hidden(QRgb rgb)
{
    return {false, styleColour(rgb), 1, Qt::SolidLine};
}

Stroke none()
{
    return {};
}

struct NamedStyle {
    const char16_t* name;
    QRgb fill;
    Stroke areaOutline;
    MinimumSize areaMinimum;
    Stroke line;
    Stroke lineOutline;
    MinimumSize lineMinimum;
};

// Entries are positional: area fill, outline and minimum, then line, its outline and minimum. A
// minimum of {} sets no lower size, while the 40 of Railways leaves out a line whose box is 25 ×
// 15 pixels, as 40 is not greater than 40.
std::array<NamedStyle, 8> namedStyles()
{
    return {{
        {u"Forest", 0x38C743, stroke(0x71E371), 10, none(), stroke(0x000000), {}},
        {u"Rivers", 0x8AA8FF, stroke(0x8AA8FF), {}, hidden(0xE0F5FC), hidden(0xD0F0FB), 150},
        {u"Ostrova", 0xEFC452, stroke(0xF8E2AB), {}, hidden(0xE0F5FC), hidden(0xAA800E), 7},
        {u"Yellow_mask", 0xFEE170, stroke(0xF4CF91), 4, hidden(0xFFFFD0), hidden(0xF9DDBA), {}},
        {u"Roads", 0xFBE800, none(), 20, stroke(0xECE000), stroke(0xECE000), {}},
        {u"Street_Names", 0x808080, none(), {}, none(), none(), {}},
        {u"buildings", 0xEA8C24, stroke(0xCAA04A), 7, hidden(0xF5C9F1), hidden(0xFF8000), {}},
        {u"Railways", 0x93482D, none(), {}, stroke(0xE7DDBC), stroke(0xA4973C, 1, Qt::DashLine), 40},
    }};
}

struct ZoomRange {
    double upTo; // inclusive upper bound of z
    ZoomStyleRow row;
};

constexpr double kAbove = std::numeric_limits<double>::infinity();

// Rows must stay in ascending order of upTo, because the lookup takes the first that fits: z = 6
// fails 1, 3 and 5 and stops at 8.
constexpr std::array<ZoomRange, 12> kZoomStyles{{
    {1, {0, 100, 18, 11, 11}},
    {3, {30, 100, 25, 11, 11}},
    {5, {40, 95, 30, 11, 12}},
    {8, {50, 90, 40, 12, 12}},
    {12, {55, 85, 50, 13, 12}},
    {18, {70, 80, 55, 14, 12}},
    {22, {70, 75, 60, 15, 13}},
    {23, {70, 70, 65, 16, 14}},
    {27, {75, 70, 70, 17, 15}},
    {33, {85, 70, 75, 19, 16}},
    {50, {85, 70, 75, 24, 17}},
    {kAbove, {85, 70, 75, 26, 19}},
}};

} // namespace

QColor styleColour(QRgb rgb)
{
    // Dropping the alpha byte first makes 0xFF000000 count as black too.
    rgb &= 0xFFFFFF;
    return QColor::fromRgb(rgb == 0 ? 0x010101 : rgb);
}

LayerStyle defaultLayerStyle()
{
    LayerStyle s;
    s.area = {styleColour(0x808080), stroke(0xFFFFFF), {}};
    s.line = {stroke(0x000000), none(), {}};
    s.marker = {5, styleColour(0x808080), stroke(0x000000)};
    return s;
}

LayerStyle layerStyle(QStringView layerName)
{
    LayerStyle s = defaultLayerStyle();
    for (const NamedStyle& n : namedStyles()) {
        if (layerName != QStringView(n.name))
            continue;
        // Area and line are replaced whole, while the marker keeps its default look.
        s.area = {styleColour(n.fill), n.areaOutline, n.areaMinimum};
        s.line = {n.line, n.lineOutline, n.lineMinimum};
        // The street-name points carry only their labels.
        if (layerName == u"Street_Names")
            s.marker.size = 0;
        break;
    }
    return s;
}

int startOpacity(QStringView layerName)
{
    struct Start {
        const char16_t* name;
        int opacity;
    };
    static constexpr Start starts[] = {
        {u"Forest", 80}, {u"Rivers", 100},       {u"Ostrova", 70},  {u"Yellow_mask", 80},
        {u"Roads", 75},  {u"Street_Names", 100}, {u"buildings", 0}, {u"Railways", 45},
    };
    for (const Start& s : starts)
        if (layerName == QStringView(s.name))
            return s.opacity;
    return 100;
}

std::optional<ZoomStyleRow> zoomStyleRow(double z)
{
    if (!(z > 0)) // also a NaN
        return std::nullopt;
    for (const ZoomRange& r : kZoomStyles)
        if (z <= r.upTo)
            return r.row;
    // Not reached for a positive z, since the infinite bound of the last row accepts it in the
    // loop.
    return kZoomStyles.back().row;
}

} // namespace tl::map
