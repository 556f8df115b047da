#include "OutlinedAreas.h"

#include "map/CoverageBlend.h"

#include <algorithm>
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
    m_stride = m_box.width() + 1;
    const size_t need = size_t(m_stride) * size_t(m_box.height());
    if (m_fill.size() < need) {
        m_fill.assign(need, 0.f);
        m_outline.assign(need, 0.f);
    }
    return true;
}

void OutlinedArea::addFillRing(const QPointF* points, int n)
{
    for (int i = 0; i < n; ++i)
        addEdge(m_fill, points[i], points[i + 1 < n ? i + 1 : 0]);
}

void OutlinedArea::addFillEdge(QPointF a, QPointF b)
{
    addEdge(m_fill, a, b);
}

void OutlinedArea::outlineCorners(QPointF a, QPointF b, double width, QPointF (&corners)[4])
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    QPointF along, across; // half the cap's reach along the side, and half the stroke's width across it
    if (width <= 1) {
        // Half a pixel to either side along the minor axis; the side's own ends stay where they are.
        const double h = width / 2;
        if (std::abs(dx) >= std::abs(dy))
            across = QPointF(0, dx > 0 ? h : -h);
        else
            across = QPointF(dy > 0 ? -h : h, 0);
    } else {
        const double length = std::hypot(dx, dy);
        // A side of no length shows its square cap alone.
        along = length > 0 ? QPointF(dx, dy) * (width / 2 / length) : QPointF(width / 2, 0);
        across = QPointF(-along.y(), along.x());
    }
    corners[0] = a - along + across;
    corners[1] = b + along + across;
    corners[2] = b + along - across;
    corners[3] = a - along - across;
}

void OutlinedArea::addOutlineSide(QPointF a, QPointF b, double width)
{
    if (width <= 1 && a == b)
        return; // a thin side of no length draws nothing
    QPointF c[4];
    outlineCorners(a, b, width, c);
    for (int i = 0; i < 4; ++i)
        addEdge(m_outline, c[i], c[(i + 1) % 4]);
}

void OutlinedArea::addEdge(std::vector<float>& acc, QPointF a, QPointF b)
{
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) || y0 == y1)
        return;
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    const double top = std::max(y0, double(m_box.top())), bottom = std::min(y1, double(m_box.bottom() + 1));
    if (!(top < bottom))
        return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    const int endRow = static_cast<int>(std::ceil(bottom));
    const double left = m_box.left();
    double ya = top, xa = x0 + (top - y0) * dxdy;
    for (int row = static_cast<int>(top); row < endRow; ++row) {
        const double yb = std::min(double(row + 1), bottom);
        // Each row's end from the edge's own start, so that no error gathers along a long edge.
        const double xb = yb == y1 ? x1 : x0 + (yb - y0) * dxdy;
        float* r = acc.data() + size_t(row - m_box.top()) * size_t(m_stride);
        addRowPiece(r, xa - left, xb - left, float(yb - ya) * dir);
        xa = xb;
        ya = yb;
    }
}

// The piece of an edge inside one row, from x = xa to xb in the box's columns, closing off d of the
// row's height: each pixel takes the share of d right of the piece within it, so that a running sum
// along the row is the coverage. A part left of the box acts as an edge along its left side; a part
// right of it changes none of its pixels.
void OutlinedArea::addRowPiece(float* acc, double xa, double xb, float d) const
{
    double l = std::min(xa, xb), r = std::max(xa, xb);
    const double w = m_box.width();
    if (r <= 0) {
        acc[0] += d;
        return;
    }
    if (l >= w)
        return;
    const double span = r - l;
    if (l < 0) {
        const float leftPart = float(d * (-l / span));
        acc[0] += leftPart;
        d -= leftPart;
        l = 0;
    }
    if (r > w) {
        d = float(d * ((w - l) / (r - l)));
        r = w;
    }
    const int first = static_cast<int>(l);
    const int last = std::max(first, static_cast<int>(std::ceil(r)) - 1);
    if (last == first) {
        const float m = float((l + r) / 2 - first);
        acc[first] += d * (1 - m);
        acc[first + 1] += d * m;
        return;
    }
    const double perX = d / (r - l);
    float carry = 0;
    for (int x = first; x <= last; ++x) {
        const double u = std::max(l, double(x)), v = std::min(r, double(x + 1));
        const float part = float(perX * (v - u));
        const float m = float((u + v) / 2 - x);
        acc[x] += carry + part * (1 - m);
        carry = part * m;
    }
    acc[last + 1] += carry;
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
        QRgb* pixels = reinterpret_cast<QRgb*>(bits + (m_box.top() + y) * bytesPerLine) + m_box.left();
        float fillSum = 0, outlineSum = 0;
        uint fillAlpha = 0, outlineAlpha = 0;
        for (int x = 0; x < w; ++x) {
            // The coverage changes only at pixels an edge passes; between them a pixel takes the last.
            if (f[x] != 0 || o[x] != 0) {
                fillSum += f[x];
                outlineSum += o[x];
                f[x] = 0;
                o[x] = 0;
                // The even-odd rule: the sum's distance from the nearest even number.
                float v = std::abs(fillSum);
                if (v > 1) {
                    v = std::fmod(v, 2.f);
                    v = v > 1 ? 2 - v : v;
                }
                fillAlpha = alphaOf(v);
                outlineAlpha = alphaOf(std::min(std::abs(outlineSum), 1.f));
            }
            if (outlineAlpha == 255 && opaqueOutline) {
                pixels[x] = outline;
            } else if (fillAlpha == 255 && opaqueFill && outlineAlpha == 0) {
                pixels[x] = fill;
            } else {
                blend::lay(pixels[x], fill, fillAlpha);
                blend::lay(pixels[x], outline, outlineAlpha);
            }
        }
        f[w] = 0;
        o[w] = 0;
    }
}

} // namespace tl::map
