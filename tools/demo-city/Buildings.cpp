/*
 * Draws the outlines of a planned city's buildings and gives the addressed houses a point each.
 * Blocks are taken one at a time: the planned houses claim their ground first, then lettered
 * neighbours and sheds are set around them, then unnumbered buildings fill what is left. One list
 * of placed boxes goes through these steps, and a new box is tested against it before it joins.
 * Each block draws from its own fork of the random source, numbered by the block's index. The
 * result is moved out at the end, so a builder serves for one run.
 */
#include "Buildings.h"

#include "core/Text.h"
#include "Directory.h"
#include "directory/StreetKey.h"
#include "Random.h"

#include <algorithm>
#include <cmath>

namespace tl::demo::layout {

using geo::Box;
using geo::dot;
using geo::norm;
using geo::unit;

namespace {

// A rectangle in the frame of a box, from (u0, v0) to (u1, v1), counter-clockwise.
QPolygonF rectangleIn(const Box& b, double u0, double v0, double u1, double v1)
{
    return QPolygonF{b.at(u0, v0), b.at(u1, v0), b.at(u1, v1), b.at(u0, v1)};
}

Box boxIn(const Box& frame, double u0, double v0, double u1, double v1)
{
    Box b;
    b.u = frame.u;
    b.halfU = (u1 - u0) / 2;
    b.halfV = (v1 - v0) / 2;
    b.centre = frame.at((u0 + u1) / 2, (v0 + v1) / 2);
    return b;
}

class Builder {
public:
    Builder(const CityPlan& plan, const std::vector<OwnCityStreet>& streets, Random random)
        : m_plan(plan), m_random(random)
    {
        // The lettered keys of each house, in a fixed order.
        for (const OwnCityStreet& s : streets)
            for (const OwnCityStreet::House& h : s.houses) {
                // A house without a letter makes no entry, so a failed lookup later means that
                // there are no lettered neighbours to place.
                if (trimBlanks(h.letter).isEmpty())
                    continue;
                const QString key = houseNumberKey(h.number, h.letter);
                QStringList& keys = m_letters[{s.id, h.number}];
                if (!keys.contains(key))
                    keys << key;
            }
        // Spots are dealt out in this order, so sorting keeps the layout independent of the order
        // in which the houses were listed.
        for (QStringList& keys : m_letters)
            keys.sort();
    }

    CityBuildings run()
    {
        for (size_t b = 0; b < m_plan.blocks.size(); ++b) {
            Random r = m_random.fork(b);
            block(m_plan.blocks[b], r);
        }
        for (const Box& station : m_plan.stations)
            add(station.ring(), {}, 0, QStringLiteral("0"));
        return std::move(m_out);
    }

private:
    void add(const QPolygonF& outer, std::vector<QPolygonF> holes, int street, const QString& number)
    {
        m_out.buildings.push_back({outer, std::move(holes), street, number});
    }

    // skip is a position in placed that the overlap test leaves out, for a box set beside its own
    // house; -1 tests against the whole list.
    bool fits(const Box& b, const QPolygonF& ring, const std::vector<Box>& placed, double margin,
              int skip = -1) const
    {
        if (!geo::boxInside(b, ring, 0.5))
            return false;
        for (size_t i = 0; i < placed.size(); ++i)
            if (static_cast<int>(i) != skip && placed[i].overlaps(b, margin))
                return false;
        return true;
    }

    void block(const Block& block, Random& r)
    {
        std::vector<Box> placed;
        // The planned houses go in before anything else is placed, so a lettered house cannot take
        // the ground of a later lot. Lot k stands at placed[k], which house() relies on for skip;
        // further boxes are appended, so this stays true.
        for (const int i : block.lots)
            placed.push_back(m_plan.lots[static_cast<size_t>(i)].building);
        for (size_t k = 0; k < block.lots.size(); ++k) {
            const Lot& lot = m_plan.lots[static_cast<size_t>(block.lots[k])];
            house(lot, block, static_cast<int>(k), placed, r);
        }
        fill(block, placed, r);
    }

