/*
 * Cuts the plane along a set of open or closed lines and keeps the bounded faces, along with the
 * places where the lines cross. The constructor does the work in stages: it splits lines into
 * segments, finds crossings through a grid, merges those that coincide, cuts the lines into edges
 * there, strips dead ends and walks round what is left. Places are held as distances along an
 * input line, and lines by their input index, which ties the stages together. The order matters:
 * edges need merged nodes, and the walk needs dead ends gone.
 */
#include "Arrangement.h"

#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tl::demo::geo {

namespace {

struct Segment {
    int line;
    QPointF a, b;
    double start; // distance along the line to a
    double length;
};

struct Hit {
    double s;
    int node;
    int other = -1;
};

// u is the node at s0 and v the one at s1. On a closed line s1 may pass the line's length: with
// length 100 and crossings at 30 and 80, the edges run from 30 to 80 and from 80 to 130.
struct Edge {
    int line;
    double s0, s1;
    int u, v;
    bool alive = true;
};

// Follows parents up to the node that is its own parent, which stands for the whole merged group.
// Each step also hooks x to its grandparent, which shortens later searches.
int findRoot(std::vector<int>& parent, int x)
{
    while (parent[static_cast<size_t>(x)] != x) {
        parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
        x = parent[static_cast<size_t>(x)];
    }
    return x;
}

} // namespace

