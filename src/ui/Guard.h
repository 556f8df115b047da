// Runs an event handler's operation so that no exception crosses the event loop: a failure ends the
// operation, its message is shown in a message box, and the program goes on.
#pragma once

#include <functional>

class QWidget;

namespace tl::ui {

void guarded(QWidget* parent, const std::function<void()>& operation);

} // namespace tl::ui
