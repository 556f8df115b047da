#include "Coverage.h"
#include "map/raster/CoverageBlend.h"
#include "map/raster/EdgePieces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tl::map {
namespace {

// Sums this near 0 or 1 are taken as exactly so: a run between two edges is then empty or whole.
constexpr float kNear = 1.f / 1024;

// The bits from..to − 1 of a word.
std::uint64_t bits(int from, int to)
{
    const std::uint64_t high = to >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << to) - 1;
    return high & ~((std::uint64_t(1) << from) - 1);
}

float folded(float sum, FillRule rule)
{
    float v = std::abs(sum);
    if (rule == FillRule::Winding)
        return std::min(v, 1.f);
    v = std::fmod(v, 2.f);
    return v > 1 ? 2 - v : v;
}

// Sorts a row's entries (each a column x and the value it adds there) and calls run(from, to, v) for
// each run of columns between one entry's column and the next (the last up to `width`) that the area
// covers, with its coverage v by `rule`, taken as 1 within kNear of it.
template <class Entries, class Run>
void forEachRun(Entries& entries, int width, FillRule rule, Run&& run)
{
    if (entries.size() > 1)
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    float sum = 0;
    const size_t n = entries.size();
    for (size_t i = 0; i < n;) {
        const int x = entries[i].x;
        while (i < n && entries[i].x == x)
            sum += entries[i++].value;
        const int next = i < n ? entries[i].x : width;
        const float v = folded(sum, rule);
        if (v > kNear)
            run(x, next, v >= 1 - kNear ? 1.f : v);
    }
}

} // namespace

void AreaCoverage::reset(int width, int height)
{
    // A union never laid is forgotten here, in the layout it was gathered in.
    for (int y = m_top; y <= m_bottom; ++y) {
        std::fill_n(m_cov.begin() + size_t(y) * size_t(m_width), m_width, 0.f);
        std::fill_n(m_full.begin() + size_t(y) * size_t(m_words), m_words, 0);
    }
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_words = (m_width + 63) / 64;
    // The union's buffers are all zeros between uses (composite clears what it read), so they are
    // only grown.
    const size_t pixels = size_t(m_width) * size_t(m_height);
    if (m_cov.size() < pixels)
        m_cov.assign(pixels, 0.f);
    if (m_full.size() < size_t(m_words) * size_t(m_height))
        m_full.assign(size_t(m_words) * size_t(m_height), 0);
    if (m_rows.size() < size_t(m_height))
        m_rows.resize(size_t(m_height));
    for (int row : m_touched)
        m_rows[size_t(row)].clear();
    m_touched.clear();
    m_top = std::numeric_limits<int>::max();
    m_bottom = -1;
    m_left = std::numeric_limits<int>::max();
    m_right = 0;
}

void AreaCoverage::addRing(const QPointF* points, int n)
{
    for (int i = 0; i < n; ++i)
        addEdge(points[i], points[i + 1 < n ? i + 1 : 0]);
}

void AreaCoverage::addEdge(QPointF a, QPointF b)
{
    edges::forEachRow(a, b, 0, m_height, [&](int row, double xa, double xb, float d) {
        if (!m_leftOut || !m_leftOut[row])
            edges::shareRowPiece(xa, xb, d, m_width, [&](int x, float value) { add(row, x, value); });
    });
}

void AreaCoverage::add(int row, int x, float value)
{
    std::vector<Entry>& entries = m_rows[size_t(row)];
    if (entries.empty())
        m_touched.push_back(row);
    entries.push_back({x, value});
}

bool AreaCoverage::covered(int row, int from, int to) const
{
    const std::uint64_t* full = m_full.data() + size_t(row) * size_t(m_words);
    for (int x = from; x < to;) {
        const int word = x / 64, end = std::min(to, (word + 1) * 64);
        const std::uint64_t wanted = bits(x - word * 64, end - word * 64);
        if ((full[word] & wanted) != wanted)
            return false;
        x = end;
    }
    return true;
}

