// The start-up log: one line for each failed start, on standard error and in telmaris.log in the user's
// data folder, so that the cause the error dialog cannot name in its text reaches whoever supports the
// user. The log is kept small: it never grows past its limit.
#pragma once

#include <QString>

namespace tl {

inline constexpr qint64 kStartupLogLimit = 256 * 1024;

// <the generic data location>/Telmaris/telmaris.log; under QStandardPaths' test mode, the test location.
QString startupLogPath();

// Writes "<local ISO time with its UTC offset> <text>" as one line (line breaks in the text become " | ")
// to standard error and appends it to the log at `path`, making its folder when needed. A line that would
// take the file past `limit` bytes first drops the oldest lines, keeping about half the limit of the
// newest ones, and the file is replaced whole. Returns whether the line reached the file. Never throws:
// a log that cannot be written must not stop anything.
bool appendStartupLog(const QString& text, const QString& path = startupLogPath(),
                      qint64 limit = kStartupLogLimit);

} // namespace tl
