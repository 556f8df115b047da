// The antialiased coverage of many wide strokes of one solid pen, as square-capped segments, laid on
// an image once; the map's dense layers of long lines go through it.
#pragma once

#include "map/raster/CoverageBlend.h"

#include <QPointF>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tl::map {

// The coverage of many square-capped segments of one solid pen, gathered in one pass and laid on the
// image once, antialiased. Each segment is the rectangle its stroke covers; their edges add signed
// areas to an accumulation buffer, whose running sum along a row is the number of rectangles over each
// pixel, with fractions at their edges. A pixel takes the pen's colour by that number, at most once.
// The raster engine instead strokes every segment on its own: a dense layer of long roads paints each
// of its pixels tens of times, and pays for every row of every segment.
//
// Where the rectangles pile up (thousands of long roads at a small scale), most of them fall on pixels
// already covered whole. Once the edges added since the last look cost more rows than the touched area
// has pixels, the sums are resolved into a coverage buffer, and tiles of 16 × 16 pixels covered whole
// are marked; the rows of a later rectangle that lie in marked tiles alone are left out, which changes
// no pixel, as a covered pixel takes the colour whole however many more rectangles cover it.
class SegmentCoverage final {
public:
    // An image of `width` × `height` pixels; segments may reach `overshoot` pixels beyond it.
    void reset(int width, int height, double overshoot)
    {
        m_width = width;
        m_height = height;
        m_pad = static_cast<int>(std::ceil(std::clamp(overshoot, 0.0, 1024.0))) + 3;
        m_stride = width + 2 * m_pad;
        // The buffers are all zeros between uses (composite clears what it read), so they are only grown.
        const size_t need = static_cast<size_t>(m_stride) * static_cast<size_t>(std::max(height, 0));
        if (m_acc.size() < need)
            m_acc.assign(need, 0.f);
        m_tileWords = m_stride / (kTile * 64) + 1;
        m_tileRows = (std::max(height, 0) + kTile - 1) / kTile;
        m_tilesPerRow = m_stride / kTile + 1;
        m_nextOpen.resize(static_cast<size_t>(m_tileRows) * static_cast<size_t>(m_tilesPerRow + 1));
        m_anyFull = true; // so that clearCoverage lays out m_nextOpen afresh
        // Every row's bits start as the buffer's columns beyond the image: those show nothing, so a row
        // of a rectangle reaching into them may still be left out.
        m_wholeWords = (m_stride + 63) / 64;
        m_padBits.assign(static_cast<size_t>(m_wholeWords), 0);
        for (int x = 0; x < m_wholeWords * 64; ++x)
            if (x < m_pad || x >= m_pad + width)
                m_padBits[static_cast<size_t>(x / 64)] |= quint64(1) << (x % 64);
        m_whole.resize(static_cast<size_t>(m_wholeWords) * static_cast<size_t>(std::max(height, 0)));
        for (int y = 0; y < height; ++y)
            std::copy(m_padBits.begin(), m_padBits.end(), m_whole.begin() + static_cast<ptrdiff_t>(y) * m_wholeWords);
        clearBounds();
        clearCoverage();
    }

    bool empty() const { return m_bottom < m_top && !m_resolved; }
    // Whether every pixel of the image is covered whole, so that no later segment can change it.
    bool saturated() const { return m_saturated; }
    // With false, every segment is summed whole, over covered tiles too: the same picture, slower; for
    // comparing the two. On unless set.
    void setSkipCovered(bool on) { m_skip = on; }

