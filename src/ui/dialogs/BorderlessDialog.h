// A dialog without the window system's frame: fixed size (taller when its texts need it), centred on
// its parent's window and kept on the screen each time it opens, moved by dragging it anywhere, closed
// with Esc as any dialog. The update dialogs and the about
// box are of this kind.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>

namespace tl::ui {

class BorderlessDialog : public QDialog {
    Q_OBJECT
public:
    BorderlessDialog(const char* objectName, QSize size, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    // A thin line round the dialog keeps it apart from the window under it.
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace tl::ui
