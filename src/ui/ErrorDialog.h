// The error dialog of a failed start: the same texts whatever the cause, which is never named.
#pragma once

class QWidget;

namespace tl {
struct EditionSettings;
}

namespace tl::ui {

// Shows Error_Dialog modally; when the user closes it the program is to end.
void showErrorDialog(QWidget* parent, const EditionSettings& edition);

} // namespace tl::ui
