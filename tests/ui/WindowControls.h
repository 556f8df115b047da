// The main window's pages and tabs as the window tests reach them: by the object names the window gives
// them, since it keeps its controls to itself.
#pragma once

#include "Controls.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"

#include <QTabWidget>

namespace tl::test {

inline QTabWidget* mainTabs(const QWidget* window)
{
    return control<QTabWidget>(window, "Main_Page_Control");
}
inline ui::Firms_Tab* firmsTab(const QWidget* window)
{
    return control<ui::Firms_Tab>(window, "Firms_Tab");
}
inline ui::Activity_Tab* activityTab(const QWidget* window)
{
    return control<ui::Activity_Tab>(window, "Activity_Tab");
}
inline ui::Favorit_Tab* favoritTab(const QWidget* window)
{
    return control<ui::Favorit_Tab>(window, "Favorit_Tab");
}

} // namespace tl::test
