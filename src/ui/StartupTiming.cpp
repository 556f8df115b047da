/*
 * Puts an event filter on the widget that draws the list's contents, which reports once, after the
 * first paint, and then leaves the event loop.
 */
#include "ui/StartupTiming.h"

#include "core/ProcessFigures.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace tl::ui {
namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
            // More paints can arrive before the queued report runs; the flag keeps it to one.
            m_seen = true;
            // Once this paint is done and on the screen: the next turn of the event loop.
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "{\"startupToPaintedListMs\": %.0f, \"residentMb\": %.1f}\n", msSinceProcessStart(),
                             residentMegabytes());
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void watchFirstListPaint(QWidget* list)
{
    if (qEnvironmentVariableIsEmpty("TELMARIS_STARTUP_TIMING"))
        return;
    QWidget* target = list;
    // A scroll area draws its contents on its viewport, which gets paint events of its own, so the
    // filter belongs there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list))
        target = area->viewport();
    target->installEventFilter(new FirstPaint(target));
}

} // namespace tl::ui
