#include "core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tl {

ProgramFolder::ProgramFolder(const QString& dir)
{
    m_path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
}

ProgramFolder ProgramFolder::fromArguments(QStringList& arguments, const QString& fallbackDir)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--folder") && i + 1 < arguments.size()) {
            const QString dir = arguments[i + 1];
            arguments.remove(i, 2);
            return ProgramFolder(dir);
        }
        if (a.startsWith(QLatin1String("--folder="))) {
            const QString dir = a.mid(9);
            arguments.remove(i);
            return ProgramFolder(dir);
        }
    }
    return ProgramFolder(fallbackDir);
}

QString ProgramFolder::file(const QString& relative) const
{
    QString resolved = m_path;
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = resolved + part;
        if (!QFileInfo::exists(next)) {
            // Installations made on systems that ignore case spell names freely ("User.Dat").
            const QStringList entries = QDir(resolved).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = resolved + entry;
                    break;
                }
            }
        }
        resolved = next;
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    return resolved;
}

bool ProgramFolder::exists(const QString& relative) const { return QFileInfo::exists(file(relative)); }

} // namespace tl
