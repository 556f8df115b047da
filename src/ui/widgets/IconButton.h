// A tool button that shows only a picture: its hint is its tooltip and, since the picture says nothing
// to a screen reader, its accessible name too.
#pragma once

#include "ui/Pictures.h"

#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace tl::ui {

struct IconButtonSize {
    int picture; // the size the picture is drawn at
    QSize icon;  // the icon as the button shows it
    QSize button;
};

QToolButton* iconButton(QWidget* parent, const char* name, const QString& hint, Picture picture,
                        const IconButtonSize& size);

} // namespace tl::ui
