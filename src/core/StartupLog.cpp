#include "core/StartupLog.h"

#include "core/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <cstdio>

namespace tl {
namespace {

// The newest lines of the file, at most `keep` bytes, starting at a line's beginning.
QByteArray newestLines(QFile& file, qint64 keep)
{
    const qint64 size = file.size();
    if (size <= keep)
        return file.readAll();
    if (!file.seek(size - keep))
        return {};
    QByteArray tail = file.read(keep);
    const qsizetype lineStart = tail.indexOf('\n');
    return lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
}

bool appendLine(const QString& path, const QByteArray& line, qint64 limit)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (file.size() + line.size() <= limit) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        return file.write(line) == line.size();
    }
    // Past the limit: the file is written anew beside itself and renamed over the old one, so a kill
    // leaves either the old log or the trimmed one.
    QByteArray kept;
    if (file.open(QIODevice::ReadOnly))
        kept = newestLines(file, std::max<qint64>(0, limit / 2 - line.size()));
    file.close();
    return replaceFile(path, kept + line) == 0;
}

} // namespace

QString startupLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Telmaris/telmaris.log");
}

bool appendStartupLog(const QString& text, const QString& path, qint64 limit)
{
    try {
        QString flat = text;
        flat.replace(QLatin1String("\r\n"), QLatin1String(" | "));
        flat.replace(QLatin1Char('\n'), QLatin1String(" | "));
        flat.replace(QLatin1Char('\r'), QLatin1String(" | "));
        const QDateTime now = QDateTime::currentDateTime();
        const QString stamp = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
        const QByteArray line = (stamp + QLatin1Char(' ') + flat + QLatin1Char('\n')).toUtf8();

        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);

        // A line longer than the whole limit is not kept: the file would pass its limit at once.
        if (path.isEmpty() || line.size() > limit)
            return false;
        return appendLine(path, line, limit);
    } catch (...) {
        return false;
    }
}

} // namespace tl
