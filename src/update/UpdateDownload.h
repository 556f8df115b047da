// The download of the database update: one HTTP GET of the archive into the program folder.
//
// The body goes to a temporary file beside the target (".Data_Update.zip-XXXXXX.part", or a file with no
// name at all where the system offers one, which a kill leaves nothing of) and is renamed to
// "Data_Update.zip" only when it is complete and is an update archive: all that was announced arrived
// and reached the disk (a body with no announced size counts once it ended without error), and the
// archive's entries pass the same check the next start applies. A partial archive or an HTML page
// never carries the name the next start applies, even when the program is killed part-way.
//
// The server is not trusted. Redirects are followed by this class, one request at a time (see
// judgeRedirect): at most maxRedirects, only to the same host, never from https down to http, never
// back to an address already asked. A server that sends nothing for the stall time-out fails the
// download, a body over the size cap is refused as soon as it is announced or reached, so it cannot
// fill the disk, and the reply keeps at most readBufferBytes unread, so a fast server cannot fill
// the memory either.
#pragma once

#include "core/Problem.h"
#include "core/UpdateApply.h" // UpdateCause
#include "core/UserData.h"    // folderWritable

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tl {

class AtomicFile;

struct DownloadLimits {
    qint64 maxBytes = qint64(512) << 20;
    std::chrono::milliseconds stallTimeout{30000};
    int maxRedirects = 5;
    qint64 readBufferBytes = qint64(1) << 20; // what the reply holds before the disk takes it
};

// Whether a redirect from the last address asked to another is followed. chain holds the addresses
// asked so far, the first one first; to is the redirect's target, resolved against the last one.
// Only the host decides, compared whole and without case: "evil-example.ru" is not "example.ru", nor
// is "example.ru.evil". The port may change, since the same host is the same publisher and moving
// from http to https changes it; the scheme may go from http up to https, never down.
enum class RedirectVerdict {
    Follow,
    NotWeb,    // not a plain http or https address (another scheme, user info, no host)
    OtherHost, // another host
    Downgrade, // from https to http
    Loop,      // an address already asked
    TooMany,   // maxRedirects were followed already
};
RedirectVerdict judgeRedirect(const QList<QUrl>& chain, const QUrl& to, int maxRedirects);

// Why a download failed, or why a whole body is no update archive. The figures a problem is told with
// (a limit, the sizes, the body's size, the target) are the download's own; the detail holds the rest.
enum class DownloadProblem {
    Running,           // start() while a download runs
    NotWebAddress,     // detail: the address as given, or the parser's message when it does not parse
    FolderNotWritable, // no temporary file beside the target; detail: the system's message
    RedirectNotWeb,    // a redirect to no plain http or https address; detail: its target
    RedirectOtherHost, // detail: the redirect's target
    RedirectDowngrade, // from https down to http; detail: the redirect's target
    RedirectLoop,      // to an address asked already; detail: the redirect's target
    TooManyRedirects,  // more than the limits' maxRedirects
    TooLarge,          // more than the limits' maxBytes, announced or received
    NotWritten,        // the temporary file refused data or its sync; detail: the system's message
    NotReadBack,       // the complete body could not be mapped for its check; detail: the system's message
    NotRenamed,        // the archive could not take the target's name
    HttpStatus,        // a status other than 200; detail: the status code
    NoHttpStatus,      // the reply ended without error and without a status
    Stalled,           // nothing arrived for the limits' stall time-out
    NetworkError,      // detail: the client's message
    Incomplete,        // ReceivedSize is not the announced ExpectedSize, or nothing arrived
    HtmlPage,          // a web page of arrival().bytes
    NotZip,            // arrival().bytes that are no whole ZIP archive
    NoDatabase,        // a ZIP archive without Data_Update.dat
    ArchiveRefused,    // a ZIP archive the apply refuses, for arrival().refusal; detail: the refusal's
};

// What a complete body turned out to be when it is no update archive.
struct Arrival {
    enum class Kind {
        Archive,     // an update archive
        HtmlPage,    // a web page (an error or login page a server or a proxy answers with)
        NotZip,      // bytes that are no whole ZIP archive: another file, or an archive cut short
        NotAnUpdate, // a ZIP archive whose entries the apply would refuse
    };
    Kind kind = Kind::Archive;
    qint64 bytes = 0; // the size of the body
    std::optional<UpdateCause> refusal; // for NotAnUpdate, why the apply would refuse the archive
};
// Judges a complete body: a whole ZIP archive holding "Data_Update.dat" whose entries pass the apply's
// check is the archive, whatever its content type; otherwise its first bytes and content type tell a
// web page from other bytes. Why it is no update archive goes to problem (none for the archive).
Arrival judgeArrival(const QByteArray& body, const QByteArray& contentType,
                     std::optional<Problem<DownloadProblem>>* problem = nullptr);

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
        NotAnArchive,      // a whole body arrived but it is no update archive (see arrival()); nothing kept
    };

    explicit UpdateDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setLimits(const DownloadLimits& limits) { m_limits = limits; }
    const DownloadLimits& limits() const { return m_limits; }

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
    // What arrived, for NotAnArchive.
    Arrival arrival() const { return m_arrival; }
    // Why a download failed or what arrived is no archive; none otherwise.
    std::optional<Problem<DownloadProblem>> problem() const { return m_problem; }
    QUrl url() const { return m_url; }
    QString targetPath() const { return m_target; }

Q_SIGNALS:
    // Web_DownloadCopyProgress, after the two sizes are updated.
    void progress(qint64 received, qint64 expected);
    // Web_DownloadFileDone, or the end of a cancelled download (outcome Cancelled).
    void finished(tl::UpdateDownload::Outcome outcome);

private:
    void request(const QUrl& url);
    void onReadyRead();
    void onMetaData();
    bool isRedirect() const;
    // A redirect the reply ended with: the next request, or why not.
    void followRedirect(const QUrl& to);
    void onFinished();
    // Puts a complete body under the target's name once it proves an update archive.
    void keep(const QByteArray& contentType);
    // Writes what the reply has to the temporary file; why it could not, or none.
    std::optional<Problem<DownloadProblem>> takeData();
    // Stops the transfer as failed, with the reason.
    void failNow(const Problem<DownloadProblem>& problem);
    void end(Outcome outcome, const std::optional<Problem<DownloadProblem>>& problem = {});

    QNetworkAccessManager& m_network;
    DownloadLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<AtomicFile> m_part;
    QUrl m_url;
    QList<QUrl> m_chain; // the addresses asked: the first one, then each redirect followed
    QString m_target;
    bool m_cancelled = false;
    std::optional<Problem<DownloadProblem>> m_failure; // set when this side stopped the transfer
    Outcome m_outcome = Outcome::None;
    Arrival m_arrival;
    std::optional<Problem<DownloadProblem>> m_problem;
};

// The operating system's answer to "is this computer connected to the internet?": false only when a
// network-information backend reports the network as disconnected; no backend, or one that cannot
// tell, counts as connected, since the answer is a hint and the download reports its own failure.
bool connectedToInternet();

} // namespace tl
