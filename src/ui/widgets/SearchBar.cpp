/*
 * Builds the search strip and turns its clicks and keys into one signal, activated. Text changes
 * in the edit enable or disable the button, and Enter in the edit goes through only while the
 * button is enabled. The event filter sits on both the edit and the button and tells them apart by
 * the watched object. The strip never changes its own face after construction: its owner calls
 * setCancelMode, and the flag set there decides whether Escape on the button emits.
 */
#include "ui/widgets/SearchBar.h"

#include "core/Text.h"
#include "ui/Contrast.h"
#include "ui/Pictures.h"
#include "ui/widgets/EditKeys.h"
#include "ui/widgets/UpperCaseValidator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tl::ui {

QColor focusedFieldFrame(const QPalette& palette)
{
    return withContrast(QColor(254, 235, 65), palette.color(QPalette::Window), kFrameContrast);
}

// The focus and disabled colours are written in as fixed values, so a sheet made for one palette
// has to be built again for another. The selectors match by object name, so the widget must carry
// objectName.
QString searchFieldStyleSheet(const QString& objectName, const QPalette& palette, bool withDisabled)
{
    const QColor focused = focusedFieldFrame(palette);
    QString sheet = QStringLiteral("QLineEdit#%1 { border: 2px solid rgb(230, 230, 0); padding: 1px 3px;"
                                   " background: palette(base); color: palette(text); }"
                                   "QLineEdit#%1:focus { border-color: %2; }")
                        .arg(objectName, focused.name());
    if (withDisabled) {
        const QColor face = isDarkPalette(palette) ? palette.color(QPalette::Window) : QColor(240, 240, 240);
        sheet += QStringLiteral("QLineEdit#%1:disabled { background: %2; color: %3; }")
                     .arg(objectName, face.name(), palette.color(QPalette::Disabled, QPalette::Text).name());
    }
    return sheet;
}

SearchBar::SearchBar(const QString& captionText, const Names& names, QWidget* parent) : QWidget(parent)
{
    setObjectName(names.panel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);

    caption = new QLabel(captionText, this);
    caption->setObjectName(names.caption);

    edit = new QLineEdit(this);
    edit->setObjectName(names.edit);
    edit->setMaxLength(21);
    edit->setValidator(new UpperCaseValidator(edit));
    // The frame is warm yellow while the edit has the focus and olive otherwise.
    edit->setStyleSheet(searchFieldStyleSheet(names.edit, edit->palette(), true));
    edit->installEventFilter(this);
    // The button can search only when the text holds more than blanks.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { button->setEnabled(!trimBlanks(text).isEmpty()); });

    caption->setBuddy(edit); // the caption names the field for a screen reader

    clear = new QToolButton(this);
    clear->setObjectName(names.clear);
    clear->setIcon(icon(Picture::ClearField, 16));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("Очистить поисковое поле"));
    clear->setAccessibleName(clear->toolTip());
    // A click leaves the focus alone and Tab skips the picture; the handler below puts the focus
    // in the edit itself.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, [this] {
        edit->clear();
        edit->setFocus();
    });

    // The textChanged handler above uses button, so the edit's text must not change before this
    // point.
    button = new QPushButton(this);
    button->setObjectName(names.button);
    button->setMinimumWidth(96);
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, &SearchBar::activated);
    setCancelMode(false);
    // The edit starts empty and has sent no textChanged yet, so the first state is set by hand.
    button->setEnabled(false);

    row->addWidget(caption);
    row->addWidget(edit, 1);
    row->addWidget(clear);
    row->addWidget(button);
}

void SearchBar::setCancelMode(bool cancel)
{
    m_cancel = cancel;
    button->setText(cancel ? QStringLiteral("Отменить") : QStringLiteral("Искать"));
    button->setIcon(icon(cancel ? Picture::Cancel : Picture::Search, 16));
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == edit && isAltChord(*key))
        return true; // a command key, not text
    if (watched == edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (button->isEnabled()) {
            // The focus moves before the signal, so if the receiver switches to cancel mode,
            // Escape already reaches the button.
            button->setFocus();
            Q_EMIT activated();
        }
        // Enter is consumed even when the button is disabled, so it can't go on to a parent such
        // as a dialog.
        return true;
    }
    if (watched == button && key->key() == Qt::Key_Escape) {
        if (m_cancel)
            Q_EMIT activated();
        // Escape on the button stops here in both modes.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::ui