void AreaCoverage::endArea(FillRule rule)
{
    for (int row : m_touched) {
        std::vector<Entry>& entries = m_rows[size_t(row)];
        // The area adds to the row's pixels from its first entry up to its last, past which its sum is
        // back at 0 (or, where the area runs on beyond the image's right side, up to that side): where
        // the union covers all of them whole already, it changes none of them.
        int from = m_width, to = 0;
        float total = 0;
        for (const Entry& e : entries) {
            from = std::min(from, e.x);
            to = std::max(to, e.x);
            total += e.value;
        }
        if (std::abs(total) > kNear)
            to = m_width;
        if (covered(row, from, to)) {
            entries.clear();
            continue;
        }
        forEachRun(entries, m_width, rule, [&](int from, int to, float v) { span(row, from, to, v); });
        entries.clear();
    }
    m_touched.clear();
}

void AreaCoverage::span(int row, int from, int to, float value)
{
    if (from >= to)
        return;
    m_top = std::min(m_top, row);
    m_bottom = std::max(m_bottom, row);
    m_left = std::min(m_left, from);
    m_right = std::max(m_right, to);
    float* cov = m_cov.data() + size_t(row) * size_t(m_width);
    std::uint64_t* full = m_full.data() + size_t(row) * size_t(m_words);
    for (int x = from; x < to;) {
        const int word = x / 64, end = std::min(to, (word + 1) * 64);
        const std::uint64_t wanted = bits(x - word * 64, end - word * 64);
        if ((full[word] & wanted) != wanted) {
            if (value >= 1) {
                std::fill(cov + x, cov + end, 1.f);
                full[word] |= wanted;
            } else {
                for (int i = x; i < end; ++i) {
                    const std::uint64_t bit = std::uint64_t(1) << (i - word * 64);
                    if (full[word] & bit)
                        continue;
                    const float c = cov[i] + value - cov[i] * value;
                    if (c >= blend::kWhole) {
                        cov[i] = 1;
                        full[word] |= bit;
                    } else {
                        cov[i] = c;
                    }
                }
            }
        }
        x = end;
    }
}

float AreaCoverage::coverage(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_cov[size_t(y) * size_t(m_width) + size_t(x)];
}

void AreaCoverage::composite(uchar* pixels, qsizetype bytesPerLine, QRgb colour)
{
    if (empty())
        return;
    const uint alpha = qAlpha(colour);
    for (int y = m_top; y <= m_bottom; ++y) {
        float* cov = m_cov.data() + size_t(y) * size_t(m_width);
        std::uint64_t* full = m_full.data() + size_t(y) * size_t(m_words);
        QRgb* row = reinterpret_cast<QRgb*>(pixels + y * bytesPerLine);
        for (int x = m_left; x < m_right;) {
            const int word = x / 64, end = std::min(m_right, (word + 1) * 64);
            const std::uint64_t wanted = bits(x - word * 64, end - word * 64);
            if ((full[word] & wanted) == wanted && alpha == 255) {
                std::fill(row + x, row + end, colour);
                std::fill(cov + x, cov + end, 0.f);
                x = end;
                continue;
            }
            // A word's 64 pixels with no coverage, as most are away from the areas' edges, are passed.
            if (end - x == 64 && blend::blockEmpty(cov + x)) {
                x = end;
                continue;
            }
            for (; x < end; ++x) {
                const uint a = static_cast<uint>(cov[x] * 255.f + 0.5f);
                cov[x] = 0;
                blend::lay(row[x], colour, a);
            }
        }
        std::fill(full + m_left / 64, full + (m_right + 63) / 64, 0);
    }
    m_top = std::numeric_limits<int>::max();
    m_bottom = -1;
    m_left = std::numeric_limits<int>::max();
    m_right = 0;
}

void AreaCoverage::layArea(FillRule rule, uchar* bits, qsizetype bytesPerLine, QRgb colour)
{
    for (int row : m_touched) {
        std::vector<Entry>& entries = m_rows[size_t(row)];
        QRgb* pixels = reinterpret_cast<QRgb*>(bits + row * bytesPerLine);
        forEachRun(entries, m_width, rule, [&](int from, int to, float v) {
            // As the union takes a pixel of this coverage, and composite lays it.
            const uint a = static_cast<uint>((v >= blend::kWhole ? 1.f : v) * 255.f + 0.5f);
            if (a == 255 && qAlpha(colour) == 255)
                std::fill(pixels + from, pixels + to, colour);
            else
                for (int x = from; x < to; ++x)
                    blend::lay(pixels[x], colour, a);
        });
        entries.clear();
    }
    m_touched.clear();
}

} // namespace tl::map
