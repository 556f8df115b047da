#include "MapLayer.h"

#include <algorithm>
#include <cmath>

namespace tl::map {

QRectF unitedBounds(const QRectF& a, const QRectF& b)
{
    QRectF united = a;
    united.setLeft(std::min(a.left(), b.left()));
    united.setRight(std::max(a.right(), b.right()));
    united.setTop(std::min(a.top(), b.top()));
    united.setBottom(std::max(a.bottom(), b.bottom()));
    return united;
}

void MapLayer::addShape(ShapeType type, const std::vector<std::vector<QPointF>>& parts, QStringList values)
{
    ShapeRecord record;
    record.type = type;
    record.firstPart = static_cast<quint32>(m_partStarts.size() - 1);
    const bool hadExtent = hasExtent();
    double left = 0, right = 0, top = 0, bottom = 0;
    bool first = true;
    for (const std::vector<QPointF>& p : parts) {
        if (p.empty())
            continue;
        for (const QPointF& v : p) {
            if (first) {
                left = right = v.x();
                top = bottom = v.y();
                first = false;
            } else {
                left = std::min(left, v.x());
                right = std::max(right, v.x());
                top = std::min(top, v.y());
                bottom = std::max(bottom, v.y());
            }
        }
        m_points.insert(m_points.end(), p.begin(), p.end());
        m_partStarts.push_back(static_cast<quint32>(m_points.size()));
        ++record.partCount;
    }
    // A rectangle of zero width or height still counts, so a point has bounds of its own.
    record.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    if (!first)
        m_extent = hadExtent ? unitedBounds(m_extent, record.bounds) : record.bounds;
    m_shapes.push_back(record);

    const qsizetype fieldCount = m_fields.size();
    for (qsizetype i = 0; i < fieldCount; ++i)
        m_values.push_back(i < values.size() ? std::move(values[i]) : QString());
}

std::span<const QPointF> MapLayer::part(int shape, int part) const
{
    const quint32 index = m_shapes[static_cast<size_t>(shape)].firstPart + static_cast<quint32>(part);
    const quint32 begin = m_partStarts[index];
    return {m_points.data() + begin, m_partStarts[index + 1] - begin};
}

int MapLayer::fieldIndex(QStringView field) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (QStringView(m_fields[i]).compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString MapLayer::attribute(int shape, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        return {};
    const size_t at = static_cast<size_t>(shape) * static_cast<size_t>(m_fields.size()) +
                      static_cast<size_t>(fieldIndex);
    return at < m_values.size() ? m_values[at] : QString();
}

QPointF MapLayer::centroid(int shape) const
{
    const ShapeRecord& s = m_shapes[static_cast<size_t>(shape)];
    if (s.partCount == 0)
        return {};
    if (s.type == ShapeType::Point)
        return part(shape, 0).front();
    if (s.type == ShapeType::Line) {
        const std::span<const QPointF> line = part(shape, 0);
        double length = 0;
        for (size_t i = 1; i < line.size(); ++i)
            length += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
        double left = length / 2;
        for (size_t i = 1; i < line.size(); ++i) {
            const double step = std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
            if (step >= left && step > 0)
                return line[i - 1] + (line[i] - line[i - 1]) * (left / step);
            left -= step;
        }
        return line.front();
    }
    // Shoelace sums over every ring, relative to the first vertex to keep the sums small: rings of
    // opposite winding subtract, so a hole takes its area out whichever way the file winds it; rings of
    // equal winding are taken as the odd-even rule gives them only when they do not nest, which is the
    // case for the files the map reads (outer rings and holes wound oppositely).
    const QPointF origin = part(shape, 0).front();
    double area2 = 0, cx = 0, cy = 0;
    for (quint32 p = 0; p < s.partCount; ++p) {
        const std::span<const QPointF> ring = part(shape, static_cast<int>(p));
        for (size_t i = 0; i < ring.size(); ++i) {
            const QPointF a = ring[i] - origin;
            const QPointF b = ring[(i + 1) % ring.size()] - origin;
            const double cross = a.x() * b.y() - b.x() * a.y();
            area2 += cross;
            cx += (a.x() + b.x()) * cross;
            cy += (a.y() + b.y()) * cross;
        }
    }
    if (std::abs(area2) < 1e-12)
        return s.bounds.center();
    return origin + QPointF(cx / (3 * area2), cy / (3 * area2));
}

} // namespace tl::map
