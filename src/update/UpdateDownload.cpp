#include "update/UpdateDownload.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace tl {
namespace {

// A download killed part-way leaves its temporary file; one untouched this long is no running one's.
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
                     std::optional<Problem<DownloadProblem>>* problem)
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
    } else if (auto refused = updateArchiveProblem(body)) {
        arrival.kind = Arrival::Kind::NotAnUpdate;
        why = {DownloadProblem::ArchiveRefused, refused->detail};
        arrival.refusal = std::move(refused);
    }
    if (problem)
        *problem = why;
    return arrival;
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_network(network)
{
}

UpdateDownload::~UpdateDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool UpdateDownload::start(const QUrl& url, const QString& targetPath)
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
    m_url = url;
    m_chain = {url};
    m_target = targetPath;

    if (!isWebAddress(url)) {
        m_outcome = Outcome::Failed;
        // An address that does not parse has no text of its own; the parser says what it was.
        m_problem = {DownloadProblem::NotWebAddress, url.isValid() ? url.toString() : url.errorString()};
        return false;
    }

    removeStaleParts(targetPath);
    // Under ".<name>-XXXXXX.part" beside the target, which the clean-up above knows.
    m_part = std::make_unique<AtomicFile>(targetPath);
    if (!m_part->open()) {
        m_outcome = Outcome::FolderNotWritable;
        m_problem = {DownloadProblem::FolderNotWritable, m_part->errorString()};
        m_part.reset();
        return false;
    }

    request(url);
    return true;
}

void UpdateDownload::request(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request each (followRedirect): the client's user-verified
    // policy fails on the second redirect and can count a body twice.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(m_limits.stallTimeout.count()));
    // The body as it is stored: a compressed transfer would make the received count differ from the
    // announced size.
    request.setRawHeader("Accept-Encoding", "identity");
    // HTTP/1.1 only: the read buffer bound below is what holds the memory, and it is measured on that
    // protocol; one file gains nothing from HTTP/2's streams.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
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
    // Nothing of a redirect's own body is kept (takeData), but the next body starts a clean file all
    // the same.
    ExpectedSize = 0;
    ReceivedSize = 0;
    if (!m_part->rewind()) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NotWritten, m_part->errorString()});
        return;
    }
    request(to);
}

void UpdateDownload::onMetaData()
{
    if (m_failure || m_cancelled || isRedirect())
        return;
    // The announced size is the Content-Length header. Without one the client reports the bytes it
    // has as the total once the body ends, which would make a body cut short look complete.
    if (ExpectedSize == 0) {
        bool announced = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && length > 0)
            ExpectedSize = length;
    }
    if (ExpectedSize > m_limits.maxBytes)
        failNow({DownloadProblem::TooLarge, {}});
}

bool UpdateDownload::isRedirect() const
{
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3;
}

void UpdateDownload::onReadyRead()
{
    if (m_failure || m_cancelled)
        return;
    if (const auto why = takeData())
        failNow(*why);
}

std::optional<Problem<DownloadProblem>> UpdateDownload::takeData()
{
    // A redirect's own body is not the archive.
    if (isRedirect() || !m_reply->isOpen())
        return {};
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return {};
    if (ReceivedSize + data.size() > m_limits.maxBytes)
        return Problem<DownloadProblem>{DownloadProblem::TooLarge, {}};
    // Handed to the system at once, so a full disk shows at the write that meets it.
    if (m_part->write(data) != data.size())
        return Problem<DownloadProblem>{DownloadProblem::NotWritten, m_part->errorString()};
    // Web_DownloadCopyProgress. The count is taken here rather than from the reply's progress
    // signal, which the client holds back within its first 100 ms and so may never send.
    ReceivedSize += data.size();
    Q_EMIT progress(ReceivedSize, ExpectedSize);
    return {};
}

void UpdateDownload::onFinished()
{
    // What is left after the last readyRead.
    if (!m_failure && !m_cancelled)
        m_failure = takeData();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_cancelled) {
        end(Outcome::Cancelled);
        return;
    }
    if (m_failure) {
        end(Outcome::Failed, m_failure);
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
    if (status != 0 && status != 200) {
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
    if (status != 200) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NoHttpStatus, {}});
        return;
    }
    // Web_DownloadFileDone: complete only when something arrived and, where a size was announced,
    // exactly that much. A body sent without a size (chunked, or ended by closing the connection)
    // ended without an error; whether it is whole the archive check below tells, as a ZIP archive
    // cut short loses the directory at its end.
    if (ReceivedSize == 0 || (ExpectedSize != 0 && ReceivedSize != ExpectedSize)) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::Incomplete, {}});
        return;
    }
    keep(reply->rawHeader("Content-Type"));
}

void UpdateDownload::keep(const QByteArray& contentType)
{
    // Read through a mapping: the file's pages, not a copy of up to the whole cap in memory.
    struct stat st {};
    const qint64 size = ::fstat(m_part->handle(), &st) == 0 ? qint64(st.st_size) : -1;
    void* mapped = size == ReceivedSize
                       ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, m_part->handle(), 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        const int failure = size == ReceivedSize ? errno : EIO;
        end(Outcome::Failed,
            Problem<DownloadProblem>{DownloadProblem::NotReadBack, systemErrorText(failure)});
        return;
    }
    std::optional<Problem<DownloadProblem>> why;
    m_arrival =
        judgeArrival(QByteArray::fromRawData(static_cast<const char*>(mapped), size), contentType, &why);
    ::munmap(mapped, size_t(size));
    if (m_arrival.kind != Arrival::Kind::Archive) {
        end(Outcome::NotAnArchive, why);
        return;
    }
    // On the disk before it takes the archive's name, so a crash cannot leave the name on lost data.
    if (!m_part->sync()) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NotWritten, m_part->errorString()});
        return;
    }
    // A body without an announced size is known whole now; the sizes then agree, as they do for one
    // with a size.
    if (ExpectedSize == 0) {
        ExpectedSize = ReceivedSize;
        Q_EMIT progress(ReceivedSize, ExpectedSize);
    }
    // A temporary file is the owner's alone; the archive is read as any file of the installation. Put
    // in place in one step, replacing an older archive, and the folder's entry then goes to the disk.
    m_part->setFileModes(0644);
    if (!m_part->commit()) {
        end(Outcome::Failed, Problem<DownloadProblem>{DownloadProblem::NotRenamed, {}});
        return;
    }
    end(Outcome::Complete);
}

void UpdateDownload::end(Outcome outcome, const std::optional<Problem<DownloadProblem>>& problem)
{
    // The temporary file goes with its object unless it became the archive.
    m_part.reset();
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
