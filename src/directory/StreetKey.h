// How a street and a house are named in the map link tables: street names lower-cased, without "ул.",
// with a trailing street-type word split off; house numbers with their letter after a blank ("12 а").
// The firm card uses it to look a firm's buildings up; the demo city uses it to write those tables. Also
// the names the street lists show and their order.
#pragma once

#include "core/Text.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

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

// The name a street list shows for a stored STREET.NAME: "ул." removed wherever it stands (any letter
// case) and the blanks it leaves at either end trimmed, so "ул. Лесная" reads and is typed "Лесная".
// Trimmed and lower-cased, it is still the text the map's street search splits.
QString streetListName(const QString& streetName);

// Orders a street list by the names it shows, byte by byte in Windows-1251 as the engine orders
// STREET.NAME; entries of equal names keep their order. name(item) gives an item's shown name.
template <typename T, typename Name>
void sortStreetList(std::vector<T>& items, Name name)
{
    std::vector<std::pair<QByteArray, T>> keyed;
    keyed.reserve(items.size());
    for (T& item : items) {
        QByteArray key = toCp1251(name(item));
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (auto& [key, item] : keyed)
        items.push_back(std::move(item));
}

// The house number key: the number as decimal text cut to 7 characters, or, with a letter,
// number + " " + the letter trimmed and lower-cased, the whole cut to 7 characters.
QString houseNumberKey(qint64 buildingNumber, const QString& buildingChar);

} // namespace tl
