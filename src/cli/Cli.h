// telmaris-cli: the command-line front end over the program's logic. Every command prints one JSON
// document on standard output; the exit code is 0 on success, 1 when the data or files refuse the
// operation ({"error": ...}), 2 on a usage error.
#pragma once

#include <QStringList>

class QIODevice;

namespace tl::cli {

enum ExitCode { Ok = 0, Refused = 1, Usage = 2 };

// arguments without the program name.
int run(QStringList arguments, const QString& executableDir, QIODevice& out, QIODevice& err);

} // namespace tl::cli
