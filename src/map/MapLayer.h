// One layer of the city map as read from its files: shapes with their parts and bounds, and the
// attribute table, independent of the file format it came from.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <span>
#include <vector>

namespace tl::map {

// How a shape is drawn: a point with the layer's marker, a line with its line part, an area (one or
// more rings, filled by the odd-even rule, so an inner ring is a hole) with its area part.
enum class ShapeType : quint8 { Point, Line, Area };

// How far from the origin a vertex may lie, in map units. A city spans some kilometres; a vertex beyond
// this is corrupt, and would stretch the extent until the whole map shrinks to nothing. Doubles keep an
// eighth of a unit up to here, and at any zoom the view allows every pixel coordinate stays finite.
inline constexpr double kMapCoordinateLimit = 1e15;

// Whether both coordinates are numbers within ±kMapCoordinateLimit: false for a NaN or an infinity.
inline bool isMapCoordinate(QPointF p)
{
    return std::abs(p.x()) <= kMapCoordinateLimit && std::abs(p.y()) <= kMapCoordinateLimit;
}

struct ShapeRecord {
    ShapeType type = ShapeType::Point;
    quint32 firstPart = 0; // index into MapLayer::partStarts
    quint32 partCount = 0; // a multi-point or multi-line shape has several parts
    QRectF bounds;         // of all its vertices, map units; top() is the smallest y
};

// The smallest rectangle holding both. Unlike QRectF::united(), which skips rectangles of zero size,
// a rectangle of zero width or height (a point's bounds) counts.
QRectF unitedBounds(const QRectF& a, const QRectF& b);

class MapLayer {
public:
    QString name;

    // Adds a shape. Every part has at least one vertex, each one for which isMapCoordinate() holds (the
    // readers refuse others); `values` has one entry per field, in the order of `fields` (missing ones
    // read as empty text). Extends `extent`.
    void addShape(ShapeType type, const std::vector<std::vector<QPointF>>& parts, QStringList values = {});
    void setFields(QStringList names) { m_fields = std::move(names); }

    int shapeCount() const { return static_cast<int>(m_shapes.size()); }
    const ShapeRecord& shape(int index) const { return m_shapes[static_cast<size_t>(index)]; }
    int partCount(int shape) const { return static_cast<int>(m_shapes[static_cast<size_t>(shape)].partCount); }
    std::span<const QPointF> part(int shape, int part) const;

    const QStringList& fields() const { return m_fields; }
    // The attribute's column, by name without regard to case; -1 when the layer has no such field.
    int fieldIndex(QStringView field) const;
    // The shape's value of the field; empty text when the field is missing.
    QString attribute(int shape, int fieldIndex) const;
    QString attribute(int shape, QStringView field) const { return attribute(shape, fieldIndex(field)); }

    // Where a label of the shape is anchored: the point of a point shape, the area centroid of an area
    // (its rings counted by the odd-even rule; the centre of the bounds when the area is zero), the
    // point halfway along a line's first part.
    QPointF centroid(int shape) const;

    // The bounds of all shapes (top() is the smallest y: map y grows northwards); hasExtent() is false
    // while the layer has no vertex.
    QRectF extent() const { return m_extent; }
    bool hasExtent() const { return !m_points.empty(); }

private:
    std::vector<QPointF> m_points;
    std::vector<quint32> m_partStarts{0}; // part i spans m_partStarts[i] .. m_partStarts[i + 1]
    std::vector<ShapeRecord> m_shapes;
    QStringList m_fields;
    std::vector<QString> m_values; // shapeCount() × fields().size(), by shape
    QRectF m_extent;
};

} // namespace tl::map
