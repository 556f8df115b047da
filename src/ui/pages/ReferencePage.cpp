#include "ui/pages/ReferencePage.h"

#include "core/Text.h"
#include "ui/Contrast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

namespace tl::ui {

ReferencePage::ReferencePage(const char* objectName, QString relativeFile, QWidget* parent)
    : QTextBrowser(parent), m_file(std::move(relativeFile))
{
    setObjectName(QLatin1String(objectName));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextBrowserInteraction); // selectable, links followed
    setOpenExternalLinks(true);
    // The window background, not the white of an edit.
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    setPalette(p);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    document()->setDefaultFont(font);
    document()->setDefaultStyleSheet(QStringLiteral("pre, code, tt { font-family: \"Courier New\"; }"));
}

void ReferencePage::loadOnce()
{
    if (m_loaded)
        return;
    const QString path = m_folder.file(m_file);
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly)) {
        // Dark red, lighter on a dark base.
        const QColor red = withContrast(QColor(0xA0, 0, 0), palette().color(QPalette::Base), kTextContrast);
        setHtml(QStringLiteral("<p style=\"color:%2\"><b>Страница не найдена.</b></p>"
                               "<p>В папке программы нет файла %1. Переустановите программу или "
                               "обратитесь к её поставщику.</p>")
                    .arg(QDir::toNativeSeparators(m_file).toHtmlEscaped(), red.name()));
        return;
    }
    // The pages are Windows-1251 whatever their meta tag says; pictures resolve beside the file.
    document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
    setHtml(fromCp1251(page.readAll()));
    m_loaded = true;
}

} // namespace tl::ui
