// Why an edition's files were refused or could not be made: one kind for the digest, the delta, the
// manifest and the keys, so a caller tells a forged file from a damaged one and from this machine's fault.
#pragma once

#include "core/Problem.h"

#include <optional>

namespace tl {

enum class EditionProblem {
    CannotRead,     // a file cannot be read; the detail is the system's reason
    CannotWrite,    // a file cannot be written; the detail is the system's reason
    DatabaseFailed, // the engine refused; the detail is its message
    // The delta
    NotADelta,      // the file does not start as a delta does
    DeltaDamaged,   // the delta ends early or holds what a delta cannot
    BaseMismatch,   // the database is not the edition the delta starts from
    ResultMismatch, // the delta applied does not give the edition it promises
    // The manifest and the keys
    NotAManifest,   // not JSON, or a member missing or of the wrong type; the detail names it
    BadKey,         // a key file's line is not a key of the right length in base64
    Unsigned,       // the manifest has no signature
    BadSignature,   // the signature does not match the manifest and the key
    FileMissing,    // a file the manifest names is not there; the detail is its name
    SizeMismatch,   // a file has another size than the manifest gives; the detail is its name
    DigestMismatch, // a file's SHA-256 is not the manifest's; the detail is its name
};

using EditionOutcome = std::optional<Problem<EditionProblem>>;

} // namespace tl
