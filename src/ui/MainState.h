// The state that the main window shares between its pages: plain fields, owned by TForm_Main and passed
// to each page by reference.
#pragma once

#include "banners/BannerChooser.h"
#include "directory/TypeAhead.h"

#include <QTimer>

namespace tl::ui {

// The kind of main page shown; not the tabs' screen order.
enum class PageKind { Firms = 0, Rubrics = 1, Bookmarks = 2, Services = 3, Government = 4 };

struct MainState {
    PageKind ActiveTabKind = PageKind::Firms;
    bool UpdateArchiveFound = false;
    bool DatabaseReplaced = false;

    // The banner choice's state, shared by every page.
    BannerState Banner;

    // The type-ahead buffer and last hit, shared by every list.
    TypeAheadShared TypeAhead;
};

// A deferred-read timer is started only when it is not running: QTimer::start() on a running timer
// restarts its count, and then a held key would postpone the read for as long as it is held.
inline void startIfStopped(QTimer& timer)
{
    if (!timer.isActive())
        timer.start();
}

} // namespace tl::ui
