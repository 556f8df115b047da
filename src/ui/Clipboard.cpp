/*
 * Offers one text in two encodings inside a single QMimeData, which the clipboard owns once
 * setMimeData has taken it.
 */
#include "ui/Clipboard.h"

#include "core/Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tl::ui {

void SetClipboardText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("text/plain;charset=windows-1251"), toCp1251(text));
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tl::ui
