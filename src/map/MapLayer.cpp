/*
 * Stores a layer's shapes compactly and derives their label anchors. Each shape's vertices go into
 * one packed run with its parts' ends beside it, its corners into another, and its attribute texts
 * into a pool that keeps one copy of equal texts. Coordinates are held as 32-bit decimal steps
 * from the first point, and a run falls back to plain doubles once a point does not fit. Shapes
 * are told apart purely by position, so what is appended for one must stay in step across the
 * arrays.
 */
#include "MapLayer.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tl::map {

// Takes the extremes edge by edge because QRectF::united() ignores a null rectangle, which would
// drop the bounds of a single point.
QRectF unitedBounds(const QRectF& a, const QRectF& b)
{
    QRectF united = a;
    united.setLeft(std::min(a.left(), b.left()));
    united.setRight(std::max(a.right(), b.right()));
    united.setTop(std::min(a.top(), b.top()));
    united.setBottom(std::max(a.bottom(), b.bottom()));
    return united;
}

namespace {

constexpr int kMaxDecimals = 6;
constexpr double kPowersOfTen[kMaxDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr qint64 kIntegerPowersOfTen[kMaxDecimals + 1] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Up to here every integer is a double, so the sum of origin and steps converts exactly.
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

// The coordinate as a whole count of 1/divisor, when that count gives it back exactly.
std::optional<qint64> steps(double v, double divisor)
{
    // With divisor 10, 12.34 scales to 123.4, rounds to 123 and gives back 12.3, so it is refused;
    // with 100 it gives 1234 and is kept. The negated comparison also turns away NaN.
    const double scaled = v * divisor;
    if (!(std::abs(scaled) < kExactIntegers))
        return std::nullopt;
    const qint64 k = std::llround(scaled);
    if (static_cast<double>(k) / divisor != v)
        return std::nullopt;
    return k;
}

bool fitsSteps(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// Whether v, counted from an origin that a finer step multiplies by factor, fits the packed steps. The
// origin times the factor can leave 64 bits for a coordinate far from zero: such a point does not fit.
bool fitsStepsFrom(qint64 v, qint64 origin, qint64 factor)
{
    qint64 scaled = 0, offset = 0;
    return !__builtin_mul_overflow(origin, factor, &scaled) && !__builtin_sub_overflow(v, scaled, &offset)
        && fitsSteps(offset);
}

} // namespace

// The first point becomes the origin. Precision only ever rises: after an x of 12.5 (125 tenths),
// an x of 12.75 needs hundredths, so the origin becomes 1250 and the offset is 25. A point that no
// step holds exactly, or that lies out of reach, turns the whole run plain for good.
void PackedPoints::append(QPointF p)
{
    if (m_isPlain) {
        m_plain.push_back(p);
        return;
    }
    // The smallest step from the current one that holds both coordinates within reach of the origin.
    for (int d = m_decimals; d <= kMaxDecimals; ++d) {
        const std::optional<qint64> x = steps(p.x(), kPowersOfTen[d]);
        const std::optional<qint64> y = x ? steps(p.y(), kPowersOfTen[d]) : std::nullopt;
        if (!y)
            continue;
        if (m_packed.empty()) {
            m_decimals = d;
            m_divisor = kPowersOfTen[d];
            m_originX = *x;
            m_originY = *y;
        } else if (d != m_decimals) {
            // The new point is tested against the finer step before rescale() changes anything, so
            // a point that cannot be packed does not cost the stored ones a rescaling.
            const qint64 factor = kIntegerPowersOfTen[d - m_decimals];
            if (!fitsStepsFrom(*x, m_originX, factor) || !fitsStepsFrom(*y, m_originY, factor) || !rescale(d))
                continue;
        }
        const qint64 dx = *x - m_originX, dy = *y - m_originY;
        if (!fitsSteps(dx) || !fitsSteps(dy))
            continue;
        // One range covers the x and y offsets together, which lets rescale() test for overflow
        // without reading the stored steps.
        const auto low = static_cast<qint32>(std::min(dx, dy)), high = static_cast<qint32>(std::max(dx, dy));
        if (m_packed.empty()) {
            m_low = low;
            m_high = high;
        } else {
            m_low = std::min(m_low, low);
            m_high = std::max(m_high, high);
        }
        m_packed.push_back(static_cast<qint32>(dx));
        m_packed.push_back(static_cast<qint32>(dy));
        return;
    }
    toPlain();
    m_plain.push_back(p);
}

// Every check comes before the first change, so a refusal leaves the run as it was. With m_high at
// 250,000,000 a factor of 10 gives 2,500,000,000, above the 32-bit limit of 2,147,483,647, and the
// step is refused.
bool PackedPoints::rescale(int decimals)
{
    const qint64 factor = kIntegerPowersOfTen[decimals - m_decimals];
    if (!fitsSteps(qint64(m_low) * factor) || !fitsSteps(qint64(m_high) * factor) ||
        !(std::abs(static_cast<double>(m_originX) * static_cast<double>(factor)) < kExactIntegers) ||
        !(std::abs(static_cast<double>(m_originY) * static_cast<double>(factor)) < kExactIntegers))
        return false;
    for (qint32& v : m_packed)
        v = static_cast<qint32>(v * factor);
    m_originX *= factor;
    m_originY *= factor;
    m_low = static_cast<qint32>(m_low * factor);
    m_high = static_cast<qint32>(m_high * factor);
    m_decimals = decimals;
    m_divisor = kPowersOfTen[decimals];
    return true;
}

void PackedPoints::toPlain()
{
    m_plain.reserve(size());
    for (size_t i = 0; i < m_packed.size() / 2; ++i)
        m_plain.push_back((*this)[i]);
    // Set after the loop, since until then the points have to be read from the packed steps.
    m_isPlain = true;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<qint32>().swap(m_packed);
}

void PackedPoints::squeeze()
{
    m_packed.shrink_to_fit();
    m_plain.shrink_to_fit();
}

// Equal texts get the same index, and 0 stands for the empty text and marks a free slot. Growing
// before the table is more than half full guarantees that the probe meets either the text or a
// free slot.
quint32 StringPool::add(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (2 * m_ends.size() >= m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = qHash(text) & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == 0) {
            m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
            m_ends.push_back(static_cast<quint32>(m_text.size()));
            m_slots[slot] = static_cast<quint32>(m_ends.size() - 1);
            return m_slots[slot];
        }
        if (view(m_slots[slot]) == text)
            return m_slots[slot];
    }
}

// A text begins where the one before it ends, so index 0, which has none before it, must not be
// asked for here; text() handles it.
QStringView StringPool::view(quint32 index) const
{
    const quint32 begin = m_ends[index - 1];
    return QStringView(m_text.data() + begin, m_ends[index] - begin);
}

QString StringPool::text(quint32 index) const
{
    return index == 0 ? QString() : view(index).toString();
}

void StringPool::grow()
{
    // The slot count must stay a power of two for the mask to work. Growth is due when 16 slots
    // meet 8 ends, which gives 4 × 8 = 32, and so doubles from there.
    m_slots.assign(std::max<size_t>(16, 4 * m_ends.size()), 0);
    const size_t mask = m_slots.size() - 1;
    // Slots depend on the mask, so each text is filed anew; the texts are already distinct and
    // need no comparing.
    for (quint32 index = 1; index < m_ends.size(); ++index) {
        size_t slot = qHash(view(index)) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = index;
    }
}

void StringPool::squeeze()
{
    m_text.shrink_to_fit();
    m_ends.shrink_to_fit();
}

void MapLayer::addShape(ShapeType type, const std::vector<std::vector<QPointF>>& parts, QStringList values)
{
    // Asked before the shape goes in, so that the first bounds replace the extent instead of being
    // united with its initial value.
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
            m_points.append(v);
        }
        // The end of this part is the start of the next. Empty parts add no entry, so a listed
        // part has at least one vertex, which centroid() relies on.
        m_partStarts.push_back(static_cast<quint32>(m_points.size()));
    }
    // A rectangle of zero width or height still counts, so a point has bounds of its own.
    const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
    if (!first)
        m_extent = hadExtent ? unitedBounds(m_extent, bounds) : bounds;
    m_types.push_back(type);
    m_shapeParts.push_back(static_cast<quint32>(m_partStarts.size() - 1));
    // Stored even for a shape without points, as zeros, to keep two corners per shape; the extent
    // ignores such a shape.
    m_corners.append(QPointF(left, top));
    m_corners.append(QPointF(right, bottom));

    // Each shape gets exactly one value per field, missing ones empty and surplus ones dropped,
    // because attribute() finds a value by shape × field count + field. The fields must therefore
    // be settled before the first shape.
    const qsizetype fieldCount = m_fields.size();
    for (qsizetype i = 0; i < fieldCount; ++i)
        m_values.push_back(i < values.size() ? m_strings.add(values[i]) : 0);
}

