// The window position remembered between runs: the section "<window name>FormState" of an INI file with
// the keys Saved, Maximized (1/0), Left, Top, Right, Bottom (the normal, not maximised, rectangle). No
// widgets here: the main window turns the values into its geometry.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace tl {

struct FormState {
    bool saved = false;
    bool maximized = false;
    QRect normal; // Right and Bottom are stored as left + width and top + height
};

// Reads the section; keys that are missing or not numbers keep the values of `defaults`. A missing file
// reads as `defaults` with saved false.
FormState readFormState(const QString& iniPath, const QString& section, const FormState& defaults);

// Writes the section, keeping every other section and key of the file as it was. The text goes to a
// temporary file beside the INI, is synced and renamed over it, so a crash or a full disk never leaves a
// truncated file. Returns the system's message on failure, empty on success.
QString writeFormState(const QString& iniPath, const QString& section, const FormState& state);

// A window's rectangle (its frame) made to fit an area of a screen: no larger than the area, and moved
// left and up, never past the area's top-left corner, until it lies inside.
QRect fitInto(const QRect& frame, const QRect& area);

// A monitor there is now: its whole area, and the part of it that panels leave free.
struct Monitor {
    QRect geometry;
    QRect available;
};

// Where a saved window goes on the monitors.
struct WindowPlace {
    QRect rect;
    // The saved corner lay on no monitor: the window's frame, not its client area, goes to rect's
    // corner (0, 0), so that its title bar is on screen.
    bool frameAtCorner = false;
};

// When the saved top-left corner lies on a monitor, the rectangle stays there, bounded by that monitor's
// free area and moved into it; otherwise it goes to (0, 0), bounded by the monitor there (the first one
// when none holds that point). A size from a hand-edited file so never exceeds a screen; the window's
// minimum still wins over a smaller screen.
WindowPlace placeOnMonitors(const QRect& saved, const QList<Monitor>& monitors, const QSize& minimum = {});

} // namespace tl
