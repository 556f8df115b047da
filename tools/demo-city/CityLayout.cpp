/*
 * Reads the kind of a street out of its name and gives the words to show for it: each name first
 * loses its "ул.", the search split then finds the type, and the kind decides whether a type word
 * is still there to cut off.
 */
#include "CityLayout.h"

#include "core/Text.h"
#include "directory/MapQueries.h"

namespace tl::demo::layout {

QString streetListName(const QString& streetName)
{
    QString s = streetName;
    s.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
    return s;
}

StreetKind streetKindOf(const QString& streetName)
{
    const QString type = streetSearchSplit(streetListName(streetName)).type;
    if (type == QStringLiteral("пер."))
        return StreetKind::Lane;
    if (type == QStringLiteral("проспект"))
        return StreetKind::Avenue;
    if (type == QStringLiteral("шоссе"))
        return StreetKind::Highway;
    if (type == QStringLiteral("бульвар"))
        return StreetKind::Boulevard;
    if (type == QStringLiteral("пл."))
        return StreetKind::Square;
    // No type, or one not listed above, counts as a plain street, so streetNameWithoutType cuts no
    // word from such a name.
    return StreetKind::Street;
}

QString streetTypeWord(StreetKind kind)
{
    switch (kind) {
    case StreetKind::Lane:
        return QStringLiteral("пер.");
    case StreetKind::Avenue:
        return QStringLiteral("проспект");
    case StreetKind::Highway:
        return QStringLiteral("шоссе");
    case StreetKind::Boulevard:
        return QStringLiteral("бульвар");
    case StreetKind::Square:
        return QStringLiteral("пл.");
    case StreetKind::Street:
        break;
    }
    return QStringLiteral("ул.");
}

QString streetNameWithoutType(const QString& streetName)
{
    QString s = trimBlanks(streetListName(streetName));
    if (streetKindOf(streetName) != StreetKind::Street) {
        // The last word is cut as the type: "Лесной пер." has its last space at 6, which leaves
        // "Лесной". A single word has no space (-1) and stays whole.
        const qsizetype space = s.lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            s = trimBlanks(QStringView(s).left(space));
    }
    return s;
}

} // namespace tl::demo::layout