    // The rectangle of the segment a–b stroked `halfWidth` to either side, with square caps.
    void addSegment(QPointF a, QPointF b, double halfWidth)
    {
        if (m_saturated && m_skip)
            return;
        // A band meets every segment of the frame; one whose stroke lies wholly above or below the band
        // (each of its points is within halfWidth × √2 of a–b) adds nothing to it, and is left before
        // any of its arithmetic.
        const double reach = halfWidth * 1.4143 + 1;
        if (std::min(a.y(), b.y()) > m_height + reach || std::max(a.y(), b.y()) < -reach)
            return;
        if (m_skip && m_coveredTo > m_coveredFrom && overCoveredColumns(a, b, reach)) {
            resolveWhenDue();
            return;
        }
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        // Frame pixels are far from overflow, so the plain root serves, at a fraction of hypot's cost.
        const double length = std::sqrt(dx * dx + dy * dy);
        // A segment of no length shows its square cap alone, as the raster engine draws it.
        const QPointF d = length > 0 ? QPointF(dx, dy) * (halfWidth / length) : QPointF(halfWidth, 0);
        const QPointF n(-d.y(), d.x());
        const QPointF c[4] = {a - d + n, b + d + n, b + d - n, a - d - n};
        if (!m_anyFull || !m_skip)
            addRows(a, b, halfWidth, length, c, 0, m_height);
        else
            addUncovered(a, b, halfWidth, length, c);
        resolveWhenDue();
    }

    static constexpr int kTile = 16; // pixels on a side of a tile; a word holds the bits of 64 in a row
    static_assert(64 % kTile == 0, "a tile's columns lie in one word of a row's bits");

    // Resolves the sums gathered so far, so that the tiles they cover whole are marked.
    void settle() { resolve(); }
    // Whether the tiles of tile row `t` holding the image's columns x0..x1 are all covered whole.
    bool tileRowCovered(int t, double x0, double x1) const
    {
        return t >= 0 && t < m_tileRows && covered(t, x0 + m_pad, x1 + m_pad);
    }

    // Lays the coverage on the image's pixels (premultiplied ARGB, `width` × `height`) in `colour`
    // and empties the buffers.
    void composite(uchar* bits, qsizetype bytesPerLine, QRgb colour)
    {
        if (empty())
            return;
        const auto lay = [&](QRgb* row, int x, float cover) {
            blend::lay(row[x], colour, static_cast<uint>(std::min(cover, 1.f) * 255.f + 0.5f));
        };
        if (!m_resolved) {
            // The sums straight onto the image, in one pass.
            const int from = std::clamp(m_left - 1, 0, m_stride - 1);
            const int to = std::clamp(m_right + 2, from, m_stride); // one past the last touched
            // A block of 64 columns with no share in it, where the running sum lays nothing, is passed
            // whole: most of a row lies between the few strokes across it.
            constexpr float kNothing = 0.5f / 255;
            for (int y = m_top; y <= m_bottom; ++y) {
                float* acc = m_acc.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
                QRgb* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine) - m_pad;
                float sum = 0;
                for (int x = from; x < to;) {
                    const int end = std::min(x + 64, to);
                    if (end - x == 64 && std::abs(sum) < kNothing && blend::blockEmpty(acc + x)) {
                        x = end;
                        continue;
                    }
                    for (; x < end; ++x) {
                        sum += acc[x];
                        acc[x] = 0;
                        const int xi = x - m_pad;
                        if (xi >= 0 && xi < m_width)
                            lay(row, x, std::abs(sum));
                    }
                }
            }
            clearBounds();
            return;
        }
        resolve();
        for (int y = m_covTop; y <= m_covBottom; ++y) {
            float* cov = m_cov.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine) - m_pad;
            const int from = std::max(m_covLeft, m_pad), to = std::min(m_covRight, m_pad + m_width);
            for (int x = from; x < to; ++x)
                lay(row, x, cov[x]);
            std::fill(cov + m_covLeft, cov + m_covRight, 0.f);
        }
        clearCoverage();
    }

