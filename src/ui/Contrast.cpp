#include "ui/Contrast.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace tl::ui {
namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor withContrast(const QColor& colour, const QColor& against, double ratio)
{
    if (contrastRatio(colour, against) >= ratio)
        return colour;
    // Black reaches more against a background lighter than this luminance, white against a darker one.
    const bool darker = relativeLuminance(against) > std::sqrt(1.05 * 0.05) - 0.05;
    const QColor hsl = colour.toHsl();
    const auto at = [&](double lightness) {
        const QColor c = QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(),
                                          static_cast<float>(lightness), hsl.alphaF());
        // Eight bits a channel, as it is painted.
        return QColor(c.red(), c.green(), c.blue(), c.alpha());
    };
    const double end = darker ? 0.0 : 1.0;
    if (contrastRatio(at(end), against) < ratio)
        return darker ? QColor(Qt::black) : QColor(Qt::white);
    // Between the colour's lightness (fails) and the end (reaches) lies the nearest lightness that
    // reaches; halving the interval twenty times pins it well below one step of eight bits.
    double failing = hsl.lightnessF();
    double reaching = end;
    for (int i = 0; i < 20; ++i) {
        const double middle = (failing + reaching) / 2;
        (contrastRatio(at(middle), against) >= ratio ? reaching : failing) = middle;
    }
    // Rounded to eight bits, the colour can slip just under the ratio: step on until it reaches.
    QColor result = at(reaching);
    for (int i = 0; i < 8 && contrastRatio(result, against) < ratio; ++i) {
        reaching = darker ? std::max(0.0, reaching - 1.0 / 255) : std::min(1.0, reaching + 1.0 / 255);
        result = at(reaching);
    }
    return result;
}

} // namespace tl::ui
