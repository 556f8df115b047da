// The download of the database update: one HTTP GET of the archive into the program folder.
//
// The body goes to a temporary file beside the target (".Data_Update.zip-XXXXXX.part", or a file with no
// name at all where the system offers one, which a kill leaves nothing of) and is renamed to
// "Data_Update.zip" only when it is complete: the server announced a size, not 0, and exactly that
// many bytes arrived and reached the disk. So a partial archive never carries the name the next start
// applies, even when the program is killed part-way. The server is not trusted: a redirect is followed
// only to the same host (and never from https down to http), a server that sends nothing for the stall
// time-out fails the download, and a body over the size cap is refused as soon as it is announced or
// reached, so it cannot fill the disk.
#pragma once

#include "core/UserData.h" // folderWritable

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

class QTemporaryFile;

namespace tl {

struct DownloadLimits {
    qint64 maxBytes = qint64(512) << 20;
    std::chrono::milliseconds stallTimeout{30000};
    int maxRedirects = 5;
};

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        None,              // not started, or running
        Complete,          // the archive is in place under its name
        Failed,            // not found, refused, cut short, stalled, too big, or not written
        Cancelled,         // the user cancelled
        NoConnection,      // the system says the computer is not connected; nothing started
        FolderNotWritable, // the program folder cannot be written; nothing started
    };

    explicit UpdateDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setLimits(const DownloadLimits& limits) { m_limits = limits; }

    // Starts the GET of url into targetPath. False, with the outcome and problem set and no signal,
    // when it cannot start: one is running, the address is not http(s), or the folder of targetPath
    // cannot be written (FolderNotWritable).
    // ExpectedSize and ReceivedSize start at 0 again.
    bool start(const QUrl& url, const QString& targetPath);
    // Web_DownloadCopyCancel: stops the download and removes what it received.
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

    qint64 ExpectedSize = 0; // the size the server announced; 0 when it announced none
    qint64 ReceivedSize = 0; // bytes received (and written) so far
    Outcome outcome() const { return m_outcome; }
    // Why a download failed, in English, for scripts and the log; empty otherwise.
    QString problem() const { return m_problem; }
    QUrl url() const { return m_url; }
    QString targetPath() const { return m_target; }

Q_SIGNALS:
    // Web_DownloadCopyProgress, after the two sizes are updated.
    void progress(qint64 received, qint64 expected);
    // Web_DownloadFileDone, or the end of a cancelled download (outcome Cancelled).
    void finished(tl::UpdateDownload::Outcome outcome);

private:
    void onReadyRead();
    void onMetaData();
    bool isRedirect() const;
    void onRedirected(const QUrl& to);
    void onFinished();
    // Writes what the reply has to the temporary file; why it could not, or empty.
    QString takeData();
    // Stops the transfer as failed, with the reason.
    void failNow(const QString& problem);
    void end(Outcome outcome, const QString& problem = {});

    QNetworkAccessManager& m_network;
    DownloadLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_part;
    QUrl m_url;
    QUrl m_current; // the address asked last: the first one, or the redirect followed
    QString m_target;
    bool m_cancelled = false;
    QString m_failure; // set when this side stopped the transfer
    Outcome m_outcome = Outcome::None;
    QString m_problem;
};

// The text of the message box that follows a download's outcome; empty for a cancel.
QString downloadOutcomeText(UpdateDownload::Outcome outcome);

// The operating system's answer to "is this computer connected to the internet?": false only when a
// network-information backend reports the network as disconnected; no backend, or one that cannot
// tell, counts as connected, since the answer is a hint and the download reports its own failure.
bool connectedToInternet();

} // namespace tl
