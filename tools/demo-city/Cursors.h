// The two cursors of the map view, drawn here and written as Windows cursor files.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

namespace tl::demo {

// A .cur file of one 32 x 32 picture (32 bits a pixel with its AND mask) and its hotspot.
QByteArray cursorFile(const QImage& picture, QPoint hotspot);

// Writes zoom.cur (a magnifier, the hotspot in the middle of its lens) and move.cur (four arrows, the
// hotspot in the middle) into `folder`. Throws std::runtime_error when a file cannot be written.
void writeMapCursors(const QString& folder);

} // namespace tl::demo
