// Which key presses type text into the search edits: an Alt chord (Alt+O, Alt+I) is a command key and
// types nothing, though QLineEdit would take its letter (it refuses only Ctrl chords).
#pragma once

#include <QKeyEvent>

namespace tl::ui {

// Alt with a printable key and without Ctrl: Ctrl+Alt is AltGr on some systems and types letters.
inline bool isAltChord(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers m = key.modifiers();
    return (m & Qt::AltModifier) && !(m & Qt::ControlModifier) && !key.text().isEmpty() && key.text().at(0).isPrint();
}

} // namespace tl::ui
