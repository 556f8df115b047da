#include "FrameRenderer.h"

#include "map/raster/ShapePainter.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

namespace tl::map {
namespace {

constexpr QImage::Format kFrameFormat = QImage::Format_ARGB32_Premultiplied;

// Areas of a layer painted over by a later area of the same layer are left out: the layer's areas are
// drawn in their order with opaque fills, so a pixel wholly inside a later area takes that area's fill
// whatever was there before. Walking the areas from the last, tiles of 16 × 16 pixels wholly inside one
// of them are marked (a tile no edge passes through, whose centre is inside by the even-odd rule), and
// an earlier area whose pixels, outline and antialiasing included, lie in marked tiles alone is dropped.
// Only a layer whose areas cover the frame several times over pays for the walk: a pile of large
// polygons, where most are hidden.
template <typename Item>
void leaveOutHiddenAreas(const MapLayer& layer, const LayerStyle& style, double zoom, QPointF origin, QSize size,
                         std::vector<Item>& items)
{
    constexpr int kTile = 16;
    if (style.area.fill.alpha() != 255 || size.isEmpty())
        return;
    double painted = 0;
    for (const Item& item : items)
        if (layer.shape(item.shape).type == ShapeType::Area)
            painted += double(std::clamp(item.right, 0, size.width()) - std::clamp(item.left, 0, size.width())) *
                       double(std::clamp(item.bottom, 0, size.height()) - std::clamp(item.top, 0, size.height()));
    if (painted < 4.0 * size.width() * size.height())
        return;
    const int columns = (size.width() + kTile - 1) / kTile, rows = (size.height() + kTile - 1) / kTile;
    std::vector<uchar> inside(static_cast<size_t>(columns * rows), 0); // 1: wholly inside a later area
    std::vector<uchar> edged(static_cast<size_t>(columns), 0);
    std::vector<QLineF> edges;
    std::vector<double> crossings;
    std::vector<char> hidden(items.size(), 0);
    for (size_t i = items.size(); i-- > 0;) {
        const Item& item = items[i];
        const ShapeRecord& s = layer.shape(item.shape);
        if (s.type != ShapeType::Area)
            continue;
        // The tiles the area may touch within the frame; beyond it nothing is painted.
        const int left = std::max(item.left, 0), right = std::min(item.right, size.width());
        const int top = std::max(item.top, 0), bottom = std::min(item.bottom, size.height());
        if (left < right && top < bottom) {
            bool all = true;
            for (int r = top / kTile; r <= (bottom - 1) / kTile && all; ++r) {
                const uchar* row = inside.data() + static_cast<size_t>(r * columns);
                all = std::all_of(row + left / kTile, row + (right - 1) / kTile + 1, [](uchar v) { return v != 0; });
            }
            if (all) {
                hidden[i] = 1;
                continue;
            }
        }
        // Small areas hold no whole tile worth the walk.
        if (item.right - item.left < 3 * kTile || item.bottom - item.top < 3 * kTile)
            continue;
        edges.clear();
        for (int part = 0; part < static_cast<int>(s.partCount); ++part) {
            const PartPoints ring = layer.part(item.shape, part);
            for (size_t v = 0; v < ring.size(); ++v) {
                const QPointF a = ring[v], b = ring[(v + 1) % ring.size()];
                edges.emplace_back(a.x() * zoom + origin.x(), origin.y() - a.y() * zoom, b.x() * zoom + origin.x(),
                                   origin.y() - b.y() * zoom);
            }
        }
        const int firstRow = std::max(item.top, 0) / kTile, lastRow = (std::min(item.bottom, size.height()) - 1) / kTile;
        for (int r = firstRow; r <= lastRow; ++r) {
            const double y0 = r * kTile, y1 = y0 + kTile, ym = y0 + kTile / 2.0;
            std::fill(edged.begin(), edged.end(), 0);
            crossings.clear();
            for (const QLineF& e : edges) {
                const double ey0 = std::min(e.y1(), e.y2()), ey1 = std::max(e.y1(), e.y2());
                if (ey1 < y0 || ey0 > y1)
                    continue;
                // The edge's columns within the tile row, and where it crosses the row's middle.
                const auto xAt = [&](double y) {
                    return e.y1() == e.y2() ? e.x1() : e.x1() + (e.x2() - e.x1()) * (y - e.y1()) / (e.y2() - e.y1());
                };
                const bool level = e.y1() == e.y2();
                const double xa = level ? e.x1() : xAt(std::clamp(y0, ey0, ey1));
                const double xb = level ? e.x2() : xAt(std::clamp(y1, ey0, ey1));
                const double lo = std::min(xa, xb), hi = std::max(xa, xb);
                const int c0 = std::clamp(int(std::floor(lo / kTile)) - 1, 0, columns - 1);
                const int c1 = std::clamp(int(std::floor(hi / kTile)) + 1, 0, columns - 1);
                if (hi >= -kTile && lo <= (columns + 1) * kTile)
                    std::fill(edged.begin() + c0, edged.begin() + c1 + 1, 1);
                if ((e.y1() <= ym) != (e.y2() <= ym))
                    crossings.push_back(xAt(ym));
            }
            std::sort(crossings.begin(), crossings.end());
            uchar* row = inside.data() + static_cast<size_t>(r * columns);
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const int c0 = std::max(0, int(std::ceil(crossings[k] / kTile - 0.5)));
                const int c1 = std::min(columns - 1, int(std::floor(crossings[k + 1] / kTile - 0.5)));
                for (int c = c0; c <= c1; ++c)
                    row[c] |= !edged[static_cast<size_t>(c)];
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (!hidden[i])
            items[kept++] = items[i];
    items.resize(kept);
}

bool contains(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
           inner.bottom() <= outer.bottom();
}

} // namespace

// The coverage buffers one band thread paints through.
struct FrameRenderer::BandCoverage {
    SegmentCoverage lines;
    AreaCoverage areas;
    OutlinedArea outlined; // for areas of a small box, one at a time
};

// What one layer draws in the frame being painted: its shapes that pass the visibility and
// minimum-size tests, each with the rows of pixels it may touch.
struct FrameRenderer::Plan {
    struct Item {
        int shape;
        int top;    // first row touched
        int bottom; // last row touched
        int left;   // first column touched
        int right;  // last column touched
    };
    std::vector<Item> items;
    int opacity = 0;
    QRect dirty; // the pixels the layer's shapes may touch
    // With antialiasing, the pieces of the wide solid lines' segments inside the stroke's clip, in the
    // frame's pixels, cut once for every band (`cut` set), in the order of the shapes, in runs; each
    // run's are listed for every band their strokes reach, run r's for band b at r × bands + b, so that
    // a band reads its own alone. (Laid out by columns instead, a band covers itself whole much later:
    // a dense layer's random order covers all of it at once, and most later segments are left out as
    // they pass over covered tiles.)
    bool cut = false;
    int bands = 1;
    std::vector<std::vector<QLineF>> segments;
    // Whether the layer's areas go under its lines' first pass, gathered before them (see
    // areasUnderLines), as those lines are dense enough for it to pay.
    bool linesFirst = false;
};

FrameRenderer::FrameRenderer(const std::vector<MapLayer>& layers, const std::vector<SpatialIndex>& indexes,
                             const std::vector<LayerStyle>& styles, const std::vector<int>& opacity,
                             const MapViewport& view)
    : m_layers(layers), m_indexes(indexes), m_styles(styles), m_opacity(opacity), m_view(view)
{
}

FrameRenderer::~FrameRenderer() = default;

QSize FrameRenderer::deviceSize(QSize logical, double ratio)
{
    // A hair below a whole number is taken as it, so that 1.1 × 1000 makes 1100 pixels, not 1101.
    const auto side = [ratio](int v) { return std::max(1, int(std::ceil(v * ratio - 1e-6))); };
    return {side(logical.width()), side(logical.height())};
}

void FrameRenderer::setThreadCount(int threads)
{
    m_threads = std::clamp(threads, 1, 64);
}

void visibleShapes(const MapLayer& l, const SpatialIndex& index, const QRectF& rect, std::vector<int>& out)
{
    if (l.hasExtent() && contains(rect, l.extent())) {
        out.resize(static_cast<size_t>(l.shapeCount()));
        for (int i = 0; i < l.shapeCount(); ++i)
            out[static_cast<size_t>(i)] = i;
        return;
    }
    index.query(l, rect, out);
}

void FrameRenderer::planLayers()
{
    m_plans.resize(m_layers.size());
    // The plan is in device pixels; the minimum-size rule stays in logical ones.
    const double zoom = m_view.zoom();
    const double deviceZoom = zoom * m_ratio;
    const QSize size = m_frame.size();
    const QRectF visible = m_view.visibleRect();
    const QPointF origin = pixelOrigin(m_view) * m_ratio;
    const double ox = origin.x(), oy = origin.y();
    for (size_t i = 0; i < m_layers.size(); ++i) {
        Plan& plan = m_plans[i];
        plan.items.clear();
        plan.opacity = m_opacity[i];
        plan.dirty = QRect();
        if (plan.opacity <= 0)
            continue;
        const LayerStyle& st = m_styles[i];
        const bool lines = st.line.line.shown || st.line.outline.shown;
        const double margin = marginOf(st) * m_ratio;
        const double m = margin / deviceZoom;
        visibleShapes(m_layers[i], m_indexes[i], visible.adjusted(-m, -m, m, m), m_scratch);
        const MapLayer& layer = m_layers[i];
        double left = kPixelLimit, right = -kPixelLimit, top = kPixelLimit, bottom = -kPixelLimit;
        for (int shape : m_scratch) {
            const ShapeRecord& s = layer.shape(shape);
            if (s.partCount == 0)
                continue;
            const double w = s.bounds.width() * zoom;
            const double h = s.bounds.height() * zoom;
            switch (s.type) {
            case ShapeType::Area:
                if (!drawnAtSize(st.area.minimumSize, w, h))
                    continue;
                break;
            case ShapeType::Line:
                if (!lines || !drawnAtSize(st.line.minimumSize, w, h))
                    continue;
                break;
            case ShapeType::Point:
                if (st.marker.size <= 0)
                    continue;
                break;
            }
            const double l = s.bounds.left() * deviceZoom + ox - margin;
            const double r = s.bounds.right() * deviceZoom + ox + margin;
            const double t = oy - s.bounds.bottom() * deviceZoom - margin;
            const double b = oy - s.bounds.top() * deviceZoom + margin;
            plan.items.push_back({shape, toPixel(t), toPixel(b) + 1, toPixel(l), toPixel(r) + 1});
            left = std::min(left, l);
            right = std::max(right, r);
            top = std::min(top, t);
            bottom = std::max(bottom, b);
        }
        if (plan.items.empty())
            continue;
        plan.dirty =
            QRect(QPoint(toPixel(left), toPixel(top)), QPoint(toPixel(right) + 1, toPixel(bottom) + 1))
                .intersected(QRect(QPoint(0, 0), size));
    }
}

QPointF pixelOrigin(const MapViewport& view)
{
    const double zoom = view.zoom();
    const QSize size = view.size();
    return {size.width() / 2.0 - view.centre().x() * zoom,
            size.height() / 2.0 + view.centre().y() * zoom};
}

const QImage& FrameRenderer::render(double ratio, bool antialiasing)
{
    m_ratio = ratio;
    m_antialiasing = antialiasing;
    const QSize size = deviceSize(m_view.size(), m_ratio);
    FrameKey key{m_view.zoom(), m_view.centre(), size, m_ratio, m_opacity, m_styles, m_antialiasing};
    if (m_frameKey && *m_frameKey == key) // the key holds the size the frame was made at
        return m_frame;
    if (m_frame.size() != size) {
        m_frame = QImage(size, kFrameFormat);
        m_buffer = QImage(size, kFrameFormat);
    }
    // Drawn at (0, 0) on a painter in logical pixels, the frame covers the view pixel for pixel of
    // the device.
    m_frame.setDevicePixelRatio(m_ratio);
    const int height = size.height();
    const int bands = m_threads <= 1 ? 1 : std::clamp(height / 24, 1, m_threads * 4);
    planLayers();
    cutWideLines(bands);
    // Areas that go under their layer's dense lines cost next to nothing where the lines cover them, so
    // the walk for hidden areas is left to the other layers.
    for (size_t i = 0; i < m_plans.size(); ++i)
        if (!m_plans[i].items.empty() && !m_plans[i].linesFirst)
            leaveOutHiddenAreas(m_layers[i], m_styles[i], m_view.zoom() * m_ratio, pixelOrigin(m_view) * m_ratio,
                                m_frame.size(), m_plans[i].items);
    // Taken here, once: bits() may detach, which must not happen on several threads at once.
    m_frameBits = m_frame.bits();
    m_bufferBits = m_buffer.bits();

    // The bands are handed out one at a time, as the centre of a city takes longer than its edges. The
    // threads only read what was planned above; what they write (pens, painters, band images, the rows
    // of their bands) is their own.
    // Each run of the job takes a coverage pair of its own, kept from frame to frame, so that its
    // buffers are not laid out and faulted in afresh at every repaint.
    const int runs = std::min(m_threads - 1, bands - 1) + 1;
    while (static_cast<int>(m_bandCoverage.size()) < runs)
        m_bandCoverage.push_back(std::make_unique<BandCoverage>());
    std::atomic<int> next{0}, slot{0};
    const std::function<void()> work = [&] {
        std::vector<LayerPens> pens(m_plans.size());
        for (size_t i = 0; i < m_plans.size(); ++i)
            if (!m_plans[i].items.empty())
                pens[i] = pensFor(m_styles[i], m_ratio);
        BandCoverage& own = *m_bandCoverage[static_cast<size_t>(slot.fetch_add(1))];
        for (int b; (b = next.fetch_add(1)) < bands;)
            renderBand(b, b * height / bands, (b + 1) * height / bands, pens, own);
    };

    m_bandThreads.run(runs - 1, work);
    m_frameKey = std::move(key);
    return m_frame;
}

namespace {

// Whether the first pass of the cut lines paints the frame over twice or more on the whole (a dense
// layer of long roads at a small scale): only then does laying their coverage before the layer's
// areas leave out enough of the areas to pay for resolving it first.
bool denseLines(double painted, const LayerPens& k, int width, int height)
{
    const QPen* first = firstLinePen(k);
    return first && painted * first->widthF() >= 2 * double(width) * double(height);
}

// The extent along the stroke of the segments, summed: within √2 of their length.
double extentOf(const std::vector<QLineF>& segments)
{
    double painted = 0;
    for (const QLineF& l : segments)
        painted += std::max(std::abs(l.dx()), std::abs(l.dy()));
    return painted;
}

// Lists each of `cut` (in the frame's pixels) for every band its stroke reaches, `reach` pixels either
// side of it, as a band's coverage takes it: into lists[b] when band b's rows, tops[b] up to
// tops[b + 1], come within reach. The bands are near `rowsPerBand` rows each.
void listByBand(const std::vector<QLineF>& cut, double reach, const std::vector<int>& tops, double rowsPerBand,
                std::vector<QLineF>* lists)
{
    const int bands = static_cast<int>(tops.size()) - 1;
    const double perRow = 1 / rowsPerBand;
    for (const QLineF& l : cut) {
        const double lo = std::min(l.y1(), l.y2()) - reach, hi = std::max(l.y1(), l.y2()) + reach;
        // The first band whose bottom is at or below lo, the last whose top is at or above hi; each
        // estimate errs to the side its loop mends.
        int b0 = std::clamp(static_cast<int>(lo * perRow) - 1, 0, bands - 1);
        while (b0 < bands - 1 && tops[static_cast<size_t>(b0) + 1] < lo)
            ++b0;
        int b1 = std::clamp(static_cast<int>(hi * perRow) + 1, 0, bands - 1);
        while (b1 > b0 && tops[static_cast<size_t>(b1)] > hi)
            --b1;
        for (int b = b0; b <= b1; ++b)
            lists[b].push_back(l);
    }
}

} // namespace

// The wide solid lines that go to the coverage (antialiased) are cut to the frame's clip once here,
// before the bands: every band would otherwise transform and cut every segment of the layer, most of
// them far outside it, and a dense layer of long roads has a hundred thousand.
void FrameRenderer::cutWideLines(int bands)
{
    const double zoom = m_view.zoom() * m_ratio;
    const QPointF origin = pixelOrigin(m_view) * m_ratio;
    const int width = m_frame.width(), height = m_frame.height();
    std::vector<int> tops(static_cast<size_t>(bands) + 1);
    for (int b = 0; b <= bands; ++b)
        tops[static_cast<size_t>(b)] = b * height / bands;
    for (size_t i = 0; i < m_plans.size(); ++i) {
        Plan& plan = m_plans[i];
        plan.cut = false;
        plan.linesFirst = false;
        if (!m_antialiasing || plan.items.empty())
            continue;
        const LayerPens k = pensFor(m_styles[i], m_ratio);
        if (!(k.lineShown && wideSolid(k.line)) && !(k.lineOutlineShown && wideSolid(k.lineOutline)))
            continue;
        const double margin = marginOf(m_styles[i]) * m_ratio;
        const QRectF clip(-margin, -margin, width + 2 * margin, height + 2 * margin);
        // How far beyond its segment a stroke of either pass reaches, as the coverage takes it.
        const double reach = std::max(k.lineSegments.widthF(), k.lineOutlineSegments.widthF()) / 2 * 1.4143 + 1;
        // A dense layer is cut in runs of its shapes, on the band threads, each into lists of its own.
        constexpr size_t kRun = 2048;
        const size_t runs = (plan.items.size() + kRun - 1) / kRun;
        const size_t lists = runs * static_cast<size_t>(bands);
        plan.bands = bands;
        plan.segments.resize(std::max(plan.segments.size(), lists));
        std::vector<double> painted(runs, 0.0);
        std::atomic<size_t> next{0};
        const std::function<void()> work = [&] {
            ShapePainter shapes(m_layers[i], zoom, origin, 0, clip);
            std::vector<QLineF> cut;
            for (size_t r; (r = next.fetch_add(1)) < runs;) {
                std::vector<QLineF>* own = plan.segments.data() + r * static_cast<size_t>(bands);
                for (int b = 0; b < bands; ++b)
                    own[b].clear();
                std::vector<QLineF>& out = bands > 1 ? cut : own[0];
                out.clear();
                const size_t end = std::min(plan.items.size(), (r + 1) * kRun);
                for (size_t j = r * kRun; j < end; ++j)
                    shapes.cutLines(plan.items[j].shape, out);
                if (bands > 1)
                    listByBand(cut, reach, tops, double(height) / bands, own);
                painted[r] = extentOf(out);
            }
        };
        if (m_threads <= 1 || runs < 2)
            work();
        else
            m_bandThreads.run(std::min<int>(m_threads, static_cast<int>(runs)) - 1, work);
        plan.segments.resize(lists);
        plan.cut = true;
        plan.linesFirst = areasUnderLines(k) &&
                          denseLines(std::accumulate(painted.begin(), painted.end(), 0.0), k, width, height);
    }
}

void FrameRenderer::renderBand(int index, int top, int bottom, const std::vector<LayerPens>& pens, BandCoverage& own)
{
    SegmentCoverage& coverage = own.lines;
    AreaCoverage& areas = own.areas;
    // Each band paints through images of its own over its rows of the shared frame and layer buffer,
    // so that the threads share no paint engine; painting on QImage is safe on any thread. (Clipping
    // images of the whole frame to the band would make every band rasterise every antialiased shape
    // whole.)
    const int width = m_frame.width();
    const int rows = bottom - top;
    const qsizetype bpl = m_frame.bytesPerLine();
    uchar* frameRows = m_frameBits + top * bpl;
    uchar* bufferRows = m_bufferBits + top * bpl;
    const QRgb background = 0xFF000000 | kMapBackground;
    for (int y = 0; y < rows; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(frameRows + y * bpl), width, background);
    QImage target(frameRows, width, rows, bpl, kFrameFormat);
    QPainter out(&target);
    out.setRenderHint(QPainter::Antialiasing, m_antialiasing);
    const QRect band(0, top, width, rows);
    std::vector<int> bandShapes;
    std::vector<const std::vector<QLineF>*> bandCut;
    double widest = 0;
    for (const LayerStyle& style : m_styles)
        widest = std::max(widest, marginOf(style));
    // Cut strokes reach the margin beyond the band and their square caps half a stroke's width more.
    coverage.reset(width, rows, 3 * widest * m_ratio);
    areas.reset(width, rows);
    const double zoom = m_view.zoom() * m_ratio;
    const QPointF origin = pixelOrigin(m_view) * m_ratio;

    for (size_t i = 0; i < m_plans.size(); ++i) {
        const Plan& plan = m_plans[i];
        const QRect dirty = plan.dirty.intersected(band);
        if (plan.items.empty() || dirty.isEmpty())
            continue;
        const double margin = marginOf(m_styles[i]) * m_ratio;
        ShapePainter shapes(m_layers[i], zoom, origin, top,
                            QRectF(-margin, -margin, width + 2 * margin, m_frame.height() + 2 * margin),
                            QRectF(-margin, top - margin, width + 2 * margin, rows + 2 * margin));
        bandShapes.clear();
        for (const Plan::Item& item : plan.items)
            if (item.bottom >= top && item.top < bottom)
                bandShapes.push_back(item.shape);
        bandCut.clear();
        for (size_t l = static_cast<size_t>(index); plan.cut && l < plan.segments.size(); l += static_cast<size_t>(plan.bands))
            bandCut.push_back(&plan.segments[l]);
        shapes.useCutSegments(plan.cut ? &bandCut : nullptr, plan.linesFirst);
        const auto drawOn = [&](QPainter& p) { shapes.drawAll(p, bandShapes, pens[i]); };
        if (plan.opacity >= 100) {
            shapes.useCoverage(&coverage, &areas, &own.outlined, frameRows, bpl);
            drawOn(out);
            continue;
        }
        // Drawn opaque into the layer buffer and laid over the frame with the layer's weight, so
        // that shapes of one layer do not darken where they overlap.
        const QRect local = dirty.translated(0, -top);
        for (int y = local.top(); y <= local.bottom(); ++y)
            std::memset(bufferRows + y * bpl + local.left() * 4, 0, static_cast<size_t>(local.width()) * 4);
        QImage layerRows(bufferRows, width, rows, bpl, kFrameFormat);
        shapes.useCoverage(&coverage, &areas, &own.outlined, bufferRows, bpl);
        {
            QPainter p(&layerRows);
            p.setRenderHint(QPainter::Antialiasing, m_antialiasing);
            drawOn(p);
        }
        out.setOpacity(plan.opacity / 100.0);
        out.drawImage(local.topLeft(), layerRows, local);
        out.setOpacity(1.0);
    }
}

} // namespace tl::map
