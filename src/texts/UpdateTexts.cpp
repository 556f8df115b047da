/*
 * Puts the results of applying, rolling back and downloading an update into words. The Outcome and
 * Question functions give Russian sentences for the user, the Problem and Cause ones English text
 * with the technical detail. The causes of a refused archive are worded in one place, which both
 * the apply and the download wording call, and which itself asks EditionTexts for the signed
 * edition's reasons. Nothing is stored: the figures come from the arguments, among them the
 * download object as it is at the moment of the call.
 */
#include "texts/UpdateTexts.h"

#include "changes/ChangeLogWords.h"
#include "texts/EditionTexts.h"

#include <QFileInfo>
#include <QLocale>

namespace tl {

namespace {

// "1 байт", "2 байта", "5 байт", the number grouped as Russian text groups it.
QString russianBytes(qint64 n)
{
    // Russian has one form after 2, 3 and 4 and, for bytes, another after the rest, with 12 to 14
    // an exception. 22 has last 2 and lastTwo 22, so "22 байта"; 112 has last 2 but lastTwo 12, so
    // "112 байт"; 21 has last 1, so "21 байт".
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QLocale(QLocale::Russian).toString(n) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

// A size as the download window shows it: "512,0 Кб", "1 650,3 Мб".
QString russianSize(qint64 n)
{
    const QLocale russian(QLocale::Russian);
    // The units are powers of 1024 and the choice is made before rounding: 524288 bytes give
    // "512,0 Кб", 1048575 still count as kilobytes and round to "1 024,0 Кб", and 1048576 is the
    // first size shown in megabytes, "1,0 Мб".
    if (n < (qint64(1) << 20))
        return russian.toString(n / 1024.0, 'f', 1) + QStringLiteral(" Кб");
    return russian.toString(n / 1048576.0, 'f', 1) + QStringLiteral(" Мб");
}

} // namespace

QString UpdateTexts::applyProblem(const Problem<UpdateApplyProblem>& problem,
                                  const std::optional<UpdateCause>& cause)
{
    // A structured cause takes precedence over the detail, which is then not shown. Kinds whose
    // text does not use why leave both out.
    const QString why = cause ? updateCause(*cause) : problem.detail;
    const QString refused = QStringLiteral("update archive refused, nothing was put in place: ");
    const QString notDeleted = QStringLiteral("the update archive cannot be deleted");
    switch (problem.kind) {
    case UpdateApplyProblem::AnotherStartApplying:
        return QStringLiteral("another start is applying the update; the update archive is kept");
    case UpdateApplyProblem::FolderInstalled:
        return QStringLiteral("the program folder is installed and is not changed; "
                              "Data_Update.zip is not applied");
    case UpdateApplyProblem::Refused:
        return refused + why;
    case UpdateApplyProblem::RefusedNotDeleted:
        return refused + why + QStringLiteral("; ") + notDeleted;
    case UpdateApplyProblem::Kept:
        return why + QStringLiteral("; the update archive is kept for the next start");
    case UpdateApplyProblem::ArchiveNotDeleted:
        return notDeleted;
    }
    return {};
}

// Words one cause. Which fields count depends on the kind: entry is an archive entry's name, path
// a file or folder on this side, detail a reason given from elsewhere, and figure and limit are
// numbers whose meaning changes from case to case. Code that makes a cause must fill the fields
// its case reads, or the sentence shows them empty or with whatever they hold.
QString UpdateTexts::updateCause(const UpdateCause& cause)
{
    using K = UpdateCauseKind;
    // Quoted, so that blanks at either end or an empty name can be seen in the message.
    const QString entry = QLatin1Char('"') + cause.entry + QLatin1Char('"');
    const QString& detail = cause.detail;
    // Ends the messages about settling, keeping or replacing the old database, to tell the reader
    // that the current base is still there.
    const QString dataKept = QStringLiteral("; Data.dat is kept");
    switch (cause.kind) {
    case K::NotOpened:
        return QStringLiteral("the update archive cannot be opened (%1)").arg(detail);
    case K::EntriesNotCounted:
        return QStringLiteral("the update archive's entries cannot be counted");
    // figure is the number of entries found and limit the most allowed; in the next case figure is
    // the number of the entry itself.
    case K::TooManyEntries:
        return QStringLiteral("the update archive has %1 entries, at most %2 are accepted")
            .arg(cause.figure)
            .arg(cause.limit);
    case K::EntryNotListed:
        return QStringLiteral("entry %1 of the update archive cannot be read").arg(cause.figure);
    case K::Encrypted:
        return QStringLiteral("entry %1 is encrypted").arg(entry);
    case K::SymbolicLink:
        return QStringLiteral("entry %1 is a symbolic link").arg(entry);
    case K::NotPlainFile:
        return QStringLiteral("entry %1 is not a plain file or folder").arg(entry);
    case K::EmptyName:
        return QStringLiteral("an entry has an empty name");
    case K::AbsolutePath:
        return QStringLiteral("entry %1 has an absolute path").arg(entry);
    case K::Drive:
        return QStringLiteral("entry %1 names a drive").arg(entry);
    case K::ParentComponent:
        return QStringLiteral("entry %1 has a \"..\" component").arg(entry);
    case K::DotComponent:
        return QStringLiteral("entry %1 has a \".\" component").arg(entry);
    case K::EmptyComponent:
        return QStringLiteral("entry %1 has an empty component").arg(entry);
    case K::LongComponent:
        return QStringLiteral("entry %1 has a component longer than %2 bytes").arg(entry).arg(cause.limit);
    case K::FileAsDataFolder:
        return QStringLiteral("entry %1 is a file where a data folder belongs").arg(entry);
    // The names here repeat what the archive check accepts, so a new data folder must be added to
    // this text as well.
    case K::OutsideDataFolders:
        return QStringLiteral("entry %1 is neither Data_Update.dat nor below Banners, Html or Map")
            .arg(entry);
    case K::TooManyBytes:
        return QStringLiteral("the update archive unpacks to more than %1 bytes").arg(cause.limit);
    case K::Twice:
        return QStringLiteral("entry %1 appears twice").arg(entry);
    case K::FileWhereEntryNeedsFolder:
        return QStringLiteral("entry %1 is a file where another entry needs a folder").arg(entry);
    case K::EntryNotRead:
        return QStringLiteral("entry %1 cannot be read (%2)").arg(entry, detail);
    case K::MoreThanDeclared:
        return QStringLiteral("entry %1 holds more than its declared size").arg(entry);
    case K::LessThanDeclared:
        return QStringLiteral("entry %1 holds less than its declared size").arg(entry);
    case K::LongPath:
        return QStringLiteral("entry %1 would have a path longer than %2 bytes here")
            .arg(entry)
            .arg(cause.limit);
    case K::FolderOverInstalledFile:
        // Both names go in with one arg() call, so a percent sign in the entry's name cannot take
        // the place meant for the path.
        return QStringLiteral("entry %1 needs a folder where the program folder has the file %2")
            .arg(entry, cause.path);
    case K::FolderEntryOverFile:
        return QStringLiteral("entry %1 is a folder where the program folder has a file").arg(entry);
    case K::FileEntryOverFolder:
        return QStringLiteral("entry %1 is a file where the program folder has a folder").arg(entry);
    case K::NoDatabase:
        return QStringLiteral("the update archive holds no Data_Update.dat");
    case K::DatabaseNotSqlite:
        return QStringLiteral("Data_Update.dat is not a readable SQLite database (%1)").arg(detail);
    case K::DatabaseDamaged:
        return QStringLiteral("Data_Update.dat is damaged (%1)").arg(detail);
    case K::NotADirectory:
        return QStringLiteral("Data_Update.dat is not a directory of this program: %1").arg(detail);
    case K::DataFilesUnusable:
        return QStringLiteral("the update's data files cannot be used: ") + detail;
    case K::DataFilesCheckFailed:
        return QStringLiteral("the update's data files cannot be used: the check failed");
    // For the two edition cases figure holds the number of an EditionProblem enumerator, which is
    // cast back here so that EditionTexts can word it with the same detail. Whoever fills the
    // cause has to store that enumerator and not a count; a number EditionTexts has no words for
    // leaves the sentence ending after its colon.
    case K::EditionRefused:
        return QStringLiteral("the signed edition refuses the update: ") +
               EditionTexts::problem({EditionProblem(cause.figure), detail});
    case K::EditionNotChecked:
        return QStringLiteral("the signed edition's check cannot be made: ") +
               EditionTexts::problem({EditionProblem(cause.figure), detail});
    case K::EntryNotUnpacked:
        return QStringLiteral("cannot unpack entry %1: %2").arg(entry, detail);
    case K::NoStagingFolder:
        return QStringLiteral("cannot create a temporary folder in %1: %2").arg(cause.path, detail);
    case K::NoStagingFolderFor:
        return QStringLiteral("cannot create the temporary folder for %1").arg(cause.path);
    case K::NotLinked:
        return QStringLiteral("cannot link %1 beside the update's files: %2").arg(cause.path, detail);
    case K::OutOfMemory:
        return QStringLiteral("out of memory while checking the update's data files");
    case K::OldDatabaseNotSettled:
        return QStringLiteral("the old Data.dat cannot be settled (%1)").arg(detail) + dataKept;
    case K::JournalNotRemoved:
        return QStringLiteral("cannot remove %1: %2").arg(cause.path, detail) + dataKept;
    case K::NoFolderFor:
        return QStringLiteral("cannot create the folder for %1").arg(cause.path);
    case K::NotPutInPlace:
        return QStringLiteral("cannot put %1 in place: %2").arg(cause.path, detail);
    case K::DatabaseNotPutInPlace:
        return QStringLiteral("cannot put Data_Update.dat in place of Data.dat: %1").arg(detail) + dataKept;
    case K::PreviousNotKept:
        return QStringLiteral("cannot keep %1 for the step back: %2").arg(cause.path, detail) + dataKept;
    }
    return {};
}

// An absent problem means success. The sentences are for the user and leave out the detail;
// rollbackProblem() words the same kinds with more precision.
QString UpdateTexts::rollbackOutcome(const RollbackResult& result)
{
    if (!result.problem)
        return QStringLiteral("Прежняя база возвращена. Программа откроет её при следующем запуске.");
    switch (result.problem->kind) {
    case RollbackProblem::NoPreviousBase:
        return QStringLiteral("Прежней базы нет");
    // Both kinds come down to missing write rights for the user, so they share a sentence;
    // rollbackProblem() tells them apart.
    case RollbackProblem::FolderInstalled:
    case RollbackProblem::FolderNotWritable:
        return QStringLiteral("Чтобы вернуть прежнюю базу, необходимы права на запись в папку программы.");
    case RollbackProblem::Busy:
        return QStringLiteral("Базу сейчас обновляет другая копия программы. Попытайтесь вернуть прежнюю "
                              "базу позже.");
    case RollbackProblem::PreviousUnusable:
        return QStringLiteral("Прежняя база повреждена, её нельзя вернуть.");
    // These kinds leave the switch for the general sentence below, which a kind without a case
    // would also get. That sentence states that the current base stayed in place, so a new kind
    // needs its own case if this does not hold for it.
    case RollbackProblem::NotSettled:
    case RollbackProblem::CountersNotCarried:
    case RollbackProblem::JournalNotWritten:
    case RollbackProblem::NotPutBack:
        break;
    }
    return QStringLiteral("Прежнюю базу вернуть не удалось. Нынешняя база осталась на месте.");
}

QString UpdateTexts::rollbackQuestion(const QString& currentEdition, const QString& previousEdition)
{
    // An empty edition stands for the base the program was installed with; other values are the
    // date of an applied update and go through changeLogDateText().
    const auto edition = [](const QString& applied) {
        return applied.isEmpty() ? QStringLiteral("с которой программа установлена")
                                 : QStringLiteral("обновление от %1").arg(changeLogDateText(applied));
    };
    // The previous edition fills %1 and the current one %2, the reverse of the parameter order.
    return QStringLiteral("Вернуть прежнюю базу (%1) вместо нынешней (%2)?\n\nНынешняя база будет удалена, "
                          "закладки останутся. Прежняя база откроется при следующем запуске программы.")
        .arg(edition(previousEdition), edition(currentEdition));
}

// English counterpart of rollbackOutcome() with a sentence for each kind named there, so the four
// that share its general answer can be told apart here.
QString UpdateTexts::rollbackProblem(const Problem<RollbackProblem>& problem)
{
    const QString& detail = problem.detail;
    switch (problem.kind) {
    case RollbackProblem::FolderInstalled:
        return QStringLiteral("the program folder is installed and is not changed");
    case RollbackProblem::FolderNotWritable:
        return QStringLiteral("the program folder or Data.prev.dat cannot be written");
    case RollbackProblem::Busy:
        return QStringLiteral("another start or rollback holds the program folder");
    case RollbackProblem::NoPreviousBase:
        return QStringLiteral("there is no Data.prev.dat");
    case RollbackProblem::PreviousUnusable:
        return QStringLiteral("Data.prev.dat cannot be used: %1").arg(detail);
    case RollbackProblem::NotSettled:
        return QStringLiteral("the current Data.dat cannot be settled (%1); it is kept").arg(detail);
    case RollbackProblem::CountersNotCarried:
        return QStringLiteral("the banner counters cannot be carried into Data.prev.dat (%1)").arg(detail);
    case RollbackProblem::JournalNotWritten:
        return QStringLiteral("cannot write the rollback's journal: %1").arg(detail);
    case RollbackProblem::NotPutBack:
        return QStringLiteral("cannot put Data.prev.dat in place of Data.dat: %1").arg(detail);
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

// arrival matters for NotAnArchive alone, where what the server sent decides the sentence; the
// other outcomes ignore it.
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
        // The break leaves the inner switch only and leads to the sentence with the byte count
        // below, not to the next outcome. For 1234 bytes that sentence says "1 234 байта".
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
    case UpdateDownload::Outcome::Refused:
        return QStringLiteral("Обновление отклонено: оно не подписано издателем.");
    // No outcome yet and a cancelled download give an empty string, so the caller has nothing to
    // show.
    case UpdateDownload::Outcome::None:
    case UpdateDownload::Outcome::Cancelled:
        break;
    }
    return {};
}

// When disk space ran out, the shortage's two sizes are added, which the other overload is not
// given and so words without figures. Needing 1572864 bytes with 524288 free gives "нужно 1,5 Мб,
// свободно 512,0 Кб".
QString UpdateTexts::downloadOutcome(const UpdateDownload& download)
{
    if (download.outcome() == UpdateDownload::Outcome::NoDiskSpace) {
        const SpaceShortage space = download.shortage();
        return QStringLiteral("Недостаточно места на диске для загрузки обновления: нужно %1, свободно %2.")
            .arg(russianSize(space.needed), russianSize(space.available));
    }
    return downloadOutcome(download.outcome(), download.arrival());
}

// Words a problem from its detail and from the state of download. The figures are read at the time
// of the call, so download must still be in the state the problem was reported in; otherwise the
// sizes, the arrival or the shortage could belong to something else.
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
        // absolutePath() gives the folder without the file name: for a target
        // /opt/tl/Data_Update.zip it is /opt/tl.
        return QStringLiteral("cannot write in %1: %2")
            .arg(QFileInfo(download.targetPath()).absolutePath(), detail);
    case DownloadProblem::AnotherDownload:
        return QStringLiteral("another download is writing %1")
            .arg(UpdateDownload::partPath(download.targetPath()));
    case DownloadProblem::BadExpectation:
        return QStringLiteral("an expected body needs a size and a SHA-256 of 32 bytes");
    case DownloadProblem::OverCeiling:
        // expectation() can be empty, so it is tested before its size is read; 0 is printed when
        // there is none.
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
        // detail carries the size the server announced, already as text; the expected one is a
        // number from download.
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
        // detail is the digest of the body received. The expected one is turned into lowercase
        // hex, 32 bytes giving 64 characters, and is empty when there is no expectation.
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
        // count() drops the unit, so "ms" is right as long as stallTimeout is a duration in
        // milliseconds.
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
        // The refusal is optional. When present it is the same type of cause as for an update
        // being applied, and updateCause() words it; otherwise the text is empty.
        return download.arrival().refusal ? updateCause(*download.arrival().refusal) : QString();
    }
    return {};
}

} // namespace tl
