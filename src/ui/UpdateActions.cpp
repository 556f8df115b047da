#include "ui/UpdateActions.h"

#include "changes/ChangeLogStore.h"
#include "core/UpdateApply.h"
#include "core/UserData.h"
#include "texts/EditionTexts.h"
#include "texts/UpdateTexts.h"
#include "ui/Guard.h"
#include "ui/dialogs/UpdateDialogs.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QUrl>

#include <utility>

namespace tl::ui {

UpdateActions::UpdateActions(QWidget* window, UpdateButtons buttons, Database& data, EditionSettings edition,
                             ProgramFolder folder)
    : QObject(window), m_window(window), m_buttons(buttons), m_edition(std::move(edition)),
      m_folder(std::move(folder)),
      // Beside the window state and the bookmarks: where the user's choices go when Data.dat is read-only.
      m_settings(data, UserFiles::of(m_folder).updateChoicesFile()),
      m_download(std::make_unique<EditionDownload>(m_network))
{
    setObjectName(QStringLiteral("UpdateActions"));
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    showMessage = [window](const QString& text) {
        QMessageBox::information(window, QStringLiteral("Телмарис"), text);
    };
    confirm = [window](const QString& text) {
        return QMessageBox::question(window, QStringLiteral("Телмарис"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    archiveUrl = updateArchiveUrl(m_edition);

    Dl_Prg = new TDl_Prg_Form(
        m_settings, m_edition, [this](const QString& url) { openUrl(url); }, window);
    Dl_Base = new TDl_Base_Form(m_settings, m_edition, window);
    Dl_Success = new TDl_Success_Form(window);
    Web_Download = new TDownload_Form(QStringLiteral("Data_Update.zip"), QUrl(archiveUrl).host(), window);

    connect(m_buttons.Prg_Update_Button, &QToolButton::clicked, this, &UpdateActions::Prg_Update_ButtonClick);
    connect(m_buttons.Base_Update_Button, &QToolButton::clicked, this,
            &UpdateActions::Base_Update_ButtonClick);
    // The bytes of the whole body, those kept from a download broken off before included; the rate
    // counts only what this download received.
    connect(m_download.get(), &EditionDownload::progress, Web_Download,
            [this](qint64 received, qint64 expected) {
                Web_Download->showProgress(received, expected, m_download->body().resumedFrom());
            });
    connect(m_download.get(), &EditionDownload::finished, this, &UpdateActions::Web_DownloadFileDone);
    // A signed edition's window names the file its manifest chose: the delta or the archive.
    connect(m_download.get(), &EditionDownload::bodyStarted, Web_Download, [this] {
        Web_Download->setFile(QFileInfo(m_download->targetPath()).fileName(), QUrl(archiveUrl).host());
    });
    connect(Web_Download, &TDownload_Form::cancelRequested, m_download.get(), &EditionDownload::cancel);
}

UpdateActions::~UpdateActions() = default;

void UpdateActions::showButton(QAction* action)
{
    action->setVisible(true);
    // The toolbar banner panel gives its right margin to the button.
    m_buttons.Podlojka_Margin->setFixedWidth(0);
}

void UpdateActions::runUpdateCheck()
{
    guarded(m_window, [this] {
        const UpdatePlan plan = planUpdatePrompts(m_settings, clock());
        // A row the check could not read announces nothing; standard error says why.
        for (const auto& [name, check] :
             {std::pair{"Prg_Update", plan.program}, std::pair{"Base_Update", plan.database}}) {
            if (check.problem)
                qWarning("update check: %s: %s", name, qUtf8Printable(UpdateTexts::dueProblem(*check.problem)));
        }
        if (plan.programButton) {
            showButton(m_buttons.prgAction);
            if (plan.programDialog)
                Dl_Prg->exec();
        } else if (plan.databaseButton) {
            m_baseAnnounced = true;
            showButton(m_buttons.baseAction);
            if (plan.databaseDialog) {
                Dl_Base->exec();
                DownloadChosen = Dl_Base->DownloadChosen;
                if (DownloadChosen)
                    DownloadBase();
            }
        }
    });
    if (m_archiveFound) {
        Dl_Success->setArchiveApplied(m_archiveFound, m_databaseReplaced);
        Dl_Success->exec();
        m_databaseReplaced = Dl_Success->databaseReplaced();
        if (Dl_Success->ChangeLogChosen && m_showChangeLog)
            m_showChangeLog();
    }
}

void UpdateActions::setArchiveApplied(bool archiveFound, bool databaseReplaced)
{
    m_archiveFound = archiveFound;
    m_databaseReplaced = databaseReplaced;
}

void UpdateActions::offerChangeLog(std::function<bool()> available, std::function<void()> show)
{
    Dl_Success->changeLogAvailable = available;
    m_showChangeLog = std::move(show);
    const bool log = available();
    const bool previous = previousDatabaseKept(m_folder);
    if (!log && !previous)
        return;
    QToolButton* button = m_buttons.Base_Update_Button;
    auto* menu = new QMenu(button);
    if (log)
        m_changeLogAction = menu->addAction(QStringLiteral("Что изменилось"), this, [this] { m_showChangeLog(); });
    if (previous)
        m_rollbackAction = menu->addAction(QStringLiteral("Вернуть прежнюю базу"), this, &UpdateActions::rollBack);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    showButton(m_buttons.baseAction);
}

void UpdateActions::rollBack()
{
    guarded(m_window, [this] {
        const QString log = ChangeLogStore::pathFor(UserFiles::of(m_folder));
        const auto editionOf = [](const QString& path) {
            const auto stored = ChangeLogStore::read(path);
            return stored ? stored->edition : QString();
        };
        if (!confirm(UpdateTexts::rollbackQuestion(editionOf(log), editionOf(previousFileOf(log)))))
            return;
        const RollbackResult result = rollbackUpdate(m_folder, log);
        if (result.problem)
            qWarning("rollback: %s", qUtf8Printable(UpdateTexts::rollbackProblem(*result.problem)));
        // Whatever the outcome, a step back that is gone is not offered again, nor a log that went with
        // it; a button left with nothing to offer goes too, unless it announces an update.
        if (m_rollbackAction && !previousDatabaseKept(m_folder))
            m_rollbackAction->setVisible(false);
        const bool logLeft = Dl_Success->changeLogAvailable && Dl_Success->changeLogAvailable();
        if (m_changeLogAction && !logLeft)
            m_changeLogAction->setVisible(false);
        const bool offered = (m_rollbackAction && m_rollbackAction->isVisible())
                             || (m_changeLogAction && m_changeLogAction->isVisible());
        if (!offered && !m_baseAnnounced)
            m_buttons.baseAction->setVisible(false);
        showMessage(UpdateTexts::rollbackOutcome(result));
    });
}

void UpdateActions::Prg_Update_ButtonClick()
{
    // An edition whose publisherHost is no host has no page to open.
    if (const QString page = programPageUrl(m_edition); !page.isEmpty())
        openUrl(page);
}

void UpdateActions::Base_Update_ButtonClick()
{
    // Shown only for the change log or the step back (no update announced): the button opens the log,
    // or the menu when there is no log.
    if (!m_baseAnnounced && m_buttons.Base_Update_Button->menu()) {
        if (m_showChangeLog && Dl_Success->changeLogAvailable && Dl_Success->changeLogAvailable())
            m_showChangeLog();
        else
            m_buttons.Base_Update_Button->showMenu();
        return;
    }
    Dl_Base->exec();
    DownloadChosen = Dl_Base->DownloadChosen;
    if (DownloadChosen)
        DownloadBase();
}

void UpdateActions::DownloadBase()
{
    if (m_download->isRunning())
        return;
    if (!connectionTest()) {
        showMessage(UpdateTexts::downloadOutcome(UpdateDownload::Outcome::NoConnection));
        return;
    }
    // A read-only installation is told before anything starts, not by a download that fails at the end.
    if (!programFolderWritable(m_folder)) {
        showMessage(UpdateTexts::downloadOutcome(UpdateDownload::Outcome::FolderNotWritable));
        return;
    }
    m_buttons.Base_Update_Button->setEnabled(false);
    m_download->setLimits(limits);
    // A signed edition (the edition's key) asks for its manifest first and then for the delta or the
    // full archive; an unsigned one for the archive alone.
    if (!m_download->start(QUrl(archiveUrl), m_folder.path(), m_edition.updatePublicKey)) {
        const UpdateDownload::Outcome outcome = m_download->outcome();
        Web_DownloadFileDone(outcome == UpdateDownload::Outcome::FolderNotWritable ||
                                     outcome == UpdateDownload::Outcome::NoDiskSpace ||
                                     outcome == UpdateDownload::Outcome::Refused
                                 ? outcome
                                 : UpdateDownload::Outcome::Failed);
        return;
    }
    Web_Download->restart();
    Web_Download->setFile(QStringLiteral("Data_Update.zip"), QUrl(archiveUrl).host());
    Web_Download->move(m_window->frameGeometry().center() - Web_Download->rect().center());
    Web_Download->show();
    Web_Download->raise();
}

void UpdateActions::Web_DownloadFileDone(UpdateDownload::Outcome outcome)
{
    if (outcome == UpdateDownload::Outcome::Complete)
        Web_Download->showComplete();
    Web_Download->hide();
    DownloadChosen = false;
    // After a complete download the button stays disabled until the program ends: the archive waits
    // for the next start.
    if (outcome != UpdateDownload::Outcome::Complete)
        m_buttons.Base_Update_Button->setEnabled(true);
    // A body that is no archive is told for what it was: a web page, or bytes of some other kind.
    // A full disk is told with the space needed and the space free.
    // A signed edition's refusal says what was refused: the signature, or a file against the manifest.
    const UpdateDownload& ran = m_download->current();
    const QString text = m_download->refusal()   ? EditionTexts::refusal(*m_download->refusal())
                         : outcome == ran.outcome() ? UpdateTexts::downloadOutcome(ran)
                                                    : UpdateTexts::downloadOutcome(outcome);
    if (!text.isEmpty())
        showMessage(text);
    Q_EMIT downloadEnded(outcome);
}

} // namespace tl::ui
