// Starting the window's deferred timers (the lists' delayed reads, the banner rotation) without
// restarting one that already runs.
#pragma once

#include <QTimer>

namespace tl::ui {

// A deferred-read timer is started only when it is not running: QTimer::start() on a running timer
// restarts its count, and then a held key would postpone the read for as long as it is held.
inline void startIfStopped(QTimer& timer)
{
    if (!timer.isActive())
        timer.start();
}

} // namespace tl::ui