Arrangement::Arrangement(const std::vector<Input>& lines)
{
    const size_t lineCount = lines.size();
    m_crossings.resize(lineCount);

    // Closed lines are walked twice over, so that an edge may run on past the first vertex.
    std::vector<QPolygonF> paths(lineCount);
    std::vector<double> totals(lineCount, 0);
    std::vector<Segment> segments;
    QRectF box;
    for (size_t i = 0; i < lineCount; ++i) {
        const QPolygonF& p = lines[i].points;
        const qsizetype n = p.size();
        if (n < 2)
            continue;
        const qsizetype count = lines[i].closed ? n : n - 1;
        double start = 0;
        for (qsizetype k = 0; k < count; ++k) {
            const QPointF a = p[k], b = p[(k + 1) % n];
            const double l = norm(b - a);
            if (l <= 0)
                continue;
            segments.push_back({static_cast<int>(i), a, b, start, l});
            start += l;
        }
        totals[i] = start;
        paths[i] = p;
        if (lines[i].closed) {
            paths[i] += p;
            paths[i] << p.front();
        }
        box = box.isNull() ? p.boundingRect() : box.united(p.boundingRect());
    }
    // m_crossings has its full size by now, so crossings() works even when there are no faces.
    if (segments.empty())
        return;

    // A uniform grid of cells; a segment is entered in every cell its pieces' bounds touch.
    const double cell = std::clamp(std::sqrt(box.width() * box.height() / segments.size()), 20.0, 400.0);
    // A box of 1000 by 1000 with 100 segments gives cells of 100 and 11 columns. The extra one
    // holds the far edge and keeps the count above zero for a box without width.
    const int cols = static_cast<int>(box.width() / cell) + 1;
    const int rows = static_cast<int>(box.height() / cell) + 1;
    const auto cellOf = [&](double x, double y) {
        const int cx = std::clamp(static_cast<int>((x - box.left()) / cell), 0, cols - 1);
        const int cy = std::clamp(static_cast<int>((y - box.top()) / cell), 0, rows - 1);
        return std::pair{cx, cy};
    };
    std::vector<std::vector<int>> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (size_t id = 0; id < segments.size(); ++id) {
        const Segment& s = segments[id];
        // Cutting a long slanting segment into pieces no longer than a cell keeps it out of the
        // many cells that its whole bounds would cover: 250 long with cells of 100 makes 3 pieces.
        const int pieces = std::max(1, static_cast<int>(std::ceil(s.length / cell)));
        for (int k = 0; k < pieces; ++k) {
            const QPointF p0 = s.a + (s.b - s.a) * (static_cast<double>(k) / pieces);
            const QPointF p1 = s.a + (s.b - s.a) * (static_cast<double>(k + 1) / pieces);
            // The small widening enters a segment on a cell border in both cells, so that rounding
            // of the crossing point does not lose the pair.
            const auto [x0, y0] = cellOf(std::min(p0.x(), p1.x()) - 1e-6, std::min(p0.y(), p1.y()) - 1e-6);
            const auto [x1, y1] = cellOf(std::max(p0.x(), p1.x()) + 1e-6, std::max(p0.y(), p1.y()) + 1e-6);
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx) {
                    std::vector<int>& c = cells[static_cast<size_t>(cy) * cols + cx];
                    // Ids arrive in rising order, so if this segment is in the cell already, it is
                    // the last entry.
                    if (c.empty() || c.back() != static_cast<int>(id))
                        c.push_back(static_cast<int>(id));
                }
        }
    }

    // Crossings, each found in the one cell that holds its point.
    std::vector<QPointF> nodes;
    std::vector<std::vector<Hit>> hits(lineCount);
    for (int cy = 0; cy < rows; ++cy) {
        for (int cx = 0; cx < cols; ++cx) {
            const std::vector<int>& c = cells[static_cast<size_t>(cy) * cols + cx];
            for (size_t i = 0; i < c.size(); ++i) {
                const Segment& s1 = segments[static_cast<size_t>(c[i])];
                for (size_t j = i + 1; j < c.size(); ++j) {
                    const Segment& s2 = segments[static_cast<size_t>(c[j])];
                    if (s1.line == s2.line)
                        continue;
                    double t1, t2;
                    if (!segmentsCross(s1.a, s1.b, s2.a, s2.b, &t1, &t2))
                        continue;
                    const QPointF p = s1.a + (s1.b - s1.a) * t1;
                    // Two segments can share several cells. In each of them the lower id comes
                    // first, so p is computed alike, and just the cell that owns p records the
                    // crossing.
                    if (cellOf(p.x(), p.y()) != std::pair{cx, cy})
                        continue;
                    const int node = static_cast<int>(nodes.size());
                    nodes.push_back(p);
                    hits[static_cast<size_t>(s1.line)].push_back({s1.start + t1 * s1.length, node, s2.line});
                    hits[static_cast<size_t>(s2.line)].push_back({s2.start + t2 * s2.length, node, s1.line});
                }
            }
        }
    }

    // One crossing met at a shared vertex is found twice: merge nodes that lie together on a line.
    std::vector<int> parent(nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < lineCount; ++i) {
        std::vector<Hit>& h = hits[i];
        std::sort(h.begin(), h.end(), [](const Hit& a, const Hit& b) { return a.s < b.s; });
        for (size_t k = 1; k < h.size(); ++k)
            if (h[k].s - h[k - 1].s < 1e-4)
                parent[static_cast<size_t>(findRoot(parent, h[k].node))] = findRoot(parent, h[k - 1].node);
    }

    std::vector<Edge> edges;
    for (size_t i = 0; i < lineCount; ++i) {
        if (paths[i].size() < 2)
            continue;
        std::vector<Hit> h;
        for (const Hit& x : hits[i]) {
            const int root = findRoot(parent, x.node);
            // Hits within the tolerance of the last one kept are dropped; the first of a run gives
            // the distance and the crossing line that are reported.
            if (h.empty() || x.s - h.back().s >= 1e-4)
                h.push_back({x.s, root, x.other});
        }
        // Copied before the end points join h below, so the end of a line is not reported as a
        // crossing.
        for (const Hit& x : h)
            m_crossings[i].push_back({x.s, x.other});
        const int line = static_cast<int>(i);
        if (lines[i].closed) {
            // The last hit is joined to the first, past the start of the ring. A single hit at 30
            // on a length of 100 gives one loop from 30 to 130; a ring that nothing crosses gives
            // no edge and so no face.
            for (size_t k = 0; k < h.size(); ++k) {
                const Hit& a = h[k];
                const Hit& b = h[(k + 1) % h.size()];
                const double s1 = k + 1 < h.size() ? b.s : b.s + totals[i];
                edges.push_back({line, a.s, s1, a.node, b.node});
            }
            continue;
        }
        // An open line gets a node at its end unless a crossing lies there already. After this
        // step h is not empty, which back() below relies on. parent grows along with nodes so that
        // both keep the same length.
        if (h.empty() || h.front().s > 1e-4) {
            h.insert(h.begin(), {0.0, static_cast<int>(nodes.size())});
            nodes.push_back(paths[i].front());
            parent.push_back(static_cast<int>(parent.size()));
        }
        if (totals[i] - h.back().s > 1e-4) {
            h.push_back({totals[i], static_cast<int>(nodes.size())});
            nodes.push_back(paths[i].back());
            parent.push_back(static_cast<int>(parent.size()));
        }
        for (size_t k = 1; k < h.size(); ++k)
            edges.push_back({line, h[k - 1].s, h[k].s, h[k - 1].node, h[k].node});
    }

    // Loose ends belong to no face.
    std::vector<std::vector<int>> incident(nodes.size());
    std::vector<int> degree(nodes.size(), 0);
    for (size_t e = 0; e < edges.size(); ++e) {
        incident[static_cast<size_t>(edges[e].u)].push_back(static_cast<int>(e));
        incident[static_cast<size_t>(edges[e].v)].push_back(static_cast<int>(e));
        ++degree[static_cast<size_t>(edges[e].u)];
        ++degree[static_cast<size_t>(edges[e].v)];
    }
    std::vector<int> loose;
    for (size_t n = 0; n < nodes.size(); ++n)
        if (degree[n] == 1)
            loose.push_back(static_cast<int>(n));
    // Works inwards from the free ends. Where a dead end A-B-C hangs on a street at C, removing
    // A-B leaves B with one edge, so B-C goes too. An edge can be reached from both ends, which is
    // why dead ones are passed over.
    while (!loose.empty()) {
        const int n = loose.back();
        loose.pop_back();
        for (const int e : incident[static_cast<size_t>(n)]) {
            Edge& edge = edges[static_cast<size_t>(e)];
            if (!edge.alive)
                continue;
            edge.alive = false;
            for (const int end : {edge.u, edge.v})
                if (--degree[static_cast<size_t>(end)] == 1)
                    loose.push_back(end);
        }
    }

    // Half-edges 2e (u to v) and 2e + 1 (v to u), ordered by angle around each node.
    const size_t halfCount = 2 * edges.size();
    std::vector<double> angle(halfCount, 0);
    std::vector<std::vector<int>> around(nodes.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        const Edge& edge = edges[e];
        if (!edge.alive)
            continue;
        const QPolygonF& path = paths[static_cast<size_t>(edge.line)];
        // The direction is taken a short way along the edge, since the line may bend further on: 1
        // unit, or half the edge if that is less.
        const double step = std::min(1.0, (edge.s1 - edge.s0) / 2);
        const QPointF a0 = pointAt(path, edge.s0), a1 = pointAt(path, edge.s0 + step);
        const QPointF b0 = pointAt(path, edge.s1), b1 = pointAt(path, edge.s1 - step);
        angle[2 * e] = std::atan2(a1.y() - a0.y(), a1.x() - a0.x());
        angle[2 * e + 1] = std::atan2(b1.y() - b0.y(), b1.x() - b0.x());
        around[static_cast<size_t>(edge.u)].push_back(static_cast<int>(2 * e));
        around[static_cast<size_t>(edge.v)].push_back(static_cast<int>(2 * e + 1));
    }
    std::vector<int> slot(halfCount, 0);
    for (std::vector<int>& list : around) {
        std::sort(list.begin(), list.end(), [&](int a, int b) {
            return angle[static_cast<size_t>(a)] < angle[static_cast<size_t>(b)];
        });
        for (size_t k = 0; k < list.size(); ++k)
            slot[static_cast<size_t>(list[k])] = static_cast<int>(k);
    }
    const auto target = [&](int h) {
        const Edge& e = edges[static_cast<size_t>(h / 2)];
        return h % 2 == 0 ? e.v : e.u;
    };
    // The face lies left of each half-edge: at its end, turn to the next half-edge clockwise from the
    // way back.
    const auto next = [&](int h) {
        const std::vector<int>& list = around[static_cast<size_t>(target(h))];
        const int back = h ^ 1;
        const int n = static_cast<int>(list.size());
        // Adding n before the remainder keeps the index from going below zero: in a list of 4,
        // slot 0 leads to slot 3.
        return list[static_cast<size_t>((slot[static_cast<size_t>(back)] - 1 + n) % n)];
    };

    std::vector<bool> seen(halfCount, false);
    for (size_t start = 0; start < halfCount; ++start) {
        if (seen[start] || !edges[start / 2].alive)
            continue;
        Face face;
        int h = static_cast<int>(start);
        size_t guard = 0;
        do {
            seen[static_cast<size_t>(h)] = true;
            const Edge& e = edges[static_cast<size_t>(h / 2)];
            QPolygonF piece = subLine(paths[static_cast<size_t>(e.line)], e.s0, e.s1);
            const bool forward = h % 2 == 0;
            if (!forward)
                piece = reversed(piece);
            const double total = totals[static_cast<size_t>(e.line)];
            double walked = 0;
            // The last point of a piece is left to the next edge, which begins with it; otherwise
            // the ring would hold it twice.
            for (qsizetype k = 0; k + 1 < piece.size(); ++k) {
                const double step = norm(piece[k + 1] - piece[k]);
                // Going backwards, the distance is counted down from s1. On a ring of 100, an edge
                // from 80 to 130 with steps of 20 and 30 has middles at 90 and 115, the second
                // stored as 15.
                const double middle = forward ? e.s0 + walked + step / 2 : e.s1 - walked - step / 2;
                walked += step;
                face.ring << piece[k];
                face.edgeLine.push_back(e.line);
                face.edgeForward.push_back(forward);
                face.edgeAlong.push_back(middle >= total ? middle - total : middle);
            }
            h = next(h);
        } while (h != static_cast<int>(start) && ++guard < halfCount);
        face.area = signedArea(face.ring);
        // The walk round the outside of a connected group gives a clockwise ring with a negative
        // area; this test drops it, along with slivers.
        if (face.area > 1e-6 && face.ring.size() >= 3)
            m_faces.push_back(std::move(face));
    }
}

} // namespace tl::demo::geo
