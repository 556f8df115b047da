// The search strip above a list: a caption, an edit that turns letters into capitals (at most 21), a
// clear picture and a button with two faces, "Искать" and "Отменить". It asks for a search or its
// cancel; what that does is the list's.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tl::ui {

class SearchBar : public QWidget {
    Q_OBJECT
public:
    struct Names {
        QString panel, caption, edit, clear, button;
    };
    SearchBar(const QString& captionText, const Names& names, QWidget* parent);

    // The button's face: cancel ("Отменить", picture 1) or search ("Искать", picture 0).
    void setCancelMode(bool cancel);
    bool inCancelMode() const { return m_cancel; }

    QLabel* caption = nullptr;
    QLineEdit* edit = nullptr;
    QToolButton* clear = nullptr;
    QPushButton* button = nullptr;

Q_SIGNALS:
    // The button was clicked, Enter was pressed in the edit while the button is enabled, or Escape on
    // the button while it shows "Отменить".
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_cancel = false;
};

} // namespace tl::ui
