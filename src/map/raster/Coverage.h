// Antialiased fills of many areas of one colour by a scanline coverage rasteriser of our own: each
// area's edges add signed areas to the pixels they pass, a sweep along each row turns them into the
// area's coverage, and the union of the areas is laid on the image once.
#pragma once

#include <QPointF>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace tl::map {

enum class FillRule { OddEven, Winding };

// The coverage of a run of areas over an image of `width` × `height` pixels. Areas drawn one after
// another in one opaque colour make the colour take 1 − Π(1 − aᵢ) of a pixel where the areas cover
// aᵢ of it, whatever their order; that is the union kept here. Pixels covered whole are marked, so that
// a later area passing over them costs only the walk along its edges.
//
// An area's edges may lie anywhere: rows outside the image are left out, and so is the part of an edge
// right of the image; the part left of it acts as an edge along the image's left side, which is how it
// covers the pixels inside.
class AreaCoverage final {
public:
    void reset(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }

    // An edge of the area being gathered, in the image's pixels (the pixel (x, y) is the square from
    // (x, y) to (x + 1, y + 1)).
    void addEdge(QPointF a, QPointF b);
    // With `rows` (a flag for each of the image's rows), the edges added next leave out the rows
    // flagged; nullptr adds them all again.
    void leaveOutRows(const unsigned char* rows) { m_leftOut = rows; }
    // A ring of n points, closed from the last back to the first.
    void addRing(const QPointF* points, int n);
    // Adds the coverage of the edges gathered since the last call, by `rule`, to the union.
    void endArea(FillRule rule);

    // Lays the coverage of the edges gathered since the last call, by `rule`, straight on premultiplied
    // ARGB pixels in `colour` (premultiplied), apart from the union: for areas laid one by one, in
    // their order. It walks only the runs between the area's own edges in each of its rows.
    void layArea(FillRule rule, uchar* bits, qsizetype bytesPerLine, QRgb colour);

    bool empty() const { return m_bottom < m_top; }
    // The union's coverage of a pixel, within 0..1.
    float coverage(int x, int y) const;
    // Lays the union on premultiplied ARGB pixels in `colour` (premultiplied) and empties it.
    void composite(uchar* bits, qsizetype bytesPerLine, QRgb colour);

private:
    struct Entry {
        int x;
        float value;
    };
    void add(int row, int x, float value);
    // Whether the union covers the pixels from..to − 1 of the row whole.
    bool covered(int row, int from, int to) const;
    void span(int row, int from, int to, float value);

    int m_width = 0, m_height = 0, m_words = 0;
    const unsigned char* m_leftOut = nullptr;
    std::vector<std::vector<Entry>> m_rows; // the gathered area's entries, per row, unsorted
    std::vector<int> m_touched;             // rows with entries
    std::vector<float> m_cov;               // the union, m_width a row
    std::vector<std::uint64_t> m_full;      // pixels the union covers whole, m_words a row
    int m_top = 0, m_bottom = -1, m_left = 0, m_right = 0; // the union's rows and columns [left, right)
};

} // namespace tl::map
