// The extended search's two pick lists: the streets the addresses name (one entry per street and
// city) and the rubrics, each with an empty first entry meaning "any".
#pragma once

#include <QString>

#include <vector>

namespace tl {

class Database;

struct PickEntry {
    QString text;
    QString value; // the key in decimal; empty for the first entry
};

struct SearchLists {
    std::vector<PickEntry> streets;    // the dialog's Streets_Combo
    std::vector<PickEntry> rubrics;    // Activitys_Combo
    std::vector<PickEntry> mapStreets; // the own city's entries, as the map's street list holds them
};

// Streets by the name shown (streetListName: "ул." removed in any letter case, trimmed); those of city 1
// as the name alone, also in mapStreets; the others as name + " (" + city + ")". Rubrics by name. Throws
// DatabaseError.
SearchLists readSearchLists(Database& data);

} // namespace tl
