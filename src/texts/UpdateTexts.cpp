#include "texts/UpdateTexts.h"

#include <QFileInfo>
#include <QLocale>

namespace tl {

namespace {

// "1 байт", "2 байта", "5 байт", the number grouped as Russian text groups it.
QString russianBytes(qint64 n)
{
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QLocale(QLocale::Russian).toString(n) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

// A size as the download window shows it: "512,0 Кб", "1 650,3 Мб".
QString russianSize(qint64 n)
{
    const QLocale russian(QLocale::Russian);
    if (n < (qint64(1) << 20))
        return russian.toString(n / 1024.0, 'f', 1) + QStringLiteral(" Кб");
    return russian.toString(n / 1048576.0, 'f', 1) + QStringLiteral(" Мб");
}

} // namespace

QString UpdateTexts::applyProblem(const Problem<UpdateApplyProblem>& problem)
{
    const QString refused = QStringLiteral("update archive refused, nothing was put in place: ");
    const QString notDeleted = QStringLiteral("the update archive cannot be deleted");
    switch (problem.kind) {
    case UpdateApplyProblem::AnotherStartApplying:
        return QStringLiteral("another start is applying the update; the update archive is kept");
    case UpdateApplyProblem::FolderInstalled:
        return QStringLiteral("the program folder is installed and is not changed; "
                              "Data_Update.zip is not applied");
    case UpdateApplyProblem::Refused:
        return refused + problem.detail;
    case UpdateApplyProblem::RefusedNotDeleted:
        return refused + problem.detail + QStringLiteral("; ") + notDeleted;
    case UpdateApplyProblem::Kept:
        return problem.detail + QStringLiteral("; the update archive is kept for the next start");
    case UpdateApplyProblem::ArchiveNotDeleted:
        return notDeleted;
    }
    return {};
}

QString UpdateTexts::dueProblem(const Problem<DueProblem>& problem)
{
    switch (problem.kind) {
    case DueProblem::NoRow:
        return QStringLiteral("no row");
    case DueProblem::NotADate:
        return QStringLiteral("Set \"%1\" is not a date").arg(problem.detail);
    }
    return {};
}

QString UpdateTexts::downloadOutcome(UpdateDownload::Outcome outcome, const Arrival& arrival)
{
    switch (outcome) {
    case UpdateDownload::Outcome::NotAnArchive:
        switch (arrival.kind) {
        case Arrival::Kind::HtmlPage:
            return QStringLiteral(
                "Сервер прислал веб-страницу, а не файл обновления. Попытайтесь произвести загрузку позже.");
        case Arrival::Kind::NotAnUpdate:
            return QStringLiteral("Сервер прислал архив ZIP, но это не обновление базы данных. Попытайтесь "
                                  "произвести загрузку позже.");
        case Arrival::Kind::NotZip:
        case Arrival::Kind::Archive:
            break;
        }
        return QStringLiteral(
                   "Сервер прислал %1, но это не архив ZIP. Попытайтесь произвести загрузку позже.")
            .arg(russianBytes(arrival.bytes));
    case UpdateDownload::Outcome::Complete:
        return QStringLiteral("Обновления вступять в силу при следующем запуске программы.");
    case UpdateDownload::Outcome::Failed:
        return QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже.");
    case UpdateDownload::Outcome::NoConnection:
        return QStringLiteral("Отсутствует подключение к интернету.");
    case UpdateDownload::Outcome::FolderNotWritable:
        return QStringLiteral("Для загрузки обновления необходимы права на запись в папку программы.");
    case UpdateDownload::Outcome::NoDiskSpace:
        return QStringLiteral("Недостаточно места на диске для загрузки обновления.");
    case UpdateDownload::Outcome::Mismatch:
        return QStringLiteral("Загруженный файл не совпадает с файлом обновления издателя и не сохранён. "
                              "Попытайтесь произвести загрузку позже.");
    case UpdateDownload::Outcome::None:
    case UpdateDownload::Outcome::Cancelled:
        break;
    }
    return {};
}

QString UpdateTexts::downloadOutcome(const UpdateDownload& download)
{
    if (download.outcome() == UpdateDownload::Outcome::NoDiskSpace) {
        const SpaceShortage space = download.shortage();
        return QStringLiteral("Недостаточно места на диске для загрузки обновления: нужно %1, свободно %2.")
            .arg(russianSize(space.needed), russianSize(space.available));
    }
    return downloadOutcome(download.outcome(), download.arrival());
}

QString UpdateTexts::downloadProblem(const Problem<DownloadProblem>& problem, const UpdateDownload& download)
{
    const QString& detail = problem.detail;
    const DownloadLimits& limits = download.limits();
    switch (problem.kind) {
    case DownloadProblem::Running:
        return QStringLiteral("a download is running");
    case DownloadProblem::NotWebAddress:
        return QStringLiteral("not an http or https address: %1").arg(detail);
    case DownloadProblem::FolderNotWritable:
        return QStringLiteral("cannot write in %1: %2")
            .arg(QFileInfo(download.targetPath()).absolutePath(), detail);
    case DownloadProblem::AnotherDownload:
        return QStringLiteral("another download is writing %1")
            .arg(UpdateDownload::partPath(download.targetPath()));
    case DownloadProblem::BadExpectation:
        return QStringLiteral("an expected body needs a size and a SHA-256 of 32 bytes");
    case DownloadProblem::OverCeiling:
        return QStringLiteral("the expected size of %1 bytes is over the ceiling of %2 bytes")
            .arg(download.expectation() ? download.expectation()->size : 0)
            .arg(limits.ceilingBytes);
    case DownloadProblem::NoDiskSpace:
        return QStringLiteral("the download needs %1 more bytes, the disk of %2 has %3 free")
            .arg(download.shortage().needed)
            .arg(QFileInfo(download.targetPath()).absolutePath())
            .arg(download.shortage().available);
    case DownloadProblem::RedirectNotWeb:
        return QStringLiteral("redirected to an address that is not plain http or https: %1").arg(detail);
    case DownloadProblem::RedirectOtherHost:
        return QStringLiteral("redirected to another host: %1").arg(detail);
    case DownloadProblem::RedirectDowngrade:
        return QStringLiteral("redirected from https down to http: %1").arg(detail);
    case DownloadProblem::RedirectLoop:
        return QStringLiteral("redirect loop: %1 was asked already").arg(detail);
    case DownloadProblem::TooManyRedirects:
        return QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
    case DownloadProblem::TooLarge:
        return QStringLiteral("the archive is larger than %1 bytes").arg(limits.maxBytes);
    case DownloadProblem::SizeMismatch:
        return QStringLiteral("expected %1 bytes, the server announced %2")
            .arg(download.ExpectedSize)
            .arg(detail);
    case DownloadProblem::BodyLonger:
        return QStringLiteral("the body is longer than the expected %1 bytes").arg(download.ExpectedSize);
    case DownloadProblem::BodyShorter:
        return QStringLiteral("the body ended after %1 of the expected %2 bytes")
            .arg(download.ReceivedSize)
            .arg(download.ExpectedSize);
    case DownloadProblem::DigestMismatch:
        return QStringLiteral("the SHA-256 of the body is %1, not the expected %2")
            .arg(detail, download.expectation() ? QString::fromLatin1(download.expectation()->sha256.toHex())
                                                : QString());
    case DownloadProblem::NotWritten:
        return QStringLiteral("cannot write the download: %1").arg(detail);
    case DownloadProblem::NotReadBack:
        return QStringLiteral("cannot read the download back: %1").arg(detail);
    case DownloadProblem::NotRenamed:
        return QStringLiteral("cannot rename the download to %1").arg(download.targetPath());
    case DownloadProblem::HttpStatus:
        return QStringLiteral("HTTP status %1").arg(detail);
    case DownloadProblem::NoHttpStatus:
        return QStringLiteral("no HTTP status");
    case DownloadProblem::Stalled:
        return QStringLiteral("no data for %1 ms").arg(limits.stallTimeout.count());
    case DownloadProblem::NetworkError:
        return detail;
    case DownloadProblem::Incomplete:
        return QStringLiteral("received %1 of %2 bytes")
            .arg(download.ReceivedSize)
            .arg(download.ExpectedSize);
    case DownloadProblem::HtmlPage:
        return QStringLiteral("the server sent an HTML page of %1 bytes").arg(download.arrival().bytes);
    case DownloadProblem::NotZip:
        return QStringLiteral("the server sent %1 bytes that are not a whole ZIP archive")
            .arg(download.arrival().bytes);
    case DownloadProblem::NoDatabase:
        return QStringLiteral("the ZIP archive holds no Data_Update.dat");
    case DownloadProblem::ArchiveRefused:
        return detail;
    }
    return {};
}

} // namespace tl
