// The export file: its kinds and the save dialog's file types, the ending a confirmed name gets, and
// the write to a temporary name beside the target that is renamed over it only when complete.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tl {

// ExportKind: 0 none, 1 plain text, 2 RTF, 3 PDF; 4 the spreadsheet table.
enum class ExportKind { None = 0, Text = 1, Rtf = 2, Pdf = 3, Csv = 4 };

// The save dialog's file types in their order (index 1 is the first), and the kind of each.
QStringList exportFilters();
ExportKind exportKindOfFilter(int index);
// ".txt", ".rtf", ".pdf", ".csv"; empty for None.
QString requiredEnding(ExportKind kind);
// "txt", "rtf", "pdf", "csv" (the command line's --format); false for any other name.
bool exportKindByName(const QString& name, ExportKind& kind);

// The confirmed name with its ending: appended unless the last four characters, lower-cased, are the
// required ending (".PDF" is kept; "a.pdf" saved as RTF becomes "a.pdf.rtf"; a name shorter than four
// characters always gets it).
QString withExportEnding(const QString& fileName, ExportKind kind);

// Writes the bytes to a temporary file beside path, flushes them to the disk and renames the file over
// path. On failure path is untouched, the temporary file is removed, and error holds the system's
// reason. A new file gets the modes the user's umask gives; a replaced file keeps its own.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// The message shown when an export fails: "Не удалось сохранить файл " + name + ": " + reason.
QString exportFailureText(const QString& path, const QString& reason);

} // namespace tl
