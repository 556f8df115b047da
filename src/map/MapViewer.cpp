#include "MapViewer.h"

#include "map/raster/Coverage.h"
#include "map/raster/OutlinedAreas.h"
#include "map/raster/SegmentCoverage.h"
#include "core/Text.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace tl::map {
namespace {

constexpr QImage::Format kFrameFormat = QImage::Format_ARGB32_Premultiplied;
// Pixel coordinates of the plan are kept within this, whatever the zoom; a NaN is taken as its lower
// end, so that no conversion to int is undefined.
constexpr double kPixelLimit = 1e7;

int toPixel(double v)
{
    if (!(v >= -kPixelLimit))
        return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::floor(std::min(v, kPixelLimit)));
}

QPen strokePen(const Stroke& s, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    if (!s.shown)
        return QPen(Qt::NoPen);
    // Dashes keep their ends square-cut, so that the pattern stays readable.
    return QPen(s.colour, width, s.pattern, s.pattern == Qt::SolidLine ? cap : Qt::FlatCap, join);
}

} // namespace

// Pens and brushes of one layer's style. A QPen fills its dash pattern in on first use, which writes to
// the data every copy of it shares: each thread that paints makes its own, and never hands them on.
struct LayerPens {
    QBrush fill;
    QPen areaPen;
    bool lineShown = false;
    bool lineOutlineShown = false;
    QPen line;
    QPen lineOutline;
    // The same pens with square caps, for strokes drawn as separate segments (see ShapePainter).
    QPen areaSegments;
    QPen lineSegments;
    QPen lineOutlineSegments;
    double markerSize = 0;
    QBrush markerFill;
    QPen markerPen;
};

namespace {

QPen squareCapped(QPen pen)
{
    if (pen.style() == Qt::SolidLine)
        pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// The style's widths and sizes are in logical pixels; `scale` device pixels make one (the frame is
// painted in device pixels, with no transform on its painters).
LayerPens pensFor(const LayerStyle& style, double scale = 1)
{
    LayerPens k;
    k.fill = QBrush(style.area.fill);
    k.areaPen =
        strokePen(style.area.outline, style.area.outline.width * scale, Qt::SquareCap, Qt::MiterJoin);
    k.lineShown = style.line.line.shown;
    k.lineOutlineShown = style.line.outline.shown;
    k.line = strokePen(style.line.line, style.line.line.width * scale, Qt::RoundCap, Qt::RoundJoin);
    k.lineOutline = strokePen(style.line.outline,
                              (style.line.line.width + 2 * style.line.outline.width) * scale, Qt::RoundCap,
                              Qt::RoundJoin);
    // A solid line of the outline's colour adds nothing over its outline.
    if (k.lineShown && k.lineOutlineShown && k.line.style() == Qt::SolidLine &&
        k.lineOutline.style() == Qt::SolidLine && k.line.color() == k.lineOutline.color() &&
        k.line.widthF() <= k.lineOutline.widthF())
        k.lineShown = false;
    k.areaSegments = squareCapped(k.areaPen);
    k.lineSegments = squareCapped(k.line);
    k.lineOutlineSegments = squareCapped(k.lineOutline);
    k.markerSize = style.marker.size * scale;
    k.markerFill = QBrush(style.marker.fill);
    k.markerPen =
        strokePen(style.marker.outline, style.marker.outline.width * scale, Qt::SquareCap, Qt::MiterJoin);
    return k;
}

// Half the widest stroke of the style plus room for antialiasing: how far a shape's paint may reach
// beyond its bounds.
double marginOf(const LayerStyle& style)
{
    double widest = 0;
    if (style.area.outline.shown)
        widest = std::max(widest, double(style.area.outline.width));
    if (style.line.line.shown)
        widest = std::max(widest, double(style.line.line.width));
    if (style.line.outline.shown)
        widest = std::max(widest, double(style.line.line.width + 2 * style.line.outline.width));
    widest = std::max(widest, double(style.marker.size + style.marker.outline.width));
    return widest / 2 + 2;
}

// Whether the raster engine draws this pen with its fast thin-line stroker: a solid or dashed pen at
// most one device pixel wide. A wider pen is turned into an outline and filled, which costs tens of
// times more; a solid one is drawn as separate square-capped segments instead, which the engine
// rasterises directly.
bool thin(const QPen& pen)
{
    return pen.widthF() <= 1;
}

// Whether a line pen's strokes go to the coverage when antialiased: solid and wider than thin.
bool wideSolid(const QPen& pen)
{
    return pen.style() == Qt::SolidLine && !thin(pen);
}

// Whether, antialiased, the layer's areas take their fill as one union of coverage: one opaque fill,
// no outline.
bool areasAsUnion(const LayerPens& k)
{
    return k.areaPen.style() == Qt::NoPen && k.fill.style() == Qt::SolidPattern && k.fill.color().alpha() == 255;
}

// The pen of the lines' first pass: their outlines if shown, else the lines.
const QPen* firstLinePen(const LayerPens& k)
{
    return k.lineOutlineShown ? &k.lineOutline : k.lineShown ? &k.line : nullptr;
}

// Whether, antialiased, the union of the layer's areas goes under the coverage of its lines' first
// pass, gathered before it: that pass is wide, solid and opaque, so a pixel it covers whole takes its
// colour whatever the areas left there, and the areas leave out the rows it covers whole.
bool areasUnderLines(const LayerPens& k)
{
    const QPen* first = firstLinePen(k);
    return areasAsUnion(k) && first && wideSolid(*first) && first->color().alpha() == 255;
}

// The part of the segment a–b inside `r`, by Liang–Barsky; false when none is.
bool clipSegment(const QRectF& r, QPointF& a, QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF from = a;
    if (t1 < 1)
        b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    if (t0 > 0)
        a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    return true;
}

// The ring cut to the rectangle by Sutherland–Hodgman, into `out`. Inside the rectangle it fills as the
// whole ring does, by either fill rule; the sides it adds run along the rectangle's edges.
void clipRing(const QRectF& r, const std::vector<QPointF>& ring, std::vector<QPointF>& out,
              std::vector<QPointF>& scratch)
{
    out = ring;
    const auto pass = [&](auto inside, auto cross) {
        scratch.clear();
        const size_t n = out.size();
        for (size_t i = 0; i < n; ++i) {
            const QPointF a = out[i], b = out[(i + 1) % n];
            const bool ina = inside(a), inb = inside(b);
            if (ina)
                scratch.push_back(a);
            if (ina != inb)
                scratch.push_back(cross(a, b));
        }
        out.swap(scratch);
    };
    const auto atX = [](QPointF a, QPointF b, double x) {
        return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
    };
    const auto atY = [](QPointF a, QPointF b, double y) {
        return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
    };
    const double l = r.left(), rt = r.right(), t = r.top(), bt = r.bottom();
    pass([&](QPointF p) { return p.x() >= l; }, [&](QPointF a, QPointF b) { return atX(a, b, l); });
    pass([&](QPointF p) { return p.x() <= rt; }, [&](QPointF a, QPointF b) { return atX(a, b, rt); });
    pass([&](QPointF p) { return p.y() >= t; }, [&](QPointF a, QPointF b) { return atY(a, b, t); });
    pass([&](QPointF p) { return p.y() <= bt; }, [&](QPointF a, QPointF b) { return atY(a, b, bt); });
}

} // namespace

namespace {

// Paints shapes of one layer, its vertices mapped to pixels (x × zoom + ox, oy − y × zoom − top), with
// (ox, oy) the pixel origin, through buffers kept between shapes. The band's top row is taken off after
// the frame's pixel is computed, so that every band rasterises a vertex at the same fraction of a pixel
// and the bands meet without a seam.
//
// Strokes are cut to `clip` (the frame with room for the widest stroke, in the frame's pixels), so that
// a long road or a river bank is stroked only where it can show: the engine would otherwise stroke the
// whole of it, far outside the view, in every band it crosses. Cut ends lie outside the frame, where
// their caps do not show. The cut is made before the band's top is taken off, so that every band cuts
// a line at the same points and rasterises the same edges, and a dash pattern keeps its phase. The fill
// of a shape reaching beyond `clip` is cut to `fillClip` (the band with the same room): its edges inside
// the band stay as they are, and the engine walks none of the rows outside.
class ShapePainter {
public:
    ShapePainter(const MapLayer& layer, double zoom, QPointF origin, int top = 0,
                 QRectF clip = QRectF(-kPixelLimit, -kPixelLimit, 2 * kPixelLimit, 2 * kPixelLimit),
                 std::optional<QRectF> fillClip = std::nullopt)
        : m_layer(layer), m_zoom(zoom), m_ox(origin.x()), m_oy(origin.y()), m_top(top), m_clip(clip),
          m_fillClip(fillClip.value_or(clip))
    {
    }

