// Reading a MapInfo Interchange Format layer: the .mif text (which the map keeps under a .dat name) with
// its attribute rows in the .mid file beside it.
#pragma once

#include "map/MapLayer.h"

#include <QString>
#include <QStringList>

namespace tl::map {

// What the header of a .mif file says, beyond the columns that become the layer's fields.
struct MifHeader {
    QString charset; // as written; the text is read as Windows-1251 whatever it names
    char delimiter = '\t';
    QString coordSys; // the CoordSys clause after its keyword; no projection is applied
    // Transform clause: x' = x * xScale + xShift, y' = y * yScale + yShift (a scale of 0 means 1).
    double xScale = 1, yScale = 1, xShift = 0, yShift = 0;
    QStringList columnTypes; // one per field, as written ("Char(40)", "Decimal(8,2)")
};

// Reads the layer named `layerName`. Geometry is in map units as written (after the Transform clause).
// Region polygons become the parts of an area; Line, Pline and Pline Multiple become lines; Point and
// Multipoint become points (a multipoint one part per point). Rect and RoundRect become rectangular
// areas (the rounding is dropped), Ellipse an area of 72 vertices, Arc a line along the elliptic arc.
// None and Text objects give no shape but use their attribute row, so every shape keeps its own row.
// Style clauses (Pen, Brush, Symbol, Smooth, Center, Font ...) are skipped; Collection is refused.
// Throws MapFileError naming the file, the line and the fault when a file is missing, truncated or
// malformed, and naming the object too when a coordinate is no finite number or a vertex no map
// coordinate (see isMapCoordinate).
MapLayer readMif(const QString& mifPath, const QString& layerName, MifHeader* header = nullptr);

} // namespace tl::map
