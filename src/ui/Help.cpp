/*
 * Picks the source of the help afresh at each request and shows it. HelpLauncher::open first
 * offers a present Tl.chm to m_opener; when there is none or it is refused, it loads the HTML
 * index into a HelpWindow, and with neither it shows a warning. The launcher holds that window
 * only through a QPointer, so a closed and deleted window reads as null and the next request
 * builds another.
 */
#include "ui/Help.h"

#include "ui/ScreenFit.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tl::ui {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Help_Window"));
    setWindowTitle(QStringLiteral("Телмарис 2009 — справка"));
    resize(760, 560);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("Help_Browser"));
    m_browser->setAccessibleName(QStringLiteral("Справка"));
    m_browser->setOpenExternalLinks(true);
    auto* back = new QToolButton(this);
    back->setText(QStringLiteral("Назад"));
    auto* home = new QToolButton(this);
    home->setText(QStringLiteral("Содержание"));
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    // No page has been visited yet; from here on backwardAvailable switches the button.
    back->setEnabled(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the help as it closes the program's dialogs; the browser and the buttons leave it to us.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // With WA_DeleteOnClose, set by HelpLauncher, this also schedules the window's deletion.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::showEvent(QShowEvent* event)
{
    fitToScreen(this);
    QWidget::showEvent(event);
}

void HelpWindow::open(const QString& indexFile)
{
    // The help pages are UTF-8 with their meta tag; QTextBrowser reads them from their files, so the
    // links between them resolve.
    m_browser->setSource(QUrl::fromLocalFile(indexFile));
}

bool openWithDesktopHandler(const QString& file)
{
    const QString mime = QMimeDatabase().mimeTypeForFile(file).name();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime the question cannot be asked, so the answer is no and the caller falls back
    // to the HTML pages.
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    // Blocks the calling thread for up to 3 seconds; a failed start also gives false here. Exit
    // code 0 alone is not enough: output "viewer.desktop\n" names a handler, while "\n" trims to
    // nothing and means none.
    if (!query.waitForFinished(3000) || query.exitCode() != 0 ||
        query.readAllStandardOutput().trimmed().isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

HelpLauncher::HelpLauncher(ProgramFolder folder, QString executableDir)
    : m_folder(std::move(folder)), m_executableDir(std::move(executableDir)), m_opener(openWithDesktopHandler)
{
}

// Tests existence only; whether an application takes the file is settled in open().
QString HelpLauncher::chmFile() const
{
    const QString chm = m_folder.file(QStringLiteral("Tl.chm"));
    return QFileInfo::exists(chm) ? chm : QString();
}

QString HelpLauncher::htmlIndex() const
{
    // The program's own pages beside the executable; an edition may carry its own in its folder.
    for (const QString& candidate :
         {QDir(m_executableDir).filePath(QStringLiteral("help/index.html")), m_folder.file(QStringLiteral("help/index.html"))}) {
        // The first existing candidate wins. Its path is made absolute because QUrl::fromLocalFile
        // would turn a relative one into a relative URL.
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

void HelpLauncher::open(QWidget* parent)
{
    // The test of m_opener comes before the call, since calling an empty std::function throws; an
    // empty opener leads to the HTML pages.
    if (const QString chm = chmFile(); !chm.isEmpty() && m_opener && m_opener(chm))
        return;
    const QString index = htmlIndex();
    if (index.isEmpty()) {
        QMessageBox::warning(parent, QStringLiteral("Телмарис 2009"),
                             QStringLiteral("Справка не найдена: в папке программы нет файла Tl.chm "
                                            "и страниц справки help/index.html."));
        return;
    }
    // A window still open is reused, taken back to the index and brought forward; `parent` counts
    // only at creation.
    if (!m_window) {
        m_window = new HelpWindow(parent);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->open(index);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace tl::ui
