/*
 * Builds, signs, parses and checks the JSON manifest of an edition. To sign, the struct's fields
 * become a JSON object, its compact bytes are signed and the signature is added to the indented
 * text. Parsing goes the other way and keeps the object it read in members, from which
 * verifySignature makes the signed bytes again. parseManifest checks form alone, so a caller still
 * has to call verifySignature, and then checkFile for a file it wants to use.
 */
#include "edition/Manifest.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <sodium.h>

namespace tl::edition {
namespace {

const QString kSignature = QStringLiteral("signature");

Problem<EditionProblem> notAManifest(const QString& why)
{
    return {EditionProblem::NotAManifest, why};
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// 32 bytes from 64 lower-case hex digits, or empty.
QByteArray fromHex(const QJsonValue& value)
{
    // toString() is empty for a missing member or a value of another type, so the length test
    // refuses those as well.
    const QString text = value.toString();
    if (text.size() != 64)
        return {};
    // QByteArray::fromHex skips characters that are not hex digits, which would give a shorter
    // result without a word. With the digits checked first, 64 characters make exactly 32 bytes.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

QJsonObject fileMembers(const ManifestFile& file)
{
    return {{QStringLiteral("name"), file.name},
            {QStringLiteral("size"), file.size},
            {QStringLiteral("sha256"), hex(file.sha256)}};
}

// file is filled as the checks pass, so after a problem it can hold a name or a size but is not a
// usable entry.
EditionOutcome parseFile(const QJsonObject& members, const QString& key, ManifestFile& file)
{
    const QJsonValue value = members.value(key);
    if (!value.isObject())
        return notAManifest(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    const QJsonObject object = value.toObject();
    file.name = object.value(QStringLiteral("name")).toString();
    if (!isPlainFileName(file.name))
        return notAManifest(QStringLiteral("\"%1\" has no plain file name").arg(key));
    const QJsonValue size = object.value(QStringLiteral("size"));
    // Sizes are written as integers; a fraction, a sign or more than a double holds exactly is refused.
    const double n = size.toDouble(-1);
    // A value that is not a number has become -1. The bound is 2^53, and it is tested before the
    // cast because converting a double outside qint64's range is undefined. A size of 12.5 casts
    // to 12, differs from itself and is refused.
    if (!size.isDouble() || n < 0 || n > 9007199254740992.0 || n != double(qint64(n)))
        return notAManifest(QStringLiteral("\"%1\" has no size").arg(key));
    file.size = qint64(n);
    file.sha256 = fromHex(object.value(QStringLiteral("sha256")));
    if (file.sha256.isEmpty())
        return notAManifest(QStringLiteral("\"%1\" has no SHA-256 of 64 hex digits").arg(key));
    return {};
}

} // namespace

// Neither slash nor backslash is among the characters let through, and the rule on the first
// character refuses "." and ".." too. Dots further on are fine, as in "Data_Update.zip".
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                        || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

QJsonObject manifestMembers(const EditionManifest& manifest)
{
    // Starting from the members as read keeps the ones this code does not know; the ones it knows
    // are then written over from the fields.
    QJsonObject members = manifest.members;
    members.insert(QStringLiteral("format"), 1);
    members.insert(QStringLiteral("edition"), manifest.edition);
    members.insert(QStringLiteral("contentDigest"), hex(manifest.contentDigest));
    members.insert(QStringLiteral("full"), fileMembers(manifest.full));
    if (manifest.delta) {
        members.insert(QStringLiteral("delta"), fileMembers(*manifest.delta));
        members.insert(QStringLiteral("base"), QJsonObject{{QStringLiteral("edition"), manifest.baseEdition},
                                                           {QStringLiteral("contentDigest"), hex(manifest.baseDigest)}});
    } else {
        // members may come from a manifest that had a delta, so the pair is taken out when the
        // field is empty.
        members.remove(QStringLiteral("delta"));
        members.remove(QStringLiteral("base"));
    }
    members.remove(kSignature);
    return members;
}

QByteArray canonicalBytes(const QJsonObject& members)
{
    // QJsonObject keeps its keys sorted, so the same members give the same bytes in whatever order
    // they were inserted or stood in the file.
    QJsonObject unsignedMembers = members;
    unsignedMembers.remove(kSignature);
    return QJsonDocument(unsignedMembers).toJson(QJsonDocument::Compact);
}

// Returns an empty array, with manifest untouched, when the library cannot start or the key has
// the wrong length. Otherwise manifest.members and manifest.signature are brought up to date, so
// the same object can go to verifySignature.
QByteArray signedManifest(EditionManifest& manifest, const QByteArray& secretKey)
{
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    manifest.members = manifestMembers(manifest);
    const QByteArray message = canonicalBytes(manifest.members);
    manifest.signature.resize(crypto_sign_BYTES);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(manifest.signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    // The signature goes into a copy, because members is kept without it. The text returned is
    // indented although the compact form was signed; parsing drops the white space again.
    QJsonObject all = manifest.members;
    all.insert(kSignature, QString::fromLatin1(manifest.signature.toBase64()));
    return QJsonDocument(all).toJson(QJsonDocument::Indented);
}

// manifest is reset once the bytes prove to be a JSON object and is then filled step by step, so
// after NotAManifest it may be partly filled. After Unsigned it is complete but for the signature.
EditionOutcome parseManifest(const QByteArray& bytes, EditionManifest& manifest)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return notAManifest(QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return notAManifest(QStringLiteral("not a JSON object"));
    QJsonObject members = document.object();
    manifest = EditionManifest{};
    // toInt falls back to 0 for a missing member, a string or a fraction, so "1" and 1.5 are
    // refused like 2.
    if (members.value(QStringLiteral("format")).toInt(0) != 1 || !members.value(QStringLiteral("format")).isDouble())
        return notAManifest(QStringLiteral("\"format\" is not 1"));
    const QJsonValue edition = members.value(QStringLiteral("edition"));
    if (!edition.isString() || edition.toString().isEmpty())
        return notAManifest(QStringLiteral("\"edition\" is missing"));
    manifest.edition = edition.toString();
    manifest.contentDigest = fromHex(members.value(QStringLiteral("contentDigest")));
    if (manifest.contentDigest.isEmpty())
        return notAManifest(QStringLiteral("\"contentDigest\" is not 64 hex digits"));
    if (EditionOutcome problem = parseFile(members, QStringLiteral("full"), manifest.full))
        return problem;
    const bool hasDelta = members.contains(QStringLiteral("delta"));
    // One without the other is refused: a delta is of no use without knowing the edition it
    // applies to.
    if (hasDelta != members.contains(QStringLiteral("base")))
        return notAManifest(QStringLiteral("\"delta\" and \"base\" come together"));
    if (hasDelta) {
        ManifestFile delta;
        if (EditionOutcome problem = parseFile(members, QStringLiteral("delta"), delta))
            return problem;
        manifest.delta = delta;
        // A base that is not an object reads as an empty one here, and the test for empty values
        // below refuses it.
        const QJsonObject base = members.value(QStringLiteral("base")).toObject();
        manifest.baseEdition = base.value(QStringLiteral("edition")).toString();
        manifest.baseDigest = fromHex(base.value(QStringLiteral("contentDigest")));
        if (manifest.baseEdition.isEmpty() || manifest.baseDigest.isEmpty())
            return notAManifest(QStringLiteral("\"base\" needs an edition and a content digest"));
    }
    const QJsonValue signature = members.value(kSignature);
    // members is stored without the signature but with its unknown members, because the signature
    // covers those too.
    members.remove(kSignature);
    manifest.members = members;
    // An absent signature is Unsigned. One that is present but null, a number or of the wrong
    // length is a fault of form and gives NotAManifest below.
    if (signature.isUndefined())
        return Problem<EditionProblem>{EditionProblem::Unsigned, {}};
    const auto decoded = QByteArray::fromBase64Encoding(signature.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!signature.isString() || !decoded || decoded.decoded.size() != crypto_sign_BYTES)
        return notAManifest(QStringLiteral("\"signature\" is not 64 bytes of base64"));
    manifest.signature = decoded.decoded;
    return {};
}

// The lengths are checked first because libsodium reads a fixed number of bytes from both
// pointers. The message is made from members and not from the fields, so a manifest whose fields
// were changed has to go through signedManifest again.
EditionOutcome verifySignature(const EditionManifest& manifest, const QByteArray& publicKey)
{
    if (sodium_init() < 0)
        return Problem<EditionProblem>{EditionProblem::BadSignature, QStringLiteral("the signature library cannot start")};
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return Problem<EditionProblem>{EditionProblem::BadKey, {}};
    if (manifest.signature.size() != crypto_sign_BYTES)
        return Problem<EditionProblem>{EditionProblem::Unsigned, {}};
    const QByteArray message = canonicalBytes(manifest.members);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(manifest.signature.constData()),
                                    reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()))
        != 0)
        return Problem<EditionProblem>{EditionProblem::BadSignature, {}};
    return {};
}

QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()));
    return digest;
}

