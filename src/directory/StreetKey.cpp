/*
 * Builds the lookup keys and list names of streets and houses. A key is cleaned and lower-cased
 * before the type split sees it, while a list name keeps its letter case and any type word other
 * than "ул.".
 */
#include "directory/StreetKey.h"

#include "core/Text.h"

namespace tl {

StreetTypeSplit splitStreetType(const QString& text)
{
    const qsizetype n = text.size();
    if (n <= 4)
        return {text.left(20), QStringLiteral("ул.")};
    struct Rule {
        const char16_t* ending;
        qsizetype cut; // characters dropped from the end
        const char16_t* type;
    };
    // Four characters are compared, but "оссе" cuts five so that the whole "шоссе" goes; the
    // length check above guarantees those five exist.
    static const Rule rules[] = {
        {u"пер.", 4, u"пер."},     {u"шос.", 4, u"шоссе"},   {u"оссе", 5, u"шоссе"},
        {u" пр.", 4, u"проспект"}, {u" б-р", 4, u"бульвар"}, {u" пл.", 4, u"пл."},
    };
    const QStringView last4 = QStringView(text).right(4);
    for (const Rule& r : rules) {
        if (last4 == QStringView(r.ending))
            return {trimBlanks(QStringView(text).left(n - r.cut)).left(20), QString::fromUtf16(r.type)};
    }
    return {text.left(20), QStringLiteral("ул.")};
}

QString streetKey(const QString& streetName)
{
    QString key = streetName;
    key.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
    // The cut comes before the split, so a type word reaching past the 20th character is not
    // recognised. "Садовый пер." ends up as "садовый".
    key = lowerCase(trimBlanks(key)).left(20);
    if (key.size() > 4)
        key = splitStreetType(key).name;
    return key;
}

QString streetListName(const QString& streetName)
{
    QString name = streetName;
    name.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
    return trimBlanks(name);
}

QString houseNumberKey(qint64 buildingNumber, const QString& buildingChar)
{
    const QString number = QString::number(buildingNumber).left(7);
    if (buildingChar.isEmpty())
        return number;
    return (number + QLatin1Char(' ') + lowerCase(trimBlanks(buildingChar))).left(7);
}

} // namespace tl
