#include "update/UpdatePrompts.h"

#include "core/Database.h"
#include "core/Edition.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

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
        return {false, QStringLiteral("no row")};
    const std::optional<QDateTime> from = parseUpdateDate(row.set);
    if (!from)
        return {false, QStringLiteral("Set \"%1\" is not a date").arg(row.set)};
    return {now >= *from, {}};
}

UpdateSettings::UpdateSettings(Database& data) : m_data(data) {}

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
    return row;
}

void UpdateSettings::setRemember(UpdateKind kind, bool remember)
{
    auto st = m_data.prepare(QStringLiteral("UPDATE SETTINGS SET REMEMBER = :REMEMBER WHERE NAME = :NAME"));
    st.bind(":REMEMBER", QString::fromLatin1(writtenBoolean(remember)));
    st.bind(":NAME", updateSettingName(kind));
    st.run();
}

UpdatePlan planUpdatePrompts(UpdateSettings& settings, const QDateTime& now)
{
    UpdatePlan plan;
    const UpdateRow program = settings.read(UpdateKind::Program);
    plan.program = checkDue(program, now);
    plan.programRemember = program.remember;
    if (plan.program.due) {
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
