/*
 * Shows the two message boxes of a failed start. Each is built on the stack and run with exec,
 * which returns once the user closes it; ending the program is left to the caller.
 */
#include "ui/ErrorDialog.h"

#include "core/Edition.h"

#include <QMessageBox>

namespace tl::ui {

void showErrorDialog(QWidget* parent, const EditionSettings& edition)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Телмарис 2008"),
                    QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!"),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Error_Dialog"));
    // The edition's footer lines become one text, a line each.
    box.setInformativeText(edition.errorFooterLines.join(QLatin1Char('\n')));
    box.exec();
}

void showStartupProblem(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Телмарис"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Startup_Problem"));
    box.exec();
}

} // namespace tl::ui
