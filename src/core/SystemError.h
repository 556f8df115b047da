// The system's reason for a failed file operation, in the program's language: Qt's own text for the
// errors it translates (qtbase_ru once the Russian translation is installed), ours for the others.
#pragma once

#include <QString>

namespace tl {

// The text of errno value `error`. Without an installed translation of Qt's texts (the command line, the
// tests) it is the system's English text.
QString systemErrorText(int error);

} // namespace tl