    void draw(QPainter& p, int shape, const LayerPens& k)
    {
        const ShapeRecord& s = m_layer.shape(shape);
        switch (s.type) {
        case ShapeType::Area:
            drawArea(p, shape, k);
            break;
        case ShapeType::Line:
            p.setBrush(Qt::NoBrush);
            if (k.lineOutlineShown)
                stroke(p, shape, k.lineOutline, k.lineOutlineSegments);
            if (k.lineShown)
                stroke(p, shape, k.line, k.lineSegments);
            flushSegments(p);
            break;
        case ShapeType::Point:
            drawPoints(p, shape, k);
            break;
        }
    }

    // The shapes in order. The lines' outlines go under all the lines, as the outlines of crossing roads
    // would otherwise cut across the road drawn before; each pen is set once for all of them.
    template <typename Shapes>
    void drawAll(QPainter& p, const Shapes& shapes, const LayerPens& k)
    {
        // Areas of one opaque fill without outlines take the fill by the union of their coverage,
        // whatever their order: gathered, then laid once. Markers among them would have to go between.
        const bool areaUnion = areaCoverageOn(p, k) && std::none_of(shapes.begin(), shapes.end(), [&](int shape) {
            return m_layer.shape(shape).type == ShapeType::Point;
        });
        bool lines = false;
        m_unionAreas.clear();
        for (int shape : shapes) {
            const ShapeType type = m_layer.shape(shape).type;
            if (type == ShapeType::Line)
                lines = true;
            else if (type == ShapeType::Area && areaUnion)
                m_unionAreas.push_back(shape);
            else if (type == ShapeType::Area)
                drawArea(p, shape, k);
            else
                drawPoints(p, shape, k);
        }
        const QRgb fill = qPremultiply(k.fill.color().rgba());
        const int firstPass = k.lineOutlineShown ? 0 : 1;
        // With the lines cut for the frame and dense, their first pass goes before the union (see
        // areasUnderLines): road regions under a dense layer of roads then cost next to nothing.
        const bool linesFirst = areaUnion && lines && m_linesFirst;
        if (linesFirst) {
            p.setBrush(Qt::NoBrush);
            gatherCutLines(p, segmentPen(k, firstPass));
            m_coverage->settle();
            for (int shape : m_unionAreas)
                gatherArea(shape, true);
            m_areas->composite(m_coverageBits, m_coverageBytesPerLine, fill);
            flushSegments(p);
        } else if (areaUnion) {
            for (int shape : m_unionAreas)
                gatherArea(shape, false);
            m_areas->composite(m_coverageBits, m_coverageBytesPerLine, fill);
        }
        if (!lines)
            return;
        p.setBrush(Qt::NoBrush);
        for (int pass = linesFirst ? firstPass + 1 : 0; pass < 2; ++pass) {
            if (!(pass == 0 ? k.lineOutlineShown : k.lineShown))
                continue;
            const QPen& segments = segmentPen(k, pass);
            // Strokes that all go to the coverage end once it covers every pixel of the band whole.
            const bool whole = toCoverage(p, pen(k, pass));
            if (whole && m_cut) {
                gatherCutLines(p, segments);
                flushSegments(p);
                continue;
            }
            m_linePass = true;
            for (int shape : shapes) {
                if (whole && m_coverage->saturated())
                    break;
                if (m_layer.shape(shape).type == ShapeType::Line)
                    stroke(p, shape, pen(k, pass), segments);
            }
            flushSegments(p);
            m_linePass = false;
        }
    }

private:
    // Pass 0 strokes the lines' outlines, pass 1 the lines.
    static const QPen& pen(const LayerPens& k, int pass) { return pass == 0 ? k.lineOutline : k.line; }
    static const QPen& segmentPen(const LayerPens& k, int pass)
    {
        return pass == 0 ? k.lineOutlineSegments : k.lineSegments;
    }
    // Whether a pen's strokes go to the coverage in the line pass.
    bool toCoverage(const QPainter& p, const QPen& pen) const
    {
        return m_coverage && p.testRenderHint(QPainter::Antialiasing) && wideSolid(pen);
    }

