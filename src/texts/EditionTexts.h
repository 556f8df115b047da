// The words for what the signed editions' logic reports: why a manifest, a key, a delta or a file of an
// edition was refused. The publisher's tool, the command line and the log take the plain words; the
// window takes the sentence for a person.
#pragma once

#include "edition/EditionProblem.h"

#include <QString>

namespace tl {

class EditionTexts {
public:
    // "the manifest's signature does not match the key", "Data_Update.delta: 12 bytes, the manifest
    // gives 13", ...
    static QString problem(const Problem<EditionProblem>& problem);
    // The message box's sentence for an update refused because of its files ("Обновление отклонено: ...").
    static QString refusal(const Problem<EditionProblem>& problem);
};

} // namespace tl
