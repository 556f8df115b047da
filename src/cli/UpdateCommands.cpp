// The commands of the update announcements, their check boxes, the database download and the step back
// to the previous base.
#include "cli/CliContext.h"

#include "changes/ChangeLogStore.h"
#include "core/Edition.h"
#include "core/UpdateApply.h"
#include "core/UserData.h"
#include "edition/ContentDigest.h"
#include "texts/EditionTexts.h"
#include "texts/UpdateTexts.h"
#include "update/SignedUpdate.h"
#include "update/UpdateDownload.h"
#include "update/UpdatePrompts.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace tl::cli {
namespace {

// "updates [--now DATETIME]": what the first showing would show at that moment (now unless given);
// "updates remember prg|base true|false": the dialogs' check box.
int updatesCommand(Context& c)
{
    if (!c.args.isEmpty() && c.args.first() == QLatin1String("remember")) {
        const QStringList a = c.args.mid(1);
        const bool kindOk = a.size() == 2 && (a[0] == QLatin1String("prg") || a[0] == QLatin1String("base"));
        const bool valueOk =
            a.size() == 2 && (a[1] == QLatin1String("true") || a[1] == QLatin1String("false"));
        if (!kindOk || !valueOk)
            return c.usage(QStringLiteral("updates remember takes prg|base and true|false"));
        const UpdateKind kind = a[0] == QLatin1String("prg") ? UpdateKind::Program : UpdateKind::Database;
        const bool remember = a[1] == QLatin1String("true");
        const auto data = c.directory();
        UpdateSettings settings(*data, UserFiles::of(c.folder).updateChoicesFile());
        if (!settings.read(kind).found)
            return c.refuse(QStringLiteral("no %1 row in SETTINGS").arg(updateSettingName(kind)));
        // The row was found, so the choice is stored in one of the two places.
        const bool inSettings = settings.setRemember(kind, remember) == RememberStore::Settings;
        QJsonObject o{
            {QStringLiteral("name"), updateSettingName(kind)},
            {QStringLiteral("remember"), settings.read(kind).remember},
            {QStringLiteral("storedIn"), inSettings ? QStringLiteral("SETTINGS") : QStringLiteral("file")}};
        if (!inSettings)
            o.insert(QStringLiteral("file"), settings.choicesFile());
        return c.print(o);
    }

    QString nowText;
    bool bad = false;
    const bool nowGiven = c.takeOption(QStringLiteral("--now"), nowText, bad);
    if (bad || !c.args.isEmpty())
        return c.usage(QStringLiteral("updates takes only --now DATETIME, or remember prg|base true|false"));
    QDateTime now = systemClock()();
    if (nowGiven) {
        const std::optional<QDateTime> parsed = parseUpdateDate(nowText);
        if (!parsed)
            return c.usage(
                QStringLiteral("--now takes dd.MM.yyyy or yyyy-MM-dd, optionally with hh:mm[:ss]"));
        now = *parsed;
    }

    const auto data = c.directory();
    UpdateSettings settings(*data, UserFiles::of(c.folder).updateChoicesFile());
    const UpdatePlan plan = planUpdatePrompts(settings, now);
    // The window does not look at the database row while a newer program is due; the command tells
    // what that row says all the same.
    const UpdateRow baseRow = settings.read(UpdateKind::Database);
    const DueCheck base = checkDue(baseRow, now);
    QJsonObject o{{QStringLiteral("prgDue"), plan.program.due},
                  {QStringLiteral("baseDue"), base.due},
                  {QStringLiteral("prgRemember"), plan.programRemember},
                  {QStringLiteral("baseRemember"), baseRow.remember},
                  {QStringLiteral("prgButton"), plan.programButton},
                  {QStringLiteral("baseButton"), plan.databaseButton},
                  {QStringLiteral("prgDialog"), plan.programDialog},
                  {QStringLiteral("baseDialog"), plan.databaseDialog}};
    if (plan.program.problem)
        o.insert(QStringLiteral("prgNote"), UpdateTexts::dueProblem(*plan.program.problem));
    if (base.problem)
        o.insert(QStringLiteral("baseNote"), UpdateTexts::dueProblem(*base.problem));
    return c.print(o);
}

// "download [--url URL] [--size BYTES --sha256 HEX]": DownloadBase without its window, into the program
// folder, resuming a download broken off before; with the body's size and SHA-256 it must be that body.
int downloadCommand(Context& c)
{
    QString url, sizeText, digestText;
    bool bad = false;
    const bool urlGiven = c.takeOption(QStringLiteral("--url"), url, bad);
    const bool sizeGiven = c.takeOption(QStringLiteral("--size"), sizeText, bad);
    const bool digestGiven = c.takeOption(QStringLiteral("--sha256"), digestText, bad);
    if (bad || !c.args.isEmpty() || sizeGiven != digestGiven)
        return c.usage(QStringLiteral("download takes only --url URL and --size BYTES with --sha256 HEX"));
    std::optional<BodyExpectation> expectation;
    if (sizeGiven) {
        bool sizeOk = false;
        const qint64 size = sizeText.toLongLong(&sizeOk);
        const QByteArray digest = QByteArray::fromHex(digestText.toLatin1());
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (!sizeOk || size <= 0 || !hex.match(digestText).hasMatch())
            return c.usage(QStringLiteral("--size takes a positive number of bytes, --sha256 64 hex digits"));
        expectation = BodyExpectation{size, digest};
    }
    // An edition's host that is no host gives no address: nothing is asked, since such a host could
    // send the request somewhere else.
    QString hostProblem;
    if (!urlGiven) {
        const EditionSettings edition = EditionSettings::load(c.folder);
        url = updateArchiveUrl(edition);
        if (url.isEmpty())
            hostProblem = publisherHostProblem(edition.publisherHost);
    }
    const QString target = c.folder.file(QStringLiteral("Data_Update.zip"));

    // A signed edition (a key in Edition.ini) is taken through its manifest, unless the caller vouches
    // for the body itself with its size and SHA-256.
    QNetworkAccessManager network;
    UpdateDownload direct(network);
    EditionDownload edition(network);
    const bool viaEdition = !expectation;
    const UpdateDownload* download = &direct;
    UpdateDownload::Outcome outcome = UpdateDownload::Outcome::None;
    const auto wait = [](auto* source, auto signal) {
        QEventLoop loop;
        QObject::connect(source, signal, &loop, &QEventLoop::quit);
        loop.exec();
    };
    if (!hostProblem.isEmpty()) {
        outcome = UpdateDownload::Outcome::Failed;
    } else if (!connectedToInternet()) {
        outcome = UpdateDownload::Outcome::NoConnection;
    } else if (!programFolderWritable(c.folder)) {
        outcome = UpdateDownload::Outcome::FolderNotWritable;
    } else if (viaEdition) {
        if (edition.start(QUrl(url), c.folder.path(), EditionSettings::load(c.folder).updatePublicKey))
            wait(&edition, &EditionDownload::finished);
        outcome = edition.outcome();
        download = &edition.current();
    } else if (!direct.start(QUrl(url), target, expectation)) {
        outcome = direct.outcome();
    } else {
        wait(&direct, &UpdateDownload::finished);
        outcome = direct.outcome();
    }

    const bool ok = outcome == UpdateDownload::Outcome::Complete;
    const std::optional<Problem<EditionProblem>> refusal = viaEdition ? edition.refusal() : std::nullopt;
    // The download's own figures where it ran; an outcome decided before it is told without them.
    const QString message = refusal                          ? EditionTexts::refusal(*refusal)
                            : outcome == download->outcome() ? UpdateTexts::downloadOutcome(*download)
                                                             : UpdateTexts::downloadOutcome(outcome);
    // A signed edition's form is chosen once its manifest is verified; before that none is.
    const bool chosen = !viaEdition || !edition.signedEdition() || download == &edition.body();
    const bool delta = viaEdition && edition.kind() == EditionDownload::Kind::Delta;
    const QString file = viaEdition ? edition.targetPath() : target;
    // The sizes are those of the whole body, the bytes kept from a download broken off before included.
    QJsonObject o{{QStringLiteral("ok"), ok},
                  {QStringLiteral("kind"), !chosen ? QJsonValue()
                                           : delta ? QStringLiteral("delta")
                                                   : QStringLiteral("full")},
                  {QStringLiteral("message"), message},
                  {QStringLiteral("received"), download->ReceivedSize},
                  {QStringLiteral("expected"),
                   download->ExpectedSize > 0 ? QJsonValue(download->ExpectedSize) : QJsonValue()},
                  {QStringLiteral("resumedFrom"), download->resumedFrom()},
                  {QStringLiteral("file"), ok ? QJsonValue(file) : QJsonValue()},
                  {QStringLiteral("url"), url}};
    if (!ok) {
        o.insert(QStringLiteral("error"), message);
        const auto problem = download->problem();
        const QString cause = !hostProblem.isEmpty() ? hostProblem
                              : refusal              ? EditionTexts::problem(*refusal)
                              : problem              ? UpdateTexts::downloadProblem(*problem, *download)
                                                     : QString();
        if (!cause.isEmpty())
            o.insert(QStringLiteral("cause"), cause);
    }
    return c.print(o, ok ? Ok : Refused);
}

// "rollback": "Вернуть прежнюю базу" without its confirmation. The edition is the one installed
// afterwards, named as its change log names it (null for the edition the program came with).
int rollbackCommand(Context& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("rollback takes no arguments"));
    const QString log = ChangeLogStore::pathFor(c.folder);
    const RollbackResult result = rollbackUpdate(c.folder, log);
    const auto installed = ChangeLogStore::read(log);
    const QString message = UpdateTexts::rollbackOutcome(result);
    QJsonObject o{{QStringLiteral("ok"), result.rolledBack},
                  {QStringLiteral("edition"), installed ? QJsonValue(installed->edition) : QJsonValue()},
                  {QStringLiteral("message"), message}};
    if (result.problem) {
        o.insert(QStringLiteral("error"), message);
        o.insert(QStringLiteral("cause"), UpdateTexts::rollbackProblem(*result.problem));
    }
    return c.print(o, result.rolledBack ? Ok : Refused);
}

