// The extended search's statement: what the dialog's fields ask for, the house split, the telephone
// pattern, and the statement with its parameters built from fixed fragments. Every value is bound.
#pragma once

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace tl {

// The fields of the extended search as the dialog holds them.
struct SearchFields {
    QString name;                  // Name_edit (upper case as typed; trimmed and upper-cased here again)
    bool nameAnywhere = true;      // "В любом месте"; false: "По первым буквам"
    std::optional<qint64> street;  // value of the chosen street entry; nullopt: the empty first entry
    QString house;                 // Home_Edit
    QString office;                // Office_Edit
    QString phone;                 // Phone_Edit, untrimmed: its second character picks the mobile form
    bool phoneAnywhere = true;     // "В любом месте"; false: "По первым цифрам"
    std::optional<qint64> rubric;  // value of the chosen rubric entry

    // Some field holds something (the texts without their blanks, the pick lists a value).
    bool anyField() const;
};

// The house text split at the first character that is not a decimal digit; each part at most 7
// characters. "12А" gives "12" and "А", "12/1" gives "12" and "/1", "А12" gives "" and "А12".
struct HouseSplit {
    QString number;
    QString letters;
};
HouseSplit splitHouse(const QString& trimmedHouse);

// The telephone's LIKE pattern for the untrimmed edit text, or empty when the trimmed text is empty.
QString phonePattern(const QString& untrimmedPhone, bool anywhere);

struct SearchStatement {
    QString sql;
    // Named parameters in the order they first appear; text or integer.
    std::vector<std::pair<QString, std::variant<QString, qint64>>> parameters;
};

// The statement the dialog runs: HEAD + JOINS + WHERE … + ORDER BY FIRM.NAME ASC, one of three shapes.
// The street and rubric ids and the telephone pattern are bound as :STREET_ID, :ACTIVITY_ID and :PHONE,
// like the name, house and office.
SearchStatement buildSearchStatement(const SearchFields& fields);

} // namespace tl