    // The segments cut for the frame (the same points strokePoints' cut makes, made once) into the
    // coverage, until it covers the band whole; laid by the next flushSegments.
    void gatherCutLines(QPainter& p, const QPen& segments)
    {
        if (m_segmentPen != segments) {
            flushSegments(p);
            m_segmentPen = segments;
        }
        const double half = segments.widthF() / 2;
        for (const std::vector<QLineF>* run : *m_cut) {
            for (const QLineF& l : *run) {
                if (m_coverage->saturated())
                    break;
                m_coverage->addSegment(inBand(l.p1()), inBand(l.p2()), half);
            }
        }
        m_covered = true;
    }

private:
    bool areaCoverageOn(const QPainter& p, const LayerPens& k) const
    {
        return m_areas && p.testRenderHint(QPainter::Antialiasing) && areasAsUnion(k);
    }

    // The area's rings in the band's pixels, into the union of the layer's areas; the coverage keeps
    // to the band's rows and columns by itself, however far the rings reach. With `underLines`, the
    // rows whose pixels across the area's width the lines' coverage holds whole are left out.
    void gatherArea(int shape, bool underLines)
    {
        const ShapeRecord& s = m_layer.shape(shape);
        if (underLines && !markRowsUnderLines(s.bounds))
            return;
        const int parts = static_cast<int>(s.partCount);
        for (int i = 0; i < parts; ++i) {
            const int n = transform(shape, i);
            m_areas->addRing(m_points.data(), n);
        }
        m_areas->endArea(FillRule::OddEven);
        m_areas->leaveOutRows(nullptr);
    }

    // Marks the band's rows, by tiles of the lines' coverage, in which the box `bounds` lies over
    // pixels covered whole, and has the area coverage leave them out; false when that is every row.
    bool markRowsUnderLines(const QRectF& bounds)
    {
        const int height = m_areas->height(), width = m_areas->width();
        const double l = bounds.left() * m_zoom + m_ox, r = bounds.right() * m_zoom + m_ox;
        const double t = m_oy - bounds.bottom() * m_zoom - m_top, b = m_oy - bounds.top() * m_zoom - m_top;
        if (!(l < r + 1 && t < b + 1))
            return true; // a NaN: left to the coverage, which ignores it
        const int top = std::clamp(toPixel(t), 0, height), bottom = std::clamp(toPixel(b) + 1, 0, height);
        if (top >= bottom)
            return false;
        const double from = std::clamp(std::floor(l) - 1, 0.0, double(width - 1));
        const double to = std::clamp(std::ceil(r) + 1, 0.0, double(width - 1));
        m_skipRows.resize(static_cast<size_t>(height));
        const int tile = SegmentCoverage::kTile;
        bool any = false;
        for (int y = top; y < bottom;) {
            const int end = std::min((y / tile + 1) * tile, bottom);
            const bool covered = m_coverage->tileRowCovered(y / tile, from, to);
            std::fill(m_skipRows.begin() + y, m_skipRows.begin() + end, covered ? 1 : 0);
            any |= !covered;
            y = end;
        }
        m_areas->leaveOutRows(m_skipRows.data());
        return any;
    }

