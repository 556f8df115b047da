// The program's pictures, drawn in code so the installation needs no image files for them.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tl::ui {

enum class Picture {
    Search,
    Cancel,
    ClearField,
    Print,
    Save,
    Firms,
    Rubrics,
    Services,
    Government,
    Bookmarks,
    // The bookmark list buttons, the new-list dialog's mark for a name that can be taken, a bookmark removed.
    ListAdd,
    ListRemove,
    ListClear,
    NameOk,
    BookmarkDeleted,
    // The map toolbar.
    MapFullExtent,
    MapMove,
    MapZoom,
    MapZoomIn,
    MapZoomOut,
    // The main toolbar's other buttons: the extended search, help, the about box, the two updates; and
    // the close button of the borderless dialogs.
    ExtendedSearch,
    Help,
    About,
    ProgramUpdate,
    DatabaseUpdate,
    CloseForm
};

// Icons paint their picture at the pixel size a view asks for, so they are drawn at the screen's
// device pixel ratio. Pixmaps take the ratio: `ratio` × their size in pixels, with that
// devicePixelRatio, drawn at that resolution.

// The card trees' image list, in its order: address, telephone, e-mail, web site, rubric, note,
// form of ownership, full name.
QIcon cardPicture(int index);
// The type-ahead indicator's two pictures (16 × 16): the keyboard at its left, the "no further hit"
// mark at its right.
QPixmap typeAheadPicture(bool noHit, qreal ratio = 1);

// `size` is the size the icon is mostly shown at, which it reports as its available size.
QIcon icon(Picture picture, int size = 32);
QPixmap picturePixmap(Picture picture, int size, qreal ratio = 1);
// The first picture of the firm grid's image list (20 × 18): the firm has an extra-information page.
QIcon pagePicture();
// The splash window's picture (455 × 256).
QPixmap splashPicture(qreal ratio = 1);

} // namespace tl::ui