// The file goes through one buffer of 1 MiB (1 << 20), so its size does not matter to memory. An
// empty result can stand for failure because a digest has 32 bytes even when the file is empty.
QByteArray fileSha256(const QString& path, QString* errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return {};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A negative count is a read error and 0 is the end of the file; taking the first for the
        // second would give the digest of a part.
        if (n < 0) {
            if (errorString)
                *errorString = file.errorString();
            return {};
        }
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()), size_t(n));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

// The cheap tests come first: a missing file or a wrong size is reported without reading the
// content, which the digest has to do from start to end.
EditionOutcome checkFile(const ManifestFile& file, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Problem<EditionProblem>{EditionProblem::FileMissing, file.name};
    if (info.size() != file.size)
        return Problem<EditionProblem>{EditionProblem::SizeMismatch,
                                       QStringLiteral("%1: %2 bytes, the manifest gives %3").arg(file.name).arg(info.size()).arg(file.size)};
    QString why;
    const QByteArray digest = fileSha256(path, &why);
    if (digest.isEmpty())
        return Problem<EditionProblem>{EditionProblem::CannotRead, file.name + QStringLiteral(": ") + why};
    if (digest != file.sha256)
        return Problem<EditionProblem>{EditionProblem::DigestMismatch, file.name};
    return {};
}

} // namespace tl::edition
