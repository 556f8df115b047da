#include "reports/ReportFile.h"

#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {

QStringList exportFilters()
{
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
    return fileName + ending;
}

QString exportFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo target(path);
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (target.isDir())
        return fail(systemErrorText(EISDIR));
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        // QTemporaryFile's own text names its template; the system's reason is what the user needs.
        const QByteArray folder = QFile::encodeName(target.absolutePath());
        if (!QFileInfo(target.absolutePath()).isDir())
            return fail(systemErrorText(ENOENT));
        if (::access(folder.constData(), W_OK) != 0)
            return fail(systemErrorText(errno));
        return fail(temp.errorString());
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = temp.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return fail(temp.errorString());
        written += n;
    }
    if (!temp.flush())
        return fail(temp.errorString());
    const int fd = temp.handle();
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(systemErrorText(errno));
    temp.close();
    if (temp.error() != QFileDevice::NoError)
        return fail(temp.errorString());
    // rename(2) replaces the target in one step; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(systemErrorText(errno));
    temp.setAutoRemove(false);
    return true;
}

} // namespace tl
