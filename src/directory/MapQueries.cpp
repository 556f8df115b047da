#include "directory/MapQueries.h"

#include "core/Database.h"
#include "core/Text.h"

namespace tl {

std::vector<StreetItem> mapStreetItems(Database& data)
{
    // The pairs of street and city the addresses name, by street name; only the own city's go to the map.
    Statement st = data.prepare(QStringLiteral("SELECT DISTINCT(STREET.ID), STREET.NAME, ADDRESS.CITY_ID "
                                               "FROM STREET, ADDRESS WHERE STREET.ID = ADDRESS.street_id "
                                               "ORDER BY name ASC"));
    std::vector<StreetItem> items;
    while (st.next()) {
        if (st.integer(2) != 1)
            continue;
        QString name = st.text(1, 50);
        name.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
        items.push_back({std::move(name), static_cast<qint32>(st.integer(0))});
    }
    return items;
}

StreetTypeSplit streetSearchSplit(const QString& comboText)
{
    return splitStreetType(lowerCase(trimBlanks(comboText)).left(100));
}

std::optional<QPointF> findStreetLabel(Database& data, const StreetTypeSplit& street)
{
    Statement st =
        data.prepare(QStringLiteral("SELECT ID, X, Y FROM MAP_STREET_NAMES "
                                    "WHERE Name = :NAME OR Name = :NAME_TYPE OR Name = :TYPE_NAME"));
    st.bind(":NAME", street.name);
    st.bind(":NAME_TYPE", street.name + QLatin1Char(' ') + street.type);
    st.bind(":TYPE_NAME", street.type + QLatin1Char(' ') + street.name);
    if (!st.next())
        return std::nullopt;
    // Stored as 32-bit floats in the marker.
    return QPointF(static_cast<float>(st.real(1)), static_cast<float>(st.real(2)));
}

bool searchStreet(Database& data, const QString& comboText, map::StreetMarkerState& marker)
{
    const StreetTypeSplit split = streetSearchSplit(comboText);
    marker.StreetName = split.name;
    marker.StreetType = split.type;
    marker.Shown = false;
    if (const std::optional<QPointF> at = findStreetLabel(data, split)) {
        marker.Shown = true;
        marker.X = static_cast<float>(at->x());
        marker.Y = static_cast<float>(at->y());
    }
    return marker.Shown;
}

void showAddressMarkers(map::MapOverlay& overlay, const std::vector<MapEntry>& entries, bool shown)
{
    overlay.AddressMarkers.clear();
    for (const MapEntry& e : entries) {
        if (overlay.AddressMarkers.size() == map::kMaxAddressMarkers)
            break;
        overlay.AddressMarkers.push_back({e.streetKey, e.houseNumber, e.x, e.y});
    }
    overlay.AddressMarkerCount = static_cast<quint8>(overlay.AddressMarkers.size());
    overlay.AddressMarkersShown = shown;
}

} // namespace tl
