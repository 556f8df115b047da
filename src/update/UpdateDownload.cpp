#include "update/UpdateDownload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tl {
namespace {

// The temporary name beside the target; the X's are replaced by QTemporaryFile.
QString partTemplate(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-XXXXXX.part");
}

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

// The rename itself is durable only once the folder's entry is on the disk.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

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
        m_problem = QStringLiteral("a download is running");
        return false;
    }
    ExpectedSize = 0;
    ReceivedSize = 0;
    m_cancelled = false;
    m_failure.clear();
    m_problem.clear();
    m_outcome = Outcome::None;
    m_url = url;
    m_current = url;
    m_target = targetPath;

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_outcome = Outcome::Failed;
        m_problem = QStringLiteral("not an http or https address: %1").arg(url.toString());
        return false;
    }

    removeStaleParts(targetPath);
    m_part = std::make_unique<QTemporaryFile>(partTemplate(targetPath));
    if (!m_part->open()) {
        m_outcome = Outcome::FolderNotWritable;
        m_problem = QStringLiteral("cannot write in %1: %2")
                        .arg(QFileInfo(targetPath).absolutePath(), m_part->errorString());
        m_part.reset();
        return false;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    request.setTransferTimeout(static_cast<int>(m_limits.stallTimeout.count()));
    // The body as it is stored: a compressed transfer would make the received count differ from the
    // announced size.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateDownload::onMetaData);
    connect(m_reply, &QNetworkReply::redirected, this, &UpdateDownload::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
    return true;
}

void UpdateDownload::cancel()
{
    if (!m_reply || m_cancelled || !m_failure.isEmpty())
        return;
    m_cancelled = true;
    m_reply->abort();
}

void UpdateDownload::failNow(const QString& problem)
{
    if (!m_failure.isEmpty() || m_cancelled)
        return;
    m_failure = problem;
    m_reply->abort();
}

void UpdateDownload::onRedirected(const QUrl& to)
{
    const QUrl from = m_current;
    const bool sameHost = to.host().compare(from.host(), Qt::CaseInsensitive) == 0;
    const bool downgrade = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    if (!sameHost || downgrade) {
        failNow(QStringLiteral("redirected to another host or scheme: %1").arg(to.toString()));
        return;
    }
    m_current = to;
    Q_EMIT m_reply->redirectAllowed();
}

void UpdateDownload::onMetaData()
{
    if (!m_failure.isEmpty() || m_cancelled || isRedirect())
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
        failNow(QStringLiteral("the archive is larger than %1 bytes").arg(m_limits.maxBytes));
}

bool UpdateDownload::isRedirect() const
{
    return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3;
}

void UpdateDownload::onReadyRead()
{
    if (!m_failure.isEmpty() || m_cancelled)
        return;
    if (const QString why = takeData(); !why.isEmpty())
        failNow(why);
}

QString UpdateDownload::takeData()
{
    // A redirect's own body is not the archive.
    if (isRedirect() || !m_reply->isOpen())
        return {};
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return {};
    if (ReceivedSize + data.size() > m_limits.maxBytes)
        return QStringLiteral("the archive is larger than %1 bytes").arg(m_limits.maxBytes);
    // Handed to the system at once, so a full disk shows at the write that meets it.
    if (m_part->write(data) != data.size() || !m_part->flush())
        return QStringLiteral("cannot write the download: %1").arg(m_part->errorString());
    // Web_DownloadCopyProgress. The count is taken here rather than from the reply's progress
    // signal, which the client holds back within its first 100 ms and so may never send.
    ReceivedSize += data.size();
    Q_EMIT progress(ReceivedSize, ExpectedSize);
    return {};
}

void UpdateDownload::onFinished()
{
    // What is left after the last readyRead.
    if (m_failure.isEmpty() && !m_cancelled)
        m_failure = takeData();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_cancelled) {
        end(Outcome::Cancelled);
        return;
    }
    if (!m_failure.isEmpty()) {
        end(Outcome::Failed, m_failure);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200) {
        end(Outcome::Failed, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
                                ? QStringLiteral("no data for %1 ms").arg(m_limits.stallTimeout.count())
                                : reply->errorString();
        end(Outcome::Failed, why);
        return;
    }
    if (status != 200) {
        end(Outcome::Failed, QStringLiteral("no HTTP status"));
        return;
    }
    // Web_DownloadFileDone: complete only when a size was announced and exactly that much arrived.
    if (ReceivedSize == 0 || ReceivedSize != ExpectedSize) {
        end(Outcome::Failed, QStringLiteral("received %1 of %2 bytes").arg(ReceivedSize).arg(ExpectedSize));
        return;
    }
    if (!m_part->flush() || ::fsync(m_part->handle()) != 0) {
        end(Outcome::Failed, QStringLiteral("cannot write the download: %1").arg(m_part->errorString()));
        return;
    }
    m_part->close();
    // A temporary file is the owner's alone; the archive is read as any file of the installation.
    m_part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    // rename() puts the archive in place in one step, replacing an older one; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(m_part->fileName()).constData(),
                    QFile::encodeName(m_target).constData()) != 0) {
        end(Outcome::Failed, QStringLiteral("cannot rename the download to %1").arg(m_target));
        return;
    }
    m_part->setAutoRemove(false);
    syncFolder(QFileInfo(m_target).absolutePath());
    end(Outcome::Complete);
}

void UpdateDownload::end(Outcome outcome, const QString& problem)
{
    // The temporary file goes with its object unless it became the archive.
    m_part.reset();
    m_outcome = outcome;
    m_problem = problem;
    Q_EMIT finished(outcome);
}

QString downloadOutcomeText(UpdateDownload::Outcome outcome)
{
    switch (outcome) {
    case UpdateDownload::Outcome::Complete:
        return QStringLiteral("Обновления вступять в силу при следующем запуске программы.");
    case UpdateDownload::Outcome::Failed:
        return QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже.");
    case UpdateDownload::Outcome::NoConnection:
        return QStringLiteral("Отсутствует подключение к интернету.");
    case UpdateDownload::Outcome::FolderNotWritable:
        return QStringLiteral("Для загрузки обновления необходимы права на запись в папку программы.");
    case UpdateDownload::Outcome::None:
    case UpdateDownload::Outcome::Cancelled:
        break;
    }
    return {};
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
