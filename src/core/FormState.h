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

// Where a saved rectangle goes on the monitors there are now: unchanged when its top-left corner lies on
// one of them, otherwise moved so that its top-left corner is at (0, 0), keeping its size.
QRect placeOnMonitors(const QRect& saved, const QList<QRect>& monitors);

} // namespace tl
