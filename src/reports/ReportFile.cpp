/*
 * Maps export kinds to dialog filters, name endings and format names, and wraps the atomic file
 * replacement with a readable error. The ending table is the common source: both the format-name
 * lookup and the completion of a file name are derived from it.
 */
#include "reports/ReportFile.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <QDir>

namespace tl {

QStringList exportFilters()
{
    // The order must follow the ExportKind values 1 to 4, since exportKindOfFilter casts the
    // filter's index straight to the enum.
    return {QStringLiteral("Текстовый файл TXT (*.txt)"), QStringLiteral("Текст в формате RTF (*.rtf)"),
            QStringLiteral("Текст в формате PDF (*.pdf)"), QStringLiteral("Таблица CSV (*.csv)")};
}

ExportKind exportKindOfFilter(int index)
{
    return index >= 1 && index <= 4 ? static_cast<ExportKind>(index) : ExportKind::None;
}

QString requiredEnding(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Text: return QStringLiteral(".txt");
    case ExportKind::Rtf: return QStringLiteral(".rtf");
    case ExportKind::Pdf: return QStringLiteral(".pdf");
    case ExportKind::Csv: return QStringLiteral(".csv");
    case ExportKind::None: break;
    }
    return {};
}

bool exportKindByName(const QString& name, ExportKind& kind)
{
    for (ExportKind k : {ExportKind::Text, ExportKind::Rtf, ExportKind::Pdf, ExportKind::Csv}) {
        // Dropping the dot turns ".rtf" into "rtf". The match is case-sensitive, and kind is left
        // unchanged when nothing matches.
        if (name == requiredEnding(k).mid(1)) {
            kind = k;
            return true;
        }
    }
    return false;
}

QString withExportEnding(const QString& fileName, ExportKind kind)
{
    const QString ending = requiredEnding(kind);
    if (fileName.right(4).toLower() == ending)
        return fileName;
    // For None the ending is empty, so the name comes back unchanged.
    return fileName + ending;
}

QString exportFailureText(const QString& path, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
    // replaced by the reason.
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const int failure = replaceFile(path, bytes);
    if (failure != 0 && error)
        *error = systemErrorText(failure);
    return failure == 0;
}

} // namespace tl
