// Reading an ESRI Shapefile layer whose main file is named X.dat instead of X.shp, with its index X.shx
// and attribute table X.dbf beside it.
#pragma once

#include "map/MapLayer.h"

#include <QString>
#include <QStringView>

namespace tl::map {

// The file beside `path` with the same base name and the given extension (".shx"), the name matched
// without regard to case; the exact spelling wins when it exists. When there is none, throws
// MapFileError naming the file as the exact spelling would be and the fault `missing`.
QString companionFile(const QString& path, QStringView extension, const QString& missing);

// Checks what can be checked without reading the records: the three files are there and open, and the
// headers of the main file and the index are sound. Throws MapFileError as readShapefile does.
void checkShapefileFiles(const QString& datPath);

// Reads the shapefile into a layer named `layerName`. Polygons become areas with every ring a part;
// polylines become lines, one part per part; a point becomes a point, a multipoint one point shape with
// one part per point. Z and M values are ignored. Null shapes are left out, and every shape keeps the
// attributes of its own record. Attribute text is Windows-1251; numeric fields are read as their text,
// trimmed. Throws MapFileError naming the file and the fault when a file is missing, truncated or
// inconsistent, or when a vertex is no map coordinate (see isMapCoordinate), naming its record.
MapLayer readShapefile(const QString& datPath, const QString& layerName);

} // namespace tl::map
