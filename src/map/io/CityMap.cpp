/*
 * Turns the kLayerFiles table into loaded layers, or only checks that its files are usable. Both
 * entry points resolve every path through layerPaths first, so a missing file is reported before
 * any layer is read. The loader then starts one read per entry and collects the results in table
 * order, which keeps each layer at its LayerIndex position.
 */
#include "CityMap.h"

#include "core/Parallel.h"
#include "core/ProgramFolder.h"
#include "MifReader.h"
#include "ShapefileReader.h"

#include <QFileInfo>

#include <exception>
#include <future>

namespace tl::map {

namespace {

// Every layer's file as found in the folder; throws MapFileError for the first that is missing.
std::array<QString, kLayerFiles.size()> layerPaths(const ProgramFolder& folder)
{
    std::array<QString, kLayerFiles.size()> paths;
    for (size_t i = 0; i < kLayerFiles.size(); ++i) {
        const QString relative = QString::fromUtf16(kLayerFiles[i].file);
        paths[i] = folder.file(relative);
        // A directory of that name counts as missing too.
        if (!QFileInfo(paths[i]).isFile())
            throw MapFileError(
                (relative + QStringLiteral(": the map layer file is missing (") + paths[i] + QLatin1Char(')'))
                    .toStdString());
    }
    return paths;
}

} // namespace

void checkCityMapFiles(const ProgramFolder& folder)
{
    const std::array<QString, kLayerFiles.size()> paths = layerPaths(folder);
    // The MIF layer gets no check beyond its presence.
    for (size_t i = 0; i < kLayerFiles.size(); ++i)
        if (kLayerFiles[i].format == LayerFormat::Shapefile)
            checkShapefileFiles(paths[i]);
}

std::vector<MapLayer> loadCityMap(const ProgramFolder& folder)
{
    const std::array<QString, kLayerFiles.size()> paths = layerPaths(folder);

    // Each layer is read on a thread of its own: start-up waits for the largest one only.
    std::vector<std::future<MapLayer>> reads;
    reads.reserve(kLayerFiles.size());
    for (size_t i = 0; i < kLayerFiles.size(); ++i) {
        const LayerFile& entry = kLayerFiles[i];
        const QString path = paths[i];
        const QString name = QString::fromUtf16(entry.name);
        // Captured by value: path and name end with this loop pass, while the read may still be
        // running.
        reads.push_back(parallel::start([format = entry.format, path, name] {
            return format == LayerFormat::MapInfoMif ? readMif(path, name) : readShapefile(path, name);
        }));
    }
    std::vector<MapLayer> layers;
    layers.reserve(kLayerFiles.size());
    std::exception_ptr firstError;
    for (std::future<MapLayer>& read : reads) {
        try {
            layers.push_back(read.get());
        } catch (...) {
            // Later reads are still collected after a failure. If entries 2 and 5 both fail, entry
            // 2's error is kept, whichever failed sooner.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    // A failed read leaves no placeholder, so later layers would sit at wrong indexes.
    if (firstError)
        std::rethrow_exception(firstError);
    return layers;
}

} // namespace tl::map
