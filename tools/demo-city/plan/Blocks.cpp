// The blocks and lots stage of the plan: the faces between the streets made blocks, house lots
// placed along their streets and numbered odd on the left and even on the right.
#include "plan/Planner.h"

#include <algorithm>

namespace tl::demo::layout::plan {

namespace {

// The values fill StyleRule by position, so a change in the order of its fields must be repeated
// in each row. Private leaves the switch and takes the last row, which also gives the function a
// result for a value outside the listed cases.
StyleRule styleRule(BlockStyle s)
{
    switch (s) {
    case BlockStyle::Centre:
        return {18, 40, 0.5, 3, 12, 18, 0.5, 2, 30, 15, 1.5};
    case BlockStyle::Flats:
        return {26, 60, 6, 14, 11, 15, 6, 14, 15, 0, 3};
    case BlockStyle::Works:
        return {40, 110, 8, 20, 18, 45, 6, 20, 20, 0, 4};
    case BlockStyle::Private:
        break;
    }
    return {14, 24, 4, 9, 7, 11, 3, 7, 15, 0, 2};
}

} // namespace

// Tests the bounding box first, as it is much cheaper than the ring. The result is null where no
// district holds the point; styleAt() accepts that and then leaves out the district's shift and
// works flag.
const District* Planner::districtAt(QPointF p) const
{
    for (const District& d : m_districts)
        if (d.bounds.contains(p) && geo::contains(d.ring, p))
            return &d;
    return nullptr;
}

// Needs the final arrangement, the pieces and the streets with their widths. Each land face is
// shrunk by its streets into a block, its frontages are filled with lots, and the numbering waits
// until the lots of all blocks exist, as one street borders many blocks.
void Planner::blocks(Random r)
{
    // The grid has to be filled before the first crossesStreet() call below.
    for (const Street& s : m_plan.streets)
        m_streetGrid.add(s.line);
    struct Run {
        int street;
        bool left; // the block lies on the street's left
        QPolygonF frontage;
    };
    for (const geo::Arrangement::Face& f : m_final->faces()) {
        // One point inside the face stands for the whole of it, in the zone test as well as in the
        // choice of district and style.
        const QPointF inside = insidePoint(f);
        if (zoneAt(inside) != Zone::Land)
            continue;
        const District* d = districtAt(inside);
        const size_t n = f.ring.size();
        std::vector<double> inset(n);
        std::vector<int> streetOfEdge(n, -1);
        for (size_t k = 0; k < n; ++k) {
            // Each edge gets its own inset. A street 12 wide takes 6 plus the sidewalk; a street
            // line with no street assigned here takes 7 in place of the half width, and other
            // lines a fixed strip.
            const Line& l = m_lines[static_cast<size_t>(f.edgeLine[k])];
            if (l.street()) {
                const int piece = pieceAt(f.edgeLine[k], f.edgeAlong[k]);
                if (piece >= 0 && m_pieces[static_cast<size_t>(piece)].street >= 0) {
                    const int s = m_pieces[static_cast<size_t>(piece)].street;
                    streetOfEdge[k] = s;
                    inset[k] = m_plan.streets[static_cast<size_t>(s)].width / 2 + kSidewalk;
                } else {
                    inset[k] = 7 + kSidewalk;
                }
            } else {
                inset[k] = l.role == Role::Boundary ? 4 : 6;
            }
        }
        // Shrinking can use up a narrow face. What has fewer than three corners, an area under 20
        // (a ring turned the wrong way has a negative one) or a street running across its edge
        // makes no block.
        const QPolygonF ring = geo::insetRingSafely(f.ring, inset);
        if (ring.size() < 3 || geo::signedArea(ring) < 20 || crossesStreet(ring))
            continue;
        Block block;
        block.ring = ring;
        block.style = styleAt(inside, d);
        // The index this block will get when it is pushed at the end of the pass. Its lots store
        // it before that, so no other block may be pushed in between.
        const int blockIndex = static_cast<int>(m_plan.blocks.size());

        // The frontages: runs of edges along one street, moved in like the ring. The inset ring has
        // no vertex-to-edge map, so each run is taken from the original edges moved inwards.
        std::vector<Run> runs;
        size_t k = 0;
        // Start at an edge where the street changes, so that no run wraps around.
        size_t first = 0;
        // With streets 5, 7, 7, 5 round the ring, first becomes 1 and the runs are 7, 7 and 5, 5,
        // the second across the ring's start. If one street goes all the way round, first stays 0
        // and there is a single run.
        for (size_t i = 0; i < n; ++i)
            if (streetOfEdge[i] != streetOfEdge[(i + n - 1) % n]) {
                first = i;
                break;
            }
        while (k < n) {
            const size_t i = (first + k) % n;
            const int s = streetOfEdge[i];
            size_t j = k;
            while (j + 1 < n && streetOfEdge[(first + j + 1) % n] == s)
                ++j;
            if (s >= 0) {
                QPolygonF edge;
                // Edges k to j have one more vertex than edges, hence the end at j + 1.
                for (size_t e = k; e <= j + 1; ++e)
                    edge << f.ring[(first + e) % n];
                // The inset of the first edge serves the whole run, since the edges of one street
                // share one width.
                const QPolygonF moved = geo::offsetLine(edge, inset[i]);
                // The lookup finds a piece here, because s is set above only after the same lookup
                // gave one.
                const Piece& piece = m_pieces[static_cast<size_t>(pieceAt(f.edgeLine[i], f.edgeAlong[i]))];
                // The face lies on the left of its own edges. Along the line that holds when the
                // edge runs forward, and a piece named in the reverse direction swaps the sides:
                // forward on a reversed piece puts the block on the right.
                runs.push_back({s, f.edgeForward[i] != piece.reversed, moved});
            }
            k = j + 1;
        }
        // The widest street is served first and so gets the corners, as boxes already placed keep
        // later ones out. The stable sort leaves streets of equal width in ring order.
        std::stable_sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
            return m_plan.streets[static_cast<size_t>(a.street)].width >
                   m_plan.streets[static_cast<size_t>(b.street)].width;
        });
        // Street ids count from 1, while run.street is an index from 0.
        if (!runs.empty())
            block.street = runs.front().street + 1;

