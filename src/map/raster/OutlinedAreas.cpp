#include "OutlinedAreas.h"

#include "map/raster/CoverageBlend.h"
#include "map/raster/EdgePieces.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    addRing(m_fill.data(), points, n);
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
    addRing(m_outline.data(), corners, n);
}

void OutlinedArea::addRing(float* acc, const QPointF* points, int n)
{
    // The box and the buffers once for all the ring's edges, in locals that the stores to the sums
    // cannot change.
    const int top = m_box.top(), bottom = m_box.bottom() + 1, width = m_stride, words = m_words;
    const double left = m_box.left();
    std::uint64_t* const marks = m_marks.data();
    const auto piece = [=](int row, double xa, double xb, float d) {
        const size_t at = size_t(row - top);
        float* const sums = acc + at * size_t(width);
        std::uint64_t* const rowMarks = marks + at * size_t(words);
        // The columns whose sums change are marked: the walk along the row stops at them alone.
        edges::shareRowPiece(xa - left, xb - left, d, width, [sums, rowMarks](int x, float value) {
            sums[x] += value;
            rowMarks[x >> 6] |= std::uint64_t(1) << (x & 63);
        });
    };
    for (int i = 0; i < n; ++i)
        edges::forEachRow(points[i], points[i + 1 < n ? i + 1 : 0], top, bottom, piece);
}

namespace {

// n pixels from p in one colour, four at a time where the processor has SSE2 (every x86-64 one): the
// inside of a large area is most of what it lays.
inline void fillPixels(QRgb* p, int n, QRgb colour)
{
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    for (; n >= 4; n -= 4, p += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    for (; n > 0; --n)
        *p++ = colour;
}

// How the pixels up to the next marked column are laid, from the coverages there: the fill and the
// outline each as blend::lay lays it (the colour times the coverage, over the pixel times what that
// leaves), or a whole opaque colour straight.
struct RunColours {
    enum Kind { None, Outline, Fill, Blend } kind = None;
    QRgb fillSource = 0, outlineSource = 0;
    uint fillLeft = 255, outlineLeft = 255; // what the fill and the outline leave of the pixel, of 255

    RunColours(QRgb fill, bool opaqueFill, uint fillAlpha, QRgb outline, bool opaqueOutline, uint outlineAlpha)
    {
        if (fillAlpha == 0 && outlineAlpha == 0)
            return;
        if (outlineAlpha == 255 && opaqueOutline) {
            kind = Outline;
        } else if (fillAlpha == 255 && opaqueFill && outlineAlpha == 0) {
            kind = Fill;
        } else {
            // As blend::lay: a coverage of 0 leaves the pixel as it is (the colour times 0 over the
            // pixel times 255), and a whole one of an opaque colour sets it (the colour over nothing).
            kind = Blend;
            fillSource = blend::multiply(fill, fillAlpha);
            fillLeft = 255 - qAlpha(fillSource);
            outlineSource = blend::multiply(outline, outlineAlpha);
            outlineLeft = 255 - qAlpha(outlineSource);
        }
    }

    void lay(QRgb* pixels, int from, int to, QRgb fill, QRgb outline) const
    {
        switch (kind) {
        case None:
            break;
        case Outline:
            fillPixels(pixels + from, to - from, outline);
            break;
        case Fill:
            fillPixels(pixels + from, to - from, fill);
            break;
        case Blend:
            for (int x = from; x < to; ++x) {
                const QRgb filled = fillSource + blend::multiply(pixels[x], fillLeft);
                pixels[x] = outlineSource + blend::multiply(filled, outlineLeft);
            }
            break;
        }
    }
};

} // namespace

void OutlinedArea::lay(uchar* bits, qsizetype bytesPerLine, QRgb fill, QRgb outline)
{
    const int w = m_box.width(), height = m_box.height(), words = m_words;
    const size_t stride = size_t(m_stride);
    const bool opaqueFill = qAlpha(fill) == 255, opaqueOutline = qAlpha(outline) == 255;
    uchar* const origin = bits + m_box.top() * bytesPerLine + m_box.left() * 4;
    // The box's pixels are asked for from memory all at once, before the first is waited for: the
    // areas of a layer come in no order of place, so a box's rows are rarely in the cache.
    for (int y = 0; y < height; ++y) {
        const uchar* row = origin + y * bytesPerLine;
        for (int at = 0; at < w * 4; at += 64)
            __builtin_prefetch(row + at, 1);
        __builtin_prefetch(row + w * 4 - 1, 1);
    }
    for (int y = 0; y < height; ++y) {
        float* const f = m_fill.data() + size_t(y) * stride;
        float* const o = m_outline.data() + size_t(y) * stride;
        std::uint64_t* const marks = m_marks.data() + size_t(y) * size_t(words);
        QRgb* const pixels = reinterpret_cast<QRgb*>(origin + y * bytesPerLine);
        float fillSum = 0, outlineSum = 0;
        RunColours colours(fill, opaqueFill, 0, outline, opaqueOutline, 0);
        // From one marked column to the next: the coverage changes only where an edge passes.
        int x = 0;
        for (int word = 0; word < words; ++word) {
            std::uint64_t bitsLeft = marks[word];
            marks[word] = 0;
            while (bitsLeft) {
                const int at = word * 64 + std::countr_zero(bitsLeft);
                bitsLeft &= bitsLeft - 1;
                if (x < at)
                    colours.lay(pixels, x, at, fill, outline);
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
                colours = RunColours(fill, opaqueFill, alphaOf(v), outline, opaqueOutline,
                                     alphaOf(std::min(std::abs(outlineSum), 1.f)));
                x = at;
            }
        }
        if (x < w)
            colours.lay(pixels, x, w, fill, outline);
    }
}

} // namespace tl::map
