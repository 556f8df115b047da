/*
 * Compares two editions of the directory through compareEditions, stores the differences as one
 * JSON log and reads that log back. updateComparisonFor fixes the log's path and returns a
 * function; when that is called with two databases, control passes through recordUpdateChanges and
 * compareAndWrite to ChangeLogStore::write. Writing streams through JsonOut, which remembers a
 * failed write, so its final flush has to be checked before the file is committed. Reading parses
 * the whole text, and a list that breaks a rule makes fromJson refuse the log rather than return
 * part of it.
 */
#include "changes/ChangeLogStore.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UserData.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <exception>
#include <utility>

namespace tl {
namespace {

// The log is written by hand rather than through QJsonDocument: a million-firm edition's log has
// hundreds of thousands of objects, and the document model took longer than the comparison. It is
// written as it is made, through a buffer handed to the file whenever it fills.
class JsonOut {
public:
    explicit JsonOut(QIODevice* device = nullptr) : m_device(device)
    {
        m_buffer.reserve(device ? kChunk + 4096 : 4096);
    }

    JsonOut& operator+=(char c)
    {
        m_buffer.append(c);
        return *this;
    }
    JsonOut& operator+=(const char* text)
    {
        m_buffer.append(text);
        return flushIfFull();
    }
    JsonOut& operator+=(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        return flushIfFull();
    }

    // A string in quotes, in UTF-8, with the quote, the backslash and the control characters escaped.
    void appendString(const QString& text)
    {
        m_buffer.append('"');
        m_utf8 = text.toUtf8();
        const char* p = m_utf8.constData();
        const char* const end = p + m_utf8.size();
        // run is the start of the bytes not yet copied. For a"b the quote copies a, writes \" and
        // moves run to b, so plain stretches go out in one append.
        const char* run = p;
        for (; p != end; ++p) {
            // Unsigned, since the bytes of a Cyrillic letter are 0x80 and above: as a signed char
            // they would be negative and pass for control characters.
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_buffer.append(run, p - run);
            run = p + 1;
            switch (c) {
            case '"':
                m_buffer.append("\\\"");
                break;
            case '\\':
                m_buffer.append("\\\\");
                break;
            case '\n':
                m_buffer.append("\\n");
                break;
            case '\r':
                m_buffer.append("\\r");
                break;
            case '\t':
                m_buffer.append("\\t");
                break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                m_buffer.append(escaped);
            }
            }
        }
        m_buffer.append(run, end - run);
        m_buffer.append('"');
        flushIfFull();
    }

    // The key goes out unescaped, so it must hold no quote, backslash or control character.
    void appendKey(const char* key)
    {
        m_buffer.append('"');
        m_buffer.append(key);
        m_buffer.append("\":");
    }

