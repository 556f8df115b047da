// The error dialog of a failed start: the same texts whatever the cause; and the plain message of a start
// that failed for a reason the user can act on (a database busy in another copy of the program, a folder
// that cannot be written), which is not a broken installation. Both write the cause to the start-up log
// before they show, and keep it in their expandable details.
#pragma once

class QString;
class QWidget;

namespace tl {
struct EditionSettings;
}

namespace tl::ui {

// Logs `details` and shows Error_Dialog modally with them as its detailed text; when the user closes it
// the program is to end.
void showErrorDialog(QWidget* parent, const EditionSettings& edition, const QString& details);

// Logs `details` and shows the plain message modally (object name "Startup_Problem") with them as its
// detailed text; then the program is to end.
void showStartupProblem(QWidget* parent, const QString& text, const QString& details);

} // namespace tl::ui
