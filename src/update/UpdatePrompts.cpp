#include "update/UpdatePrompts.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/Edition.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include <stdexcept>
#include <utility>

namespace tl {

QString updateSettingName(UpdateKind kind)
{
    return kind == UpdateKind::Program ? QStringLiteral("Prg_Update") : QStringLiteral("Base_Update");
}

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

std::optional<QDateTime> parseUpdateDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QString timePart = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();

    QDate date;
    // "d" and "M" take one or two digits, so "1.2.2009" reads as "01.02.2009".
    for (const QString& format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        date = QDate::fromString(datePart, format);
        if (date.isValid())
            break;
    }
    // The parser takes any year, "-5000" too; a Set that far out is a mistake, not a date.
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return std::nullopt;

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        time = QTime::fromString(timePart, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(timePart, QStringLiteral("H:mm"));
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

DueCheck checkDue(const UpdateRow& row, const QDateTime& now)
{
    if (!row.found)
        return {false, Problem<DueProblem>{DueProblem::NoRow, {}}};
    const std::optional<QDateTime> from = parseUpdateDate(row.set);
    if (!from)
        return {false, Problem<DueProblem>{DueProblem::NotADate, row.set}};
    return {now >= *from, {}};
}

namespace {

// The choices file: one JSON object, a member per kind named as its row, each holding the Set text
// the choice was made for and the choice:
//   {"Base_Update": {"Set": "01.03.2009", "REMEMBER": true}}
// A file this program did not write may sit there; anything that is not of this shape is no choice.
constexpr qint64 kChoicesFileLimit = 64 * 1024;
const QString kSetKey = QStringLiteral("Set");
const QString kRememberKey = QStringLiteral("REMEMBER");

// The valid members of the file; empty when there is none, it is too large to be ours, or is damaged.
QJsonObject readChoices(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kChoicesFileLimit)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kChoicesFileLimit));
    QJsonObject valid;
    const QJsonObject all = doc.object();
    for (UpdateKind kind : {UpdateKind::Program, UpdateKind::Database}) {
        const QString name = updateSettingName(kind);
        const QJsonObject entry = all.value(name).toObject();
        if (entry.value(kSetKey).isString() && entry.value(kRememberKey).isBool())
            valid.insert(name, entry);
    }
    return valid;
}

// Replaces the file whole: a kill or a full disk leaves the old file, never half of a new one.
void writeChoices(const QString& path, const QJsonObject& choices)
{
    const auto fail = [&](const QString& why) {
        throw std::runtime_error(QStringLiteral("Выбор не сохранён в %1: %2")
                                     .arg(QDir::toNativeSeparators(path), why)
                                     .toStdString());
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("папку не удалось создать"));
    if (const int failure = replaceFile(path, QJsonDocument(choices).toJson(QJsonDocument::Indented)))
        fail(systemErrorText(failure));
}

} // namespace

UpdateSettings::UpdateSettings(Database& data, QString choicesFile)
    : m_data(data), m_choicesFile(std::move(choicesFile))
{
}

UpdateRow UpdateSettings::read(UpdateKind kind)
{
    UpdateRow row;
    // An edition without the table announces nothing.
    if (!m_data.tableExists(QStringLiteral("SETTINGS")))
        return row;
    auto st = m_data.prepare(QStringLiteral("SELECT REMEMBER, \"Set\" FROM SETTINGS WHERE NAME = :NAME"));
    st.bind(":NAME", updateSettingName(kind));
    if (st.next()) {
        row.found = true;
        row.remember = st.boolean(0);
        // Read whole: a time after the date makes the text longer than the column's 15 characters,
        // and a cut would leave a text that is no longer a date.
        row.set = st.text(1);
    }
    if (row.found) {
        const QJsonObject kept = readChoices(m_choicesFile).value(updateSettingName(kind)).toObject();
        if (!kept.isEmpty() && kept.value(kSetKey).toString() == row.set)
            row.remember = kept.value(kRememberKey).toBool();
    }
    return row;
}

RememberStore UpdateSettings::setRemember(UpdateKind kind, bool remember)
{
    const QString name = updateSettingName(kind);
    // Tried rather than foreseen: a connection the engine opened read-only refuses, and so does a
    // read-write one on a file or folder that cannot be written; both as ReadOnly. A lock another
    // process holds past the busy time-out is no such refusal, and fails as busy.
    try {
        auto st =
            m_data.prepare(QStringLiteral("UPDATE SETTINGS SET REMEMBER = :REMEMBER WHERE NAME = :NAME"));
        st.bind(":REMEMBER", QString::fromLatin1(writtenBoolean(remember)));
        st.bind(":NAME", name);
        st.run();
    } catch (const DatabaseError& e) {
        if (m_choicesFile.isEmpty() || e.kind() != DatabaseError::Kind::ReadOnly)
            throw;
        return keepChoice(kind, remember);
    }
    // The flag is in the database now; a choice kept while it could not be written would hide it.
    QJsonObject choices = readChoices(m_choicesFile);
    if (choices.contains(name)) {
        choices.remove(name);
        writeChoices(m_choicesFile, choices);
    }
    return RememberStore::Settings;
}

