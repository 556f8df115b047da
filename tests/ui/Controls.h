// The window tests' way to reach a page's controls: by the object names the pages give them, since the
// pages keep their widgets to themselves.
#pragma once

#include <QWidget>

namespace tl::test {

// The descendant of page named name; a missing control ends the test run, naming it.
template <typename T>
T* control(const QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace tl::test