        Random br = r.fork(static_cast<std::uint64_t>(blockIndex));
        const StyleRule rule = styleRule(block.style);
        std::vector<Box> placed;
        // The list of placed boxes is shared by all runs of the block, which keeps houses on two
        // streets from overlapping at a corner.
        for (const Run& run : runs)
            placeLots(run.street, run.left, run.frontage, ring, rule, br, blockIndex, block, placed);
        m_plan.blocks.push_back(std::move(block));
    }
    number();
}

bool Planner::crossesStreet(const QPolygonF& ring) const
{
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i)
        if (!m_streetGrid.crossings(ring[i], ring[(i + 1) % n]).empty())
            return true;
    return false;
}

// Walks along the frontage and sets one house per lot, up to three tries at each spot. The draws
// come from one generator in a fixed order, so a draw added or removed here changes the lots that
// follow in the block.
void Planner::placeLots(int street, bool left, const QPolygonF& frontage, const QPolygonF& ring,
                        const StyleRule& rule, Random& r, int blockIndex, Block& block,
                        std::vector<Box>& placed)
{
    const double total = geo::length(frontage);
    const Street& st = m_plan.streets[static_cast<size_t>(street)];
    double s = r.uniform(0.5, 3);
    // Goes on while the smallest lot tried below still fits: with lotMin 20 it stops when less
    // than 12 is left.
    while (s + rule.lotMin * 0.6 <= total) {
        double w = r.uniform(rule.lotMin, rule.lotMax);
        if (s + w > total)
            w = total - s;
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            // The tries get narrower. With lotMin 20 and a drawn width of 30 they are 30, 21 and
            // 12, the last with less depth as well.
            const double lot = attempt == 0 ? w : attempt == 1 ? w * 0.7 : rule.lotMin * 0.6;
            if (s + lot > total)
                continue;
            QPointF t;
            const QPointF p = geo::pointAt(frontage, s + lot / 2, &t);
            const QPointF inward = leftOf(t);
            const double frontWidth = std::max(6.0, lot - r.uniform(rule.gapMin, rule.gapMax));
            double depth = r.uniform(rule.depthMin, rule.depthMax) * (attempt == 2 ? 0.8 : 1.0);
            const double setback = r.uniform(rule.setbackMin, rule.setbackMax);
            Lot l;
            l.street = st.id;
            l.block = blockIndex;
            // One draw picks the shape. With 15 and 30 percent, 0 to 14 means a courtyard, 15 to
            // 44 a wing, the rest a plain house. A courtyard draw on a front under 30 falls
            // through to the wing if the front is at least 12.
            const int shape = r.below(100);
            double wingDepth = 0;
            if (shape < rule.courtPercent && frontWidth >= 30) {
                l.shape = BuildingShape::Courtyard;
                depth = std::min(frontWidth, r.uniform(22, 34));
                l.wing = r.uniform(8, 11);
            } else if (shape < rule.courtPercent + rule.wingPercent && frontWidth >= 12) {
                l.shape = BuildingShape::Wing;
                l.wing = frontWidth * r.uniform(0.3, 0.45);
                wingDepth = depth * r.uniform(0.6, 1.2);
                l.wingSide = r.percent(50) ? 1 : -1;
            }
            l.wingDepth = wingDepth;
            // The box covers house and wing together, its front edge at the setback. Setback 4,
            // depth 12 and wing 8 give halfV 10 and a centre 14 from the frontage, so it reaches
            // from 4 to 24.
            Box b;
            b.u = t;
            b.halfU = frontWidth / 2;
            b.halfV = (depth + wingDepth) / 2;
            b.centre = p + inward * (setback + b.halfV);
            if (!geo::boxInside(b, ring, 0.5))
                continue;
            bool clash = false;
            for (const Box& other : placed)
                if (other.overlaps(b, rule.margin)) {
                    clash = true;
                    break;
                }
            if (clash)
                continue;
            // The position is taken along the whole street line, not this frontage, because
            // number() compares lots from different blocks.
            l.building = b;
            l.along = geo::project(st.line, p).along;
            l.number = left ? 1 : 2; // the side, until numbered
            placed.push_back(b);
            block.lots.push_back(static_cast<int>(m_plan.lots.size()));
            m_plan.lots.push_back(l);
            s += lot;
            done = true;
        }
        // Where no try fits, the walk moves on a little and draws afresh. Both steps are forward,
        // so the loop ends.
        if (!done)
            s += 4;
    }
}