    // The numbered house and its lettered neighbours.
    void house(const Lot& lot, const Block& block, int index, std::vector<Box>& placed, Random& r)
    {
        const Box& b = lot.building;
        const double hu = b.halfU, hv = b.halfV;
        const double front = 2 * hv - lot.wingDepth; // depth of the part along the street
        const QString number = QString::number(lot.number);
        const auto found = m_letters.constFind({lot.street, lot.number});
        const QStringList letters = found == m_letters.cend() ? QStringList() : *found;

        // Lettered houses behind this one, in rows across the lot, or beside it; each where it fits.
        std::vector<Box> behind;
        QStringList placedLetters, rest;
        if (!letters.isEmpty()) {
            const int k = static_cast<int>(letters.size());
            const double gap = 2;
            // Up to three houses share the width of the main one: 24 wide with two letters gives
            // 24 / 2 - 2 = 10, and with five letters 24 / 3 - 2 = 6.
            const double width = std::clamp(2 * hu / std::min(k, 3) - gap, 4.5, 12.0);
            const double depth = r.uniform(6, 9);
            std::vector<std::pair<double, double>> spots; // lower corners in the lot's frame
            // Four rows behind the house are listed first, then two places on either side, and
            // they are tried in that order. A row may reach 3 past the edge of the house.
            for (int row = 0; row < 4; ++row)
                for (double u0 = -hu; u0 + width <= hu + 3; u0 += width + gap)
                    spots.push_back({u0, hv + 3 + row * (depth + gap)});
            for (const double v0 : {-hv, -hv + depth + gap}) {
                spots.push_back({hu + gap, v0});
                spots.push_back({-hu - gap - width, v0});
            }
            // Not reset between letters: the boxes here have one size and placed only grows, so a
            // spot refused once would be refused again.
            size_t next = 0;
            for (const QString& key : letters) {
                bool done = false;
                for (; next < spots.size() && !done; ++next) {
                    const auto [u0, v0] = spots[next];
                    const Box box = boxIn(b, u0, v0, u0 + width, v0 + depth);
                    if (!fits(box, block.ring, placed, 1.5, index))
                        continue;
                    behind.push_back(box);
                    placed.push_back(box);
                    placedLetters << key;
                    done = true;
                }
                if (!done)
                    rest << key;
            }
        }

        if (!rest.isEmpty()) {
            // No room left: the house is built as a row of sections, the first with the number.
            const int k = static_cast<int>(rest.size()) + 1;
            // With halfU 12 and two letters left over, three sections of 8 start at -12, -4 and 4.
            // They take up just the front part, without the wing depth.
            const double width = 2 * hu / k;
            for (int j = 0; j < k; ++j) {
                const double u0 = -hu + j * width;
                const QString key = j == 0 ? number : rest[j - 1];
                add(rectangleIn(b, u0, -hv, u0 + width, -hv + front), {}, lot.street, key);
                m_out.houses.insert({lot.street, key}, b.at(u0 + width / 2, -hv + front / 2));
            }
        }
        // behind and placedLetters grow together, so index j means the same house in both.
        for (size_t j = 0; j < behind.size(); ++j) {
            add(behind[j].ring(), {}, lot.street, placedLetters[static_cast<qsizetype>(j)]);
            m_out.houses.insert({lot.street, placedLetters[static_cast<qsizetype>(j)]}, behind[j].centre);
        }
        // The sections already stand for the numbered house; going on would draw it a second time
        // over them.
        if (!rest.isEmpty())
            return;

        switch (lot.shape) {
        case BuildingShape::Plain:
            add(b.ring(), {}, lot.street, number);
            break;
        case BuildingShape::Wing: {
            const double w = lot.wing;
            QPolygonF ring;
            // The outline is an L: full depth for a width of w at one end, and the front part
            // alone for the rest. A wingSide above zero puts the wing at the positive end of u.
            if (lot.wingSide > 0)
                ring = {b.at(-hu, -hv),
                        b.at(hu, -hv),
                        b.at(hu, hv),
                        b.at(hu - w, hv),
                        b.at(hu - w, -hv + front),
                        b.at(-hu, -hv + front)};
            else
                ring = {b.at(-hu, -hv),    b.at(hu, -hv), b.at(hu, -hv + front), b.at(-hu + w, -hv + front),
                        b.at(-hu + w, hv), b.at(-hu, hv)};
            add(ring, {}, lot.street, number);
            break;
        }
        case BuildingShape::Courtyard: {
            const double w = lot.wing;
            QPolygonF hole = rectangleIn(b, -hu + w, -hv + w, hu - w, hv - w);
            // The hole is inset by the wing's width on all four sides and reversed, so that it
            // runs against the outer ring. The address point sits in the middle of the front wing,
            // because the centre lies in the yard.
            add(b.ring(), {geo::reversed(hole)}, lot.street, number);
            m_out.houses.insert({lot.street, number}, b.at(0, -hv + w / 2));
            break;
        }
        }
        if (lot.shape != BuildingShape::Courtyard)
            m_out.houses.insert({lot.street, number}, b.at(0, -hv + front / 2));
        // Sheds, bath-houses and garages in the yards of small houses.
        if (block.style == BlockStyle::Private && behind.empty()) {
            // A failed draw ends the loop, so a second shed needs both draws: with yards at 1, 90
            // and then 50 in a hundred, or 45 together. A shed that does not fit is dropped
            // without ending the loop.
            for (const int chance : {90, 50}) {
                if (!r.percent(static_cast<int>(chance * m_plan.yards)))
                    break;
                const double w = r.uniform(3.5, 7), d = r.uniform(3.5, 6);
                const double u = r.uniform(-hu + w / 2, hu - w / 2);
                const double v = hv + r.uniform(2.5, 12);
                const Box shed = boxIn(b, u - w / 2, v, u + w / 2, v + d);
                if (fits(shed, block.ring, placed, 1.5)) {
                    placed.push_back(shed);
                    add(shed.ring(), {}, lot.street, unnumbered(r));
                }
            }
        }
    }

