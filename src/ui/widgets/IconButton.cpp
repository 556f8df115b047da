/*
 * Builds a flat, fixed-size tool button that shows only its icon; the parent given owns it, so a
 * caller with a parent need not delete the returned pointer.
 */
#include "ui/widgets/IconButton.h"

#include <QToolButton>

namespace tl::ui {

QToolButton* iconButton(QWidget* parent, const char* name, const QString& hint, Picture picture,
                        const IconButtonSize& size)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setIcon(icon(picture, size.picture));
    b->setIconSize(size.icon);
    b->setFixedSize(size.button);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

} // namespace tl::ui
