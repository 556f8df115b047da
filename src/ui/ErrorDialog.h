// The error dialog of a failed start: the same texts whatever the cause, which is never named; and the
// plain message of a start that failed for a reason the user can act on (a database busy in another
// copy of the program, a folder that cannot be written), which is not a broken installation.
#pragma once

class QString;
class QWidget;

namespace tl {
struct EditionSettings;
}

namespace tl::ui {

// Shows Error_Dialog modally; when the user closes it the program is to end.
void showErrorDialog(QWidget* parent, const EditionSettings& edition);

// Shows the plain message modally (object name "Startup_Problem"); then the program is to end.
void showStartupProblem(QWidget* parent, const QString& text);

} // namespace tl::ui
