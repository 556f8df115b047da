// What an operation that was refused hands back: the kind of refusal, from the area's own enum, and
// the engine's or the system's message when one was given. The words a person reads are chosen by the
// front end (the window's or the command line's table of texts), never by the logic.
#pragma once

#include <QString>

namespace tl {

template <typename Kind> struct Problem {
    Kind kind{};
    QString detail; // the engine's or the system's own message, as it gave it; may be empty

    friend bool operator==(const Problem&, const Problem&) = default;
};

} // namespace tl
