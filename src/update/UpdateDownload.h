// The download of the database update: one HTTP GET of the archive into the program folder.
//
// The body goes to a partial file beside the target (".Data_Update.zip.part") and is renamed to
// "Data_Update.zip" only when it is complete and proves what was asked for: all that was announced
// arrived and reached the disk (a body with no announced size counts once it ended without error), its
// size and SHA-256 are the caller's expectation where one was given, and the archive's entries pass the
// same check the next start applies. A partial body or an HTML page never carries the name the next
// start applies, even when the program is killed part-way.
//
// A download broken off (the connection lost, a stall, a server error, the program ended or killed)
// keeps its partial file and a small resume record beside it (".Data_Update.zip.part.json": the
// address, the body's validator, the bytes kept, the expectation), replaced whole through AtomicFile
// at most once per checkpoint interval while data arrives and once more when the download ends. The
// next download of the same address with the same expectation asks only for the rest ("Range: bytes=N-"
// with "If-Range: validator"); a 206 that starts at N is appended, anything else (a 200 from a server
// without ranges or for a changed file, a 416, a Content-Range that starts elsewhere) starts over from
// zero. A body without a validator (ETag or Last-Modified) cannot be resumed and is not kept. The
// partial file is held under an exclusive lock while a download writes it, so a second window on the
// same folder cannot write into it.
//
// The server is not trusted. Redirects are followed by this class, one request at a time (see
// judgeRedirect): at most maxRedirects, only to the same host, never from https down to http, never
// back to an address already asked. A server that sends nothing for the stall time-out fails the
// download, a body over the size cap is refused as soon as it is announced or reached, and one larger
// than the folder's free disk space as soon as it is announced, so it cannot fill the disk, and the
// reply keeps at most readBufferBytes unread, so a fast server cannot fill the memory either.
#pragma once

