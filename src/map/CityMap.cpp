/*
 * Answers any request for a city's layers by throwing MapFileError.
 */
#include "CityMap.h"

namespace tl::map {

std::vector<MapLayer> loadCityMap(const ProgramFolder&)
{
    throw MapFileError("the map readers are not built yet");
}

} // namespace tl::map
