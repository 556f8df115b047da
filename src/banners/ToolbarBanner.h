// The toolbar banner: chosen once per start from Banners_Main_Tab, the row after the one shown at the
// previous start, which the Last mark remembers.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tl {

class Database;

struct ToolbarBanner {
    qint64 id = 0;    // ID of the row shown, at its full width
    QByteArray image; // the row's Image bytes (a JPEG file)
    bool markMoved =
        false; // the Last mark now stands on this row alone; false when Data.dat cannot be written
};

// Walks the rows in stored order: the row after the first marked row is shown; when the mark is on the
// last row, or on none, the first row is. Then moves the Last mark to the row shown. Empty when the
// table has no rows (start-up refuses fewer than 10).
std::optional<ToolbarBanner> chooseToolbarBanner(Database& data);

} // namespace tl