    // Whether the layer's areas go through our own rasterisers one by one, fill and then outline: an
    // opaque fill with a solid outline, or none, on a painter that antialiases.
    bool outlinedCoverageOn(const QPainter& p, const LayerPens& k) const
    {
        return m_areas && p.testRenderHint(QPainter::Antialiasing) && k.fill.style() == Qt::SolidPattern &&
               k.fill.color().alpha() == 255 &&
               (k.areaPen.style() == Qt::NoPen || k.areaPen.style() == Qt::SolidLine);
    }

    // The area's fill laid in the fill colour, then its outline in the outline colour. An area of a
    // small box goes through buffers of that box alone, laid in one pass; a larger one through the
    // band's area coverage, fill and outline each laid over the runs between their own edges, so that
    // an area reaching far beyond the band costs only the walk of its edges over the band's rows. A
    // wide outline is mitred at its corners as its pen says (the engine's path above strokes it as
    // square-capped segments, for speed). The outline's sides are cut to the clip as the strokes are,
    // in the frame's pixels, so that every band cuts them at the same points.
    void drawAreaByCoverage(int shape, const LayerPens& k)
    {
        OutlinedArea& small = *m_outlined;
        const int parts = static_cast<int>(m_layer.shape(shape).partCount);
        const bool outlined = k.areaPen.style() != Qt::NoPen;
        const double width = outlined ? k.areaPen.widthF() : 0;
        // The outline's pieces first, in the band's pixels, so that the box holds exactly what is drawn.
        m_pieces.clear();
        m_pieceSizes.clear();
        const auto addPiece = [&](const QPointF* corners, int n) {
            m_pieces.insert(m_pieces.end(), corners, corners + n);
            m_pieceSizes.push_back(n);
        };
        for (int i = 0; i < parts && outlined; ++i) {
            transform(shape, i, true);
            // The ring without repeated points, from its last point back to its first.
            m_run.clear();
            for (QPointF v : m_points)
                if (m_run.empty() || v != m_run.back())
                    m_run.push_back(v);
            while (m_run.size() > 1 && m_run.back() == m_run.front())
                m_run.pop_back();
            const size_t n = m_run.size();
            for (size_t v = 0; n >= 2 && v < n; ++v) {
                const QPointF from = m_run[v], to = m_run[(v + 1) % n];
                QPointF a = from, b = to, corners[5];
                if (clipSegment(m_clip, a, b)) {
                    QPointF side[4];
                    OutlinedArea::outlineSide(inBand(a), inBand(b), width, side);
                    addPiece(side, 4);
                }
                // A corner beyond the clip does not show.
                if (m_clip.contains(to)) {
                    const QPointF next = inBand(m_run[(v + 2) % n]);
                    const int joined =
                        OutlinedArea::outlineJoin(inBand(from), inBand(to), next, width, corners);
                    if (joined > 0)
                        addPiece(corners, joined);
                }
            }
        }
        m_run.clear();
        // The box of the rings and the pieces, with a pixel around for the antialiasing.
        double left = kPixelLimit, right = -kPixelLimit, top = kPixelLimit, bottom = -kPixelLimit;
        const auto extend = [&](QPointF v) {
            left = std::min(left, v.x());
            right = std::max(right, v.x());
            top = std::min(top, v.y());
            bottom = std::max(bottom, v.y());
        };
        for (int i = 0; i < parts; ++i) {
            transform(shape, i);
            std::for_each(m_points.begin(), m_points.end(), extend);
        }
        std::for_each(m_pieces.begin(), m_pieces.end(), extend);
        const QRect box(QPoint(toPixel(left - 1), toPixel(top - 1)),
                        QPoint(toPixel(right + 1), toPixel(bottom + 1)));
        const bool inBox = small.begin(box, m_areas->width(), m_areas->height());
        for (int i = 0; i < parts; ++i) {
            const int n = transform(shape, i);
            if (inBox)
                small.addFillRing(m_points.data(), n);
            else
                m_areas->addRing(m_points.data(), n);
        }
        const QRgb fill = qPremultiply(k.fill.color().rgba());
        if (!inBox)
            m_areas->layArea(FillRule::OddEven, m_coverageBits, m_coverageBytesPerLine, fill);
        const QPointF* piece = m_pieces.data();
        for (int n : m_pieceSizes) {
            if (inBox)
                small.addOutlinePiece(piece, n);
            else
                m_areas->addRing(piece, n);
            piece += n;
        }
        const QRgb outline = outlined ? qPremultiply(k.areaPen.color().rgba()) : 0;
        if (inBox)
            small.lay(m_coverageBits, m_coverageBytesPerLine, fill, outline);
        else if (outlined)
            m_areas->layArea(FillRule::Winding, m_coverageBits, m_coverageBytesPerLine, outline);
    }