RememberStore UpdateSettings::keepChoice(UpdateKind kind, bool remember)
{
    const QString name = updateSettingName(kind);
    const UpdateRow row = read(kind);
    if (!row.found)
        return RememberStore::Nowhere;
    QJsonObject choices = readChoices(m_choicesFile);
    choices.insert(name, QJsonObject{{kSetKey, row.set}, {kRememberKey, remember}});
    writeChoices(m_choicesFile, choices);
    return RememberStore::ChoicesFile;
}

UpdatePlan planUpdatePrompts(UpdateSettings& settings, const QDateTime& now)
{
    UpdatePlan plan;
    const UpdateRow program = settings.read(UpdateKind::Program);
    plan.program = checkDue(program, now);
    plan.programRemember = program.remember;
    if (plan.program.due) {
        // A due program with REMEMBER set gives the button without the dialog.
        plan.programButton = true;
        plan.programDialog = !program.remember;
        return plan;
    }
    plan.databaseLookedAt = true;
    const UpdateRow database = settings.read(UpdateKind::Database);
    plan.database = checkDue(database, now);
    plan.databaseRemember = database.remember;
    if (plan.database.due) {
        plan.databaseButton = true;
        plan.databaseDialog = !database.remember;
    }
    return plan;
}

namespace {

// A host name's labels as the resolver takes them: letters, digits and inner hyphens, 63 at most each.
bool isHostName(const QString& name)
{
    // An internationalised name is checked in the form that goes on the wire.
    const QString ace = QString::fromLatin1(QUrl::toAce(name));
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (ace.isEmpty() || ace.size() > 253)
        return false;
    const QStringList labels = ace.split(QLatin1Char('.'));
    for (const QString& l : labels) {
        if (!label.match(l).hasMatch())
            return false;
    }
    // All digits at the end is an address ("127.1" would reach 127.0.0.1), and only a dotted quad is
    // taken as one.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return !digits.match(labels.last()).hasMatch();
}

bool isIpv4(const QString& text)
{
    static const QRegularExpression quad(QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){"
                                                        "3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    return quad.match(text).hasMatch();
}

bool isIpv6(const QString& text)
{
    // No zone ("%eth0"): it names an interface of this machine, not the publisher.
    static const QRegularExpression chars(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    QHostAddress address;
    return chars.match(text).hasMatch() && address.setAddress(text) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

struct HostAndPort {
    QString host; // an IPv6 address without its brackets
    int port = -1;
};

std::optional<HostAndPort> parsePublisherHost(const QString& text)
{
    HostAndPort result;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        result.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            hasPort = true;
            portText = rest.mid(1);
        }
        if (!isIpv6(result.host))
            return std::nullopt;
    } else if (isIpv6(text)) {
        result.host = text; // without brackets it takes no port
    } else {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        result.host = colon < 0 ? text : text.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = text.mid(colon + 1);
        }
        if (!isIpv4(result.host) && !isHostName(result.host))
            return std::nullopt;
    }
    if (hasPort) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int port = portText.toInt();
        if (!digits.match(portText).hasMatch() || port < 1 || port > 65535)
            return std::nullopt;
        result.port = port;
    }
    return result;
}

QString publisherUrl(const EditionSettings& edition, const QString& path, const QString& query = {})
{
    const std::optional<HostAndPort> host = parsePublisherHost(edition.publisherHost);
    if (!host)
        return {};
    QUrl url;
    url.setScheme(edition.publisherScheme);
    url.setHost(host->host);
    url.setPort(host->port);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url.isValid() ? url.toString() : QString();
}

} // namespace

QString publisherHostProblem(const QString& host)
{
    if (parsePublisherHost(host))
        return {};
    // Quoted as JSON quotes it, so a blank or a line break shows.
    QString shown = host;
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QStringLiteral("publisherHost \"%1\" is not a host name or an IP address with an optional port")
        .arg(shown);
}

QString updateArchiveUrl(const EditionSettings& edition)
{
    return publisherUrl(edition, QStringLiteral("/download/base/rp/Data_Update.zip"));
}

QString programPageUrl(const EditionSettings& edition)
{
    return publisherUrl(edition, QStringLiteral("/index.cfm"), QStringLiteral("Part=7"));
}

} // namespace tl
