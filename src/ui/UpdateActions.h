// The update prompts of the main window: the check at its first showing, the two toolbar buttons,
// DownloadBase with its download window and message boxes, and the result dialog of an archive
// applied at this start. The main window owns one and hands it its buttons.
#pragma once

#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "update/SignedUpdate.h"
#include "update/UpdateDownload.h"
#include "update/UpdatePrompts.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QToolButton;
class QWidget;

namespace tl {
class Database;
}

namespace tl::ui {

class TDl_Base_Form;
class TDl_Prg_Form;
class TDl_Success_Form;
class TDownload_Form;

struct UpdateButtons {
    QToolButton* Prg_Update_Button = nullptr;
    QToolButton* Base_Update_Button = nullptr;
    QAction* prgAction = nullptr; // the toolbar's action of each button: shown and hidden through it
    QAction* baseAction = nullptr;
    QWidget* Podlojka_Margin = nullptr; // the banner panel's right margin
};

class UpdateActions : public QObject {
    Q_OBJECT
public:
    UpdateActions(QWidget* window, UpdateButtons buttons, Database& data, EditionSettings edition,
                  ProgramFolder folder);
    ~UpdateActions() override;

    // What this start did with an update archive: whether there was one, and whether the database was
    // replaced by it. Told once by the window, before the first showing.
    void setArchiveApplied(bool archiveFound, bool databaseReplaced);
    bool archiveFound() const { return m_archiveFound; }
    bool databaseReplaced() const { return m_databaseReplaced; }

    // Steps 6 and 7 of the first showing: the update prompts, then the result of an applied archive.
    void runUpdateCheck();

    void Prg_Update_ButtonClick();
    void Base_Update_ButtonClick();
    void DownloadBase();

    // The change log of the last applied update, set by the window: whether there is one, and showing it.
    // While there is one, the database update button stays on the toolbar with "Что изменилось" in its
    // menu, and the success dialog offers it as a link. While an update has kept the base it replaced,
    // the menu offers "Вернуть прежнюю базу" too.
    void offerChangeLog(std::function<bool()> available, std::function<void()> show);
    // "Вернуть прежнюю базу": asks, naming both editions, then puts the previous base back and says so.
    // The window goes on with the base it opened (its writes there are refused from then on, so the
    // banner counters are counted in memory); the previous one opens at the next start.
    void rollBack();
    QAction* rollbackAction() const { return m_rollbackAction; }

    // Seams for tests and scripts; the program keeps the defaults.
    Clock clock = systemClock();
    std::function<bool()> connectionTest = connectedToInternet;
    std::function<void(const QString& url)> openUrl;      // the system's browser
    std::function<void(const QString& text)> showMessage; // a message box over the window
    std::function<bool(const QString& text)> confirm;     // a yes/no question over the window
    QString archiveUrl;                                   // the edition's archive address
    DownloadLimits limits;

    // The download of the edition's body (the delta or the archive), and the whole of it with the
    // manifest a signed edition asks for first.
    UpdateDownload* download() const { return &m_download->body(); }
    EditionDownload* editionDownload() const { return m_download.get(); }
    bool DownloadChosen = false;

Q_SIGNALS:
    // A download ended (after its message box); for tests and the round trip.
    void downloadEnded(tl::UpdateDownload::Outcome outcome);

private:
    // The update's dialogs, children of the window and named as these members.
    TDl_Prg_Form* Dl_Prg = nullptr;
    TDl_Base_Form* Dl_Base = nullptr;
    TDl_Success_Form* Dl_Success = nullptr;
    TDownload_Form* Web_Download = nullptr;

    void Web_DownloadFileDone(UpdateDownload::Outcome outcome);
    void showButton(QAction* action);

    QWidget* m_window;
    UpdateButtons m_buttons;
    EditionSettings m_edition;
    ProgramFolder m_folder;
    bool m_archiveFound = false;     // UpdateArchiveFound
    bool m_databaseReplaced = false; // DatabaseReplaced: cleared once the result dialog has told it
    UpdateSettings m_settings;
    QNetworkAccessManager m_network;
    std::unique_ptr<EditionDownload> m_download;
    std::function<void()> m_showChangeLog;
    QAction* m_changeLogAction = nullptr;
    QAction* m_rollbackAction = nullptr;
    bool m_baseAnnounced = false; // the database button shows for an announced update, not only the log
};

} // namespace tl::ui
