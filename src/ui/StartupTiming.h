// Start-up timing of the real program, for benchmarks: with TELMARIS_STARTUP_TIMING set in the
// environment, the first paint of the firm list prints the milliseconds since the process started and
// the resident memory then, as one JSON line on standard error, and ends the program.
#pragma once

class QWidget;

namespace tl::ui {

// Watches list's first paint when the variable is set; otherwise does nothing.
void watchFirstListPaint(QWidget* list);

} // namespace tl::ui
