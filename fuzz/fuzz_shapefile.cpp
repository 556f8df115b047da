// Fuzzes the shapefile reader: the input is the main file (kept under a .dat name), its .shx index and
// its .dbf table, cut by splitParts. A refusal (MapFileError) is a fine answer; a crash, a sanitizer
// report or any other exception is a finding. What the map does next with a layer it accepted (label
// anchors, the spatial index, the nearest-shape lookup) runs too, so a value the reader lets through
// that breaks them counts.
#include "FuzzInput.h"
#include "LayerUse.h"

#include "map/io/CityMap.h"
#include "map/io/ShapefileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tl::fuzz::Scratch scratch;
    const std::vector<QByteArray> parts = tl::fuzz::splitParts(data, size, 3);
    const QString dat = scratch.write(QStringLiteral("layer.dat"), parts[0]);
    scratch.write(QStringLiteral("layer.shx"), parts[1]);
    scratch.write(QStringLiteral("layer.dbf"), parts[2]);
    try {
        tl::fuzz::useLayer(tl::map::readShapefile(dat, QStringLiteral("layer")));
    } catch (const tl::map::MapFileError& e) {
        tl::fuzz::refused(e.what());
    }
    return 0;
}
