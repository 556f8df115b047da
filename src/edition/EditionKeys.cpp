/*
 * Makes Ed25519 key pairs with libsodium and carries them between memory and base64 files. Reading
 * goes from readKey, which takes the start of the file, to parseKey, which decodes the line and
 * checks its length; the public functions choose the length for a public or a secret key. Writing
 * looks at both paths before it touches either.
 */
#include "edition/EditionKeys.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <stdexcept>

namespace tl::edition {
namespace {

// key is assigned after the last check, so on BadKey the caller's array keeps what it held.
EditionOutcome parseKey(QByteArrayView line, qsizetype size, QByteArray& key)
{
    const QByteArray text = line.trimmed().toByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // The length is tested after decoding: 32 bytes arrive as 44 characters of base64 and 64 bytes
    // as 88, padding included. A newline still there after trimming means a second line.
    if (!decoded || decoded.decoded.size() != size || text.contains('\n'))
        return Problem<EditionProblem>{EditionProblem::BadKey,
                                       QStringLiteral("not %1 bytes of base64 on one line").arg(size)};
    key = decoded.decoded;
    return {};
}

EditionOutcome readKey(const QString& path, qsizetype size, QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem<EditionProblem>{EditionProblem::CannotRead, path + QStringLiteral(": ") + file.errorString()};
    // A key file is one short line; a larger file is not one.
    const QByteArray bytes = file.read(4096);
    if (EditionOutcome problem = parseKey(bytes, size, key)) {
        problem->detail = path + QStringLiteral(": ") + problem->detail;
        return problem;
    }
    return {};
}

} // namespace

KeyPair generateKeyPair()
{
    // sodium_init returns 1 when the library is already running, so a repeated call is no error.
    if (sodium_init() < 0)
        throw std::runtime_error("the signature library cannot start");
    KeyPair keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

KeyPair keyPairFromSeed(const QByteArray& seed)
{
    // libsodium takes the seed as a bare pointer and reads crypto_sign_SEEDBYTES from it, so the
    // length must be checked before the call.
    if (sodium_init() < 0 || seed.size() != crypto_sign_SEEDBYTES)
        throw std::runtime_error("a key seed is 32 bytes");
    KeyPair keys;
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                             reinterpret_cast<unsigned char*>(keys.secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    return keys;
}

EditionOutcome parsePublicKey(QByteArrayView line, QByteArray& publicKey)
{
    return parseKey(line, crypto_sign_PUBLICKEYBYTES, publicKey);
}

EditionOutcome parseSecretKey(QByteArrayView line, QByteArray& secretKey)
{
    return parseKey(line, crypto_sign_SECRETKEYBYTES, secretKey);
}

EditionOutcome readPublicKey(const QString& path, QByteArray& publicKey)
{
    return readKey(path, crypto_sign_PUBLICKEYBYTES, publicKey);
}

EditionOutcome readSecretKey(const QString& path, QByteArray& secretKey)
{
    return readKey(path, crypto_sign_SECRETKEYBYTES, secretKey);
}

EditionOutcome writeKeyPair(const QString& folder, const KeyPair& keys)
{
    const QString publicPath = QDir(folder).filePath(QStringLiteral("public.key"));
    const QString secretPath = QDir(folder).filePath(QStringLiteral("secret.key"));
    if (!QDir().mkpath(folder))
        return Problem<EditionProblem>{EditionProblem::CannotWrite, folder + QStringLiteral(": cannot be created")};
    // Both names are tested before anything is written, so a refusal here leaves no half pair.
    // exists() follows links and is false for a dangling one, which isSymLink() catches.
    for (const QString& path : {publicPath, secretPath}) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return Problem<EditionProblem>{EditionProblem::CannotWrite,
                                           path + QStringLiteral(": is already there; a key is never replaced")};
    }
    // The temporary file of the secret key is made 0600 by mkstemp and keeps that mode in place.
    if (const int error = replaceFile(secretPath, keys.secretKey.toBase64() + '\n', 0600))
        return Problem<EditionProblem>{EditionProblem::CannotWrite, secretPath + QStringLiteral(": ") + systemErrorText(error)};
    // The public key goes second. libsodium's secret key ends with the public key's 32 bytes, so
    // the file already written holds the whole pair.
    if (const int error = replaceFile(publicPath, keys.publicKey.toBase64() + '\n', 0644))
        return Problem<EditionProblem>{EditionProblem::CannotWrite, publicPath + QStringLiteral(": ") + systemErrorText(error)};
    return {};
}

} // namespace tl::edition
