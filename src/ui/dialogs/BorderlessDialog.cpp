#include "ui/dialogs/BorderlessDialog.h"

#include "ui/ScreenFit.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace tl::ui {

BorderlessDialog::BorderlessDialog(const char* objectName, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QLatin1String(objectName));
    setFixedSize(size);
    setModal(true);
}

void BorderlessDialog::showEvent(QShowEvent* event)
{
    // Texts longer than the dialog's first size (a larger font, a wider one) make it grow rather than be
    // cut: wider for a text that cannot wrap (a check box's, a button's), then as tall as its layout
    // needs at that width.
    if (QLayout* l = layout()) {
        l->activate();
        if (const int wide = l->totalMinimumSize().width(); wide > width())
            setFixedWidth(wide);
        const int needed = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalMinimumSize().height();
        if (needed > height())
            setFixedHeight(needed);
    }
    if (const QWidget* owner = parentWidget()) {
        const QWidget* window = owner->window();
        move(window->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    fitToScreen(this);
    QDialog::showEvent(event);
}

void BorderlessDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Without a frame of the window system, a line keeps the dialog apart from the window under it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BorderlessDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void BorderlessDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    m_dragging = false;
    QDialog::mouseMoveEvent(event);
}

void BorderlessDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace tl::ui