    void drawArea(QPainter& p, int shape, const LayerPens& k)
    {
        if (outlinedCoverageOn(p, k)) {
            drawAreaByCoverage(shape, k);
            return;
        }
        const int parts = static_cast<int>(m_layer.shape(shape).partCount);
        const bool wideOutline = k.areaPen.style() != Qt::NoPen && !thin(k.areaPen);
        // A thin outline goes with the fill; a wide one after it, cut to the band.
        p.setPen(wideOutline ? QPen(Qt::NoPen) : k.areaPen);
        p.setBrush(k.fill);
        if (reachesBeyondClip(m_layer.shape(shape).bounds)) {
            // Far larger than the frame (a forest, a river at street scale): filled as cut to the frame,
            // as the engine would walk every edge of the whole. A thin outline is stroked apart, cut
            // as a line, so that the cut's sides along the frame's edges are not drawn.
            p.setPen(Qt::NoPen);
            m_path.clear();
            m_path.setFillRule(Qt::OddEvenFill);
            for (int i = 0; i < parts; ++i) {
                transform(shape, i, true);
                clipRing(m_fillClip, m_points, m_run, m_scratch);
                if (m_run.size() < 3)
                    continue;
                m_path.moveTo(inBand(m_run[0]));
                for (size_t v = 1; v < m_run.size(); ++v)
                    m_path.lineTo(inBand(m_run[v]));
                m_path.closeSubpath();
            }
            m_run.clear();
            if (!m_path.isEmpty())
                p.drawPath(m_path);
            if (k.areaPen.style() == Qt::NoPen)
                return;
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < parts; ++i) {
                const int n = transform(shape, i, true);
                if (n >= 2 && m_points.front() != m_points[static_cast<size_t>(n - 1)])
                    m_points.push_back(m_points.front());
                strokePoints(p, k.areaPen, k.areaSegments);
            }
            flushSegments(p);
            return;
        }
        if (parts == 1) {
            const int n = transform(shape, 0);
            p.drawPolygon(m_points.data(), n, Qt::OddEvenFill);
        } else {
            m_path.clear();
            m_path.setFillRule(Qt::OddEvenFill);
            for (int i = 0; i < parts; ++i) {
                const int n = transform(shape, i);
                if (n == 0)
                    continue;
                m_path.moveTo(m_points[0]);
                for (int v = 1; v < n; ++v)
                    m_path.lineTo(m_points[static_cast<size_t>(v)]);
                m_path.closeSubpath();
            }
            p.drawPath(m_path);
        }
        if (!wideOutline)
            return;
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < parts; ++i) {
            const int n = transform(shape, i, true);
            if (n >= 2 && m_points.front() != m_points[static_cast<size_t>(n - 1)])
                m_points.push_back(m_points.front()); // the ring's closing side
            strokePoints(p, k.areaPen, k.areaSegments);
        }
        flushSegments(p);
    }

    void drawPoints(QPainter& p, int shape, const LayerPens& k)
    {
        p.setPen(k.markerPen);
        p.setBrush(k.markerFill);
        const int parts = static_cast<int>(m_layer.shape(shape).partCount);
        for (int i = 0; i < parts; ++i) {
            const int n = transform(shape, i);
            const double half = k.markerSize / 2;
            for (int v = 0; v < n; ++v) {
                const QPointF c = m_points[static_cast<size_t>(v)];
                p.drawRect(QRectF(c.x() - half, c.y() - half, k.markerSize, k.markerSize));
            }
        }
    }

    void stroke(QPainter& p, int shape, const QPen& pen, const QPen& segments)
    {
        const int parts = static_cast<int>(m_layer.shape(shape).partCount);
        for (int i = 0; i < parts; ++i) {
            transform(shape, i, true);
            strokePoints(p, pen, segments);
        }
    }

    // Strokes m_points as a polyline, cut to the clip rectangle. A wide solid pen draws the pieces as
    // square-capped segments, gathered over shapes and drawn together; any other pen draws each run of
    // the polyline inside the rectangle as a polyline, so that joins and dashes stay as they were.
    void strokePoints(QPainter& p, const QPen& pen, const QPen& segments)
    {
        const size_t n = m_points.size();
        if (n < 2)
            return;
        if (pen.style() == Qt::SolidLine && !thin(pen)) {
            if (m_segmentPen != segments) {
                flushSegments(p);
                m_segmentPen = segments;
            }
            if (coverageOn(p)) {
                const double half = segments.widthF() / 2;
                for (size_t i = 0; i + 1 < n; ++i) {
                    QPointF a = m_points[i], b = m_points[i + 1];
                    if (clipSegment(m_clip, a, b))
                        m_coverage->addSegment(inBand(a), inBand(b), half);
                }
                m_covered = true;
                return;
            }
            for (size_t i = 0; i + 1 < n; ++i) {
                QPointF a = m_points[i], b = m_points[i + 1];
                if (clipSegment(m_clip, a, b))
                    m_segments.emplace_back(inBand(a), inBand(b));
            }
            if (m_segments.size() >= 4096)
                flushSegments(p);
            return;
        }
        p.setPen(pen);
        if (std::all_of(m_points.begin(), m_points.end(), [this](QPointF v) { return m_clip.contains(v); })) {
            for (QPointF& v : m_points)
                v = inBand(v);
            p.drawPolyline(m_points.data(), static_cast<int>(n));
            return;
        }
        m_run.clear();
        for (size_t i = 0; i + 1 < n; ++i) {
            QPointF a = m_points[i], b = m_points[i + 1];
            if (!clipSegment(m_clip, a, b)) {
                drawRun(p);
                continue;
            }
            if (m_run.empty() || m_run.back() != inBand(a)) {
                drawRun(p);
                m_run.push_back(inBand(a));
            }
            m_run.push_back(inBand(b));
            if (b != m_points[i + 1])
                drawRun(p);
        }
        drawRun(p);
    }

    void drawRun(QPainter& p)
    {
        if (m_run.size() >= 2)
            p.drawPolyline(m_run.data(), static_cast<int>(m_run.size()));
        m_run.clear();
    }