void MapLayer::squeeze()
{
    m_points.squeeze();
    m_partStarts.shrink_to_fit();
    m_types.shrink_to_fit();
    m_shapeParts.shrink_to_fit();
    m_corners.squeeze();
    m_values.shrink_to_fit();
    m_strings.squeeze();
}

int MapLayer::fieldIndex(QStringView field) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (QStringView(m_fields[i]).compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    // attribute() answers this with an empty string, so an unknown field needs no separate test.
    return -1;
}

QString MapLayer::attribute(int shape, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        return {};
    const size_t at = static_cast<size_t>(shape) * static_cast<size_t>(m_fields.size()) +
                      static_cast<size_t>(fieldIndex);
    return at < m_values.size() ? m_strings.text(m_values[at]) : QString();
}

QPointF MapLayer::centroid(int shape) const
{
    const ShapeRecord s = this->shape(shape);
    if (s.partCount == 0)
        return {};
    if (s.type == ShapeType::Point)
        return part(shape, 0).front();
    if (s.type == ShapeType::Line) {
        const PartPoints line = part(shape, 0);
        double length = 0;
        for (size_t i = 1; i < line.size(); ++i)
            length += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
        // Walks half the length along the first part. For (0,0), (2,0), (2,6) the half is 4: the
        // first step uses up 2, and the remaining 2 of the second step's 6 give (2,2). Requiring
        // step > 0 avoids 0/0 where vertices coincide; if all do, the first vertex is returned.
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
        const PartPoints ring = part(shape, static_cast<int>(p));
        for (size_t i = 0; i < ring.size(); ++i) {
            const QPointF a = ring[i] - origin;
            // The modulo closes the ring; where the file already repeats the first vertex, the
            // extra edge has a zero cross product.
            const QPointF b = ring[(i + 1) % ring.size()] - origin;
            const double cross = a.x() * b.y() - b.x() * a.y();
            area2 += cross;
            cx += (a.x() + b.x()) * cross;
            cy += (a.y() + b.y()) * cross;
        }
    }
    // Rings that enclose next to nothing would divide by almost zero, so the centre of the bounds
    // serves instead.
    if (std::abs(area2) < 1e-12)
        return s.bounds.center();
    // area2 is twice the signed area, hence 3 rather than the usual 6. A 2 × 2 square from its
    // corner has area2 = 8 and cx = 24, giving 24 / 24 = 1. The sign cancels, so winding does not
    // matter.
    return origin + QPointF(cx / (3 * area2), cy / (3 * area2));
}

} // namespace tl::map
