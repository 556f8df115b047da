#include "ui/StartupTiming.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace tl::ui {
namespace {

// Milliseconds since the kernel started this process, so the figure includes loading the program.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat")), uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

class FirstPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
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
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list))
        target = area->viewport();
    target->installEventFilter(new FirstPaint(target));
}

} // namespace tl::ui
