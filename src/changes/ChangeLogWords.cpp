/*
 * Turns the change log's enums and its stored date into the Russian words shown to the user. The
 * functions keep no state and do not depend on one another, and input outside what they know comes
 * back empty or unchanged rather than as an error.
 */
#include "changes/ChangeLogWords.h"

#include <QDate>
#include <QLocale>

namespace tl {

QString changeKindText(BookmarkChange::Kind kind)
{
    // No default case: a value outside the enum falls through to the empty string.
    switch (kind) {
    case BookmarkChange::Kind::Closed:
        return QStringLiteral("закрылась");
    case BookmarkChange::Kind::Moved:
        return QStringLiteral("переехала");
    case BookmarkChange::Kind::Name:
        return QStringLiteral("новое название");
    case BookmarkChange::Kind::Phone:
        return QStringLiteral("новый телефон");
    case BookmarkChange::Kind::Email:
        return QStringLiteral("новый e-mail");
    case BookmarkChange::Kind::Site:
        return QStringLiteral("новый сайт");
    }
    return {};
}

QString fieldText(FieldChange::Field field)
{
    switch (field) {
    case FieldChange::Field::Name:
        return QStringLiteral("название");
    case FieldChange::Field::Address:
        return QStringLiteral("адрес");
    case FieldChange::Field::Phone:
        return QStringLiteral("телефон");
    case FieldChange::Field::Email:
        return QStringLiteral("e-mail");
    case FieldChange::Field::Site:
        return QStringLiteral("сайт");
    }
    return {};
}

QString changeLogDateText(const QString& isoDate)
{
    // The locale is named below, so the month stays Russian whatever the system's language is.
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    // Qt's "MMMM" is the month's name as it stands in a date (the genitive), unlike its standalone name.
    return date.isValid() ? QLocale(QLocale::Russian).toString(date, QStringLiteral("d MMMM yyyy")) : isoDate;
}

} // namespace tl
