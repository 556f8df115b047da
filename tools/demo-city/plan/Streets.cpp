// The streets stage of the plan: the lines cut into named pieces, squares among them, each given a
// directory street by its kind and length, its width, its crossings and its labels; the stations.
#include "plan/Planner.h"

#include <algorithm>
#include <queue>

namespace tl::demo::layout::plan {

namespace {

// Labels in the longest runs between crossings, one for every 1.2 km or so, a fifth into the run
// as the text reads.
void labels(Street& s)
{
    // A street that name() left without a line stops here, as there is no direction to set text
    // along.
    if (s.line.size() < 2)
        return;
    // Neighbouring stops bound the runs, so the crossings must be in ascending order and measured
    // from the start of s.line, as name() leaves them.
    std::vector<double> stops{0};
    for (const double c : s.crossings)
        stops.push_back(c);
    stops.push_back(s.length);
    // Each label gets an equal window of the street. A length of 3000 rounds 2.5 up to 3 windows
    // of 1000; a street shorter than 1800 gets one.
    const int count = std::clamp(static_cast<int>(std::round(s.length / 1200)), 1, 8);
    for (int w = 0; w < count; ++w) {
        const double lo = s.length * w / count, hi = s.length * (w + 1) / count;
        double bestFrom = lo, bestTo = hi, best = -1;
        // Runs are clipped to the window before they are compared. In a window from 0 to 1000 with
        // crossings at 300 and 700, the run from 300 to 700 wins.
        for (size_t k = 1; k < stops.size(); ++k) {
            const double a = std::max(lo, stops[k - 1]), b = std::min(hi, stops[k]);
            if (b - a > best) {
                best = b - a;
                bestFrom = a;
                bestTo = b;
            }
        }
        QPointF t;
        geo::pointAt(s.line, (bestFrom + bestTo) / 2, &t);
        double angle = std::atan2(t.y(), t.x()) * 180 / kPi;
        // Text on a line heading left reads against the line, so its first fifth is counted from
        // the far end: in a run from 300 to 700 the label sits at 380 along the line, or at 620
        // against it.
        const bool along = angle > -90 && angle <= 90;
        const double at = along ? bestFrom + 0.2 * (bestTo - bestFrom) : bestTo - 0.2 * (bestTo - bestFrom);
        const QPointF p = geo::pointAt(s.line, at, &t);
        // The direction is taken again at the label itself, since a bend can make it differ from
        // the middle of the run. Folding it into -90 to 90 keeps the text upright: 170 becomes
        // -10.
        angle = std::atan2(t.y(), t.x()) * 180 / kPi;
        if (angle > 90)
            angle -= 180;
        else if (angle <= -90)
            angle += 180;
        s.labels.push_back({p, std::round(angle * 10) / 10});
    }
}

} // namespace

// Finds where other streets cross the piece, in ascending order and measured along the whole line,
// not from the start of the piece; name() subtracts p.s0 afterwards. Crossings within 1 of either
// end are left out, so a cut made at a crossing does not come back as a crossing of the two
// halves.
std::vector<double> Planner::streetCrossings(const Piece& p) const
{
    std::vector<double> out;
    const Line& l = m_lines[static_cast<size_t>(p.line)];
    const double total = lineLength(p.line);
    for (const auto& c : m_final->crossings(p.line)) {
        if (!m_lines[static_cast<size_t>(c.other)].street())
            continue;
        // A piece of a closed line may run on past the line's start, so each crossing is also
        // tried one lap later. On a ring of 1000, a piece from 900 to 1200 finds the crossing at
        // 50 as 1050.
        for (const double s : {c.along, c.along + total}) {
            if (!l.closed && s != c.along)
                continue;
            if (s > p.s0 + 1 && s < p.s1 - 1)
                out.push_back(s);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The class follows from the role of the line, except on a diameter, where the middle of the piece
// decides between avenue and outer road. Cutting such a piece can therefore change its class, so
// name() classifies the pieces only after all the cuts.
PieceClass Planner::classOf(const Piece& p) const
{
    const Line& l = m_lines[static_cast<size_t>(p.line)];
    switch (l.role) {
    case Role::Diameter: {
        const QPointF mid = geo::pointAt(l.points, (p.s0 + p.s1) / 2);
        const double outer = m_ringCount == 1 ? 0.6 : 0.66;
        return radial(mid) < outer ? PieceClass::InnerAvenue : PieceClass::OuterRoad;
    }
    case Role::Ring:
        return l.order == 0 ? PieceClass::InnerRing : PieceClass::OuterRing;
    case Role::Chord:
        return PieceClass::Chord;
    case Role::Embankment:
        return PieceClass::Embankment;
    default:
        return PieceClass::Local;
    }
}

QPolygonF Planner::pieceLine(const Piece& p) const
{
    const Line& l = m_lines[static_cast<size_t>(p.line)];
    return geo::subLine(l.path(), p.s0, p.s1);
}

void Planner::streets(Random r)
{
    // Inputs go in the order of m_lines, so line numbers in the arrangement are indices into
    // m_lines. Adding or reordering lines after this point would break that match.
    m_final = std::make_unique<geo::Arrangement>(inputs());

    // Loose ends past the roads they were drawn to are cut back.
    std::vector<double> from(m_lines.size(), 0), to(m_lines.size(), 0);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        to[i] = lineLength(static_cast<int>(i));
        if (l.closed)
            continue;
        const auto& c = m_final->crossings(static_cast<int>(i));
        // A road leaving the map ends at its edge, however shallow the angle it leaves at.
        for (const auto& x : c) {
            if (m_lines[static_cast<size_t>(x.other)].role != Role::Frame)
                continue;
            // A crossing with the frame in the first half of the line moves its start, one in the
            // second half its end.
            if (x.along < to[i] / 2)
                from[i] = std::max(from[i], x.along);
            else
                to[i] = std::min(to[i], x.along);
        }
        if (l.trim <= 0 || c.empty())
            continue;
        // An end is cut back only if its nearest crossing is within l.trim: with a trim of 60, a
        // first crossing at 40 moves the start to 40, while one at 90 leaves the stub alone.
        if (c.front().along <= l.trim)
            from[i] = std::max(from[i], c.front().along);
        if (to[i] - c.back().along <= l.trim)
            to[i] = std::min(to[i], c.back().along);
    }
    std::vector<Piece> pieces;
    for (Piece p : mainPieces()) {
        const Line& l = m_lines[static_cast<size_t>(p.line)];
        if (!l.closed) {
            p.s0 = std::max(p.s0, from[static_cast<size_t>(p.line)]);
            p.s1 = std::min(p.s1, to[static_cast<size_t>(p.line)]);
        }
        // Trimming can leave next to nothing of a piece, or even a negative length; both are
        // dropped here.
        if (p.s1 - p.s0 > 20)
            pieces.push_back(p);
    }
    for (size_t i = static_cast<size_t>(m_mainLineCount); i < m_lines.size(); ++i)
        if (m_lines[i].street())
            pieces.push_back({static_cast<int>(i), from[i], to[i]});

    // The order matters: squares are cut out first so that split() can pass over them when it cuts
    // at crossings, and split() brings the number of pieces to the number of names before name()
    // pairs them.
    const int wanted = static_cast<int>(m_names.size());
    squares(pieces, r, wanted);
    split(pieces, wanted);
    name(pieces);
}

// Turns one block of a local piece into a square, working outwards from the centre with some
// random variation. Each square makes three pieces out of one, hence the check that two more still
// fit within wanted.
void Planner::squares(std::vector<Piece>& pieces, Random& r, int wanted)
{
    int count = squareCount();
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (classOf(pieces[i]) == PieceClass::Local) {
            const QPointF mid = geo::pointAt(pieceLine(pieces[i]), (pieces[i].s1 - pieces[i].s0) / 2);
            order.push_back({radial(mid) + 0.25 * r.uniform(), i});
        }
    std::sort(order.begin(), order.end());
    // New pieces wait here because p refers into pieces and order holds its indices; adding to
    // pieces inside the loop could move them and leave p dangling.
    std::vector<Piece> added;
    std::vector<QPointF> squaresAt;
    for (const auto& [key, index] : order) {
        if (count == 0 || static_cast<int>(pieces.size() + added.size()) + 2 > wanted)
            break;
        Piece& p = pieces[index];
        const std::vector<double> c = streetCrossings(p);
        const double middle = (p.s0 + p.s1) / 2;
        int best = -1;
        // A block suits if it is 70 to 280 long and leaves at least 100 of street on both sides;
        // the one nearest the middle wins. On a piece from 0 to 600 with crossings at 150, 250 and
        // 480, both blocks qualify, and 250 to 480 is taken as its middle, 365, is closer to 300
        // than 200 is.
        for (size_t k = 1; k < c.size(); ++k) {
            const double l = c[k] - c[k - 1];
            if (l < 70 || l > 280 || c[k - 1] - p.s0 < 100 || p.s1 - c[k] < 100)
                continue;
            if (best < 0 ||
                std::abs((c[k] + c[k - 1]) / 2 - middle) <
                    std::abs((c[static_cast<size_t>(best)] + c[static_cast<size_t>(best) - 1]) / 2 - middle))
                best = static_cast<int>(k);
        }
        if (best < 0)
            continue;
        const double a = c[static_cast<size_t>(best) - 1], b = c[static_cast<size_t>(best)];
        // Squares stand apart.
        const QPointF at = geo::pointAt(m_lines[static_cast<size_t>(p.line)].path(), (a + b) / 2);
        bool alone = true;
        for (const QPointF& other : squaresAt)
            alone = alone && norm(other - at) > 0.12 * m_radius + 250;
        if (!alone)
            continue;
        squaresAt.push_back(at);
        added.push_back({p.line, a, b, true});
        // The far part needs the old p.s1, so it is stored before p is shortened to the part in
        // front of the square.
        added.push_back({p.line, b, p.s1});
        p.s1 = a;
        --count;
    }
    pieces.insert(pieces.end(), added.begin(), added.end());
}

void Planner::split(std::vector<Piece>& pieces, int wanted)
{
    // Three passes with a falling minimum length, so short streets appear only when longer halves
    // cannot supply enough pieces. Within a pass the longest piece is cut first, at the valid
    // crossing nearest its middle. On a piece from 0 to 500 with crossings at 100 and 240, the
    // first pass can only cut at 240, leaving 240 and 260.
    for (const double shortest : {220.0, 120.0, 40.0}) {
        std::priority_queue<std::pair<double, size_t>> queue;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (!pieces[i].square)
                queue.push({pieces[i].s1 - pieces[i].s0, i});
        while (static_cast<int>(pieces.size()) < wanted && !queue.empty()) {
            const size_t i = queue.top().second;
            queue.pop();
            Piece& p = pieces[i];
            const double middle = (p.s0 + p.s1) / 2;
            double cut = -1;
            for (const double c : streetCrossings(p))
                if (c - p.s0 >= shortest && p.s1 - c >= shortest &&
                    (cut < 0 || std::abs(c - middle) < std::abs(cut - middle)))
                    cut = c;
            // A piece with no usable crossing leaves the queue for this pass only; the next pass
            // queues it again with a smaller minimum.
            if (cut < 0)
                continue;
            Piece tail{p.line, cut, p.s1};
            p.s1 = cut;
            // Queued before the push, which may move the pieces and leave p dangling.
            queue.push({p.s1 - p.s0, i});
            pieces.push_back(tail);
            queue.push({tail.s1 - tail.s0, pieces.size() - 1});
        }
    }
    // A street whose name changes between two crossings, if need be.
    while (static_cast<int>(pieces.size()) < wanted) {
        size_t longest = 0;
        for (size_t i = 1; i < pieces.size(); ++i)
            if (pieces[i].s1 - pieces[i].s0 > pieces[longest].s1 - pieces[longest].s0)
                longest = i;
        Piece& p = pieces[longest];
        const double cut = (p.s0 + p.s1) / 2;
        Piece tail{p.line, cut, p.s1};
        p.s1 = cut;
        pieces.push_back(tail);
    }
    while (static_cast<int>(pieces.size()) > wanted) {
        // More pieces than streets: the shortest local pieces are left unnamed and undrawn.
        size_t shortest = pieces.size();
        // An index equal to pieces.size() means none found yet. Squares and main roads are spared
        // as long as a local piece remains; after that the last piece goes.
        for (size_t i = 0; i < pieces.size(); ++i)
            if (classOf(pieces[i]) == PieceClass::Local && !pieces[i].square &&
                (shortest == pieces.size() ||
                 pieces[i].s1 - pieces[i].s0 < pieces[shortest].s1 - pieces[shortest].s0))
                shortest = i;
        if (shortest == pieces.size())
            shortest = pieces.size() - 1;
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(shortest));
    }
}

// Being a square counts first, then the class of the road, and the kind of name only for local
// pieces. A chord that is given a lane's name is still 26 wide.
double Planner::widthOf(PieceClass c, StreetKind kind, bool square) const
{
    if (square)
        return 32;
    switch (c) {
    case PieceClass::InnerAvenue:
        return 30;
    case PieceClass::OuterRoad:
        return 22;
    case PieceClass::InnerRing:
    case PieceClass::OuterRing:
    case PieceClass::Chord:
        return 26;
    case PieceClass::Embankment:
        return 20;
    case PieceClass::Local:
        break;
    }
    switch (kind) {
    case StreetKind::Avenue:
        return 24;
    case StreetKind::Boulevard:
        return 28;
    case StreetKind::Highway:
        return 20;
    case StreetKind::Lane:
        return 10;
    case StreetKind::Square:
        return 32;
    case StreetKind::Street:
        break;
    }
    return 14;
}

// Works in two rounds: first each kind of name claims the pieces that suit it best, then the names
// of a kind are dealt out in directory order, the weightiest piece first. An id is the place of
// the name in m_names counted from 1, so street id sits at index id - 1.
void Planner::name(std::vector<Piece>& pieces)
{
    const int count = static_cast<int>(m_names.size());
    std::vector<std::vector<int>> idsOfKind(6);
    for (int id = 1; id <= count; ++id)
        idsOfKind[static_cast<size_t>(streetKindOf(m_names[id - 1]))].push_back(id);

    std::vector<int> kindOfPiece(pieces.size(), -1);
    std::vector<PieceClass> classes;
    std::vector<double> lengths, radii;
    for (const Piece& p : pieces) {
        classes.push_back(classOf(p));
        lengths.push_back(p.s1 - p.s0);
        radii.push_back(radial(geo::pointAt(pieceLine(p), (p.s1 - p.s0) / 2)));
    }
    // Gives a kind as many of the unclaimed pieces as it has names, highest score first. Claimed
    // pieces are out of reach of later calls, so the order of the calls below is a ranking of the
    // kinds. Equal scores keep the order of the pieces.
    const auto take = [&](StreetKind kind, const std::function<double(size_t)>& score) {
        std::vector<size_t> free;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (kindOfPiece[i] < 0)
                free.push_back(i);
        std::stable_sort(free.begin(), free.end(), [&](size_t a, size_t b) { return score(a) > score(b); });
        const size_t n = std::min(free.size(), idsOfKind[static_cast<size_t>(kind)].size());
        for (size_t k = 0; k < n; ++k)
            kindOfPiece[free[k]] = static_cast<int>(kind);
    };
    const auto is = [&](size_t i, PieceClass c) { return classes[i] == c; };
    // Real squares come first. If there are more square names than squares, the shortest local
    // pieces take the rest: one 80 long scores 999920, above one 200 long at 999800.
    take(StreetKind::Square, [&](size_t i) {
        return pieces[i].square ? 1e9 : is(i, PieceClass::Local) ? 1e6 - lengths[i] : -1e9;
    });
    // The steps of a million are far larger than a length, so the class decides first and length
    // only ranks pieces within a class. The avenue and boulevard scores work the same way.
    take(StreetKind::Highway, [&](size_t i) {
        return is(i, PieceClass::OuterRoad)                  ? 4e6 + lengths[i]
               : is(i, PieceClass::OuterRing)                ? 2e6 + lengths[i]
               : is(i, PieceClass::Local) && radii[i] > 0.55 ? 1e6 + lengths[i]
               : is(i, PieceClass::Local)                    ? lengths[i] * radii[i]
                                                             : lengths[i] / 10;
    });
    take(StreetKind::Avenue, [&](size_t i) {
        return is(i, PieceClass::InnerAvenue) ? 4e6 + lengths[i]
               : is(i, PieceClass::Chord)     ? 3e6 + lengths[i]
               : is(i, PieceClass::OuterRoad) ? 2e6 + lengths[i]
               : is(i, PieceClass::Local)     ? lengths[i]
                                              : 1e5 + lengths[i];
    });
    take(StreetKind::Boulevard, [&](size_t i) {
        return is(i, PieceClass::InnerRing)    ? 4e6 + lengths[i]
               : is(i, PieceClass::Embankment) ? 3e6 + lengths[i]
               : is(i, PieceClass::OuterRing)  ? 2e6 + lengths[i]
               : is(i, PieceClass::Local)      ? lengths[i]
                                               : 1e5 + lengths[i];
    });
    take(StreetKind::Lane, [&](size_t i) { return is(i, PieceClass::Local) ? 1e6 - lengths[i] : -1e9; });
    // With as many pieces as names, what is left matches the number of street names, so a constant
    // score will do.
    take(StreetKind::Street, [](size_t) { return 0.0; });

    m_plan.streets.resize(static_cast<size_t>(count));
    for (int k = 0; k < 6; ++k) {
        std::vector<size_t> mine;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (kindOfPiece[i] == k)
                mine.push_back(i);
        // Main roads count three times their length: a chord of 400 weighs 1200 and is named
        // before a local piece of 900.
        const auto weight = [&](size_t i) { return lengths[i] * (is(i, PieceClass::Local) ? 1 : 3); };
        std::stable_sort(mine.begin(), mine.end(), [&](size_t a, size_t b) { return weight(a) > weight(b); });
        const std::vector<int>& ids = idsOfKind[static_cast<size_t>(k)];
        for (size_t n = 0; n < mine.size() && n < ids.size(); ++n) {
            Piece& p = pieces[mine[n]];
            const int id = ids[n];
            Street& s = m_plan.streets[static_cast<size_t>(id - 1)];
            s.id = id;
            s.name = m_names[id - 1];
            s.kind = static_cast<StreetKind>(k);
            s.width = widthOf(classes[mine[n]], s.kind, p.square);
            QPolygonF line = pieceLine(p);
            std::vector<double> crossings;
            for (const double c : streetCrossings(p))
                crossings.push_back(c - p.s0);
            const double total = geo::length(line);
            // Numbers start at the end nearer the centre.
            if (norm(line.back() - m_plan.centre) < norm(line.front() - m_plan.centre)) {
                line = geo::reversed(line);
                p.reversed = true;
                // Turning the line mirrors the distances and with them their order, so the list is
                // reversed as well: 100 and 300 on a street of 500 become 400 and 200, then 200
                // and 400.
                for (double& c : crossings)
                    c = total - c;
                std::reverse(crossings.begin(), crossings.end());
            }
            s.line = line;
            s.length = total;
            s.crossings = std::move(crossings);
            p.street = id - 1;
        }
    }
    // Any street the pieces did not reach (fewer pieces than names cannot happen after split()).
    for (int id = 1; id <= count; ++id) {
        Street& s = m_plan.streets[static_cast<size_t>(id - 1)];
        if (s.id == 0) {
            s.id = id;
            s.name = m_names[id - 1];
            s.kind = streetKindOf(s.name);
        }
    }
    m_pieces = std::move(pieces);
    // Stations are tested against the lines and widths of the streets, so these must be filled in
    // first. The index by line that follows serves pieceAt() and is built from the final order of
    // m_pieces.
    stations();
    m_piecesOfLine.assign(m_lines.size(), {});
    for (size_t i = 0; i < m_pieces.size(); ++i)
        m_piecesOfLine[static_cast<size_t>(m_pieces[i].line)].push_back(static_cast<int>(i));
    for (Street& s : m_plan.streets)
        labels(s);
}

void Planner::stations()
{
    for (const Rail& rail : m_rails) {
        const Rail::Station& st = rail.station;
        if (st.length <= 0)
            continue;
        Box station;
        station.halfU = std::min(60.0, st.length / 5);
        station.halfV = 9;
        // Tries places for the building outwards from the middle of the station, 25 at a time to
        // either side, without letting it pass the station's ends. A length of 450 gives halfU =
        // 60 and so up to 150 each way. If every place is blocked, the station gets no building.
        for (int k = 0; 2 * k * 25 <= st.length - 2 * station.halfU; ++k) {
            for (const int sign : {1, -1}) {
                QPointF t;
                const QPointF p = geo::pointAt(rail.line, st.at + sign * k * 25, &t);
                station.u = t;
                station.centre = p + leftOf(t) * st.offset;
                bool clear = true;
                for (const Street& s : m_plan.streets) {
                    // Growing the box by half the street's width plus 3 lets the test use points
                    // on the centre line alone, taken every 2 along it. The comparison of bounds
                    // first skips streets that are nowhere near.
                    Box grown = station;
                    grown.halfU += s.width / 2 + 3;
                    grown.halfV += s.width / 2 + 3;
                    if (!s.line.boundingRect().intersects(grown.bounds()))
                        continue;
                    for (double a = 0; a <= s.length && clear; a += 2)
                        clear = !grown.contains(geo::pointAt(s.line, a));
                    if (!clear)
                        break;
                }
                if (clear) {
                    m_plan.stations.push_back(station);
                    // The break leaves only the loop over the sign; this value makes the outer
                    // condition fail too, and is small enough for 2 * k * 25 not to overflow.
                    k = 1 << 20;
                    break;
                }
            }
        }
    }
}

// Gives the index in m_pieces of the first piece that covers the position, or -1 where the line
// was trimmed or its piece dropped. The second test adds a lap for pieces that run past the start
// of a closed line. Works only once name() has filled m_piecesOfLine.
int Planner::pieceAt(int line, double along) const
{
    const double total = lineLength(line);
    for (const int i : m_piecesOfLine[static_cast<size_t>(line)]) {
        const Piece& p = m_pieces[static_cast<size_t>(i)];
        if ((along >= p.s0 && along <= p.s1) || (along + total >= p.s0 && along + total <= p.s1))
            return i;
    }
    return -1;
}

} // namespace tl::demo::layout::plan
