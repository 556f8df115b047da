// How a street and a house are named in the map link tables: street names lower-cased, without "ул.",
// with a trailing street-type word split off; house numbers with their letter after a blank ("12 а").
// The firm card uses it to look a firm's buildings up; the demo city uses it to write those tables.
#pragma once

#include <QString>

namespace tl {

struct StreetTypeSplit {
    QString name; // at most 20 characters
    QString type; // "ул.", "пер.", "шоссе", "проспект", "бульвар" or "пл."
};

// The street-type split of a lower-case text.
StreetTypeSplit splitStreetType(const QString& text);

// The key of a stored STREET.NAME: "ул." removed wherever it stands (any letter case), trimmed,
// lower-cased, cut to 20 characters, and, when longer than 4 characters, the name of its split.
QString streetKey(const QString& streetName);

// The house number key: the number as decimal text cut to 7 characters, or, with a letter,
// number + " " + the letter trimmed and lower-cased, the whole cut to 7 characters.
QString houseNumberKey(qint64 buildingNumber, const QString& buildingChar);

} // namespace tl
