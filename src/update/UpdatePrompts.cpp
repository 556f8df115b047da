/*
 * Decides from two dated SETTINGS rows which update announcements are offered at a given moment.
 * planUpdatePrompts reads the program row through UpdateSettings and has checkDue compare its
 * parsed Set text with the caller's now; it turns to the database row only when the program row is
 * not due. REMEMBER suppresses the dialog of a due update but leaves its button. The two address
 * builders use the edition's publisher settings alone.
 */
#include "update/UpdatePrompts.h"

#include "core/Database.h"
#include "core/Edition.h"

#include <QRegularExpression>
#include <QTime>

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
    // The first blank or T parts date from time: "01.02.2009 10:30" splits at index 10. Further
    // blanks before the time are trimmed away.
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
    if (!date.isValid())
        return std::nullopt;

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        // Seconds are optional: "10:30" fails the first format and is read by the second. A time
        // that fits neither rejects the whole text instead of counting as midnight.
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

// Changes an existing row only: when no NAME matches, the UPDATE touches nothing and inserts
// nothing. The SETTINGS table must exist, which read() checks but this does not.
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

QString updateArchiveUrl(const EditionSettings& edition)
{
    return edition.publisherScheme + QStringLiteral("://") + edition.publisherHost +
           QStringLiteral("/download/base/rp/Data_Update.zip");
}

QString programPageUrl(const EditionSettings& edition)
{
    return edition.publisherScheme + QStringLiteral("://") + edition.publisherHost +
           QStringLiteral("/index.cfm?Part=7");
}

} // namespace tl
