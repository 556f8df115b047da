// The map's two lookups in Data.dat beside the firm card's: the streets of the own city offered in the
// map's street list, and the label point the street search marks.
#pragma once

#include "core/MapMarks.h"
#include "directory/StreetKey.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tl {

class Database;

struct StreetItem {
    QString name; // streetListName of STREET.NAME
    qint32 id = 0;
};

// Every street that an address of the city with id 1 names, once per street, by the name shown
// (sortStreetList).
std::vector<StreetItem> mapStreetItems(Database& data);

// The same rows in the same order, read without the join's sorts, in short runs of ADDRESS rows, so a
// writer waiting for Data.dat gets in between two runs instead of waiting for the whole table. Runs the
// join as written where the engine would plan it otherwise, or STREET.NAME has a collation other than
// the binary one or NOCASE, since the order of equal names then rests on it.
std::vector<StreetItem> mapStreetItemsInRuns(Database& data);

// The street search's text from the list's text: trimmed, lower-cased, cut to 100 characters, split.
StreetTypeSplit streetSearchSplit(const QString& comboText);

// The first MAP_STREET_NAMES row named as the split name alone, name + " " + type, or type + " " +
// name; the texts are bound, not spliced into the statement.
std::optional<QPointF> findStreetLabel(Database& data, const StreetTypeSplit& street);

// The street search for the list's text: the marker takes the split name and type, and the label point
// with Shown set when findStreetLabel finds one (Shown false otherwise). Returns Shown.
bool searchStreet(Database& data, const QString& comboText, StreetMarkerState& marker);

} // namespace tl