#include "core/Problem.h"
#include "core/UpdateApply.h" // UpdateCause, UpdateLimits
#include "core/UserData.h"    // folderWritable

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tl {

struct DownloadLimits {
    qint64 maxBytes = qint64(512) << 20; // the size cap of a body nothing was expected of
    // The most an expectation may give; a body expected of a size is capped at that size, and the
    // archive it is may unpack to this much.
    qint64 ceilingBytes = qint64(8) << 30;
    std::chrono::milliseconds stallTimeout{30000};
    int maxRedirects = 5;
    qint64 readBufferBytes = qint64(1) << 20; // what the reply holds before the disk takes it
    // How often, while data arrives, the partial file goes to the disk and the resume record follows
    // it: what a kill can lose.
    std::chrono::milliseconds checkpointInterval{1000};
};

// What the caller knows of the body before asking for it (a signed manifest gives both): its size in
// bytes and its SHA-256, the 32 bytes of the digest (not its hex text).
struct BodyExpectation {
    qint64 size = 0;
    QByteArray sha256;

    friend bool operator==(const BodyExpectation&, const BodyExpectation&) = default;
};

// The free space a download was refused for: the bytes it still had to receive and what the disk of
// the target's folder had free.
struct SpaceShortage {
    qint64 needed = 0;
    qint64 available = 0;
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
    FolderNotWritable, // no partial file beside the target; detail: the system's message
    AnotherDownload,   // another download (another window on the folder) is writing the partial file
    BadExpectation,    // an expectation of no size, or a SHA-256 that is not 32 bytes
    OverCeiling,       // an expectation larger than the limits' ceilingBytes
    NoDiskSpace,       // the rest of the body is larger than the folder's free space; see shortage()
    RedirectNotWeb,    // a redirect to no plain http or https address; detail: its target
    RedirectOtherHost, // detail: the redirect's target
    RedirectDowngrade, // from https down to http; detail: the redirect's target
    RedirectLoop,      // to an address asked already; detail: the redirect's target
    TooManyRedirects,  // more than the limits' maxRedirects
    TooLarge,          // more than the limits' maxBytes, announced or received
    SizeMismatch,      // the server announced another size than the expectation's; detail: that size
    BodyLonger,        // the body went on past the expectation's size
    BodyShorter,       // the body ended, without error and with no size announced, short of it
    DigestMismatch,    // the whole body's SHA-256 is not the expectation's; detail: the body's, in hex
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
// check (with limits) is the archive, whatever its content type; otherwise its first bytes and content
// type tell a web page from other bytes. Why it is no update archive goes to problem (none for the
// archive).
Arrival judgeArrival(const QByteArray& body, const QByteArray& contentType,
                     std::optional<Problem<DownloadProblem>>* problem = nullptr,
                     const UpdateLimits& limits = {});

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
        NoDiskSpace,       // the body does not fit the folder's free disk space (see shortage())
        Mismatch,          // the body is not the expected one: another size or SHA-256; nothing kept
        Refused,           // a signed edition's manifest or file was refused (see EditionDownload)
    };

    explicit UpdateDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setLimits(const DownloadLimits& limits) { m_limits = limits; }

    // Whether a complete body must be an update archive (the default) or is another of an edition's
    // files (its manifest, its delta), which the caller checks by its own means once it is in place.
    void setExpectsArchive(bool expectsArchive) { m_expectsArchive = expectsArchive; }
    const DownloadLimits& limits() const { return m_limits; }

    // Where the free space of a folder is read: its bytes free, or a negative number when unknown (the
    // check is then skipped). The system's by default; tests give their own.
    void setFreeSpaceSource(std::function<qint64(const QString& folder)> source)
    {
        m_freeSpace = std::move(source);
    }

    // Starts the GET of url into targetPath, resuming a broken-off download of the same address and
    // expectation. With an expectation the body must have its size and SHA-256; without one it is capped
    // at the limits' maxBytes. False, with the outcome and problem set and no signal, when it cannot
    // start: one is running, the address is not http(s), the expectation is unusable or over the
    // ceiling, the folder of targetPath cannot be written (FolderNotWritable), another download writes
    // there, or the expected body does not fit the disk (NoDiskSpace).
    // ExpectedSize starts at the expectation's size (else 0), ReceivedSize at 0.
    bool start(const QUrl& url, const QString& targetPath,
               const std::optional<BodyExpectation>& expectation = std::nullopt);
    // Web_DownloadCopyCancel: stops the download and removes what it received, kept parts included.
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

    // The whole body's size: the expectation's, else what the server announced (Content-Length, or the
    // total of a Content-Range); 0 while unknown.
    qint64 ExpectedSize = 0;
    // Bytes of the body received (and written) so far, counting those kept from an earlier download.
    qint64 ReceivedSize = 0;
    Outcome outcome() const { return m_outcome; }
    // What arrived, for NotAnArchive.
    Arrival arrival() const { return m_arrival; }
    // Why a download failed or what arrived is no archive; none otherwise.
    std::optional<Problem<DownloadProblem>> problem() const { return m_problem; }
    // The bytes an earlier download had kept and the server sent the rest of; 0 for a fresh body.
    qint64 resumedFrom() const { return m_resumedFrom; }
    // For NoDiskSpace.
    SpaceShortage shortage() const { return m_shortage; }
    const std::optional<BodyExpectation>& expectation() const { return m_expectation; }
    QUrl url() const { return m_url; }
    QString targetPath() const { return m_target; }

    // The partial file of a target and its resume record: hidden, beside it.
    static QString partPath(const QString& targetPath);
    static QString resumeRecordPath(const QString& targetPath);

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
    // The status and headers of the reply, once: whether its body is taken (a 200, or a 206 that goes
    // on from the kept bytes), started over, or refused. False when the transfer stops here.
    bool judgeBody();
    // A redirect the reply ended with: the next request, or why not.
    void followRedirect(const QUrl& to);
    void onFinished();
    // Puts a complete body under the target's name once it proves what was asked for.
    void keep(const QByteArray& contentType);
    // Writes what the reply has to the partial file; why it could not, or none.
    std::optional<Problem<DownloadProblem>> takeData();
    // Stops the transfer as failed, with the reason.
    void failNow(const Problem<DownloadProblem>& problem);
    void end(Outcome outcome, const std::optional<Problem<DownloadProblem>>& problem = {});

    // The partial file: opened and locked, or why not.
    std::optional<Problem<DownloadProblem>> openPart();
    // The bytes of the partial file a resume record vouches for; the rest is cut off.
    qint64 keptBytes();
    // Empties the partial file down to length bytes; the resume record goes when nothing is kept.
    bool cutPart(qint64 length);
    // Puts the partial file on the disk, then the resume record saying how much of it counts.
    void checkpoint();
    // Closes the partial file, keeping it with its record for the next download or removing both.
    void closePart(bool keepForResume);
    // Whether the rest of a body of total bytes fits the folder's free space (shortage() if not).
    bool fitsDisk(qint64 total);

    QNetworkAccessManager& m_network;
    DownloadLimits m_limits;
    std::function<qint64(const QString&)> m_freeSpace;
    QPointer<QNetworkReply> m_reply;
    int m_part = -1;               // the partial file, locked while open
    qint64 m_offset = 0;           // the kept bytes the requests ask the rest after
    QByteArray m_validator;        // of the body in the partial file: ETag or Last-Modified; empty: none
    bool m_bodyTaken = false;      // the current reply's body is written to the partial file
    bool m_startOver = false;      // the current reply is aborted to ask again from zero
    bool m_announcedTotal = false; // the server told the whole body's size
    qint64 m_resumedFrom = 0;
    QTimer m_checkpointTimer;
    std::optional<BodyExpectation> m_expectation;
    SpaceShortage m_shortage;
    QUrl m_url;
    QList<QUrl> m_chain; // the addresses asked: the first one, then each redirect followed
    QString m_target;
    bool m_cancelled = false;
    bool m_expectsArchive = true;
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