    void flushSegments(QPainter& p)
    {
        if (m_covered) {
            m_coverage->composite(m_coverageBits, m_coverageBytesPerLine,
                                  qPremultiply(m_segmentPen.color().rgba()));
            m_covered = false;
        }
        if (m_segments.empty())
            return;
        p.setPen(m_segmentPen);
        p.setBrush(Qt::NoBrush);
        p.drawLines(m_segments.data(), static_cast<int>(m_segments.size()));
        m_segments.clear();
    }

public:
    // Given lists of them, the wide solid lines' segments are those, already cut to the clip, in the
    // frame's pixels: those of every line of the layer that reach the band, in any order, as a pass of
    // one pen lays the union of its segments' coverage.
    // With `linesFirst`, the layer's areas go under the lines' first pass (see areasUnderLines).
    void useCutSegments(const std::vector<const std::vector<QLineF>*>* cut, bool linesFirst)
    {
        m_cut = cut;
        m_linesFirst = cut && linesFirst;
    }

    // Cuts the line shapes' parts to the clip as strokePoints does, each piece in the frame's pixels.
    void cutLines(int shape, std::vector<QLineF>& out)
    {
        if (m_layer.shape(shape).type != ShapeType::Line)
            return;
        const int parts = static_cast<int>(m_layer.shape(shape).partCount);
        for (int i = 0; i < parts; ++i) {
            transform(shape, i, true);
            for (size_t v = 0; v + 1 < m_points.size(); ++v) {
                QPointF a = m_points[v], b = m_points[v + 1];
                if (clipSegment(m_clip, a, b))
                    out.emplace_back(a, b);
            }
        }
    }

    // Wide solid strokes are gathered in `coverage`, areas in `areas` or, those of a small box, in
    // `outlined`, and laid on the band's pixels at `bits` (the image the painter paints on, with no
    // transform) when the painter antialiases.
    void useCoverage(SegmentCoverage* coverage, AreaCoverage* areas, OutlinedArea* outlined, uchar* bits,
                     qsizetype bytesPerLine)
    {
        m_coverage = coverage;
        m_areas = areas;
        m_outlined = outlined;
        m_coverageBits = bits;
        m_coverageBytesPerLine = bytesPerLine;
    }

private:
    bool coverageOn(const QPainter& p) const
    {
        return m_linePass && m_coverage && p.testRenderHint(QPainter::Antialiasing);
    }

    QPointF inBand(QPointF framePixel) const { return {framePixel.x(), framePixel.y() - m_top}; }

    bool reachesBeyondClip(const QRectF& bounds) const
    {
        const double l = bounds.left() * m_zoom + m_ox, r = bounds.right() * m_zoom + m_ox;
        const double t = m_oy - bounds.bottom() * m_zoom, b = m_oy - bounds.top() * m_zoom;
        return l < m_clip.left() || r > m_clip.right() || t < m_clip.top() || b > m_clip.bottom();
    }

    // The part's vertices in the band's pixels, or with `inFrame` in the frame's.
    int transform(int shape, int part, bool inFrame = false)
    {
        const std::span<const QPointF> src = m_layer.part(shape, part);
        const double top = inFrame ? 0 : m_top;
        m_points.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            m_points[i] = QPointF(src[i].x() * m_zoom + m_ox, (m_oy - src[i].y() * m_zoom) - top);
        return static_cast<int>(src.size());
    }

    const MapLayer& m_layer;
    double m_zoom, m_ox, m_oy;
    int m_top;
    QRectF m_clip;
    QRectF m_fillClip;
    std::vector<QPointF> m_points;
    std::vector<QPointF> m_run;
    std::vector<QPointF> m_scratch;
    std::vector<QPointF> m_pieces; // an outline's pieces, m_pieceSizes[i] corners each
    std::vector<int> m_pieceSizes;
    std::vector<QLineF> m_segments;
    QPen m_segmentPen;
    SegmentCoverage* m_coverage = nullptr;
    AreaCoverage* m_areas = nullptr;
    OutlinedArea* m_outlined = nullptr;
    uchar* m_coverageBits = nullptr;
    qsizetype m_coverageBytesPerLine = 0;
    bool m_covered = false;
    // Set while the lines of a whole band are stroked: batches large enough to pay for the buffer's
    // walk. An area's outline is laid on its own, between the fills, and stays with the engine.
    bool m_linePass = false;
    const std::vector<const std::vector<QLineF>*>* m_cut = nullptr;
    bool m_linesFirst = false;
    std::vector<int> m_unionAreas;
    std::vector<uchar> m_skipRows;
    QPainterPath m_path;
};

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
            const std::span<const QPointF> ring = layer.part(item.shape, part);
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
struct MapViewer::BandCoverage {
    SegmentCoverage lines;
    AreaCoverage areas;
    OutlinedArea outlined; // for areas of a small box, one at a time
};

