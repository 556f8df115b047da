// The map's own pictures: the address marker and the street marker (22 × 22; the address marker's tip
// at (6, 20), the street marker's centre at (11, 9), where the overlay places them) and the corner
// emblem (90 × 36). Sizes and points are in logical pixels; each picture is drawn on `ratio` times as
// many device pixels and carries that devicePixelRatio, so QPainter::drawImage places it at its
// logical size.
#pragma once

#include <QImage>
#include <QtGlobal>

namespace tl::map {

QImage addressMarkerPicture(qreal ratio = 1);
QImage streetMarkerPicture(qreal ratio = 1);
QImage mapEmblemPicture(qreal ratio = 1);

} // namespace tl::map
