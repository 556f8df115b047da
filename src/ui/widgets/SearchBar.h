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

// The frame of a focused field: warm yellow, taken down on a light window to the nearest shade that
// stands out from it (non-text AA).
QColor focusedFieldFrame(const QPalette& palette);
// The style sheet of a search field named objectName: the palette's base and text, so that what is
// typed shows on light and dark desktops; an olive frame, a darker one in AA contrast with the window
// while it has the focus; a grey face when disabled (withDisabled).
QString searchFieldStyleSheet(const QString& objectName, const QPalette& palette, bool withDisabled);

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