// Reads the side mark 1 or 2 left by placeLots() and then overwrites it with the house number. It
// can therefore run only once: on a second run a lot numbered 3 would count as a right-hand one.
void Planner::number()
{
    std::vector<std::vector<int>> sides(2 * m_plan.streets.size());
    for (size_t i = 0; i < m_plan.lots.size(); ++i) {
        const Lot& l = m_plan.lots[i];
        // Two lists per street, left before right: street id 3 uses lists 4 and 5.
        sides[2 * static_cast<size_t>(l.street - 1) + (l.number == 1 ? 0 : 1)].push_back(static_cast<int>(i));
    }
    for (size_t k = 0; k < sides.size(); ++k) {
        std::vector<int>& lots = sides[k];
        std::stable_sort(lots.begin(), lots.end(), [&](int a, int b) {
            return m_plan.lots[static_cast<size_t>(a)].along < m_plan.lots[static_cast<size_t>(b)].along;
        });
        const bool odd = k % 2 == 0;
        // Positions 0, 1, 2 become 1, 3, 5 on the left and 2, 4, 6 on the right, without gaps.
        for (size_t n = 0; n < lots.size(); ++n)
            m_plan.lots[static_cast<size_t>(lots[n])].number = static_cast<int>(odd ? 2 * n + 1 : 2 * n + 2);
        Street& s = m_plan.streets[k / 2];
        (odd ? s.oddHouses : s.evenHouses) = static_cast<int>(lots.size());
    }
}

} // namespace tl::demo::layout::plan