private:
    // Resolves once the edges added since the last look cost more rows than the touched area has pixels.
    void resolveWhenDue()
    {
        if (m_bottom >= m_top &&
            m_work > double(m_bottom - m_top + 1) * double(std::max(m_right - m_left + 1, 1)))
            resolve();
    }

    // Whether the stroke of a–b (each point within `reach` of it) lies, over the image's rows, in
    // columns whose tiles are covered whole in every tile row: then each of its rows would be left out
    // by addUncovered, and it is left before any of its arithmetic. Long roads over a covered middle of
    // the band (a city narrower than the view, whose sides never cover) mostly go this way.
    bool overCoveredColumns(QPointF a, QPointF b, double reach) const
    {
        if (a.y() > b.y())
            std::swap(a, b);
        double x0 = a.x(), x1 = b.x();
        if (b.y() > a.y()) {
            const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
            const double ya = std::clamp(-reach, a.y(), b.y()), yb = std::clamp(m_height + reach, a.y(), b.y());
            x0 = a.x() + (ya - a.y()) * dxdy;
            x1 = a.x() + (yb - a.y()) * dxdy;
        }
        const double left = std::min(x0, x1) - reach + m_pad, right = std::max(x0, x1) + reach + m_pad;
        return left >= m_coveredFrom && right < m_coveredTo;
    }

    void clearBounds()
    {
        m_top = std::numeric_limits<int>::max();
        m_bottom = -1;
        m_left = std::numeric_limits<int>::max();
        m_right = -1;
        m_work = 0;
    }

    // The coverage buffer is cleared by composite; this forgets its bounds and the marked tiles.
    void clearCoverage()
    {
        if (m_anyFull) {
            std::fill(m_full.begin(), m_full.end(), 0);
            for (int t = 0; t < m_tileRows; ++t)
                openRow(t);
        }
        for (int y = std::max(m_covTop, 0); y <= std::min(m_covBottom, m_height - 1); ++y)
            std::copy(m_padBits.begin(), m_padBits.end(), m_whole.begin() + static_cast<ptrdiff_t>(y) * m_wholeWords);
        m_anyFull = false;
        m_saturated = false;
        m_coveredFrom = m_coveredTo = 0;
        m_resolved = false;
        m_covTop = std::numeric_limits<int>::max();
        m_covBottom = -1;
        m_covLeft = std::numeric_limits<int>::max();
        m_covRight = -1;
    }

    // Adds the sums gathered so far into the coverage buffer and marks the tiles now covered whole.
    void resolve()
    {
        if (m_bottom < m_top)
            return;
        const size_t need = m_acc.size();
        if (m_cov.size() < need)
            m_cov.assign(need, 0.f);
        if (m_full.size() < static_cast<size_t>(m_tileRows * m_tileWords))
            m_full.assign(static_cast<size_t>(m_tileRows * m_tileWords), 0);
        const int from = std::clamp(m_left - 1, 0, m_stride - 1);
        const int to = std::clamp(m_right + 2, from, m_stride);
        for (int y = m_top; y <= m_bottom; ++y) {
            float* acc = m_acc.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
            float* cov = m_cov.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
            quint64* whole = m_whole.data() + static_cast<size_t>(y) * static_cast<size_t>(m_wholeWords);
            float sum = 0;
            // A word's 64 columns with no share in them are passed whole where they change nothing: with
            // no sum running into them, or covered whole already.
            for (int x = from; x < to;) {
                const int word = x / 64, end = std::min((word + 1) * 64, to);
                if (end - x == 64 && (sum == 0 || whole[word] == ~quint64(0)) && blend::blockEmpty(acc + x)) {
                    x = end;
                    continue;
                }
                // The bits of the pixels covered whole, gathered for the word.
                quint64 bits = 0;
                for (; x < end; ++x) {
                    sum += acc[x];
                    acc[x] = 0;
                    const float c = std::min(cov[x] + std::abs(sum), 1.f);
                    cov[x] = c;
                    bits |= quint64(c >= blend::kWhole) << (x % 64);
                }
                whole[word] |= bits;
            }
        }
        m_resolved = true;
        m_covTop = std::min(m_covTop, m_top);
        m_covBottom = std::max(m_covBottom, m_bottom);
        m_covLeft = std::min(m_covLeft, from);
        m_covRight = std::max(m_covRight, to);
        // Tiles the resolved columns reach, in the tile rows the sums reached, whose pixels of the image
        // are all covered whole. The buffer's columns beyond the image show nothing, so a tile of them
        // alone is marked as soon as its row is looked at; a rectangle left out there changes no sum
        // of the image's pixels, as its edges' shares in a row add up to nothing past it.
        const int imageFrom = m_pad, imageTo = m_pad + m_width;
        for (int t = m_top / kTile; t <= m_bottom / kTile && t < m_tileRows; ++t) {
            const int y0 = t * kTile, y1 = std::min(y0 + kTile, m_height);
            quint64* words = m_full.data() + static_cast<size_t>(t * m_tileWords);
            for (int tx = 0; tx <= m_stride / kTile; ++tx) {
                if (words[tx / 64] >> (tx % 64) & 1)
                    continue;
                const int x0 = std::max(tx * kTile, imageFrom), x1 = std::min(tx * kTile + kTile, imageTo);
                bool whole = true;
                if (x0 < x1) {
                    if (x1 <= from || x0 >= to)
                        continue; // its coverage is as it was at the last look
                    // A tile's 16 columns lie in one word of each row's bits; the columns beyond the
                    // image have theirs set.
                    const int word = tx * kTile / 64, shift = tx * kTile % 64;
                    constexpr quint64 kTileBits = (quint64(1) << kTile) - 1;
                    for (int y = y0; y < y1 && whole; ++y)
                        whole = (m_whole[static_cast<size_t>(y) * static_cast<size_t>(m_wholeWords) +
                                         static_cast<size_t>(word)] >> shift & kTileBits) == kTileBits;
                }
                if (whole) {
                    words[tx / 64] |= quint64(1) << (tx % 64);
                    m_anyFull = true;
                }
            }
            // Each tile's first unmarked tile at or after it, from the row's end.
            int* next = m_nextOpen.data() + static_cast<size_t>(t) * static_cast<size_t>(m_tilesPerRow + 1);
            for (int tx = m_tilesPerRow - 1; tx >= 0; --tx)
                next[tx] = (words[tx / 64] >> (tx % 64) & 1) ? next[tx + 1] : tx;
        }
        m_saturated = m_width > 0;
        for (int t = 0; t < m_tileRows && m_saturated; ++t)
            m_saturated = covered(t, imageFrom, imageTo - 1);
        findCoveredColumns();
        clearBounds();
    }

    // Whether every tile of tile row `t` from buffer column x0 to x1 is covered whole: the first
    // unmarked tile from x0's lies beyond x1's.
    bool covered(int t, double x0, double x1) const
    {
        const int a = std::clamp(int(x0) / kTile, 0, m_stride / kTile);
        const int b = std::clamp(int(x1) / kTile, 0, m_stride / kTile);
        return m_nextOpen[static_cast<size_t>(t) * static_cast<size_t>(m_tilesPerRow + 1) + static_cast<size_t>(a)] > b;
    }

    // The widest run of tile columns marked in every tile row, as buffer columns [from, to).
    void findCoveredColumns()
    {
        m_coveredFrom = m_coveredTo = 0;
        if (m_tileRows == 0)
            return;
        int runFrom = -1;
        for (int tx = 0; tx <= m_tilesPerRow; ++tx) {
            bool all = tx < m_tilesPerRow;
            for (int t = 0; t < m_tileRows && all; ++t)
                all = m_full[static_cast<size_t>(t * m_tileWords + tx / 64)] >> (tx % 64) & 1;
            if (all && runFrom < 0)
                runFrom = tx;
            if (!all && runFrom >= 0) {
                if ((tx - runFrom) * kTile > m_coveredTo - m_coveredFrom) {
                    m_coveredFrom = runFrom * kTile;
                    m_coveredTo = tx * kTile;
                }
                runFrom = -1;
            }
        }
    }

    // No tile of tile row `t` marked.
    void openRow(int t)
    {
        int* next = m_nextOpen.data() + static_cast<size_t>(t) * static_cast<size_t>(m_tilesPerRow + 1);
        for (int tx = 0; tx <= m_tilesPerRow; ++tx)
            next[tx] = tx;
    }

    // The rectangle's edges over the tile rows it does not lie in covered tiles alone. Each point of the
    // rectangle is within halfWidth × √2 of the segment a–b, which bounds its columns in a tile row.
    void addUncovered(QPointF a, QPointF b, double halfWidth, double length, const QPointF (&c)[4])
    {
        double top = c[0].y(), bottom = c[0].y();
        for (const QPointF& p : c) {
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const int first = std::max(0, int(std::floor(std::max(top, 0.0)))) / kTile;
        const int last = std::min(int(std::ceil(std::min(bottom, double(m_height)))), m_height) / kTile;
        if (a.y() > b.y())
            std::swap(a, b);
        const double reach = halfWidth * 1.4143 + 1;
        const double dxdy = b.y() > a.y() ? (b.x() - a.x()) / (b.y() - a.y()) : 0;
        const auto xAt = [&](double y) {
            return b.y() > a.y() ? a.x() + (std::clamp(y, a.y(), b.y()) - a.y()) * dxdy : a.x();
        };
        const double pad = m_pad;
        int runFrom = -1;
        const auto flush = [&](int endTileRow) {
            if (runFrom < 0)
                return;
            addRows(a, b, halfWidth, length, c, runFrom * kTile, std::min(endTileRow * kTile, m_height));
            runFrom = -1;
        };
        for (int t = first; t <= last && t < m_tileRows; ++t) {
            const double xa = xAt(t * kTile - reach), xb = xAt((t + 1) * kTile + reach);
            double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
            if (b.y() == a.y()) {
                x0 = std::min(a.x(), b.x());
                x1 = std::max(a.x(), b.x());
            }
            if (covered(t, x0 - reach + pad, x1 + reach + pad)) {
                flush(t);
                continue;
            }
            if (runFrom < 0)
                runFrom = t;
        }
        flush(last + 1);
    }

    // The rectangle's edges over the rows yFrom..yTo − 1, but for those whose pixels are covered whole
    // already.
    void addRows(QPointF a, QPointF b, double halfWidth, double length, const QPointF (&c)[4], int yFrom, int yTo)
    {
        if (!(m_skip && m_resolved)) {
            for (int i = 0; i < 4; ++i)
                addEdge(c[i], c[(i + 1) % 4], yFrom, yTo);
            return;
        }
        const int rows = findOpenRows(a, b, halfWidth, length, c, yFrom, yTo);
        int walked = 0;
        for (const auto& [from, to] : m_openRows) {
            walked += to - from;
            for (int i = 0; i < 4; ++i)
                addEdge(c[i], c[(i + 1) % 4], from, to);
        }
        // The rows left out count as work too, at the two long sides': what is due for resolving is the
        // rows the rectangles pass, covered or not.
        m_work += 2.0 * (rows - walked);
    }

    // Lists in m_openRows the runs of rows, within yFrom..yTo − 1, of the rectangle (corners c, of the
    // segment a–b, of that length, stroked halfWidth to either side) but for the rows whose pixels across
    // it, with the cells its edges' shares reach, are all covered whole: a rectangle's shares in one row
    // add up to nothing past its right side, so leaving such a row out changes no pixel but those, which
    // are at 1 already. A gap of fewer than kGap rows is walked with the runs around it, which changes
    // nothing either and costs less than starting the edges afresh.
    int findOpenRows(QPointF a, QPointF b, double halfWidth, double length, const QPointF (&c)[4], int yFrom,
                     int yTo)
    {
        constexpr int kGap = 4;
        m_openRows.clear();
        double top = c[0].y(), bottom = top, left = c[0].x(), right = left;
        for (const QPointF& p : c) {
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
            left = std::min(left, p.x());
            right = std::max(right, p.x());
        }
        const int first = std::max(yFrom, static_cast<int>(std::floor(std::max(top, double(yFrom)))));
        const int end = std::min(yTo, static_cast<int>(std::ceil(std::min(bottom, double(yTo)))));
        const auto open = [&](int y) {
            if (!m_openRows.empty() && y - m_openRows.back().second < kGap)
                m_openRows.back().second = y + 1;
            else
                m_openRows.emplace_back(y, y + 1);
        };
        if (a.y() > b.y())
            std::swap(a, b);
        const double dy = b.y() - a.y();
        // Across a row the stroke reaches halfWidth / |sin| either side of its middle line; a segment
        // near level is taken across its whole box.
        const bool steep = dy > length * (1.0 / 64);
        const double lo = std::clamp(left + m_pad, 0.0, double(m_stride - 1));
        const double hi = std::clamp(right + m_pad, 0.0, double(m_stride - 1));
        if (!steep) {
            for (int y = first; y < end; ++y)
                if (!rowWhole(y, static_cast<int>(lo) - 1, static_cast<int>(hi) + 2))
                    open(y);
            return std::max(end - first, 0);
        }
        // The middle line's column at each row's top, stepped down the rows; the drift of float steps
        // over a band's rows stays far inside the pixel of room either side.
        const double dxdy = (b.x() - a.x()) / dy;
        const float step = float(dxdy), room = float(halfWidth * length / dy), flo = float(lo), fhi = float(hi);
        float xa = float(a.x() + (first - a.y()) * dxdy + m_pad);
        for (int y = first; y < end; ++y) {
            const float xb = xa + step;
            const float x0 = std::max(flo, std::min(xa, xb) - room), x1 = std::min(fhi, std::max(xa, xb) + room);
            xa = xb;
            if (!(x0 > x1 || rowWhole(y, static_cast<int>(x0) - 1, static_cast<int>(x1) + 2)))
                open(y);
        }
        return std::max(end - first, 0);
    }

    // Whether the buffer columns from..to of row y are all covered whole (or beyond the image).
    bool rowWhole(int y, int from, int to) const
    {
        from = std::max(from, 0);
        to = std::min(to, m_wholeWords * 64 - 1);
        const quint64* whole = m_whole.data() + static_cast<size_t>(y) * static_cast<size_t>(m_wholeWords);
        const int w0 = from / 64, w1 = to / 64;
        const quint64 head = ~quint64(0) << (from % 64), tail = ~quint64(0) >> (63 - to % 64);
        if (w0 == w1)
            return (whole[w0] & (head & tail)) == (head & tail);
        if ((whole[w0] & head) != head || (whole[w1] & tail) != tail)
            return false;
        for (int w = w0 + 1; w < w1; ++w)
            if (whole[w] != ~quint64(0))
                return false;
        return true;
    }

    // Adds the signed area the edge p–q closes off to the left of each pixel it passes, row by row,
    // over the rows yFrom..yTo − 1 alone.
    void addEdge(QPointF p, QPointF q, int yFrom, int yTo)
    {
        if (p.y() == q.y())
            return;
        float dir = 1;
        if (p.y() > q.y()) {
            std::swap(p, q);
            dir = -1;
        }
        const float lo = -m_pad + 0.5f, hi = float(m_width + m_pad) - 1.5f;
        const auto bufferX = [&](auto x) { return std::clamp(float(x), lo, hi) + float(m_pad); };
        const double y0 = std::max(p.y(), double(yFrom)), y1 = std::min(q.y(), double(yTo));
        if (!(y0 < y1))
            return;
        const double dxdy = (q.x() - p.x()) / (q.y() - p.y());
        const int firstRow = static_cast<int>(y0), endRow = static_cast<int>(std::ceil(y1));
        m_top = std::min(m_top, firstRow);
        m_bottom = std::max(m_bottom, endRow - 1);
        m_work += endRow - firstRow;
        double x = p.x() + (y0 - p.y()) * dxdy;
        const int ends[2] = {int(bufferX(x)), int(bufferX(p.x() + (y1 - p.y()) * dxdy))};
        m_left = std::min({m_left, ends[0], ends[1]});
        m_right = std::max({m_right, ends[0] + 1, ends[1] + 1});
        // In buffer pixels every x is positive, so truncation is the floor.
        const float fdxdy = float(dxdy);
        float fx = float(x);
        // Rows between the first and the last are passed whole.
        const float firstDy = float(std::min(double(firstRow + 1), y1) - y0);
        const float lastDy = float(y1 - std::max(double(endRow - 1), y0));
        for (int y = firstRow; y < endRow; ++y) {
            float* acc = m_acc.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
            const float dy = y == firstRow ? firstDy : y == endRow - 1 ? lastDy : 1.f;
            const float fxnext = fx + fdxdy * dy;
            const float d = dy * dir;
            const float xa = bufferX(std::min(fx, fxnext)), xb = bufferX(std::max(fx, fxnext));
            fx = fxnext;
            const int x0i = int(xa);
            const float x0floor = float(x0i);
            const int x1i = int(xb) + (float(int(xb)) < xb);
            if (x1i <= x0i + 1) {
                const float xmf = 0.5f * (xa + xb) - x0floor;
                acc[x0i] += d - d * xmf;
                acc[x0i + 1] += d * xmf;
                continue;
            }
            const float s = 1.f / (xb - xa);
            const float x0f = xa - x0floor;
            const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
            const float x1f = xb - float(x1i) + 1;
            const float am = 0.5f * s * x1f * x1f;
            acc[x0i] += d * a0;
            if (x1i == x0i + 2) {
                acc[x0i + 1] += d * (1 - a0 - am);
            } else {
                const float a1 = s * (1.5f - x0f);
                acc[x0i + 1] += d * (a1 - a0);
                for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                    acc[xi] += d * s;
                const float a2 = a1 + float(x1i - x0i - 3) * s;
                acc[x1i - 1] += d * (1 - a2 - am);
            }
            acc[x1i] += d * am;
        }
    }

    int m_width = 0, m_height = 0, m_pad = 0, m_stride = 0;
    int m_top = 0, m_bottom = -1, m_left = 0, m_right = -1; // the sums' rows and buffer columns
    double m_work = 0; // rows the edges walked since the sums were last resolved
    std::vector<float> m_acc;
    // Coverage resolved so far, within 0..1, its rows and columns [left, right), and the tiles of
    // m_tileWords words a row that it covers whole.
    std::vector<float> m_cov;
    bool m_resolved = false;
    int m_covTop = 0, m_covBottom = -1, m_covLeft = 0, m_covRight = -1;
    std::vector<quint64> m_full;
    bool m_anyFull = false;
    bool m_skip = true;
    bool m_saturated = false; // every pixel of the image covered whole
    int m_tileWords = 0, m_tileRows = 0, m_tilesPerRow = 0;
    // For each tile row, each tile's first unmarked tile at or after it (m_tilesPerRow + 1 a row, the
    // last standing for the row's end): whether a run of tiles is covered whole is one look.
    std::vector<int> m_nextOpen;
    // For each row, a bit for each buffer column covered whole (or beyond the image), m_wholeWords
    // words a row; the columns beyond the image alone, the layout of an empty row; and the runs of rows
    // of the rectangle being added that are walked, [from, to).
    std::vector<quint64> m_whole;
    int m_wholeWords = 0;
    std::vector<quint64> m_padBits;
    std::vector<std::pair<int, int>> m_openRows;
    // Buffer columns [from, to) whose tiles are marked in every tile row.
    int m_coveredFrom = 0, m_coveredTo = 0;
};

} // namespace tl::map
