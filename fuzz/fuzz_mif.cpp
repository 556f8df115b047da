// Fuzzes the MIF/MID reader: the input is the .mif text (kept under a .dat name) and its .mid rows, cut
// by splitParts. A refusal (MapFileError) is a fine answer; a crash, a sanitizer report or any other
// exception is a finding, and so is a layer that breaks what the map does next with it.
#include "FuzzInput.h"
#include "LayerUse.h"

#include "map/io/CityMap.h"
#include "map/io/MifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tl::fuzz::Scratch scratch;
    const std::vector<QByteArray> parts = tl::fuzz::splitParts(data, size, 2);
    const QString mif = scratch.write(QStringLiteral("layer.dat"), parts[0]);
    scratch.write(QStringLiteral("layer.mid"), parts[1]);
    try {
        tl::map::MifHeader header;
        tl::fuzz::useLayer(tl::map::readMif(mif, QStringLiteral("layer"), &header));
    } catch (const tl::map::MapFileError& e) {
        tl::fuzz::refused(e.what());
    }
    return 0;
}
