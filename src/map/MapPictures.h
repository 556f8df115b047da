// The map's own pictures: the address marker and the street marker (22 × 22; the address marker's tip
// at (6, 20), the street marker's centre at (11, 9), where the overlay places them) and the corner
// emblem (90 × 36).
#pragma once

#include <QImage>

namespace tl::map {

QImage addressMarkerPicture();
QImage streetMarkerPicture();
QImage mapEmblemPicture();

} // namespace tl::map
