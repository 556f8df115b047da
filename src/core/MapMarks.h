// What the directory finds for the map to mark: a building of a firm and the street the street search
// found. Plain values here, so that the directory fills them without knowing the map and the map's
// overlay draws them without knowing the directory.
#pragma once

#include <QString>

namespace tl {

// One building of the firm to mark on the map, with its coordinates once looked up (0, 0: not found).
struct MapEntry {
    QString streetKey;
    QString houseNumber;
    float x = 0;
    float y = 0;
};

// The street found by the street search.
struct StreetMarkerState {
    QString StreetName; // at most 20 characters
    QString StreetType; // at most 10 characters
    float X = 0;        // map units
    float Y = 0;
    bool Shown = false;
};

} // namespace tl
