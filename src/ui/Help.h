// The help launcher: "Tl.chm" in the program folder opened with the desktop's handler for it, else the
// program's own help pages (help/index.html beside the executable or in the program folder) in a help
// window of the program, since a Linux desktop rarely has a handler for CHM files.
#pragma once

#include "core/ProgramFolder.h"

#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace tl::ui {

// The program's own help window: the help pages in a browser with back and home buttons; Esc closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    void open(const QString& indexFile);
    QTextBrowser* browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* m_browser;
};

class HelpLauncher {
public:
    // Opens a file with the desktop's handler for its type; true when one took it.
    using Opener = std::function<bool(const QString& file)>;

    HelpLauncher(ProgramFolder folder, QString executableDir);

    // Help_ButtonClick: opens the help; a missing help is reported in a message box over `parent`.
    void open(QWidget* parent);

    // The file opened by open(), or empty when there is none: "Tl.chm" when present and handled, else
    // the HTML help's index.
    QString chmFile() const;
    QString htmlIndex() const;

    HelpWindow* window() const { return m_window; }
    // Replaces the desktop's handler, for tests; by default a CHM file is opened only when the desktop
    // names an application for its type.
    void setOpener(Opener opener) { m_opener = std::move(opener); }

private:
    ProgramFolder m_folder;
    QString m_executableDir;
    Opener m_opener;
    QPointer<HelpWindow> m_window;
};

// The desktop's opener: asks xdg-mime whether an application handles the file's type, and opens it with
// QDesktopServices only then (QDesktopServices cannot tell that nothing will open it).
bool openWithDesktopHandler(const QString& file);

} // namespace tl::ui
