#include "update/UpdateDownload.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace tl {
namespace {

// A download killed part-way by an earlier version of the program left a temporary file under a name
// of its own; one untouched this long is no running one's.
constexpr qint64 kStalePartSeconds = 600;

void removeStaleParts(const QString& target)
{
    const QFileInfo info(target);
    QDir folder(info.absolutePath());
    const QStringList names = folder.entryList(
        {QStringLiteral(".") + info.fileName() + QStringLiteral("-*.part")}, QDir::Files | QDir::Hidden);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& name : names) {
        if (QFileInfo(folder.filePath(name)).lastModified().secsTo(now) > kStalePartSeconds)
            QFile::remove(folder.filePath(name));
    }
}

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (isHttps(url) || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0);
}

// Two addresses ask for the same thing: the default port written out or not, a fragment (never sent)
// or not.
bool sameAddress(const QUrl& a, const QUrl& b)
{
    const auto key = [](const QUrl& u) {
        return std::tuple{u.scheme().toLower(), u.host(QUrl::FullyEncoded).toLower(),
                          u.port(isHttps(u) ? 443 : 80), u.path(QUrl::FullyEncoded),
                          u.query(QUrl::FullyEncoded)};
    };
    return key(a) == key(b);
}

// The status codes whose Location is followed; any other 3xx is a failure.
bool followsLocation(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A body that a web server or a proxy sends in place of a file: declared as HTML, or beginning (after
// a byte order mark and blanks) with a tag.
bool looksLikeHtml(QByteArrayView body, const QByteArray& contentType)
{
    if (contentType.trimmed().toLower().startsWith("text/html"))
        return true;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    while (!body.isEmpty() &&
           (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' || body.front() == '\n'))
        body = body.sliced(1);
    return body.startsWith('<');
}

// The archive the apply looks for, at the top of the archive.
constexpr char kDatabaseEntry[] = "Data_Update.dat";

// True when libzip reads the bytes as a whole, consistent ZIP archive; hasDatabase then says whether it
// holds the database entry.
bool readsAsZip(const QByteArray& body, bool& hasDatabase)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(body.constData(), zip_uint64_t(body.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (source && !archive)
        zip_source_free(source);
    zip_error_fini(&error);
    if (!archive)
        return false;
    hasDatabase = zip_name_locate(archive, kDatabaseEntry, ZIP_FL_NOCASE | ZIP_FL_ENC_RAW) >= 0;
    zip_discard(archive);
    return true;
}

// Why a redirect the rule refuses is not followed; the target is the detail.
Problem<DownloadProblem> redirectProblem(RedirectVerdict verdict, const QUrl& to)
{
    DownloadProblem kind = DownloadProblem::RedirectNotWeb;
    switch (verdict) {
    case RedirectVerdict::Follow:
    case RedirectVerdict::NotWeb:
        break;
    case RedirectVerdict::OtherHost:
        kind = DownloadProblem::RedirectOtherHost;
        break;
    case RedirectVerdict::Downgrade:
        kind = DownloadProblem::RedirectDowngrade;
        break;
    case RedirectVerdict::Loop:
        kind = DownloadProblem::RedirectLoop;
        break;
    case RedirectVerdict::TooMany:
        kind = DownloadProblem::TooManyRedirects;
        break;
    }
    return {kind, to.toString()};
}

// What a resume record holds: which body the partial file begins with and how much of it counts.
struct ResumeRecord {
    QString url;
    QByteArray validator;
    qint64 kept = 0;
    std::optional<BodyExpectation> expectation;
};

QByteArray recordBytes(const ResumeRecord& r)
{
    QJsonObject o{{QStringLiteral("url"), r.url},
                  {QStringLiteral("validator"), QString::fromLatin1(r.validator)},
                  {QStringLiteral("kept"), r.kept}};
    if (r.expectation) {
        o.insert(QStringLiteral("size"), r.expectation->size);
        o.insert(QStringLiteral("sha256"), QString::fromLatin1(r.expectation->sha256.toHex()));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A record that does not read whole is no record: the partial file then starts over.
std::optional<ResumeRecord> readRecord(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.read(64 * 1024)).object();
    ResumeRecord r;
    r.url = o.value(QStringLiteral("url")).toString();
    r.validator = o.value(QStringLiteral("validator")).toString().toLatin1();
    r.kept = o.value(QStringLiteral("kept")).toInteger(-1);
    if (o.contains(QStringLiteral("size")))
        r.expectation =
            BodyExpectation{o.value(QStringLiteral("size")).toInteger(-1),
                            QByteArray::fromHex(o.value(QStringLiteral("sha256")).toString().toLatin1())};
    // The validator goes into a request header as it stands: no control characters.
    const bool printable = std::all_of(r.validator.cbegin(), r.validator.cend(),
                                       [](char c) { return uchar(c) >= 0x20 && uchar(c) != 0x7F; });
    if (r.url.isEmpty() || r.validator.isEmpty() || !printable || r.kept <= 0)
        return std::nullopt;
    return r;
}

// The validator If-Range may carry: a strong ETag, else Last-Modified; none for a body that has
// neither (a weak ETag may not be used for a range).
QByteArray validatorOf(const QNetworkReply& reply)
{
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return reply.rawHeader("Last-Modified").trimmed();
}

// "bytes FIRST-LAST/TOTAL", TOTAL "*" when the server does not tell (-1).
struct ContentRange {
    qint64 first = -1, last = -1, total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray& header)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return std::nullopt;
    ContentRange r;
    bool okFirst = false, okLast = false, okTotal = true;
    r.first = range.left(dash).toLongLong(&okFirst);
    r.last = range.mid(dash + 1, slash - dash - 1).toLongLong(&okLast);
    const QByteArray total = range.mid(slash + 1);
    if (total != "*")
        r.total = total.toLongLong(&okTotal);
    if (!okFirst || !okLast || !okTotal || r.first < 0 || r.last < r.first ||
        (r.total >= 0 && r.last >= r.total))
        return std::nullopt;
    return r;
}

// Whether a download that ended this way keeps its partial file for the next one: it broke off for a
// cause outside the body (the network, the server, this disk), so the bytes it has are still good.
bool keepsPart(UpdateDownload::Outcome outcome, const std::optional<Problem<DownloadProblem>>& problem)
{
    if (outcome == UpdateDownload::Outcome::NoDiskSpace)
        return true;
    return outcome == UpdateDownload::Outcome::Failed &&
           !(problem && problem->kind == DownloadProblem::TooLarge);
}

} // namespace

RedirectVerdict judgeRedirect(const QList<QUrl>& chain, const QUrl& to, int maxRedirects)
{
    if (chain.isEmpty() || !isWebAddress(to) || !to.userInfo().isEmpty())
        return RedirectVerdict::NotWeb;
    const QUrl& from = chain.last();
    // The whole host, not a part of it: a suffix or prefix test lets "evil-example.ru" pass for
    // "example.ru".
    if (to.host(QUrl::FullyEncoded).compare(from.host(QUrl::FullyEncoded), Qt::CaseInsensitive) != 0)
        return RedirectVerdict::OtherHost;
    if (isHttps(from) && !isHttps(to))
        return RedirectVerdict::Downgrade;
    for (const QUrl& asked : chain) {
        if (sameAddress(asked, to))
            return RedirectVerdict::Loop;
    }
    if (chain.size() - 1 >= maxRedirects)
        return RedirectVerdict::TooMany;
    return RedirectVerdict::Follow;
}

Arrival judgeArrival(const QByteArray& body, const QByteArray& contentType,
                     std::optional<Problem<DownloadProblem>>* problem, const UpdateLimits& limits)
{
    Arrival arrival;
    arrival.bytes = body.size();
    std::optional<Problem<DownloadProblem>> why;
    bool hasDatabase = false;
    if (!readsAsZip(body, hasDatabase)) {
        // Judged by its bytes first: a good archive sent as "text/html" is still the archive.
        const bool html = looksLikeHtml(body, contentType);
        arrival.kind = html ? Arrival::Kind::HtmlPage : Arrival::Kind::NotZip;
        why = {html ? DownloadProblem::HtmlPage : DownloadProblem::NotZip, {}};
    } else if (!hasDatabase) {
        arrival.kind = Arrival::Kind::NotAnUpdate;
        why = {DownloadProblem::NoDatabase, {}};
    } else if (auto refused = updateArchiveProblem(body, limits)) {
        arrival.kind = Arrival::Kind::NotAnUpdate;
        why = {DownloadProblem::ArchiveRefused, refused->detail};
        arrival.refusal = std::move(refused);
    }
    if (problem)
        *problem = why;
    return arrival;
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_network(network), m_freeSpace([](const QString& folder) -> qint64 {
          const QStorageInfo storage(folder);
          return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
      })
{
    m_checkpointTimer.setSingleShot(true);
    connect(&m_checkpointTimer, &QTimer::timeout, this, &UpdateDownload::checkpoint);
}

UpdateDownload::~UpdateDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        // The program ends during the download: what arrived waits for the next one.
        if (m_bodyTaken && !m_cancelled && !m_startOver)
            checkpoint();
        closePart(true);
    }
}

QString UpdateDownload::partPath(const QString& targetPath)
{
    const QFileInfo info(targetPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

QString UpdateDownload::resumeRecordPath(const QString& targetPath)
{
    return partPath(targetPath) + QStringLiteral(".json");
}

bool UpdateDownload::start(const QUrl& url, const QString& targetPath,
                           const std::optional<BodyExpectation>& expectation)
{
    if (m_reply) {
        m_problem = {DownloadProblem::Running, {}};
        return false;
    }
    ExpectedSize = 0;
    ReceivedSize = 0;
    m_cancelled = false;
    m_failure.reset();
    m_problem.reset();
    m_outcome = Outcome::None;
    m_arrival = {};
    m_shortage = {};
    m_resumedFrom = 0;
    m_offset = 0;
    m_validator.clear();
    m_bodyTaken = false;
    m_startOver = false;
    m_expectation = expectation;
    m_url = url;
    m_chain = {url};
    m_target = targetPath;

    const auto refuse = [this](Outcome outcome, const Problem<DownloadProblem>& problem) {
        m_outcome = outcome;
        m_problem = problem;
        return false;
    };
    if (!isWebAddress(url)) {
        // An address that does not parse has no text of its own; the parser says what it was.
        return refuse(Outcome::Failed,
                      {DownloadProblem::NotWebAddress, url.isValid() ? url.toString() : url.errorString()});
    }
    if (expectation) {
        if (expectation->size <= 0 || expectation->sha256.size() != 32)
            return refuse(Outcome::Failed, {DownloadProblem::BadExpectation, {}});
        if (expectation->size > m_limits.ceilingBytes)
            return refuse(Outcome::Failed, {DownloadProblem::OverCeiling, {}});
        ExpectedSize = expectation->size;
    }

    removeStaleParts(targetPath);
    if (const auto why = openPart()) {
        return refuse(why->kind == DownloadProblem::FolderNotWritable ? Outcome::FolderNotWritable
                                                                      : Outcome::Failed,
                      *why);
    }
    m_offset = keptBytes();
    if (m_offset < 0) {
        const auto why = Problem<DownloadProblem>{DownloadProblem::NotWritten, systemErrorText(errno)};
        closePart(false);
        return refuse(Outcome::Failed, why);
    }
    // Checked first when the size is known before asking: nothing is asked that cannot be kept.
    if (expectation && !fitsDisk(expectation->size)) {
        closePart(true);
        return refuse(Outcome::NoDiskSpace, {DownloadProblem::NoDiskSpace, {}});
    }

    request(url);
    return true;
}

std::optional<Problem<DownloadProblem>> UpdateDownload::openPart()
{
    // Not followed if it is a link: the partial file is this program's own.
    m_part = ::open(QFile::encodeName(partPath(m_target)).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_part < 0)
        return Problem<DownloadProblem>{DownloadProblem::FolderNotWritable, systemErrorText(errno)};
    // One writer at a time: a second window on the folder would interleave its body with this one's.
    // The lock goes with the process, so a killed download leaves none.
    if (::flock(m_part, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_part);
        m_part = -1;
        return Problem<DownloadProblem>{DownloadProblem::AnotherDownload, {}};
    }
    return std::nullopt;
}

qint64 UpdateDownload::keptBytes()
{
    struct stat st {};
    if (::fstat(m_part, &st) != 0)
        return -1;
    const std::optional<ResumeRecord> record = readRecord(resumeRecordPath(m_target));
    // The record speaks for the partial file only when it is of this address and expectation and the
    // file holds at least what it says was kept; the bytes after that reached the file after the last
    // checkpoint and are not known to be whole.
    const qint64 cap = m_expectation ? m_expectation->size : m_limits.maxBytes;
    const bool usable = record && record->url == m_url.toString(QUrl::FullyEncoded) &&
                        record->expectation == m_expectation && record->kept <= qint64(st.st_size) &&
                        record->kept < cap;
    const qint64 kept = usable ? record->kept : 0;
    if (!cutPart(kept))
        return -1;
    if (kept > 0)
        m_validator = record->validator;
    return kept;
}

bool UpdateDownload::cutPart(qint64 length)
{
    // The record goes first: a kill in between leaves a partial file no record vouches for.
    if (length == 0)
        QFile::remove(resumeRecordPath(m_target));
    return ::ftruncate(m_part, length) == 0 && ::lseek(m_part, length, SEEK_SET) == length;
}

void UpdateDownload::checkpoint()
{
    m_checkpointTimer.stop();
    if (m_part < 0 || m_validator.isEmpty() || ReceivedSize <= 0 || !m_bodyTaken)
        return;
    // The bytes the record counts are on the disk before the record says so.
    if (::fsync(m_part) != 0)
        return;
    replaceFile(resumeRecordPath(m_target),
                recordBytes({m_url.toString(QUrl::FullyEncoded), m_validator, ReceivedSize, m_expectation}),
                0600);
}

void UpdateDownload::closePart(bool keepForResume)
{
    m_checkpointTimer.stop();
    if (m_part < 0)
        return;
    ::close(m_part);
    m_part = -1;
    if (!keepForResume || !QFileInfo::exists(resumeRecordPath(m_target))) {
        QFile::remove(resumeRecordPath(m_target));
        QFile::remove(partPath(m_target));
    }
}

bool UpdateDownload::fitsDisk(qint64 total)
{
    const qint64 needed = total - ReceivedSize - (m_bodyTaken ? 0 : m_offset);
    const qint64 available = m_freeSpace ? m_freeSpace(QFileInfo(m_target).absolutePath()) : -1;
    if (needed <= 0 || available < 0 || needed <= available)
        return true;
    m_shortage = {needed, available};
    return false;
}

void UpdateDownload::request(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request each (followRedirect): the client's user-verified
    // policy fails on the second redirect and can count a body twice.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(m_limits.stallTimeout.count()));
    // The body as it is stored: a compressed transfer would make the received count differ from the
    // announced size, and a range of it would not be a range of the file.
    request.setRawHeader("Accept-Encoding", "identity");
    // The rest of the kept body, if it is still the same; a server that finds it changed sends it all.
    if (m_offset > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + '-');
        request.setRawHeader("If-Range", m_validator);
    }
    // HTTP/1.1 only: the read buffer bound below is what holds the memory, and it is measured on that
    // protocol; one file gains nothing from HTTP/2's streams.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_bodyTaken = false;
    m_announcedTotal = false;
    m_reply = m_network.get(request);
    // Unbounded, the client reads the socket as fast as the server sends and holds what this side has
    // not taken yet: hundreds of megabytes before the cap is reached.
    m_reply->setReadBufferSize(m_limits.readBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::onMetaData);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
}

void UpdateDownload::cancel()
{
    if (!m_reply || m_cancelled || m_failure)
        return;
    m_cancelled = true;
    m_reply->abort();
}

void UpdateDownload::failNow(const Problem<DownloadProblem>& problem)
{
    if (m_failure || m_cancelled)
        return;
    m_failure = problem;
    m_reply->abort();
}

void UpdateDownload::followRedirect(const QUrl& to)
{
    if (const RedirectVerdict verdict = judgeRedirect(m_chain, to, m_limits.maxRedirects);
        verdict != RedirectVerdict::Follow) {
        end(Outcome::Failed, redirectProblem(verdict, to));
        return;
    }
    m_chain.append(to);
    // Nothing of a redirect's own body is kept (takeData); the next request asks for the same range.
    ExpectedSize = m_expectation ? m_expectation->size : 0;
    ReceivedSize = 0;
    request(to);
}

void UpdateDownload::onMetaData()
{
    if (m_failure || m_cancelled || m_startOver || isRedirect())
        return;
    judgeBody();
}

bool UpdateDownload::judgeBody()
{
    if (m_bodyTaken)
        return true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool announced = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    // The announced size of the whole body. Without a Content-Length the client reports the bytes it
    // has as the total once the body ends, which would make a body cut short look complete.
    qint64 total = 0;
    if (m_offset > 0 && status == 206) {
        const auto range = parseContentRange(m_reply->rawHeader("Content-Range"));
        const QByteArray validator = validatorOf(*m_reply);
        // The rest of another body, or of this one from elsewhere: the kept bytes cannot be used.
        if (!range || range->first != m_offset || (range->total >= 0 && range->last != range->total - 1) ||
            (!validator.isEmpty() && validator != m_validator)) {
            m_startOver = true;
            m_reply->abort();
            return false;
        }
        total = range->total >= 0 ? range->total : announced ? m_offset + length : 0;
        ReceivedSize = m_offset;
        m_resumedFrom = m_offset;
    } else if (m_offset > 0 && status == 416) {
        // Its body is a few words; the reply ends by itself and is asked again from zero then.
        m_startOver = true;
        return false;
    } else if (status == 200) {
        // The whole body, from its first byte: a server without ranges, or one whose file changed.
        if (m_offset > 0 && !cutPart(0)) {
            failNow({DownloadProblem::NotWritten, systemErrorText(errno)});
            return false;
        }
        m_offset = 0;
        m_validator = validatorOf(*m_reply);
        total = announced && length > 0 ? length : 0;
    } else {
        return true; // judged when the reply ends
    }
    m_bodyTaken = true;
    m_announcedTotal = total > 0;
    if (m_expectation) {
        if (total != 0 && total != m_expectation->size) {
            failNow({DownloadProblem::SizeMismatch, QString::number(total)});
            return false;
        }
    } else if (total > 0) {
        ExpectedSize = total;
        if (ExpectedSize > m_limits.maxBytes) {
            failNow({DownloadProblem::TooLarge, {}});
            return false;
        }
    }
    if (ExpectedSize > 0 && !fitsDisk(ExpectedSize)) {
        failNow({DownloadProblem::NoDiskSpace, {}});
        return false;
    }
    return true;
}

bool UpdateDownload::isRedirect() const
{
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3;
}

void UpdateDownload::onReadyRead()
{
    if (m_failure || m_cancelled || m_startOver)
        return;
    if (const auto why = takeData())
        failNow(*why);
}

std::optional<Problem<DownloadProblem>> UpdateDownload::takeData()
{
    // A redirect's own body is not the archive.
    if (isRedirect() || !m_reply->isOpen() || m_startOver)
        return {};
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return {};
    // The body of an error status is not the archive either, and must not follow the kept bytes.
    if (!judgeBody() || !m_bodyTaken)
        return {};
    if (m_expectation && ReceivedSize + data.size() > m_expectation->size)
        return Problem<DownloadProblem>{DownloadProblem::BodyLonger, {}};
    if (!m_expectation && ReceivedSize + data.size() > m_limits.maxBytes)
        return Problem<DownloadProblem>{DownloadProblem::TooLarge, {}};
    // Handed to the system at once, so a full disk shows at the write that meets it.
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(m_part, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Problem<DownloadProblem>{DownloadProblem::NotWritten,
                                            systemErrorText(n < 0 ? errno : ENOSPC)};
        done += n;
    }
    // Web_DownloadCopyProgress. The count is taken here rather than from the reply's progress
    // signal, which the client holds back within its first 100 ms and so may never send.
    ReceivedSize += data.size();
    if (!m_validator.isEmpty() && !m_checkpointTimer.isActive())
        m_checkpointTimer.start(m_limits.checkpointInterval);
    Q_EMIT progress(ReceivedSize, ExpectedSize);
    return {};
}

void UpdateDownload::onFinished()
{
    // What is left after the last readyRead.
    if (!m_failure && !m_cancelled && !m_startOver) {
        // takeData may also have stopped the transfer itself (failNow), which it does not return.
        if (auto why = takeData())
            m_failure = why;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_cancelled) {
        end(Outcome::Cancelled);
        return;
    }
    if (m_failure) {
        Outcome outcome = Outcome::Failed;
        if (m_failure->kind == DownloadProblem::SizeMismatch ||
            m_failure->kind == DownloadProblem::BodyLonger)
            outcome = Outcome::Mismatch;
        else if (m_failure->kind == DownloadProblem::NoDiskSpace)
            outcome = Outcome::NoDiskSpace;
        end(outcome, m_failure);
        return;
    }
    if (m_startOver) {
        // Once per download: the new request carries no range, so it cannot come back here.
        m_startOver = false;
        if (!cutPart(0)) {
            end(Outcome::Failed,
                Problem<DownloadProblem>{DownloadProblem::NotWritten, systemErrorText(errno)});
            return;
        }
        m_offset = 0;
        m_validator.clear();
        m_chain = {m_url};
        ExpectedSize = m_expectation ? m_expectation->size : 0;
        ReceivedSize = 0;
        request(m_url);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (followsLocation(status) && reply->error() == QNetworkReply::NoError) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!location.isEmpty()) {
            followRedirect(m_chain.last().resolved(location));
            return;
        }
    }
    const int bodyStatus = m_resumedFrom > 0 ? 206 : 200;
    if (status != 0 && status != bodyStatus) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::HttpStatus, QString::number(status)});
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The transfer time-out aborts the reply as if it were cancelled; a cancel by the user ended above.
        const bool stalled = reply->error() == QNetworkReply::OperationCanceledError;
        end(Outcome::Failed,
            Problem<DownloadProblem>{stalled ? DownloadProblem::Stalled : DownloadProblem::NetworkError,
                                     stalled ? QString() : reply->errorString()});
        return;
    }
    if (status != bodyStatus) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NoHttpStatus, {}});
        return;
    }
    // Web_DownloadFileDone: complete only when something arrived and, where a size was announced,
    // exactly that much. A body sent without a size (chunked, or ended by closing the connection)
    // ended without an error; whether it is whole the checks below tell: the expectation's size, or
    // the archive check, as a ZIP archive cut short loses the directory at its end.
    if (m_expectation && ReceivedSize != m_expectation->size && !m_announcedTotal) {
        end(Outcome::Mismatch, Problem<DownloadProblem>{DownloadProblem::BodyShorter, {}});
        return;
    }
    if (ReceivedSize == 0 || (ExpectedSize != 0 && ReceivedSize != ExpectedSize)) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::Incomplete, {}});
        return;
    }
    keep(reply->rawHeader("Content-Type"));
}

