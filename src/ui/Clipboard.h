// Putting text on the clipboard so other programs read the same Cyrillic characters.
#pragma once

#include <QString>

namespace tl::ui {

// Replaces the clipboard's content with text: as Unicode text (which the desktop offers as UTF-8) and,
// for programs that ask for the directory's own encoding, as Windows-1251 bytes.
void SetClipboardText(const QString& text);

} // namespace tl::ui
