// The faces that a set of lines cuts the plane into: districts between the main roads, blocks between
// the streets. Lines may cross anywhere; where one ends without crossing another, its loose end is
// left out of the faces.
#pragma once

#include <QPolygonF>

#include <vector>

namespace tl::demo::geo {

class Arrangement {
public:
    struct Input {
        QPolygonF points;
        bool closed = false; // a ring: the last vertex joins the first
    };

    // One bounded face: a counter-clockwise ring, and for each of its edges (ring[i] to ring[i + 1])
    // the input line it lies on and whether the ring runs the way that line does.
    struct Face {
        QPolygonF ring;
        std::vector<int> edgeLine;
        std::vector<bool> edgeForward;
        std::vector<double> edgeAlong; // distance along that line of the edge's middle
        double area = 0;
    };

    struct Crossing {
        double along; // distance along the line
        int other;    // the line crossing it there (one of them where several meet)
    };

    explicit Arrangement(const std::vector<Input>& lines);

    const std::vector<Face>& faces() const { return m_faces; }
    // Where other lines cross line `line`, by distance along it.
    const std::vector<Crossing>& crossings(int line) const { return m_crossings[static_cast<size_t>(line)]; }

private:
    std::vector<Face> m_faces;
    std::vector<std::vector<Crossing>> m_crossings;
};

} // namespace tl::demo::geo