// What one layer draws in the frame being painted: its shapes that pass the visibility and
// minimum-size tests, each with the rows of pixels it may touch.
struct MapViewer::Plan {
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

MapViewer::MapViewer(std::vector<MapLayer> layers) : m_layers(std::move(layers))
{
    QRectF extent;
    bool hasExtent = false;
    for (const MapLayer& l : m_layers) {
        m_indexes.emplace_back(l);
        m_styles.push_back(layerStyle(l.name));
        m_opacity.push_back(startOpacity(l.name));
        if (!l.hasExtent())
            continue;
        extent = hasExtent ? unitedBounds(extent, l.extent()) : l.extent();
        hasExtent = true;
    }
    m_view.setExtent(extent);
    m_view.setCentre(extent.center());
    m_view.zoomChanged = [this] { GISZoomChange(); };

    m_streetNames = layerIndex(u"Street_Names");
    m_buildings = layerIndex(u"buildings");
    m_yellowMask = layerIndex(u"Yellow_mask");
    m_roads = layerIndex(u"Roads");
    if (m_streetNames >= 0) {
        m_tabLabelField = layer(m_streetNames).fieldIndex(u"Tab_label");
        m_rotationField = layer(m_streetNames).fieldIndex(u"ROTATION");
    }
    if (m_buildings >= 0) {
        m_numberField = layer(m_buildings).fieldIndex(u"Number");
        m_typeStreetField = layer(m_buildings).fieldIndex(u"TypeStreet");
        m_nameStreetField = layer(m_buildings).fieldIndex(u"NameStreet");
    }
    setThreadCount(QThread::idealThreadCount());
}

MapViewer::~MapViewer() = default;

int MapViewer::layerIndex(QStringView name) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void MapViewer::setOpacity(int layer, int percent)
{
    m_opacity[static_cast<size_t>(layer)] = std::clamp(percent, 0, 100);
}

void MapViewer::setDevicePixelRatio(double ratio)
{
    m_ratio = std::isfinite(ratio) ? std::clamp(ratio, 1.0, kMaxDevicePixelRatio) : 1.0;
}

QSize MapViewer::deviceSize(QSize logical, double ratio)
{
    // A hair below a whole number is taken as it, so that 1.1 × 1000 makes 1100 pixels, not 1101.
    const auto side = [ratio](int v) { return std::max(1, int(std::ceil(v * ratio - 1e-6))); };
    return {side(logical.width()), side(logical.height())};
}

void MapViewer::setThreadCount(int threads)
{
    m_threads = std::clamp(threads, 1, 64);
}

void MapViewer::GISZoomChange()
{
    const std::optional<ZoomStyleRow> row = zoomStyleRow(m_view.z());
    if (!row)
        return;
    if (m_buildings >= 0)
        setOpacity(m_buildings, row->buildingsOpacity);
    if (m_yellowMask >= 0)
        setOpacity(m_yellowMask, row->yellowMaskOpacity);
    if (m_roads >= 0)
        setOpacity(m_roads, row->roadsOpacity);
    StreetLabelHeight = row->streetLabelHeight;
    HouseLabelHeight = row->houseLabelHeight;
}

void MapViewer::visibleShapes(int layer, const QRectF& rect, std::vector<int>& out) const
{
    const MapLayer& l = m_layers[static_cast<size_t>(layer)];
    if (l.hasExtent() && contains(rect, l.extent())) {
        out.resize(static_cast<size_t>(l.shapeCount()));
        for (int i = 0; i < l.shapeCount(); ++i)
            out[static_cast<size_t>(i)] = i;
        return;
    }
    m_indexes[static_cast<size_t>(layer)].query(rect, out);
}

void MapViewer::planLayers()
{
    m_plans.resize(m_layers.size());
    // The plan is in device pixels; the minimum-size rule stays in logical ones.
    const double zoom = m_view.zoom();
    const double deviceZoom = zoom * m_ratio;
    const QSize size = m_frame.size();
    const QRectF visible = m_view.visibleRect();
    const QPointF origin = pixelOrigin() * m_ratio;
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
        visibleShapes(static_cast<int>(i), visible.adjusted(-m, -m, m, m), m_scratch);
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

QPointF MapViewer::pixelOrigin() const
{
    const double zoom = m_view.zoom();
    const QSize size = m_view.size();
    return {size.width() / 2.0 - m_view.centre().x() * zoom,
            size.height() / 2.0 + m_view.centre().y() * zoom};
}

void MapViewer::renderFrame()
{
    const QSize size = deviceSize(m_view.size(), m_ratio);
    FrameKey key{m_view.zoom(), m_view.centre(), size, m_ratio, m_opacity, m_styles, m_antialiasing};
    if (m_frameKey && *m_frameKey == key) // the key holds the size the frame was made at
        return;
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
            leaveOutHiddenAreas(m_layers[i], m_styles[i], m_view.zoom() * m_ratio, pixelOrigin() * m_ratio,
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
void MapViewer::cutWideLines(int bands)
{
    const double zoom = m_view.zoom() * m_ratio;
    const QPointF origin = pixelOrigin() * m_ratio;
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

void MapViewer::renderBand(int index, int top, int bottom, const std::vector<LayerPens>& pens, BandCoverage& own)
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
    const QPointF origin = pixelOrigin() * m_ratio;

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

const QImage& MapViewer::frame()
{
    renderFrame();
    return m_frame;
}

void MapViewer::paint(QPainter& painter, const MapOverlay& overlay)
{
    renderFrame();
    painter.drawImage(QPoint(0, 0), m_frame);
    paintLabels(painter);
    GISAfterPaint(painter, overlay);
}

void MapViewer::quickRepaint(QPainter& painter, const MapOverlay& overlay)
{
    renderFrame();
    painter.drawImage(QPoint(0, 0), m_frame);
    GISAfterPaint(painter, overlay);
}

void MapViewer::paintLabels(QPainter& painter)
{
    m_placer.reset(m_view.size());
    m_labels.beginFrame();
    const double z = m_view.z();
    if (z > kStreetLabelsAboveZ)
        paintLayerLabels(painter, m_streetNames, &MapViewer::PaintStreetLabel);
    if (z > kHouseLabelsAboveZ)
        paintLayerLabels(painter, m_buildings, &MapViewer::PaintHouseLabel);
}

void MapViewer::paintLayerLabels(QPainter& painter, int layer, void (MapViewer::*paintLabel)(QPainter&, int))
{
    if (layer < 0)
        return;
    painter.save();
    visibleShapes(layer, m_view.visibleRect(), m_scratch);
    std::sort(m_scratch.begin(), m_scratch.end());
    for (int shape : m_scratch)
        (this->*paintLabel)(painter, shape);
    painter.restore();
}

void MapViewer::placeLabel(QPainter& painter, const TextLabel& label, std::optional<QSizeF> size)
{
    if (m_placer.place(
            LabelBox::of(QPointF(label.topLeft), size ? *size : m_labels.size(label), label.angle)))
        m_labels.draw(painter, label);
}

void MapViewer::PaintStreetLabel(QPainter& painter, int shape)
{
    if (m_streetNames < 0)
        return;
    const MapLayer& l = layer(m_streetNames);
    const std::optional<TextLabel> label =
        streetLabel(m_view.z(), l.attribute(shape, m_tabLabelField), l.attribute(shape, m_rotationField),
                    m_view.toPixel(l.centroid(shape)), StreetLabelHeight);
    if (label)
        placeLabel(painter, *label);
}

void MapViewer::PaintHouseLabel(QPainter& painter, int shape)
{
    if (m_buildings < 0)
        return;
    const MapLayer& l = layer(m_buildings);
    // The text as houseLabel makes it, worked out once a building and kept.
    HouseNumbers::Text* number =
        m_houseNumbers.of(shape, l.shapeCount(), [&] { return l.attribute(shape, m_numberField); });
    if (!number)
        return;
    const std::optional<TextLabel> label =
        houseNumberLabel(m_view.z(), number->text, m_view.toPixel(l.centroid(shape)), HouseLabelHeight);
    if (!label)
        return;
    if (number->height != label->height || number->weight != label->weight) {
        number->size = m_labels.size(*label);
        number->height = label->height;
        number->weight = label->weight;
    }
    placeLabel(painter, *label, number->size);
}

bool MapViewer::GISAfterPaint(QPainter& painter, const MapOverlay& overlay)
{
    painter.save();
    const bool complete = paintOverlay(painter, m_labels, overlay, m_view);
    painter.restore();
    return complete;
}

std::optional<ShapeHit> MapViewer::nearestShape(QPointF mapPoint, double maxDistance) const
{
    return map::nearestShape(m_layers, m_indexes, mapPoint, maxDistance);
}

void MapViewer::drawShape(QPainter& painter, int layer, int shape, const LayerStyle& style) const
{
    ShapePainter shapes(m_layers[static_cast<size_t>(layer)], m_view.zoom(), pixelOrigin());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
    shapes.draw(painter, shape, pensFor(style));
    painter.restore();
}

BuildingClick MapViewer::clickBuilding(QPainter& painter, QPointF pixel, bool panMode,
                                       const MapOverlay& overlay)
{
    BuildingClick result;
    if (!panMode || !(m_view.z() > kBuildingClickAboveZ) || m_buildings < 0)
        return result;
    // The click as the pointer gives it, a whole pixel; a number from outside is rounded without
    // overflowing.
    const QPoint at = roundedPixel(pixel);
    const std::optional<ShapeHit> hit =
        nearestShape(m_view.toMap(QPointF(at)), kBuildingClickPixels / m_view.zoom());
    if (!hit || hit->layer != m_buildings)
        return result;
    // The map as the last paint drew it: the layers, then (below) the labels and the overlay. The
    // highlighted building goes between, so that the house numbers and street names stay on top.
    renderFrame();
    painter.drawImage(QPoint(0, 0), m_frame);
    result.repainted = true;
    result.shape = hit->shape;

    const MapLayer& buildings = layer(m_buildings);
    const QString number = trimBlanks(buildings.attribute(hit->shape, m_numberField)).left(10);
    const QString type = buildings.attribute(hit->shape, m_typeStreetField).left(20);
    const QString name = buildings.attribute(hit->shape, m_nameStreetField).left(100);
    const bool numbered = !number.isEmpty() && !isNoHouseNumber(number);
    if (numbered) {
        LayerStyle highlighted = style(m_buildings);
        highlighted.area.fill = styleColour(kHighlightFill);
        highlighted.area.outline.colour = styleColour(kHighlightOutline);
        setStyle(m_buildings, highlighted);
        drawShape(painter, m_buildings, hit->shape, highlighted);
    }
    paintLabels(painter);
    // A street marker at (0, 0) ends the overlay, and the callout with it.
    if (!GISAfterPaint(painter, overlay) || !numbered)
        return result;
    const QString text =
        QString(type + QLatin1Char(' ') + name + QLatin1Char('-') + number).left(kBuildingCalloutLength);
    drawCallout(painter, m_labels, at, text, static_cast<int>(text.size()), kBuildingCallout,
                m_view.size().width());
    result.callout = text;
    return result;
}

} // namespace tl::map
