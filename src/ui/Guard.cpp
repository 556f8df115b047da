/*
 * Runs an operation and reports its failure: DatabaseError is caught first to show its message(),
 * other standard exceptions show what() decoded from the local 8-bit encoding.
 */
#include "ui/Guard.h"

#include "core/Database.h"

#include <QMessageBox>

namespace tl::ui {

void guarded(QWidget* parent, const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const DatabaseError& e) {
        QMessageBox::critical(parent, QStringLiteral("Телмарис"), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, QStringLiteral("Телмарис"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tl::ui
