// Signed editions as the program takes them: the start-up apply's checks of a pending archive or delta
// against the manifest kept beside it, and the download that asks for the manifest first and then for
// the delta or the full archive it vouches for.
#pragma once

#include "core/Problem.h"
#include "core/UpdateApply.h"
#include "edition/EditionProblem.h"
#include "edition/Manifest.h"
#include "update/UpdateDownload.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace tl {

// The apply's checks for an edition that trusts the public key in publicKeyLine (Edition.ini's
// updatePublicKey; empty: none, so archives are applied unchecked as before signing, while a pending
// delta is still applied by its own digests).
SignedUpdateHooks signedUpdateHooks(const QString& publicKeyLine);

// The address of the manifest published beside the archive's: ".../Data_Update.json" next to
// ".../Data_Update.zip"; of a file the manifest names, beside it too.
QUrl manifestUrlFor(const QUrl& archiveUrl);

// The download of a signed edition. With a key: the manifest first (refused unless its signature is the
// key's), then the delta when the installed Data.dat's content digest is the delta's base and no delta
// was refused since, else the full archive, each held to the manifest's size and SHA-256. The manifest is
// put beside what arrived as "Data_Update.json" once that is complete, so the next start checks it again.
// Without a key: the archive alone, exactly as UpdateDownload fetches it.
class EditionDownload : public QObject {
    Q_OBJECT
public:
    enum class Kind { Full, Delta };

    explicit EditionDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~EditionDownload() override;

    // The limits of the body; the manifest is held to a small cap of its own.
    void setLimits(const DownloadLimits& limits) { m_limits = limits; }
    // The content digest of the installed database; the edition library's by default, on a thread of
    // its own, so the window keeps answering. Tests give their own.
    std::function<QByteArray(const QString& databasePath)> digestOf;

    // Starts the download of the edition whose archive lies at archiveUrl into programFolder. False,
    // with the outcome set and no signal, when it cannot start (as UpdateDownload::start, and Refused
    // for a key that is no key).
    bool start(const QUrl& archiveUrl, const QString& programFolder, const QString& publicKeyLine);
    void cancel();
    bool isRunning() const;

    UpdateDownload::Outcome outcome() const { return m_outcome; }
    // Why the manifest or a file was refused, for Refused.
    std::optional<Problem<EditionProblem>> refusal() const { return m_refusal; }
    // What was (or is being) downloaded: the delta or the full archive.
    Kind kind() const { return m_kind; }
    bool signedEdition() const { return m_signed; }
    // The download that ran last: the manifest's, or the body's once it started.
    const UpdateDownload& current() const { return *m_current; }
    UpdateDownload& body() { return m_body; }
    // The file the body went to.
    QString targetPath() const;

Q_SIGNALS:
    // The body's download starts: the delta or the full archive, into targetPath().
    void bodyStarted(tl::EditionDownload::Kind kind);
    // The body's progress (the manifest's is not told: it is a few hundred bytes).
    void progress(qint64 received, qint64 expected);
    void finished(tl::UpdateDownload::Outcome outcome);

private:
    void onManifest(UpdateDownload::Outcome outcome);
    void chooseBody(const QByteArray& installedDigest);
    void startBody();
    void onBody(UpdateDownload::Outcome outcome);
    void end(UpdateDownload::Outcome outcome, std::optional<Problem<EditionProblem>> refusal = {});
    QString manifestDownloadPath() const;

    DownloadLimits m_limits;
    UpdateDownload m_manifestDownload;
    UpdateDownload m_body;
    UpdateDownload* m_current = &m_body;
    QThread* m_digestThread = nullptr;
    QUrl m_archiveUrl;
    QString m_folder;
    QByteArray m_key;
    bool m_signed = false;
    bool m_cancelled = false;
    bool m_running = false;
    edition::EditionManifest m_manifest;
    Kind m_kind = Kind::Full;
    UpdateDownload::Outcome m_outcome = UpdateDownload::Outcome::None;
    std::optional<Problem<EditionProblem>> m_refusal;
};

} // namespace tl
