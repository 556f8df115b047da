#include "ui/ScreenFit.h"

#include "core/FormState.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace tl::ui {

QScreen* screenOf(const QWidget* window)
{
    if (QScreen* s = QGuiApplication::screenAt(window->frameGeometry().center()))
        return s;
    if (const QWidget* parent = window->parentWidget())
        return parent->window()->screen();
    return QGuiApplication::primaryScreen();
}

QMargins frameMargins(const QWidget* window)
{
    const auto margins = [](const QWidget* w) {
        const QRect frame = w->frameGeometry(), client = w->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    };
    if (window->testAttribute(Qt::WA_WState_Created) && !margins(window).isNull())
        return margins(window);
    // A window drawn without the window system's frame has none to borrow.
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWidget* parent = window->parentWidget())
        return margins(parent->window());
    return {};
}

void fitToScreen(QWidget* window)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QMargins m = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(m);
    const QRect fitted = fitInto(frame, screen->availableGeometry());
    const QSize client = fitted.marginsRemoved(m).size().expandedTo(window->minimumSize());
    if (client != window->size())
        window->resize(client);
    // A window that no one has placed yet is left to the window system to place, now that it fits.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved))
        return;
    // The client area's place: the frame's corner plus the frame's width, whether or not the window
    // system has drawn the frame yet.
    const QPoint corner = fitted.topLeft() + QPoint(m.left(), m.top());
    if (corner != window->geometry().topLeft())
        window->setGeometry(QRect(corner, window->size()));
}

namespace {

// Watches a window from its first showing until its frame is there, then fits it once and goes. The
// window system adds the frame round a client area that stays where it was, so no move or resize tells
// of it: the frame's width is looked at a few times a second for a little while.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &FrameWatch::poll);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_poll.isActive()) {
            m_poll.start();
            m_since.start();
        }
        return false;
    }

private:
    void poll()
    {
        const bool framed = !frameMargins(m_window).isNull();
        if (framed && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            fitToScreen(m_window);
        // A window system that draws no frame never gives one.
        if (framed || m_since.elapsed() > 3000) {
            m_poll.stop();
            m_window->removeEventFilter(this);
            deleteLater();
        }
    }

    QWidget* m_window;
    QTimer m_poll;
    QElapsedTimer m_since;
};

} // namespace

void fitToScreenWhenFramed(QWidget* window)
{
    new FrameWatch(window);
}

} // namespace tl::ui
