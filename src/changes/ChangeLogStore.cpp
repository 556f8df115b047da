#include "changes/ChangeLogStore.h"

#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UserData.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <utility>

namespace tl {
namespace {

// The log is written by hand rather than through QJsonDocument: a million-firm edition's log has
// hundreds of thousands of objects, and the document model took longer than the comparison.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendKey(QByteArray& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

void appendFirms(QByteArray& out, const std::vector<FirmChange>& firms)
{
    out += '[';
    bool firstFirm = true;
    for (const FirmChange& firm : firms) {
        if (!firstFirm)
            out += ',';
        firstFirm = false;
        out += "{\"id\":" + QByteArray::number(firm.id) + ',';
        appendKey(out, "name");
        appendString(out, firm.name);
        out += ',';
        appendKey(out, "rubric");
        appendString(out, firm.rubric);
        if (!firm.changes.empty()) {
            out += ",\"changes\":[";
            bool firstChange = true;
            for (const FieldChange& c : firm.changes) {
                if (!firstChange)
                    out += ',';
                firstChange = false;
                out += "{\"field\":";
                appendString(out, fieldKey(c.field));
                out += ",\"old\":";
                appendString(out, c.oldValue);
                out += ",\"new\":";
                appendString(out, c.newValue);
                out += '}';
            }
            out += ']';
        }
        out += '}';
    }
    out += ']';
}

bool firmsFromJson(const QJsonValue& value, std::vector<FirmChange>& firms)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject o = item.toObject();
        const double id = o.value(QStringLiteral("id")).toDouble(-1);
        // Ids are 32-bit; anything else is not a log this program wrote.
        if (!(id >= -2147483648.0 && id <= 2147483647.0) || id != double(qint64(id)))
            return false;
        FirmChange firm{qint32(id),
                        o.value(QStringLiteral("name")).toString(),
                        o.value(QStringLiteral("rubric")).toString(),
                        {}};
        for (const QJsonValue& c : o.value(QStringLiteral("changes")).toArray()) {
            const QJsonObject co = c.toObject();
            FieldChange change;
            if (!fieldFromKey(co.value(QStringLiteral("field")).toString(), change.field))
                return false;
            change.oldValue = co.value(QStringLiteral("old")).toString();
            change.newValue = co.value(QStringLiteral("new")).toString();
            firm.changes.push_back(change);
        }
        firms.push_back(std::move(firm));
    }
    return true;
}

} // namespace

QString ChangeLogStore::fileName()
{
    return QStringLiteral("ChangeLog.json");
}

QString ChangeLogStore::pathBeside(const QString& userDatabase)
{
    return QFileInfo(userDatabase).absoluteDir().filePath(fileName());
}

QString ChangeLogStore::pathFor(const ProgramFolder& folder)
{
    // The log lives with the user's bookmarks: in the program folder, or in the user's data folder when
    // the program folder cannot be written.
    return UserFiles::of(folder).folder() + fileName();
}

QByteArray ChangeLogStore::toJson(const ChangeLog& log)
{
    QByteArray out;
    out.reserve(qsizetype(64 + 160 * (log.added.size() + log.closed.size() + log.changed.size())));
    out += '{';
    for (const auto& [key, value] :
         {std::pair{"edition", &log.edition}, std::pair{"problem", &log.problem},
          std::pair{"oldDigest", &log.oldDigest}, std::pair{"newDigest", &log.newDigest}}) {
        appendKey(out, key);
        appendString(out, *value);
        out += ',';
    }
    appendKey(out, "new");
    appendFirms(out, log.added);
    out += ',';
    appendKey(out, "closed");
    appendFirms(out, log.closed);
    out += ',';
    appendKey(out, "changed");
    appendFirms(out, log.changed);
    out += '}';
    return out;
}

std::optional<ChangeLog> ChangeLogStore::fromJson(const QByteArray& bytes, QString* why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const auto fail = [&](const QString& reason) -> std::optional<ChangeLog> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the change log is not JSON (%1)").arg(error.errorString()));
    if (!doc.isObject())
        return fail(QStringLiteral("the change log is not a JSON object"));
    const QJsonObject o = doc.object();
    ChangeLog log;
    log.edition = o.value(QStringLiteral("edition")).toString();
    log.problem = o.value(QStringLiteral("problem")).toString();
    log.oldDigest = o.value(QStringLiteral("oldDigest")).toString();
    log.newDigest = o.value(QStringLiteral("newDigest")).toString();
    if (!firmsFromJson(o.value(QStringLiteral("new")), log.added) ||
        !firmsFromJson(o.value(QStringLiteral("closed")), log.closed) ||
        !firmsFromJson(o.value(QStringLiteral("changed")), log.changed))
        return fail(QStringLiteral("the change log's firm lists are malformed"));
    return log;
}

QString ChangeLogStore::write(const QString& path, const ChangeLog& log)
{
    const QByteArray bytes = toJson(log);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // A short write on a full disk would otherwise be committed as a whole log.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

std::optional<ChangeLog> ChangeLogStore::read(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return fromJson(file.readAll(), why);
}

QString recordUpdateChanges(const QString& oldDatabase, const QString& newDatabase, const QString& logPath,
                            const QString& edition)
{
    ChangeLog log;
    try {
        log = compareEditions(oldDatabase, newDatabase);
    } catch (const DatabaseError& e) {
        log = {};
        log.problem = QStringLiteral("the editions could not be compared: %1").arg(e.message());
    } catch (const std::exception& e) {
        log = {};
        log.problem =
            QStringLiteral("the editions could not be compared: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    log.edition = edition;
    if (log.problem.isEmpty() && log.oldDigest == log.newDigest) {
        // The same archive applied again after a kill: keep the log of its first apply.
        if (const auto stored = ChangeLogStore::read(logPath); stored && stored->newDigest == log.newDigest)
            return {};
    }
    try {
        const QString written = ChangeLogStore::write(logPath, log);
        if (!log.problem.isEmpty())
            return written.isEmpty() ? log.problem : log.problem + QStringLiteral("; ") + written;
        return written;
    } catch (const std::exception& e) {
        return QStringLiteral("cannot write the change log: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}

UpdateComparison updateComparisonFor(const ProgramFolder& folder)
{
    return
        [logPath = ChangeLogStore::pathFor(folder)](const QString& oldDatabase, const QString& newDatabase) {
            return recordUpdateChanges(oldDatabase, newDatabase, logPath,
                                       QDate::currentDate().toString(Qt::ISODate));
        };
}

} // namespace tl
