// The three update dialogs (a newer program, a database update, the result of applying one at start)
// and the download window. The dialogs are borderless, centred on the main window, dragged with the
// mouse and closed with Esc; their check boxes write REMEMBER at once.
#pragma once

#include "ui/dialogs/BorderlessDialog.h"
#include "update/UpdatePrompts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tl {
struct EditionSettings;
}

namespace tl::ui {

// "Больше не показывать это сообщение" for one SETTINGS row: a click writes REMEMBER at once.
QCheckBox* rememberBox(UpdateSettings& settings, UpdateKind kind, QWidget* parent);

// A newer edition of the program is out: a link to the publisher's page.
class TDl_Prg_Form : public BorderlessDialog {
    Q_OBJECT
public:
    using OpenUrl = std::function<void(const QString& url)>;
    TDl_Prg_Form(UpdateSettings& settings, const EditionSettings& edition, OpenUrl openUrl, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Title_Label = nullptr;
    QLabel* Link_Label = nullptr; // the page's address; a click opens it in the browser
    QCheckBox* CheckBox_Remember = nullptr;
    QPushButton* Close_Button = nullptr;
};

// A database update can be downloaded: "Загрузить" sets DownloadChosen.
class TDl_Base_Form : public BorderlessDialog {
    Q_OBJECT
public:
    TDl_Base_Form(UpdateSettings& settings, const EditionSettings& edition, QWidget* parent);

    bool DownloadChosen = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Title_Label = nullptr;
    QLabel* Warning_Label = nullptr;
    QLabel* Size_Label = nullptr;
    QCheckBox* CheckBox_Remember = nullptr;
    QPushButton* Download_Button = nullptr;
    QPushButton* Close_Button = nullptr;

    UpdateSettings& m_settings;
};

// The result of applying an archive at this start.
class TDl_Success_Form : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TDl_Success_Form(QWidget* parent);

    // What the start did with the archive, told before the dialog opens; closing the dialog clears
    // databaseReplaced, the result having been told.
    void setArchiveApplied(bool archiveFound, bool databaseReplaced);
    bool databaseReplaced() const { return m_databaseReplaced; }

    // Whether the update left a change log to show; asked each time the dialog opens.
    std::function<bool()> changeLogAvailable;
    // The link was clicked: the dialog closed to open the change log.
    bool ChangeLogChosen = false;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Success_Label = nullptr; // "База данных обновлена."
    QLabel* Warning_Label = nullptr; // the database could not be replaced
    QLabel* ChangeLog_Link = nullptr; // "Что изменилось", under the success text when a change log exists
    QPushButton* Close_Button = nullptr;

    bool m_archiveFound = false;
    bool m_databaseReplaced = false;
};

// The window on top while the archive downloads: file and server, received of total, rate, time left,
// the percentage in its caption, and "Отменить".
class TDownload_Form : public QWidget {
    Q_OBJECT
public:
    TDownload_Form(const QString& fileName, const QString& server, QWidget* parent);

    // A new download starts: the counts and the caption start again.
    void restart();
    // The file being downloaded: a signed edition's delta or archive, chosen once its manifest is read.
    void setFile(const QString& fileName, const QString& server);
    // received of expected bytes, of which resumedFrom were kept from an earlier download (not counted
    // in the rate).
    void showProgress(qint64 received, qint64 expected, qint64 resumedFrom = 0);
    // The caption of a completed download.
    void showComplete();

    // "12,5 Кб", "2,5 Мб": the sizes and rates as the window shows them.
    static QString sizeText(qint64 bytes);

Q_SIGNALS:
    // "Отменить", or the window closed while the download runs.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* File_Label = nullptr;
    QLabel* Progress_Label = nullptr;
    QLabel* Rate_Label = nullptr;
    QLabel* TimeLeft_Label = nullptr;
    QProgressBar* Progress_Bar = nullptr;
    QPushButton* Cancel_Button = nullptr;

    QElapsedTimer m_clock;
    bool m_running = false;
};

} // namespace tl::ui
