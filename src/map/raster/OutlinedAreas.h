// Antialiased areas with a solid outline, one at a time: an area layer with an outline is painted area
// by area, its fill and then its outline, instead of through the raster engine's polygon fill and
// stroker. Each area is rasterised into buffers of its own box alone, which stay in the cache however
// large the band is, and laid on the image row by row, from one column an edge changed to the next.
#pragma once

#include <QPointF>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace tl::map {

class OutlinedArea final {
public:
    // Areas whose box holds more pixels than this are left to the band's own coverage buffers: the
    // buffers here take 8 bytes a pixel of the largest box, for each thread that paints.
    static constexpr qint64 kMaxBoxPixels = 512 * 512;

    // Starts an area whose fill and outline lie within `box` (in the image's pixels, any size) over an
    // image of width × height pixels. False when the box holds none of the image's pixels (nothing
    // to draw) or more than kMaxBoxPixels of them.
    bool begin(QRect box, int width, int height);

    // A ring of the fill, n points closed from the last back to the first, in the image's pixels; the
    // fill takes the coverage by the even-odd rule.
    void addFillRing(const QPointF* points, int n);

    // A piece of the outline's stroke: a polygon of n corners (at most 5). The pieces of one outline
    // cover a pixel once, however many of them pass over it.
    void addOutlinePiece(const QPointF* corners, int n);

    // Lays the fill in `fill` and over it the outline in `outline` (both premultiplied) on the image's
    // premultiplied ARGB pixels, and empties the buffers.
    void lay(uchar* bits, qsizetype bytesPerLine, QRgb fill, QRgb outline);

    // The pieces of an outline `width` pixels wide, each as the corners of a polygon, turned so that
    // the pieces of one outline add up where they overlap.
    //
    // A wide outline (more than a pixel) is stroked as the pen draws it: each side the rectangle of
    // its stroke with flat ends, and at each corner the wedge on its outer side up to the miter, cut
    // square to the miter where it would reach more than kMiterLimit widths from the corner (as the
    // engine cuts a pen's miter at its limit, 2 unless set). Where consecutive sides nearly run on (a
    // curve of many short sides), the pieces meet edge to edge instead of overlapping, so that the
    // stroke's own edge is antialiased as one edge.
    //
    // A thin one (at most a pixel) is drawn by the raster engine with its thin-line stroker, which
    // covers one pixel across the side's major axis and gives the sides of a ring no caps and no
    // joins; so each side is the parallelogram one pixel tall (or wide, for a steep side) from a to b.
    static void outlineSide(QPointF a, QPointF b, double width, QPointF (&corners)[4]);
    // The wedge at the corner b between the sides a–b and b–c of a wide outline; returns the number of
    // its corners (3 to 5), 0 where there is none (a thin outline, sides that run straight on, or a
    // side of no length).
    static int outlineJoin(QPointF a, QPointF b, QPointF c, double width, QPointF (&corners)[5]);
    static constexpr double kMiterLimit = 2;

private:
    // Adds the signed area each edge of the ring of n points (closed from the last back to the first)
    // closes off to the left of each pixel of the box it passes.
    void addRing(float* acc, const QPointF* points, int n);

    QRect m_box;      // within the image
    int m_stride = 0; // the box's width, a row of the buffers
    std::vector<float> m_fill, m_outline; // all zeros between areas
    int m_words = 0;                      // words of m_marks a row
    std::vector<std::uint64_t> m_marks;   // the columns whose sums an edge changed, all zeros between areas
};

} // namespace tl::map
