// One layer of the city map as read from its files: shapes with their parts and bounds, and the
// attribute table, independent of the file format it came from, held compactly (packed coordinates,
// each attribute text once).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <iterator>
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

// Points held in 8 bytes rather than 16 where that loses nothing: map files give coordinates with a
// few decimals (centimetres), so each is kept as a 32-bit count of the smallest decimal step that
// holds every coordinate so far exactly, counted from the first point. A coordinate that no step up to
// a millionth holds exactly, or that lies too far from the first point, turns the set into plain
// doubles. Either way a point reads back equal to the double it was given (the division of two exact
// integers rounds to the nearest double, as reading the decimal did), so nothing drawn from it moves.
class PackedPoints {
public:
    void append(QPointF p);
    QPointF operator[](size_t i) const
    {
        if (m_isPlain)
            return m_plain[i];
        return {static_cast<double>(m_originX + m_packed[2 * i]) / m_divisor,
                static_cast<double>(m_originY + m_packed[2 * i + 1]) / m_divisor};
    }
    size_t size() const { return m_isPlain ? m_plain.size() : m_packed.size() / 2; }
    bool empty() const { return size() == 0; }
    // Whether the points are held as plain doubles (a coordinate no decimal step holds).
    bool plain() const { return m_isPlain; }
    // Gives back the room kept for growth.
    void squeeze();

private:
    // Steps of 10^-decimals for every point so far, and the origin with them; false (and nothing
    // changed) when one would no longer fit.
    bool rescale(int decimals);
    void toPlain();

    std::vector<qint32> m_packed; // x, y of each point, in steps from the origin
    std::vector<QPointF> m_plain; // every point, once a coordinate could not be packed
    qint64 m_originX = 0, m_originY = 0;
    int m_decimals = 0;
    double m_divisor = 1;
    qint32 m_low = 0, m_high = 0; // the smallest and largest step count held
    bool m_isPlain = false;
};

// The vertices of one part, read from the layer's packed points; indexes and iterators give values.
class PartPoints {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QPointF;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QPointF;
        Iterator() = default;
        Iterator(const PackedPoints* points, size_t at) : m_points(points), m_at(at) {}
        QPointF operator*() const { return (*m_points)[m_at]; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const Iterator& o) const { return m_at == o.m_at; }

    private:
        const PackedPoints* m_points = nullptr;
        size_t m_at = 0;
    };

    PartPoints(const PackedPoints& points, size_t begin, size_t size)
        : m_points(&points), m_begin(begin), m_size(size)
    {
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    QPointF operator[](size_t i) const { return (*m_points)[m_begin + i]; }
    QPointF front() const { return (*this)[0]; }
    QPointF back() const { return (*this)[m_size - 1]; }
    Iterator begin() const { return {m_points, m_begin}; }
    Iterator end() const { return {m_points, m_begin + m_size}; }

private:
    const PackedPoints* m_points;
    size_t m_begin, m_size;
};

// Texts kept once each in one buffer, so that a value many shapes share (a street's name) costs an
// index per shape. Index 0 is the empty text.
class StringPool {
public:
    quint32 add(QStringView text);
    QString text(quint32 index) const;
    // Gives back the room kept for growth.
    void squeeze();

private:
    QStringView view(quint32 index) const;
    void grow();

    std::vector<char16_t> m_text;
    std::vector<quint32> m_ends{0}; // text i spans m_ends[i - 1] .. m_ends[i]; text 0 is empty
    std::vector<quint32> m_slots;   // open addressing by hash: 0 free, else the index of a text
};

class MapLayer {
public:
    QString name;

    // Adds a shape. Every part has at least one vertex, each one for which isMapCoordinate() holds (the
    // readers refuse others); `values` has one entry per field, in the order of `fields` (missing ones
    // read as empty text). Extends `extent`.
    void addShape(ShapeType type, const std::vector<std::vector<QPointF>>& parts, QStringList values = {});
    void setFields(QStringList names) { m_fields = std::move(names); }
    // Gives back the room kept for growth, once the layer is read.
    void squeeze();

    int shapeCount() const { return static_cast<int>(m_types.size()); }
    ShapeRecord shape(int index) const
    {
        const size_t i = static_cast<size_t>(index);
        return {m_types[i], m_shapeParts[i], m_shapeParts[i + 1] - m_shapeParts[i],
                QRectF(m_corners[2 * i], m_corners[2 * i + 1])};
    }
    int partCount(int shape) const
    {
        const size_t i = static_cast<size_t>(shape);
        return static_cast<int>(m_shapeParts[i + 1] - m_shapeParts[i]);
    }
    PartPoints part(int shape, int part) const
    {
        const quint32 index = m_shapeParts[static_cast<size_t>(shape)] + static_cast<quint32>(part);
        const quint32 begin = m_partStarts[index];
        return {m_points, begin, m_partStarts[index + 1] - begin};
    }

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
    // Whether the vertices are held as plain doubles (a coordinate no decimal step holds exactly).
    bool plainVertices() const { return m_points.plain(); }

private:
    PackedPoints m_points;
    std::vector<quint32> m_partStarts{0}; // part i spans m_partStarts[i] .. m_partStarts[i + 1]
    std::vector<ShapeType> m_types;
    std::vector<quint32> m_shapeParts{0}; // shape i has parts m_shapeParts[i] .. m_shapeParts[i + 1]
    PackedPoints m_corners;               // the top left and bottom right of each shape's bounds
    QStringList m_fields;
    std::vector<quint32> m_values; // shapeCount() × fields().size() indexes into m_strings, by shape
    StringPool m_strings;
    QRectF m_extent;
};

} // namespace tl::map
