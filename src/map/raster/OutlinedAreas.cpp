#include "OutlinedAreas.h"

#include "map/raster/CoverageBlend.h"
#include "map/raster/EdgePieces.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tl::map {
namespace {

// Sums this near 0 or 1 are taken as exactly so, as the area coverage takes them.
constexpr float kNear = 1.f / 1024;

uint alphaOf(float v)
{
    if (v <= kNear)
        return 0;
    if (v >= blend::kWhole)
        return 255;
    return static_cast<uint>(v * 255.f + 0.5f);
}

} // namespace

bool OutlinedArea::begin(QRect box, int width, int height)
{
    m_box = box.intersected(QRect(0, 0, width, height));
    if (m_box.isEmpty() || qint64(m_box.width()) * m_box.height() > kMaxBoxPixels)
        return false;
    m_stride = m_box.width();
    m_words = (m_stride + 63) / 64;
    const size_t need = size_t(m_stride) * size_t(m_box.height());
    if (m_fill.size() < need) {
        m_fill.assign(need, 0.f);
        m_outline.assign(need, 0.f);
    }
    const size_t words = size_t(m_words) * size_t(m_box.height());
    if (m_marks.size() < words)
        m_marks.assign(words, 0);
    return true;
}

void OutlinedArea::addFillRing(const QPointF* points, int n)
{
    for (int i = 0; i < n; ++i)
        addEdge(m_fill, points[i], points[i + 1 < n ? i + 1 : 0]);
}

namespace {

// Turns the polygon so that its area, by the shoelace sum, is positive.
void turn(QPointF* corners, int n)
{
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF a = corners[i], b = corners[i + 1 < n ? i + 1 : 0];
        area += a.x() * b.y() - b.x() * a.y();
    }
    if (area < 0)
        std::reverse(corners, corners + n);
}

QPointF unit(QPointF d)
{
    const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
    return length > 0 ? d / length : QPointF();
}

} // namespace

void OutlinedArea::outlineSide(QPointF a, QPointF b, double width, QPointF (&corners)[4])
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    QPointF across; // half the stroke's width across the side
    if (width <= 1) {
        // Half a pixel to either side along the minor axis; the side's own ends stay where they are.
        const double h = width / 2;
        if (std::abs(dx) >= std::abs(dy))
            across = QPointF(0, h);
        else
            across = QPointF(h, 0);
    } else {
        const QPointF d = unit(QPointF(dx, dy));
        across = QPointF(-d.y(), d.x()) * (width / 2);
    }
    corners[0] = a + across;
    corners[1] = b + across;
    corners[2] = b - across;
    corners[3] = a - across;
    turn(corners, 4);
}

int OutlinedArea::outlineJoin(QPointF a, QPointF b, QPointF c, double width, QPointF (&corners)[5])
{
    if (width <= 1)
        return 0;
    const QPointF d1 = unit(b - a), d2 = unit(c - b);
    if (d1.isNull() || d2.isNull())
        return 0;
    const double cross = d1.x() * d2.y() - d1.y() * d2.x();
    const double dot = d1.x() * d2.x() + d1.y() * d2.y();
    if (std::abs(cross) < 1e-9 && dot > 0)
        return 0;
    // The outer side is away from the turn.
    const double h = width / 2, side = cross > 0 ? -1 : 1;
    const QPointF n1(-d1.y(), d1.x()), n2(-d2.y(), d2.x());
    const QPointF p1 = b + n1 * (side * h), p2 = b + n2 * (side * h);
    const double cosine = n1.x() * n2.x() + n1.y() * n2.y(); // of the angle between the normals
    // The miter reaches h / cos(half that angle) from the corner.
    const double half = std::sqrt(std::max(0.0, (1 + cosine) / 2));
    const double limit = kMiterLimit * width;
    int n = 0;
    corners[n++] = b;
    corners[n++] = p1;
    if (half > 0 && h / half <= limit) {
        corners[n++] = b + unit(n1 + n2) * (side * h / half);
    } else if (half > 0) {
        // Cut square to the miter's direction where it reaches the limit.
        const QPointF m = unit(n1 + n2) * side;
        const auto along = [](QPointF u, QPointF v) { return u.x() * v.x() + u.y() * v.y(); };
        const double s1 = along(d1, m), s2 = -along(d2, m);
        if (s1 > 1e-9 && s2 > 1e-9) {
            corners[n++] = p1 + d1 * ((limit - along(p1 - b, m)) / s1);
            corners[n++] = p2 - d2 * ((limit - along(p2 - b, m)) / s2);
        }
    }
    corners[n++] = p2;
    turn(corners, n);
    return n;
}