void UpdateDownload::keep(const QByteArray& contentType)
{
    m_checkpointTimer.stop();
    // Read through a mapping: the file's pages, not a copy of up to the whole body in memory. The
    // whole file is read, the bytes kept from an earlier download too.
    struct stat st {};
    const qint64 size = ::fstat(m_part, &st) == 0 ? qint64(st.st_size) : -1;
    void* mapped =
        size == ReceivedSize ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, m_part, 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        const int failure = size == ReceivedSize ? errno : EIO;
        end(Outcome::Failed,
            Problem<DownloadProblem>{DownloadProblem::NotReadBack, systemErrorText(failure)});
        return;
    }
    const QByteArray body = QByteArray::fromRawData(static_cast<const char*>(mapped), size);
    std::optional<Problem<DownloadProblem>> why;
    Outcome refused = Outcome::None;
    if (m_expectation) {
        const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
        if (digest != m_expectation->sha256) {
            refused = Outcome::Mismatch;
            why = {DownloadProblem::DigestMismatch, QString::fromLatin1(digest.toHex())};
        }
    }
    if (refused == Outcome::None && m_expectsArchive) {
        // A body vouched for by its size and digest may unpack to the ceiling; one nothing was expected
        // of, to what the apply takes by default.
        UpdateLimits unpack;
        if (m_expectation)
            unpack.maxUnpackedBytes = m_limits.ceilingBytes;
        m_arrival = judgeArrival(body, contentType, &why, unpack);
        if (m_arrival.kind != Arrival::Kind::Archive)
            refused = Outcome::NotAnArchive;
    }
    ::munmap(mapped, size_t(size));
    if (refused != Outcome::None) {
        end(refused, why);
        return;
    }
    // On the disk before it takes the archive's name, so a crash cannot leave the name on lost data.
    if (::fsync(m_part) != 0) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NotWritten, systemErrorText(errno)});
        return;
    }
    // A body without an announced size is known whole now; the sizes then agree, as they do for one
    // with a size.
    if (ExpectedSize == 0) {
        ExpectedSize = ReceivedSize;
        Q_EMIT progress(ReceivedSize, ExpectedSize);
    }
    // A partial file is the owner's alone; the archive is read as any file of the installation. Put in
    // place in one step, replacing an older archive, and the folder's entry then goes to the disk; the
    // resume record goes last, so a kill in between leaves a record with no partial file to speak for.
    if (::fchmod(m_part, 0644) != 0 || renameOver(partPath(m_target), m_target) != 0) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NotRenamed, {}});
        return;
    }
    syncFolder(QFileInfo(m_target).absolutePath());
    ::close(m_part);
    m_part = -1;
    QFile::remove(resumeRecordPath(m_target));
    end(Outcome::Complete);
}

void UpdateDownload::end(Outcome outcome, const std::optional<Problem<DownloadProblem>>& problem)
{
    // A download broken off keeps what arrived, with a record saying how much of it counts; every
    // other ending removes the partial file, unless it became the archive.
    const bool keepForResume = m_part >= 0 && keepsPart(outcome, problem);
    if (keepForResume)
        checkpoint();
    closePart(keepForResume);
    m_outcome = outcome;
    m_problem = problem;
    Q_EMIT finished(outcome);
}

bool connectedToInternet()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace tl
