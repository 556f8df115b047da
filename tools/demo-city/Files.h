// Writing the files of the demo city's program folder. Every failure throws std::runtime_error with the
// path and the reason.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::demo {

// Throws "path: what".
[[noreturn]] void failOn(const QString& path, const QString& what);

// Creates the folder and the folders above it when missing.
void makeFolder(const QString& path);
// Writes the bytes through a temporary file, so an earlier file is replaced only by a complete one.
void writeFile(const QString& path, const QByteArray& bytes);
// Moves a finished file over the old one in one step.
void replaceFile(const QString& from, const QString& to);

} // namespace tl::demo
