/*
 * Shows the start-up picture before the event loop runs; the timer ticks only once that loop is
 * running, and its first tick closes the window.
 */
#include "ui/dialogs/SplashWindow.h"

#include "ui/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace tl::ui {

TForm_Beginner::TForm_Beginner() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Beginner"));
    setWindowTitle(QStringLiteral("Заставка"));
    // Closing deletes the object, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(455, 256);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    SplashTimer.setInterval(100);
    connect(&SplashTimer, &QTimer::timeout, this, &TForm_Beginner::Timer_Beginner_Procedure);
}

void TForm_Beginner::showNow()
{
    show();
    // A plain update would wait for the event loop, which start-up work may hold back.
    repaint();
    SplashTimer.start();
}

void TForm_Beginner::paintEvent(QPaintEvent*)
{
    // Drawn at the screen's device pixel ratio; made again only when the window meets another ratio.
    static QPixmap picture;
    const qreal ratio = devicePixelRatioF();
    if (picture.isNull() || picture.devicePixelRatio() != ratio)
        picture = splashPicture(ratio);
    QPainter(this).drawPixmap(0, 0, picture);
}

void TForm_Beginner::Timer_Beginner_Procedure()
{
    // The timer repeats, so it is stopped before the close.
    SplashTimer.stop();
    close(); // deletes the window
}

} // namespace tl::ui
