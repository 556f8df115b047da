/*
 * Keeps a window's normal rectangle and maximised flag in one section of an ini file and puts them
 * back later. Restoring first fits the rectangle to the monitors present now; without a saved
 * state the window is left as it is.
 */
#include "ui/WindowState.h"

#include "core/FormState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tl::ui {

TLFormState::TLFormState(QString iniPath, QString section)
    : m_iniPath(std::move(iniPath)), m_section(std::move(section))
{
}

bool TLFormState::saved() const
{
    return readFormState(m_iniPath, m_section, FormState{}).saved;
}

void TLFormState::restore(QWidget* window) const
{
    FormState current;
    current.normal = window->geometry();
    const FormState s = readFormState(m_iniPath, m_section, current);
    if (!s.saved)
        return;
    QList<Monitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry()});
    const WindowPlace place = placeOnMonitors(s.normal, monitors, window->minimumSize());
    if (place.frameAtCorner) {
        // move() places a window's frame; setGeometry() its client area, whose title bar would sit above
        // the screen.
        window->resize(place.rect.size());
        window->move(place.rect.topLeft());
    } else {
        window->setGeometry(place.rect);
    }
    // Comes after the normal rectangle is set, so that leaving the maximised state returns the
    // window to it.
    if (s.maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

QString TLFormState::save(const QWidget* window) const
{
    FormState s;
    s.saved = true;
    s.maximized = window->isMaximized();
    // A maximised or full-screen window's geometry() is the enlarged one, so its normal rectangle
    // is stored instead.
    s.normal = window->isMaximized() || window->isFullScreen() ? window->normalGeometry() : window->geometry();
    return writeFormState(m_iniPath, m_section, s);
}

} // namespace tl::ui
