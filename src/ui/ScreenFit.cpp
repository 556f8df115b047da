#include "ui/ScreenFit.h"

#include "core/FormState.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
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
    // The client area's place: the frame's corner plus the frame's width, whether or not the window
    // system has drawn the frame yet.
    const QPoint corner = fitted.topLeft() + QPoint(m.left(), m.top());
    if (corner != window->geometry().topLeft())
        window->setGeometry(QRect(corner, window->size()));
}

} // namespace tl::ui
