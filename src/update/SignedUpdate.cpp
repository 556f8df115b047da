/*
 * Checks signed editions both when a pending update is applied and when one is downloaded. The
 * hooks from signedUpdateHooks() judge a pending file or apply a delta and report an EditionCheck.
 * EditionDownload is a chain of signals: start() fetches the manifest, onManifest() verifies it
 * and may digest the installed database on a worker thread, chooseBody() picks the form,
 * startBody() fetches it and onBody() puts the manifest beside it. Without a key, start() goes
 * straight to the body. A run that has started closes through end(), which emits finished.
 */
#include "update/SignedUpdate.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "edition/ContentDigest.h"
#include "edition/EditionKeys.h"
#include "edition/RowDelta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>

namespace tl {
namespace {

using Verdict = EditionCheck::Verdict;

const QString kArchiveName = QStringLiteral("Data_Update.zip");
// A manifest is a few hundred bytes; a server that sends more is sending something else.
constexpr qint64 kManifestCap = 1 << 20;

// A file the check could not read is this machine's fault; anything else about the files is theirs.
EditionCheck checkFrom(const Problem<EditionProblem>& problem)
{
    const bool local = problem.kind == EditionProblem::CannotRead || problem.kind == EditionProblem::CannotWrite;
    return {local ? Verdict::LocalFault : Verdict::Refused, int(problem.kind), problem.detail};
}

// Reads at most cap bytes and drops the rest. An empty why means the file was opened, and callers
// test that rather than the bytes, since an empty file gives empty bytes too.
QByteArray readWhole(const QString& path, qint64 cap, QString& why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return {};
    }
    return f.read(cap);
}

// The manifest at path, read and verified against the key; nullopt with check set when it is missing
// (NotChecked) or does not verify.
std::optional<edition::EditionManifest> verifiedManifest(const QString& path, const QByteArray& key,
                                                         EditionCheck& check)
{
    // Reset first, so that the early return below leaves the default verdict, which callers tell
    // apart from a refusal.
    check = {};
    if (key.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QString why;
    const QByteArray bytes = readWhole(path, kManifestCap, why);
    if (!why.isEmpty()) {
        check = checkFrom({EditionProblem::CannotRead, QFileInfo(path).fileName() + QStringLiteral(": ") + why});
        return std::nullopt;
    }
    edition::EditionManifest manifest;
    EditionOutcome problem = edition::parseManifest(bytes, manifest);
    // The signature is looked at only after the bytes have parsed, because it is taken from the
    // parsed manifest.
    if (!problem)
        problem = edition::verifySignature(manifest, key);
    if (problem) {
        check = checkFrom(*problem);
        return std::nullopt;
    }
    return manifest;
}

// The key of the setting's line; empty when there is none. A line that is no key refuses: a signed
// edition whose key is damaged must not fall back to taking anything.
EditionOutcome keyOf(const QString& line, QByteArray& key)
{
    key.clear();
    if (line.trimmed().isEmpty())
        return std::nullopt;
    return edition::parsePublicKey(line.toLatin1(), key);
}

} // namespace

// The key line is captured by value, so the hooks may outlive the argument. It is parsed again on
// each call, and a damaged key therefore refuses in both hooks before the manifest is read.
SignedUpdateHooks signedUpdateHooks(const QString& publicKeyLine)
{
    SignedUpdateHooks hooks;
    hooks.vouch = [publicKeyLine](UpdateForm form, const QString& pending, const QString& manifestPath) {
        QByteArray key;
        if (EditionOutcome bad = keyOf(publicKeyLine, key))
            return checkFrom(*bad);
        EditionCheck check;
        const std::optional<edition::EditionManifest> manifest = verifiedManifest(manifestPath, key, check);
        if (!manifest)
            return check;
        // The delta entry is optional in a manifest, so this test must come before the dereference
        // below.
        if (form == UpdateForm::Delta && !manifest->delta)
            return checkFrom({EditionProblem::NotAManifest, QStringLiteral("delta")});
        const edition::ManifestFile& entry = form == UpdateForm::Delta ? *manifest->delta : manifest->full;
        if (EditionOutcome problem = edition::checkFile(entry, pending))
            return checkFrom(*problem);
        return EditionCheck{Verdict::Passed, 0, {}};
    };
    hooks.applyDelta = [publicKeyLine](const QString& copy, const QString& deltaPath, const QString& manifestPath) {
        // The delta's own digests are read first because they are needed twice: to compare with
        // the manifest, and to recognise a copy that already is the target.
        const edition::DeltaResult digests = edition::readDeltaDigests(deltaPath);
        if (digests.problem)
            return checkFrom(*digests.problem);
        // The manifest's digests, where it vouches for the delta, must be the delta's own.
        QByteArray key;
        if (EditionOutcome bad = keyOf(publicKeyLine, key))
            return checkFrom(*bad);
        EditionCheck check;
        if (const auto manifest = verifiedManifest(manifestPath, key, check)) {
            // Both ends are compared: the signed base with the delta's base, and the signed
            // content with the delta's target. A delta that differs in either is refused before
            // the copy is touched.
            if (manifest->baseDigest != digests.summary.baseDigest)
                return checkFrom({EditionProblem::BaseMismatch, {}});
            if (manifest->contentDigest != digests.summary.targetDigest)
                return checkFrom({EditionProblem::ResultMismatch, {}});
        } else if (check.verdict != Verdict::NotChecked) {
            return check;
        }
        const edition::DeltaResult applied = edition::applyDelta(copy, deltaPath);
        // Take a delta from digest A to digest B. A copy at A is converted and passes; a copy at B
        // fails the base check, matches the target here and counts as Installed; a copy at C
        // matches neither and is refused with the BaseMismatch below.
        if (applied.problem && applied.problem->kind == EditionProblem::BaseMismatch) {
            // A start killed after the rename and before the delta was deleted: the copy is the target.
            try {
                if (edition::contentDigest(copy) == digests.summary.targetDigest)
                    return EditionCheck{Verdict::Installed, 0, {}};
            } catch (const DatabaseError& e) {
                return checkFrom({EditionProblem::DatabaseFailed, e.message()});
            }
        }
        if (applied.problem)
            return checkFrom(*applied.problem);
        return EditionCheck{Verdict::Passed, 0, {}};
    };
    return hooks;
}

QUrl manifestUrlFor(const QUrl& archiveUrl)
{
    // Resolving a relative name replaces the last segment of the archive's path and drops its
    // query, so the manifest is looked for in the same folder.
    return archiveUrl.resolved(QUrl(edition::kManifestName));
}

EditionDownload::EditionDownload(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_manifestDownload(network), m_body(network)
{
    // This may throw on a database it cannot read; the worker thread in onManifest() catches that.
    digestOf = [](const QString& path) { return edition::contentDigest(path); };
    m_manifestDownload.setExpectsArchive(false);
    connect(&m_manifestDownload, &UpdateDownload::finished, this, &EditionDownload::onManifest);
    connect(&m_body, &UpdateDownload::progress, this, &EditionDownload::progress);
    connect(&m_body, &UpdateDownload::finished, this, &EditionDownload::onBody);
}

EditionDownload::~EditionDownload()
{
    if (m_digestThread) {
        // The finished handler is cut off first, so that it cannot run on an object being
        // destroyed. The wait is needed because the thread's function calls digestOf through this
        // object.
        m_digestThread->disconnect(this);
        m_digestThread->wait();
        delete m_digestThread;
    }
}

bool EditionDownload::isRunning() const
{
    return m_running;
}

QString EditionDownload::manifestDownloadPath() const
{
    // A temporary name of its own leaves a manifest already kept for a pending file in place until
    // the new body is complete and onBody() renames this one over it.
    return QDir(m_folder).filePath(QStringLiteral(".Data_Update.json.download"));
}

QString EditionDownload::targetPath() const
{
    // The answer follows m_kind, which start() sets to Full and chooseBody() may change, so in a
    // signed run it is settled only when bodyStarted is emitted.
    return QDir(m_folder).filePath(m_kind == Kind::Delta ? pendingDeltaName() : kArchiveName);
}

bool EditionDownload::start(const QUrl& archiveUrl, const QString& programFolder, const QString& publicKeyLine)
{
    if (m_running)
        return false;
    // Everything the accessors report is reset before the first step that can fail, so after a
    // false return they describe this attempt and not the one before.
    m_archiveUrl = archiveUrl;
    m_folder = programFolder;
    m_cancelled = false;
    m_refusal.reset();
    m_outcome = UpdateDownload::Outcome::None;
    m_kind = Kind::Full;
    m_manifest = {};
    m_current = &m_body;
    m_body.setLimits(m_limits);
    m_signed = !publicKeyLine.trimmed().isEmpty();
    if (m_signed)
        m_current = &m_manifestDownload;
    // A key line that does not parse stops here, before any request is sent.
    if (EditionOutcome bad = keyOf(publicKeyLine, m_key)) {
        m_outcome = UpdateDownload::Outcome::Refused;
        m_refusal = bad;
        return false;
    }
    if (!m_signed) {
        m_body.setExpectsArchive(true);
        if (!m_body.start(archiveUrl, targetPath())) {
            m_outcome = m_body.outcome();
            return false;
        }
        m_running = true;
        return true;
    }
    DownloadLimits manifestLimits = m_limits;
    // The cap goes into a copy of the limits: the manifest stops at 1 << 20 = 1048576 bytes, while
    // the body keeps the limits the caller set.
    manifestLimits.maxBytes = kManifestCap;
    m_manifestDownload.setLimits(manifestLimits);
    if (!m_manifestDownload.start(manifestUrlFor(archiveUrl), manifestDownloadPath())) {
        m_outcome = m_manifestDownload.outcome();
        return false;
    }
    m_running = true;
    return true;
}

void EditionDownload::cancel()
{
    // The flag serves the time between the two downloads, when only the digest thread is at work.
    // That thread is not interrupted; chooseBody() sees the flag once it is done, and finished
    // comes only then.
    m_cancelled = true;
    m_manifestDownload.cancel();
    m_body.cancel();
}

void EditionDownload::onManifest(UpdateDownload::Outcome outcome)
{
    if (outcome != UpdateDownload::Outcome::Complete) {
        const auto problem = m_manifestDownload.problem();
        // A server that has the archive and no manifest does not sign its editions: refused, as a key
        // asks for a signature.
        if (problem && problem->kind == DownloadProblem::HttpStatus && problem->detail == QLatin1String("404")) {
            end(UpdateDownload::Outcome::Refused, Problem<EditionProblem>{EditionProblem::FileMissing, edition::kManifestName});
            return;
        }
        end(outcome);
        return;
    }
    QString why;
    const QByteArray bytes = readWhole(manifestDownloadPath(), kManifestCap, why);
    // Parsing fills m_manifest, which chooseBody() and startBody() use later; they are reached
    // only when the signature check below has passed too.
    EditionOutcome problem = why.isEmpty() ? edition::parseManifest(bytes, m_manifest)
                                           : EditionOutcome{{EditionProblem::CannotRead, why}};
    if (!problem)
        problem = edition::verifySignature(m_manifest, m_key);
    if (problem) {
        QFile::remove(manifestDownloadPath());
        end(UpdateDownload::Outcome::Refused, problem);
        return;
    }
    const QString installed = QDir(m_folder).filePath(QStringLiteral("Data.dat"));
    const bool deltaRefused = QFileInfo::exists(QDir(m_folder).filePath(refusedDeltaMarkName()));
    // With no delta on offer, an earlier delta refused or no installed database, the digest could
    // not change the choice, so it is skipped and the empty one selects the full archive.
    if (!m_manifest.delta || deltaRefused || !QFileInfo(installed).isFile()) {
        chooseBody({});
        return;
    }
    // The digest reads the whole database: off the window's thread.
    auto digest = std::make_shared<QByteArray>();
    // digestOf runs on this worker thread, so a replacement must be able to run there. The shared
    // pointer keeps the result alive for both lambdas, and m_running stays true meanwhile, so a
    // second start() returns false.
    m_digestThread = QThread::create([this, installed, digest] {
        try {
            *digest = digestOf(installed);
        } catch (const std::exception&) {
            digest->clear(); // a database the digest cannot read gets the full archive
        }
    });
    // With this object as context the handler runs on its thread, after the worker has ended, so
    // reading the digest needs no lock.
    connect(m_digestThread, &QThread::finished, this, [this, digest] {
        m_digestThread->deleteLater();
        m_digestThread = nullptr;
        chooseBody(*digest);
    });
    m_digestThread->start();
}

void EditionDownload::chooseBody(const QByteArray& installedDigest)
{
    if (m_cancelled) {
        QFile::remove(manifestDownloadPath());
        end(UpdateDownload::Outcome::Cancelled);
        return;
    }
    // A delta fits exactly one base. An empty digest, from a skipped or failed computation, is
    // ruled out explicitly and leads to the full archive.
    m_kind = m_manifest.delta && !installedDigest.isEmpty() && installedDigest == m_manifest.baseDigest ? Kind::Delta
                                                                                                       : Kind::Full;
    startBody();
}

void EditionDownload::startBody()
{
    const edition::ManifestFile& file = m_kind == Kind::Delta ? *m_manifest.delta : m_manifest.full;
    m_current = &m_body;
    m_body.setExpectsArchive(m_kind == Kind::Full);
    // The file name comes from the verified manifest, and so do the size and SHA-256 the body is
    // held to. As start() returned true long ago, a failure to begin is reported through end() and
    // its signal.
    if (!m_body.start(m_archiveUrl.resolved(QUrl(file.name)), targetPath(), BodyExpectation{file.size, file.sha256})) {
        QFile::remove(manifestDownloadPath());
        end(m_body.outcome());
        return;
    }
    Q_EMIT bodyStarted(m_kind);
}

void EditionDownload::onBody(UpdateDownload::Outcome outcome)
{
    if (!m_signed) {
        end(outcome);
        return;
    }
    if (outcome != UpdateDownload::Outcome::Complete) {
        QFile::remove(manifestDownloadPath());
        end(outcome);
        return;
    }
    // The manifest goes beside the file it vouches for; the other form's file, left by an earlier
    // download, would be applied in its place.
    const QString manifest = QDir(m_folder).filePath(pendingManifestName());
    // The rename waits until the body is complete, so a failed or cancelled body never replaces
    // the manifest of an earlier pending file.
    if (renameOver(manifestDownloadPath(), manifest) != 0) {
        end(UpdateDownload::Outcome::Failed);
        return;
    }
    QFile::remove(QDir(m_folder).filePath(m_kind == Kind::Delta ? kArchiveName : pendingDeltaName()));
    // A complete full archive lifts the mark, so the next edition may come as a delta again.
    if (m_kind == Kind::Full)
        QFile::remove(QDir(m_folder).filePath(refusedDeltaMarkName()));
    syncFolder(m_folder);
    end(UpdateDownload::Outcome::Complete);
}

void EditionDownload::end(UpdateDownload::Outcome outcome, std::optional<Problem<EditionProblem>> refusal)
{
    // The state is settled before the signal, so a slot on finished can read outcome() and
    // refusal() or call start() again at once.
    m_running = false;
    m_outcome = outcome;
    m_refusal = std::move(refusal);
    Q_EMIT finished(outcome);
}

} // namespace tl
