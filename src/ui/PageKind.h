// The kinds of the main window's pages, by which the frame and its toolbar's actions tell which page is
// shown.
#pragma once

namespace tl::ui {

// The kind of main page shown; not the tabs' screen order.
enum class PageKind { Firms = 0, Rubrics = 1, Bookmarks = 2, Services = 3, Government = 4 };

} // namespace tl::ui
