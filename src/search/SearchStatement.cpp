/*
 * Turns the search fields into one SQL text with named parameters. The small helpers split the
 * house and shape the telephone pattern, and FirmSearch calls them too, so a change in them alters
 * both routes alike. buildSearchStatement() collects joins and conditions field by field, puts
 * them together, then adds the parameters under the same tests, so that each placeholder in the
 * text has its value.
 */
#include "search/SearchStatement.h"

#include "core/Text.h"

namespace tl {

// A field of blanks counts as empty, whereas street and rubric count as soon as they are set, even
// to id 0.
bool SearchFields::anyField() const
{
    return !trimBlanks(name).isEmpty() || street || !trimBlanks(house).isEmpty() || !trimBlanks(office).isEmpty() ||
           !trimBlanks(phone).isEmpty() || rubric;
}

HouseSplit splitHouse(const QString& trimmedHouse)
{
    // Only leading digits form the number: "12а/3" gives "12" and "а/3". Each part is cut to 7
    // characters after the split, so the digits beyond the seventh are dropped and do not move to
    // the letters.
    qsizetype digits = 0;
    while (digits < trimmedHouse.size() && trimmedHouse[digits] >= QLatin1Char('0') &&
           trimmedHouse[digits] <= QLatin1Char('9'))
        ++digits;
    return {trimmedHouse.left(digits).left(7), trimmedHouse.mid(digits).left(7)};
}

QString phonePattern(const QString& untrimmedPhone, bool anywhere)
{
    // "8-912" gives "8-912%", matched from the start, while "45-67" gives "%) 45-67%", matched
    // after the area code. With anywhere set, both get a % on either side.
    const QString t = trimBlanks(untrimmedPhone);
    if (t.isEmpty())
        return {};
    if (anywhere)
        return QLatin1Char('%') + t + QLatin1Char('%');
    // A mobile number is written with a dash after its first digit; other numbers are stored after an
    // area code in brackets and a blank.
    if (untrimmedPhone.size() >= 2 && untrimmedPhone[1] == QLatin1Char('-'))
        return t + QLatin1Char('%');
    return QStringLiteral("%) ") + t + QLatin1Char('%');
}

SearchStatement buildSearchStatement(const SearchFields& f)
{
    SearchStatement out;
    const auto param = [&out](const char* name, std::variant<QString, qint64> value) {
        out.parameters.emplace_back(QString::fromLatin1(name), std::move(value));
    };

    const QString n = trimBlanks(f.name);
    const QString h = trimBlanks(f.house);
    const QString o = trimBlanks(f.office);
    const QString phone = phonePattern(f.phone, f.phoneAnywhere);

    QString joins, conds, c1, c2;
    if (!n.isEmpty()) {
        joins = QStringLiteral("LEFT OUTER JOIN NOTE ON (FIRM.NOTE_ID=NOTE.ID) ");
        c1 = QStringLiteral("(FIRM.NAME LIKE :FIRM_NAME) ");
        if (f.nameAnywhere)
            c2 = QStringLiteral("(NOTE.NAME LIKE :FIRM_NOTE) ");
    }
    if (f.street) {
        joins += QStringLiteral("LEFT OUTER JOIN Street ON (Address.Street_ID=Street.id) ");
        conds = QStringLiteral("AND (Street.id = :STREET_ID) ");
    }
    HouseSplit house;
    if (!h.isEmpty()) {
        house = splitHouse(h);
        // Either part may be missing: "12" sets no condition on the letters, and "а" none on the
        // number.
        if (!house.number.isEmpty())
            conds += QStringLiteral("AND (Address.BUILDING_NUMBER = :BUILDING_NUMBER) ");
        if (!house.letters.isEmpty())
            conds += QStringLiteral("AND (Address.BUILDING_CHAR = :BUILDING_CHAR) ");
    }
    if (!o.isEmpty())
        conds += QStringLiteral("AND (Address.Office = :OFFICE) ");
    if (!phone.isEmpty()) {
        joins += QStringLiteral("LEFT OUTER JOIN Phone ON (Address.ID=Phone.address_id) ");
        conds += QStringLiteral("AND (Phone.name like :PHONE) ");
    }
    if (f.rubric) {
        // Inner joins, unlike the others: a firm whose addresses have no rubric link drops out at
        // the join.
        joins += QStringLiteral("INNER JOIN ADDRESS_ACTIVITY ON (Address.ID=ADDRESS_ACTIVITY.address_id) "
                                "INNER JOIN ACTIVITY ON (ADDRESS_ACTIVITY.activity_id=ACTIVITY.id) ");
        conds += QStringLiteral("AND (ACTIVITY.id = :ACTIVITY_ID) ");
    }

    const QString head = QStringLiteral("SELECT DISTINCT (FIRM.ID),FIRM.NAME, FIRM.HTML_BOOL FROM FIRM LEFT OUTER "
                                        "JOIN ADDRESS ON (FIRM.ID = ADDRESS.FIRM_ID) ");
    const QString tail = QStringLiteral(" ORDER BY FIRM.NAME ASC");
    // AND binds tighter than OR, so the conditions are repeated on both sides; with one copy, a
    // match in the note would pass whatever its address.
    if (!n.isEmpty() && f.nameAnywhere)
        out.sql = head + joins + QStringLiteral("WHERE ") + c1 + conds + QStringLiteral("OR ") + c2 + conds + tail;
    else if (!n.isEmpty())
        out.sql = head + joins + QStringLiteral("WHERE ") + c1 + conds + tail;
    else
        out.sql = head + joins + QStringLiteral("WHERE (FIRM.ID <> 0) ") + conds + tail;

    if (!n.isEmpty()) {
        const QString upper = upperCase(n);
        if (f.nameAnywhere) {
            param("FIRM_NAME", QLatin1Char('%') + upper + QLatin1Char('%'));
            param("FIRM_NOTE", QLatin1Char('%') + upper + QLatin1Char('%'));
        } else {
            param("FIRM_NAME", upper + QLatin1Char('%'));
        }
    }
    if (f.street)
        param("STREET_ID", *f.street);
    // house stays empty when no house was given, so these tests agree with those that wrote the
    // placeholders.
    if (!house.number.isEmpty())
        param("BUILDING_NUMBER", lowerCase(house.number));
    if (!house.letters.isEmpty())
        param("BUILDING_CHAR", lowerCase(house.letters));
    if (!o.isEmpty())
        param("OFFICE", lowerCase(o));
    if (!phone.isEmpty())
        param("PHONE", phone);
    if (f.rubric)
        param("ACTIVITY_ID", *f.rubric);
    return out;
}

} // namespace tl
