#include "directory/TypeAhead.h"

#include "core/Text.h"

#include <algorithm>

namespace tl {

namespace {

constexpr QChar kBackspace(8);
// Every list searches its name column, column 0.
constexpr int kNameColumn = 0;

bool isTakenCode(unsigned char c)
{
    return c == 8                      // backspace
        || c == 34                     // "
        || (c >= 37 && c <= 41)        // % & ' ( )
        || (c >= 43 && c <= 47)        // + , - . /
        || (c >= 48 && c <= 57)        // digits
        || (c >= 65 && c <= 90)        // A-Z
        || (c >= 97 && c <= 122)       // a-z
        || c >= 192;                   // А..я
}

} // namespace

TypeAheadFinder finderOver(const QStringList& texts)
{
    QStringList upper;
    upper.reserve(texts.size());
    for (const QString& text : texts)
        upper << upperCase(text);
    return [upper = std::move(upper)](int from, const QString& upperPrefix) {
        for (int row = std::max(from, 0); row < upper.size(); ++row) {
            if (upper[row].startsWith(upperPrefix))
                return row;
        }
        return -1;
    };
}

bool isTakenByTypeAhead(QChar ch)
{
    // A character outside the code page encodes as '?', which is not taken.
    const QByteArray code = toCp1251(QStringView(&ch, 1));
    return isTakenCode(static_cast<unsigned char>(code[0]));
}

TypeAheadOutcome typeAhead(QChar ch, int currentRow, TypeAheadShared& shared, TypeAheadGridMemory& grid,
                           const TypeAheadFinder& find)
{
    using Indicator = TypeAheadOutcome::Indicator;
    TypeAheadOutcome out;
    out.currentRow = currentRow;

    if (!isTakenByTypeAhead(ch)) {
        shared.buffer.clear();
        out.label = QString();
        out.indicator = Indicator::Hide;
        return out;
    }

    const int foundBefore = shared.foundRow;
    const int startRow = currentRow;

    // The label always ends up showing the buffer: the grid handlers that empty the buffer while the
    // indicator is shown empty the label with it, so "append to the label" and "show the buffer in the
    // label" give the same text.
    if (ch == kBackspace) {
        if (!shared.buffer.isEmpty()) {
            shared.buffer.chop(1);
            out.label = shared.buffer;
            out.fullMark = false;
        }
    } else if (shared.buffer.size() > TypeAheadShared::kSearchedLength) {
        out.fullMark = true; // full: the character is refused and nothing else changes
    } else {
        shared.buffer = (shared.buffer + upperCase(QStringView(&ch, 1))).left(TypeAheadShared::kMaxLength);
        out.label = shared.buffer;
        out.fullMark = false;
    }

    // Nothing to search for, or a tenth character: shown but not searched.
    if (shared.buffer.isEmpty() || shared.buffer.size() > TypeAheadShared::kSearchedLength)
        return out;

    const QString& prefix = shared.buffer;

    // Is there a hit below the last one? The answer becomes the shared found cell. This search does not
    // touch the grid's remembered hit: when it hits, the search from the first row below replaces the
    // remembered hit anyway, and when it finds nothing the remembered hit of the earlier keys stays, so
    // that the search for the next hit goes on from there.
    const int below = find(shared.foundRow + 1, prefix);
    shared.foundRow = below;
    shared.foundColumn = below < 0 ? -1 : kNameColumn;

    if (below >= 0) {
        // Go to the first hit of the whole list, which the grid remembers.
        const int first = find(0, prefix);
        if (first >= 0)
            out.currentRow = first;
        grid.rememberedHit = first;
    }

    if (out.currentRow == startRow) {
        // Still on the row we started from: go on to the next hit after the remembered one (from the
        // first row when there is none). Its result, hit or none, is remembered.
        const int next = find(grid.rememberedHit + 1, prefix);
        if (next >= 0)
            out.currentRow = next;
        grid.rememberedHit = next;
    } else {
        out.fullMark = false;
    }

    // No new hit and the row has not moved: the character is taken back.
    if ((shared.foundRow == foundBefore || !shared.hasFoundCell()) && out.currentRow == startRow) {
        shared.buffer.chop(1);
        out.label = shared.buffer;
        out.fullMark = true;
        return out;
    }

    out.indicator = Indicator::Place;
    return out;
}

QPoint typeAheadIndicatorPosition(const QRect& cell)
{
    // The right edge is the first pixel after the cell (QRect::right() is the last one inside it); the
    // panel, 180 pixels wide, thus ends one pixel before the cell does.
    const int rightEdge = cell.x() + cell.width();
    return {rightEdge - 181, cell.top() > 50 ? cell.top() - 25 : cell.top() + 20};
}

} // namespace tl
