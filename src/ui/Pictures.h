// The program's pictures, drawn in code so the installation needs no image files for them.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tl::ui {

enum class Picture { Search, Cancel, ClearField, Print, Save, Firms, Rubrics, Services, Government, Bookmarks };

QIcon icon(Picture picture, int size = 32);
// The first picture of the firm grid's image list (20 × 18): the firm has an extra-information page.
QPixmap pagePicture();
// The splash window's picture (455 × 256).
QPixmap splashPicture();

} // namespace tl::ui
