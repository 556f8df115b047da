// Colours that stay readable on light and dark desktops: the contrast ratio of two colours as the
// accessibility guidelines define it, and a colour moved just far enough to reach a given ratio.
#pragma once

#include <QColor>

class QPalette;

namespace tl::ui {

// The least ratio for text (AA) and for frames and other marks that are not text.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kFrameContrast = 3.0;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& colour);
// (lighter + 0.05) ÷ (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// A desktop whose window colour is dark: its text is light.
bool isDarkPalette(const QPalette& palette);

// `colour` when it reaches `ratio` against `against`; otherwise the colour of the same hue and
// saturation whose lightness is nearest to it and reaches the ratio, darker on a light background,
// lighter on a dark one (black or white when no other does).
QColor withContrast(const QColor& colour, const QColor& against, double ratio);

} // namespace tl::ui
