/*
 * Reduces the staged paths to layer keys, then reads each known layer with a matching key on a
 * parallel task and drops the result, since only an exception matters. Meanwhile the calling
 * thread decodes the banner pictures. One fault is returned, a picture's ahead of a layer's.
 */
#include "UpdateFilesCheck.h"

#include "CityMap.h"
#include "core/Parallel.h"
#include "core/ProgramFolder.h"
#include "MifReader.h"
#include "ShapefileReader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <exception>
#include <future>
#include <vector>

namespace tl::map {
namespace {

// A layer is named by its folder and base name ("map/buildings"); its ".dat", ".shx", ".dbf" or ".mid"
// may come alone.
QString layerKey(const QString& relative)
{
    const QFileInfo info(relative);
    // "Map/Buildings.DBF" and "map/buildings.dat" both give "map/buildings", so a companion file
    // staged alone still gets its whole layer read.
    return (info.path() + QLatin1Char('/') + info.completeBaseName()).toCaseFolded();
}

} // namespace

QString stagedUpdateFilesProblem(const StagedUpdateFiles& staged)
{
    QSet<QString> touched;
    QStringList pictures;
    for (const QString& file : staged.files) {
        touched.insert(layerKey(file));
        if (file.startsWith(QLatin1String("Banners/"), Qt::CaseInsensitive) &&
            file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            pictures.append(file);
    }

    // The layers are read on threads of their own, as at start-up.
    const ProgramFolder folder(staged.folder);
    std::vector<std::future<void>> reads;
    for (const LayerFile& layer : kLayerFiles) {
        const QString relative = QString::fromUtf16(layer.file);
        if (!touched.contains(layerKey(relative)))
            continue;
        const QString path = folder.file(relative);
        const QString name = QString::fromUtf16(layer.name);
        // Path and name are captured by value because the task can outlive this pass of the loop.
        reads.push_back(parallel::start([format = layer.format, path, name] {
            if (format == LayerFormat::MapInfoMif)
                readMif(path, name);
            else
                readShapefile(path, name);
        }));
    }

    QString problem;
    for (const QString& picture : std::as_const(pictures)) {
        // The paths are joined with no separator, so staged.folder must end in one.
        QImageReader reader(staged.folder + picture);
        if (reader.read().isNull()) {
            problem =
                QStringLiteral("%1: the picture cannot be read (%2)").arg(picture, reader.errorString());
            break;
        }
    }
    for (std::future<void>& read : reads) {
        try {
            // Waits for the task and rethrows what its reader threw; every future is collected,
            // even once a problem is known.
            read.get();
        } catch (const std::exception& e) {
            if (problem.isEmpty())
                problem = QString::fromLocal8Bit(e.what());
        }
    }
    return problem;
}

} // namespace tl::map