void OutlinedArea::addOutlinePiece(const QPointF* corners, int n)
{
    for (int i = 0; i < n; ++i)
        addEdge(m_outline, corners[i], corners[i + 1 < n ? i + 1 : 0]);
}

void OutlinedArea::addEdge(std::vector<float>& acc, QPointF a, QPointF b)
{
    const int top = m_box.top(), left = m_box.left(), width = m_box.width();
    edges::forEachRow(a, b, top, m_box.bottom() + 1, [&](int row, double xa, double xb, float d) {
        const size_t at = size_t(row - top);
        float* sums = acc.data() + at * size_t(m_stride);
        std::uint64_t* marks = m_marks.data() + at * size_t(m_words);
        // The columns whose sums change are marked: the walk along the row stops at them alone.
        edges::shareRowPiece(xa - left, xb - left, d, width, [&](int x, float value) {
            sums[x] += value;
            marks[x >> 6] |= std::uint64_t(1) << (x & 63);
        });
    });
}

void OutlinedArea::lay(uchar* bits, qsizetype bytesPerLine, QRgb fill, QRgb outline)
{
    const int w = m_box.width();
    const bool opaqueFill = qAlpha(fill) == 255, opaqueOutline = qAlpha(outline) == 255;
    // The box's pixels are asked for from memory all at once, before the first is waited for: the
    // areas of a layer come in no order of place, so a box's rows are rarely in the cache.
    for (int y = 0; y < m_box.height(); ++y) {
        const uchar* row = bits + (m_box.top() + y) * bytesPerLine + m_box.left() * 4;
        for (int at = 0; at < w * 4; at += 64)
            __builtin_prefetch(row + at, 1);
        __builtin_prefetch(row + w * 4 - 1, 1);
    }
    for (int y = 0; y < m_box.height(); ++y) {
        float* f = m_fill.data() + size_t(y) * size_t(m_stride);
        float* o = m_outline.data() + size_t(y) * size_t(m_stride);
        std::uint64_t* marks = m_marks.data() + size_t(y) * size_t(m_words);
        QRgb* pixels = reinterpret_cast<QRgb*>(bits + (m_box.top() + y) * bytesPerLine) + m_box.left();
        float fillSum = 0, outlineSum = 0;
        uint fillAlpha = 0, outlineAlpha = 0;
        // The pixels from..to − 1, whose coverage is the last column's.
        const auto run = [&](int from, int to) {
            if (from >= to || (fillAlpha == 0 && outlineAlpha == 0))
                return;
            if (outlineAlpha == 255 && opaqueOutline) {
                std::fill(pixels + from, pixels + to, outline);
            } else if (fillAlpha == 255 && opaqueFill && outlineAlpha == 0) {
                std::fill(pixels + from, pixels + to, fill);
            } else {
                for (int x = from; x < to; ++x) {
                    blend::lay(pixels[x], fill, fillAlpha);
                    blend::lay(pixels[x], outline, outlineAlpha);
                }
            }
        };
        // From one marked column to the next: the coverage changes only where an edge passes.
        int x = 0;
        for (int word = 0; word < m_words; ++word) {
            std::uint64_t bitsLeft = marks[word];
            marks[word] = 0;
            while (bitsLeft) {
                const int at = word * 64 + std::countr_zero(bitsLeft);
                bitsLeft &= bitsLeft - 1;
                run(x, at);
                fillSum += f[at];
                outlineSum += o[at];
                f[at] = 0;
                o[at] = 0;
                // The even-odd rule: the sum's distance from the nearest even number.
                float v = std::abs(fillSum);
                if (v > 1) {
                    v = std::fmod(v, 2.f);
                    v = v > 1 ? 2 - v : v;
                }
                fillAlpha = alphaOf(v);
                outlineAlpha = alphaOf(std::min(std::abs(outlineSum), 1.f));
                x = at;
            }
        }
        run(x, w);
    }
}

} // namespace tl::map