    static QString unnumbered(Random& r)
    {
        const int k = r.below(100);
        return k < 2 ? QStringLiteral("0 б/") : k < 3 ? QStringLiteral("0  у") : QStringLiteral("0");
    }

    // Buildings set back from the streets, on a grid turned to the block's longest edge.
    void fill(const Block& block, std::vector<Box>& placed, Random& r)
    {
        const QPolygonF& ring = block.ring;
        const qsizetype n = ring.size();
        QPointF u(1, 0);
        double longest = -1;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF d = ring[(i + 1) % n] - ring[i];
            if (norm(d) > longest) {
                longest = norm(d);
                u = unit(d);
            }
        }
        const QPointF v = geo::leftOf(u);
        const QPointF o = ring.front();
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        // Finds the block's extent in the turned frame, measured from its first vertex. The grid
        // covers this whole rectangle, and places outside the ring are refused by fits().
        for (const QPointF& p : ring) {
            u0 = std::min(u0, dot(p - o, u));
            u1 = std::max(u1, dot(p - o, u));
            v0 = std::min(v0, dot(p - o, v));
            v1 = std::max(v1, dot(p - o, v));
        }
        // Passes over the block: the bigger buildings first, then the small ones between them.
        struct Kind {
            double stepU, stepV;
            int chance;
            double wMin, wMax, dMin, dMax, margin;
        };
        std::vector<Kind> passes;
        switch (block.style) {
        case BlockStyle::Centre:
            passes = {{30, 26, 60, 10, 24, 8, 14, 3}, {16, 14, 45, 5, 9, 4, 7, 1.5}};
            break;
        case BlockStyle::Flats:
            // Buildings of 36 to 80 by 11 to 14 are tried on a grid of 64 by 40, then small ones
            // on 26 by 22. Small ones placed first would take the room the big ones need.
            passes = {{64, 40, 85, 36, 80, 11, 14, 8}, {26, 22, 50, 6, 18, 5, 9, 3}};
            break;
        case BlockStyle::Works:
            passes = {{55, 45, 75, 18, 50, 14, 36, 5}, {22, 20, 40, 6, 14, 5, 10, 3}};
            break;
        case BlockStyle::Private:
            passes = {{20, 18, 50, 4, 9, 3.5, 7, 1.5}};
            break;
        }
        for (const Kind& kind : passes) {
            for (double a = u0 + kind.stepU / 2; a < u1; a += kind.stepU) {
                for (double c = v0 + kind.stepV / 2; c < v1; c += kind.stepV) {
                    if (!r.percent(static_cast<int>(kind.chance * m_plan.yards)))
                        continue;
                    Box b;
                    b.u = u;
                    b.halfU = r.uniform(kind.wMin, kind.wMax) / 2;
                    b.halfV = r.uniform(kind.dMin, kind.dMax) / 2;
                    // Shifts the centre by up to a fifth of the step either way, 6 for a step of
                    // 30. Neighbours can then come too close, which fits() catches below.
                    b.centre = o + u * (a + r.uniform(-0.2, 0.2) * kind.stepU) +
                               v * (c + r.uniform(-0.2, 0.2) * kind.stepV);
                    if (block.style == BlockStyle::Flats && r.percent(30))
                        std::swap(b.halfU, b.halfV);
                    if (!fits(b, ring, placed, kind.margin))
                        continue;
                    placed.push_back(b);
                    add(b.ring(), {}, block.street, unnumbered(r));
                }
            }
        }
    }

    // Held by reference, so the plan must outlive the builder, as it does in buildCity().
    const CityPlan& m_plan;
    Random m_random;
    QHash<QPair<int, int>, QStringList> m_letters;
    CityBuildings m_out;
};

} // namespace

CityBuildings buildCity(const CityPlan& plan, const std::vector<OwnCityStreet>& streets, Random random)
{
    return Builder(plan, streets, random).run();
}

} // namespace tl::demo::layout
