/*
 * Puts up the two message boxes of a failed start, each blocking until it is closed, and leaves
 * ending the program to the caller.
 */
#include "ui/dialogs/ErrorDialog.h"

#include "core/Edition.h"
#include "core/StartupLog.h"

#include <QMessageBox>

namespace tl::ui {
namespace {

// Both dialogs log through here, so their entries share one prefix: details of "disk full" become
// "start-up failed: disk full".
void logFailure(const QString& details)
{
    appendStartupLog(QStringLiteral("start-up failed: ") + details);
}

} // namespace

void showErrorDialog(QWidget* parent, const EditionSettings& edition, const QString& details)
{
    // Logged first: the user may end the program without closing the dialog.
    logFailure(details);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Телмарис 2008"),
                    QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!"),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Error_Dialog"));
    // The edition's footer lines appear under the main text, one to a line.
    box.setInformativeText(edition.errorFooterLines.join(QLatin1Char('\n')));
    box.setDetailedText(details);
    box.exec();
}

void showStartupProblem(QWidget* parent, const QString& text, const QString& details)
{
    logFailure(details);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Телмарис"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Startup_Problem"));
    box.setDetailedText(details);
    box.exec();
}

} // namespace tl::ui
