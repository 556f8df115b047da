// The eight layers of the city map: which file each is read from, in drawing order, and the loader.
#pragma once

#include "map/MapLayer.h"

#include <QString>

#include <array>
#include <stdexcept>
#include <vector>

namespace tl {
class ProgramFolder;
}

namespace tl::map {

enum class LayerFormat { Shapefile, MapInfoMif };

struct LayerFile {
    const char16_t* name; // layer name; "buildings" is how a click recognises a building
    const char16_t* file; // relative to the program folder, '/'-separated
    LayerFormat format;
};

// Drawing order: the first is drawn first (lowest).
inline constexpr std::array<LayerFile, 8> kLayerFiles{{
    {u"Forest", u"Map/Forest.dat", LayerFormat::Shapefile},
    {u"Rivers", u"Map/Rivers.dat", LayerFormat::Shapefile},
    {u"Ostrova", u"Map/Ostrova.dat", LayerFormat::Shapefile},
    {u"Yellow_mask", u"Map/Yellow_mask.dat", LayerFormat::Shapefile},
    {u"Roads", u"Map/Roads.dat", LayerFormat::MapInfoMif},
    {u"Street_Names", u"Map/Street_Names.dat", LayerFormat::Shapefile},
    {u"buildings", u"Map/buildings.dat", LayerFormat::Shapefile},
    {u"Railways", u"Map/Railways.dat", LayerFormat::Shapefile},
}};

enum LayerIndex { Forest, Rivers, Ostrova, YellowMask, Roads, StreetNames, Buildings, Railways };

// A map file that is missing, truncated or inconsistent. what() names the file and the fault, for
// the installation error message.
class MapFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the eight layers from the program folder (names resolved without regard to case), in the
// order of kLayerFiles, each named as there. Throws MapFileError.
std::vector<MapLayer> loadCityMap(const ProgramFolder& folder);

// The checks of loadCityMap that need no layer read, in a few milliseconds: every layer file is there,
// and every shapefile's files open with sound headers. Throws MapFileError as loadCityMap does; a
// start that reads the layers meanwhile tells these faults at once.
void checkCityMapFiles(const ProgramFolder& folder);

} // namespace tl::map
