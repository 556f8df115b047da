// Windows and dialogs that fit the screen they open on: a size or a saved place larger than a small
// screen is bounded by the screen's free area, and the frame with its title bar stays on it. Also the
// frame that modal dialogs ask the window system for.
#pragma once

#include <QMargins>
#include <Qt>

class QRect;
class QScreen;
class QWidget;

namespace tl::ui {

// The screen a window opens on: the one under its centre, else its parent window's, else the primary.
QScreen* screenOf(const QWidget* window);

// The width of the window system's frame round a window's client area: its own once it is shown in a
// frame, else that of its parent window (a dialog's frame is like its main window's), else none.
QMargins frameMargins(const QWidget* window);

// The frame of a modal dialog: a title and a close button, no minimise or maximise button (a window the
// user must answer first has nothing to minimise to).
constexpr Qt::WindowFlags kModalDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Shrinks a top-level window to its screen's free area (never under its minimum size) and moves its
// frame inside that area; a window not yet placed by the program keeps the window system's placing.
// Meant for a window about to be shown, and harmless on one that fits.
void fitToScreen(QWidget* window);

// fitToScreen once more as soon as the window system has put a frame round the window, which only it
// knows the size of: the window's own size and place are set before it is shown, and a title bar
// pushed off the top of a small screen cannot be grabbed. Meant for the main window, before its first
// showing; a maximised window is left as it is.
void fitToScreenWhenFramed(QWidget* window);

} // namespace tl::ui
