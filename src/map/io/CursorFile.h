// The map's mode cursors come from Windows cursor files; Qt reads their picture but not the hot spot.
#pragma once

#include <QCursor>
#include <QString>

#include <optional>

namespace tl::map {

// Reads a Windows cursor file with its hot spot; nothing when the file cannot be read as one.
std::optional<QCursor> loadCursorFile(const QString& path);

} // namespace tl::map
