// The one rule of the focus that follows the pointer (the map, and the firm list after the map): it may
// move the keyboard focus between those views, but never away from a text field being typed in.
#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tl::ui {

// Whether the widget with the keyboard focus takes typed text: a pointer passing over the map must not
// send the next letters elsewhere.
inline bool focusIsInTextField()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isEnabled())
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return combo->isEditable();
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
        return !edit->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}

} // namespace tl::ui
