// The manifest published beside an edition's files ("Data_Update.json"): which edition it is, which
// edition its delta applies to, each file's name, size and SHA-256, the new database's content digest,
// and the publisher's Ed25519 signature over all of that.
//
//   {"format": 1, "edition": "2010", "contentDigest": "<64 hex>",
//    "full": {"name": "Data_Update.zip", "size": 123, "sha256": "<64 hex>"},
//    "delta": {"name": "Data_Update.delta", "size": 45, "sha256": "<64 hex>"},
//    "base": {"edition": "2009", "contentDigest": "<64 hex>"},
//    "signature": "<base64 of 64 bytes>"}
//
// "delta" and "base" come together or not at all. The signed bytes are the manifest's canonical form: the
// JSON object as read, without its "signature" member, written compact (no white space) with its keys in
// order, as QJsonDocument::Compact writes it. Whatever the file's layout, the signature covers exactly
// the members the program reads, unknown ones included. File names are plain: letters, digits, '.', '_'
// and '-', not starting with '.', so a name can only point beside the manifest.
#pragma once

#include "edition/EditionProblem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl::edition {

inline const QString kManifestName = QStringLiteral("Data_Update.json");

struct ManifestFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

struct EditionManifest {
    QString edition;
    QByteArray contentDigest; // of the new database, 32 bytes
    ManifestFile full;
    std::optional<ManifestFile> delta;
    QString baseEdition;     // with a delta: the edition it applies to
    QByteArray baseDigest;   // with a delta: that edition's content digest
    QByteArray signature;    // 64 bytes; empty when unsigned
    QJsonObject members;     // every member as read or as built, the signature left out
};

// The manifest's members as JSON (without the signature), and the bytes that are signed.
QJsonObject manifestMembers(const EditionManifest& manifest);
QByteArray canonicalBytes(const QJsonObject& members);

// Signs the manifest's members (as manifestMembers gives them) with the 64-byte secret key and returns
// the file's bytes, signature included, indented for people.
QByteArray signedManifest(EditionManifest& manifest, const QByteArray& secretKey);

// Reads a manifest's bytes (NotAManifest with the member at fault, Unsigned without a signature).
EditionOutcome parseManifest(const QByteArray& bytes, EditionManifest& manifest);
// Checks the signature against the 32-byte public key (BadSignature).
EditionOutcome verifySignature(const EditionManifest& manifest, const QByteArray& publicKey);
// Checks the file at path against its entry (FileMissing, CannotRead, SizeMismatch, DigestMismatch; the
// detail names the file).
EditionOutcome checkFile(const ManifestFile& file, const QString& path);

// The SHA-256 of a file, read in pieces; empty when it cannot be read (errorString says why).
QByteArray fileSha256(const QString& path, QString* errorString = nullptr);
// The SHA-256 of bytes in memory.
QByteArray sha256(QByteArrayView bytes);

// True for a name that can only name a file beside the manifest.
bool isPlainFileName(const QString& name);

} // namespace tl::edition
