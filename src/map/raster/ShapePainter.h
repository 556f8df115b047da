// One layer's shapes painted onto any QPainter with the pens of the layer's style, their vertices mapped
// to the frame's pixels and their strokes and fills cut to it; on an antialiased band, wide solid strokes
// and opaque areas go to the coverage buffers instead of the raster engine.
#pragma once

#include "map/MapLayer.h"
#include "map/MapStyle.h"
#include "map/raster/Coverage.h"
#include "map/raster/OutlinedAreas.h"
#include "map/raster/SegmentCoverage.h"

#include <QBrush>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace tl::map {

// Pixel coordinates of the plan are kept within this, whatever the zoom; a NaN is taken as its lower
// end, so that no conversion to int is undefined.
inline constexpr double kPixelLimit = 1e7;

inline int toPixel(double v)
{
    if (!(v >= -kPixelLimit))
        return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::floor(std::min(v, kPixelLimit)));
}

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

// The style's widths and sizes are in logical pixels; `scale` device pixels make one (the frame is
// painted in device pixels, with no transform on its painters).
LayerPens pensFor(const LayerStyle& style, double scale = 1);

// Half the widest stroke of the style plus room for antialiasing: how far a shape's paint may reach
// beyond its bounds.
double marginOf(const LayerStyle& style);

// Whether the raster engine draws this pen with its fast thin-line stroker: a solid or dashed pen at
// most one device pixel wide. A wider pen is turned into an outline and filled, which costs tens of
// times more; a solid one is drawn as separate square-capped segments instead, which the engine
// rasterises directly.
inline bool thin(const QPen& pen)
{
    return pen.widthF() <= 1;
}

// Whether a line pen's strokes go to the coverage when antialiased: solid and wider than thin.
inline bool wideSolid(const QPen& pen)
{
    return pen.style() == Qt::SolidLine && !thin(pen);
}

// Whether, antialiased, the layer's areas take their fill as one union of coverage: one opaque fill,
// no outline.
inline bool areasAsUnion(const LayerPens& k)
{
    return k.areaPen.style() == Qt::NoPen && k.fill.style() == Qt::SolidPattern && k.fill.color().alpha() == 255;
}

// The pen of the lines' first pass: their outlines if shown, else the lines.
inline const QPen* firstLinePen(const LayerPens& k)
{
    return k.lineOutlineShown ? &k.lineOutline : k.lineShown ? &k.line : nullptr;
}

// Whether, antialiased, the union of the layer's areas goes under the coverage of its lines' first
// pass, gathered before it: that pass is wide, solid and opaque, so a pixel it covers whole takes its
// colour whatever the areas left there, and the areas leave out the rows it covers whole.
inline bool areasUnderLines(const LayerPens& k)
{
    const QPen* first = firstLinePen(k);
    return areasAsUnion(k) && first && wideSolid(*first) && first->color().alpha() == 255;
}

// The part of the segment a–b inside `r`, by Liang–Barsky; false when none is.
inline bool clipSegment(const QRectF& r, QPointF& a, QPointF& b)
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
inline void clipRing(const QRectF& r, const std::vector<QPointF>& ring, std::vector<QPointF>& out,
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
            for (int i = 0; i < n; ++i)
                m_pieces.push_back(corners[i]);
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
            // A ring wholly within the clip, as most are, has every side whole and every corner shown:
            // the cut leaves a side within the clip as it is, so it is not asked for.
            const double clipLeft = m_clip.left(), clipRight = m_clip.right();
            const double clipTop = m_clip.top(), clipBottom = m_clip.bottom();
            bool within = clipLeft < clipRight && clipTop < clipBottom;
            for (size_t v = 0; within && v < m_run.size(); ++v) {
                const QPointF p = m_run[v];
                within = p.x() >= clipLeft && p.x() <= clipRight && p.y() >= clipTop && p.y() <= clipBottom;
            }
            const size_t n = m_run.size();
            for (size_t v = 0; n >= 2 && v < n; ++v) {
                const QPointF from = m_run[v], to = m_run[(v + 1) % n];
                QPointF a = from, b = to, corners[5];
                if (within || clipSegment(m_clip, a, b)) {
                    QPointF side[4];
                    OutlinedArea::outlineSide(inBand(a), inBand(b), width, side);
                    addPiece(side, 4);
                }
                // A corner beyond the clip does not show.
                if (within || m_clip.contains(to)) {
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
        const PartPoints src = m_layer.part(shape, part);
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

} // namespace tl::map
