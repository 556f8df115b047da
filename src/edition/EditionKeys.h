// The publisher's Ed25519 keys: made, written and read. A public key file is one line of base64 (the
// line the edition's Edition.ini carries as updatePublicKey); a secret key file is one line of base64 of
// libsodium's 64-byte secret key, readable by its owner alone.
#pragma once

#include "edition/EditionProblem.h"

#include <QByteArray>
#include <QString>

namespace tl::edition {

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

KeyPair generateKeyPair();
// The pair that a 32-byte seed determines: the same seed, the same keys (the demo city's fixed key).
KeyPair keyPairFromSeed(const QByteArray& seed);

// The public key in a line of base64 (the file's content, or the setting's value); surrounding white
// space is ignored. BadKey when it is not 32 bytes of base64.
EditionOutcome parsePublicKey(QByteArrayView line, QByteArray& publicKey);
EditionOutcome parseSecretKey(QByteArrayView line, QByteArray& secretKey);

// Reads a key file (CannotRead, BadKey).
EditionOutcome readPublicKey(const QString& path, QByteArray& publicKey);
EditionOutcome readSecretKey(const QString& path, QByteArray& secretKey);

// Writes folder/public.key and folder/secret.key (created mode 0600 and never wider). Refuses with
// CannotWrite when either file is already there: a publisher's key is never replaced by accident.
EditionOutcome writeKeyPair(const QString& folder, const KeyPair& keys);

} // namespace tl::edition
