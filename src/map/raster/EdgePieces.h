// An edge cut into its pieces row by row, and a piece's height shared among the pixels of its row: the
// signed-area accumulation that the area rasterisers build on. The running sum along a row of what the
// edges of a closed shape add is its coverage of each pixel.
#pragma once

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tl::map::edges {

// The least whole number not below v, for v within int's range. std::ceil is a call into the maths
// library on processors without SSE 4.1's rounding instruction, and the rasterisers take it for every
// row piece.
inline int ceilToInt(double v)
{
    const int i = static_cast<int>(v); // toward zero
    return i + (v > i);
}

// Calls piece(row, xa, xb, d) for each row of the edge a–b within the rows top..bottom (pixel rows
// start at whole numbers): the piece runs from x = xa to xb and closes off d of the row's height, its
// sign the edge's direction (down is positive). A level edge or one with a point not finite adds nothing.
template <class Piece>
void forEachRow(QPointF a, QPointF b, double top, double bottom, Piece&& piece)
{
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    // x − x is NaN for an infinite or NaN x, so the sum is zero exactly when all four are finite.
    if (!((x0 - x0) + (y0 - y0) + (x1 - x1) + (y1 - y1) == 0) || y0 == y1)
        return;
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    top = std::max(y0, top);
    bottom = std::min(y1, bottom);
    if (!(top < bottom))
        return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    const int endRow = ceilToInt(bottom);
    double ya = top, xa = x0 + (top - y0) * dxdy;
    for (int row = static_cast<int>(top); row < endRow; ++row) {
        const double yb = std::min(double(row + 1), bottom);
        // Each row's end from the edge's own start, so that no error gathers along a long edge.
        const double xb = yb == y1 ? x1 : x0 + (yb - y0) * dxdy;
        piece(row, xa, xb, float(yb - ya) * dir);
        xa = xb;
        ya = yb;
    }
}

// Shares the piece from x = xa to xb closing off d of its row among the row's pixels 0..width − 1, as
// add(x, value): each pixel takes the share of d right of the piece within it, so that the running sum
// along the row is the coverage. A part left of the row acts as an edge along its left side; a part
// right of it changes none of its pixels.
template <class Add>
void shareRowPiece(double xa, double xb, float d, int width, Add&& add)
{
    double l = std::min(xa, xb), r = std::max(xa, xb);
    const double w = width;
    if (r <= 0) {
        add(0, d);
        return;
    }
    if (l >= w)
        return;
    // The piece's height is shared along x in proportion, as the piece is straight.
    const double span = r - l;
    if (l < 0) {
        const float left = float(d * (-l / span));
        add(0, left);
        d -= left;
        l = 0;
    }
    if (r > w) {
        d = float(d * ((w - l) / (r - l)));
        r = w;
    }
    const int first = static_cast<int>(l);
    const int last = std::max(first, ceilToInt(r) - 1);
    if (last == first) {
        // The pixel takes the part of its height right of the piece; the pixels after it all of it.
        const float m = float((l + r) / 2 - first);
        add(first, d * (1 - m));
        if (first + 1 < width)
            add(first + 1, d * m);
        return;
    }
    const double perX = d / (r - l);
    float carry = 0;
    for (int x = first; x <= last; ++x) {
        const double u = std::max(l, double(x)), v = std::min(r, double(x + 1));
        const float part = float(perX * (v - u));
        const float m = float((u + v) / 2 - x);
        add(x, carry + part * (1 - m));
        carry = part * m;
    }
    if (last + 1 < width)
        add(last + 1, carry);
}

} // namespace tl::map::edges
