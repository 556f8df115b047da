// The program's icon, drawn in code: the window icon and the hicolor icon files that the package
// installs are the same drawing, which follows packaging/telmaris.svg, the scalable icon.
#pragma once

#include <QIcon>

class QPainter;

namespace tl::ui {

// Draws the icon filling a size × size square at the painter's origin.
void drawProgramIcon(QPainter& p, int size);

// The icon at the sizes a window system asks for, for the windows' title bars and task switchers.
QIcon programIcon();

} // namespace tl::ui