// "edition-digest": the installed Data.dat's content digest, the one a signed edition's delta names as
// its base.
int editionDigestCommand(Context& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("edition-digest takes no arguments"));
    const QString path = c.folder.file(QStringLiteral("Data.dat"));
    if (!QFileInfo(path).isFile())
        return c.refuse(QStringLiteral("no Data.dat in %1").arg(c.folder.path()));
    const QByteArray digest = edition::contentDigest(path);
    return c.print({{QStringLiteral("digest"), QString::fromLatin1(digest.toHex())}, {QStringLiteral("file"), path}});
}

} // namespace

CommandGroup updateCommands()
{
    return {"  updates [--now DATETIME]\n"
            "                         what the window's first showing announces now (or at DATETIME):\n"
            "                         due rows, REMEMBER flags, update buttons and dialogs\n"
            "  updates remember prg|base true|false\n"
            "                         the announcement dialog's check box, written at once (into the\n"
            "                         user's choices file when Data.dat cannot be written)\n"
            "  download [--url URL] [--size BYTES --sha256 HEX]\n"
            "                         downloads the database update (the edition's address unless URL)\n"
            "                         into the program folder as Data_Update.zip, resuming one broken\n"
            "                         off; with BYTES and HEX only a body of that size and SHA-256.\n"
            "                         A signed edition (updatePublicKey in Edition.ini) is taken\n"
            "                         through its manifest: the delta (Data_Update.delta) when it\n"
            "                         starts from the installed database, else the full archive\n"
            "  rollback               puts back the database the last update replaced (Data.prev.dat),\n"
            "                         with its change log and the current banner counters\n"
            "  edition-digest         the installed Data.dat's content digest (hex)\n",
            {{QStringLiteral("updates"), updatesCommand},
             {QStringLiteral("download"), downloadCommand},
             {QStringLiteral("rollback"), rollbackCommand},
             {QStringLiteral("edition-digest"), editionDigestCommand}}};
}

} // namespace tl::cli