    // Hands what is buffered to the device; false when it took less than all of it.
    bool flush()
    {
        // Without a device the text stays in the buffer for take(), and that counts as success.
        // After one short write nothing more goes to the device and every later call returns
        // false, so a single check at the end is enough.
        if (!m_device || m_failed)
            return !m_failed;
        if (m_device->write(m_buffer) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    QByteArray take() { return std::move(m_buffer); }

private:
    static constexpr qsizetype kChunk = 1 << 20;

    JsonOut& flushIfFull()
    {
        if (m_device && m_buffer.size() >= kChunk)
            flush();
        return *this;
    }

    QIODevice* m_device;
    QByteArray m_buffer;
    QByteArray m_utf8;
    bool m_failed = false;
};

// An empty changes list is left out of the object, and firmsFromJson reads the missing key back as
// an empty list.
void appendFirms(JsonOut& out, const std::vector<FirmChange>& firms)
{
    out += '[';
    bool firstFirm = true;
    for (const FirmChange& firm : firms) {
        if (!firstFirm)
            out += ',';
        firstFirm = false;
        out += "{\"id\":";
        out += QByteArrayView(QByteArray::number(firm.id));
        out += ',';
        out.appendKey("name");
        out.appendString(firm.name);
        out += ',';
        out.appendKey("rubric");
        out.appendString(firm.rubric);
        if (!firm.changes.empty()) {
            out += ",\"changes\":[";
            bool firstChange = true;
            for (const FieldChange& c : firm.changes) {
                if (!firstChange)
                    out += ',';
                firstChange = false;
                out += "{\"field\":";
                // The key must stay one that fieldFromKey knows, or a stored log is refused when
                // read.
                out.appendString(fieldKey(c.field));
                out += ",\"old\":";
                out.appendString(c.oldValue);
                out += ",\"new\":";
                out.appendString(c.newValue);
                out += '}';
            }
            out += ']';
        }
        out += '}';
    }
    out += ']';
}

void appendLog(JsonOut& out, const ChangeLog& log)
{
    out += '{';
    for (const auto& [key, value] :
         {std::pair{"edition", &log.edition}, std::pair{"problem", &log.problem},
          std::pair{"oldDigest", &log.oldDigest}, std::pair{"newDigest", &log.newDigest}}) {
        out.appendKey(key);
        out.appendString(*value);
        out += ',';
    }
    out.appendKey("new");
    appendFirms(out, log.added);
    out += ',';
    out.appendKey("closed");
    appendFirms(out, log.closed);
    out += ',';
    out.appendKey("changed");
    appendFirms(out, log.changed);
    out += '}';
}

// All three lists must be present, even if empty: a missing key gives a value that is no array. On
// false, firms may already hold the entries before the bad one, and fromJson drops the log they
// are in.
bool firmsFromJson(const QJsonValue& value, std::vector<FirmChange>& firms)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject o = item.toObject();
        // The range is tested before the cast, since converting a double that does not fit qint64
        // is undefined. 3000000000 fails the range; 7.5 passes it but is refused because the cast
        // gives 7.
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
            // One unknown field key refuses the whole list, while a missing old or new value reads
            // as an empty string.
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
    return pathFor(UserFiles::of(folder));
}

// The two parts are joined with no separator between them, so the folder has to end with one.
QString ChangeLogStore::pathFor(const UserFiles& user)
{
    // The log lives with the user's bookmarks: in the program folder, or in the user's data folder when
    // the program folder cannot be written.
    return user.folder() + fileName();
}

QByteArray ChangeLogStore::toJson(const ChangeLog& log)
{
    JsonOut out;
    appendLog(out, log);
    return out.take();
}

std::optional<ChangeLog> ChangeLogStore::fromJson(const QByteArray& bytes, Problem<ChangeLogProblem>* why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const auto fail = [&](ChangeLogProblem kind, const QString& detail = {}) -> std::optional<ChangeLog> {
        if (why)
            *why = {kind, detail};
        return std::nullopt;
    };
    // Checked first, because a failed parse yields a null document, which would otherwise be
    // reported as NotObject and lose the parser's reason.
    if (error.error != QJsonParseError::NoError)
        return fail(ChangeLogProblem::NotJson, error.errorString());
    if (!doc.isObject())
        return fail(ChangeLogProblem::NotObject);
    const QJsonObject o = doc.object();
    ChangeLog log;
    log.edition = o.value(QStringLiteral("edition")).toString();
    log.problem = o.value(QStringLiteral("problem")).toString();
    log.oldDigest = o.value(QStringLiteral("oldDigest")).toString();
    log.newDigest = o.value(QStringLiteral("newDigest")).toString();
    if (!firmsFromJson(o.value(QStringLiteral("new")), log.added) ||
        !firmsFromJson(o.value(QStringLiteral("closed")), log.closed) ||
        !firmsFromJson(o.value(QStringLiteral("changed")), log.changed))
        return fail(ChangeLogProblem::Malformed);
    return log;
}

std::optional<Problem<ChangeLogProblem>> ChangeLogStore::write(const QString& path, const ChangeLog& log)
{
    AtomicFile file(path);
    if (!file.open())
        return Problem<ChangeLogProblem>{ChangeLogProblem::NotWritten, file.errorString()};
    // appendLog sends full chunks as it goes; the rest, or all of a log shorter than kChunk,
    // reaches the file only with the flush below, which also reports any earlier failed write. The
    // commit must therefore come after it.
    JsonOut out(&file);
    appendLog(out, log);
    // A short write on a full disk cancels the file, never commits it as a whole log.
    if (!out.flush() || !file.commit())
        return Problem<ChangeLogProblem>{ChangeLogProblem::NotWritten, file.errorString()};
    return std::nullopt;
}

std::optional<ChangeLog> ChangeLogStore::read(const QString& path, Problem<ChangeLogProblem>* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = {ChangeLogProblem::Unreadable, file.errorString()};
        return std::nullopt;
    }
    return fromJson(file.readAll(), why);
}

static QList<Problem<ComparisonProblem>> compareAndWrite(const QString& oldDatabase,
                                                         const QString& newDatabase, const QString& logPath,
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
    // Set after the catch blocks, which reset the log, so that a log telling of a failure carries
    // its date too.
    log.edition = edition;
    // A failed comparison leaves both digests empty and therefore equal; the test of problem keeps
    // it from passing for a repeated apply. When the digests agree but no stored log names this
    // edition, the new log is written as usual.
    if (log.problem.isEmpty() && log.oldDigest == log.newDigest) {
        // The same archive applied again after a kill: keep the log of its first apply.
        if (const auto stored = ChangeLogStore::read(logPath); stored && stored->newDigest == log.newDigest)
            return {};
    }
    QList<Problem<ComparisonProblem>> problems;
    if (!log.problem.isEmpty())
        problems.append({ComparisonProblem::NotCompared, log.problem});
    try {
        if (const auto written = ChangeLogStore::write(logPath, log))
            problems.append({ComparisonProblem::NotWritten, written->detail});
    } catch (const std::exception& e) {
        return {{ComparisonProblem::WriteFailed, QString::fromLocal8Bit(e.what())}};
    }
    return problems;
}

std::function<QString(qint32)> ChangeLogStore::closedFirmNames(const QString& path)
{
    // The optional tells a log not read yet from one read and found empty. The table belongs to
    // the closure, so a copy of the function made before the first call reads the log for itself,
    // and calls on one copy must not overlap.
    return [path, names = std::optional<QHash<qint32, QString>>()](qint32 id) mutable {
        if (!names) {
            // Made before the read, so a log that cannot be read is not tried again on later
            // calls.
            names.emplace();
            if (const auto log = read(path)) {
                for (const FirmChange& firm : log->closed)
                    names->insert(firm.id, firm.name);
            }
        }
        return names->value(id);
    };
}

QList<Problem<ComparisonProblem>> recordUpdateChanges(const QString& oldDatabase, const QString& newDatabase,
                                                      const QString& logPath, const QString& edition)
{
    const auto why = compareAndWrite(oldDatabase, newDatabase, logPath, edition);
    // compareAndWrite has returned, so its log and lists of firms are already freed and their
    // memory can go back to the system. Called inside it, this would run while they are still
    // held.
    releaseFreedMemory();
    return why;
}

UpdateComparison updateComparisonFor(const ProgramFolder& folder)
{
    return updateComparisonFor(UserFiles::of(folder));
}

UpdateComparison updateComparisonFor(const UserFiles& user)
{
    // The path is worked out now and kept by value, so the function does not need user to outlive
    // it; the date is read at the call, so it is the day of the apply.
    return [logPath = ChangeLogStore::pathFor(user)](const QString& oldDatabase, const QString& newDatabase) {
        return recordUpdateChanges(oldDatabase, newDatabase, logPath,
                                   QDate::currentDate().toString(Qt::ISODate));
    };
}

} // namespace tl
