// The type-ahead of the result lists: typed characters gather in one buffer and the list jumps to the
// rows whose name begins with them. Logic only: each list's grid hands in the typed character and shows
// the outcome with its own indicator, read timer and card trees.
#pragma once

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tl {

// One for the whole program: the four result lists share the buffer and the last hit, so typing in one
// list goes on from where the previous one stopped unless leaving that list reset it.
struct TypeAheadShared {
    static constexpr int kSearchedLength = 9; // a longer buffer is shown but no longer searched
    static constexpr int kMaxLength = 15;

    QString buffer;        // TypeAheadBuffer: the characters typed so far, in upper case
    int foundColumn = -1;  // TypeAheadFoundCell: the cell of the last hit; (-1, -1) is none
    int foundRow = -1;

    bool hasFoundCell() const { return foundRow >= 0; }
    void forgetFoundCell() { foundColumn = foundRow = -1; }
};

// One per grid: the grid's own remembered hit, where its search for the next hit starts.
struct TypeAheadGridMemory {
    int rememberedHit = -1; // -1: none, the next search starts at the first row
};

// The list searched: the first row at or after `from` whose name, in upper case, starts with
// `upperPrefix`, or -1. The search pattern is the buffer + "*", compared without regard to letter case;
// the buffer is already upper case and '*' is never taken into it, so a prefix test is the whole match.
using TypeAheadFinder = std::function<int(int from, const QString& upperPrefix)>;

// A finder over plain texts (small lists, tests); the texts are put in upper case once, here.
TypeAheadFinder finderOver(const QStringList& texts);

// What one typed character does to a grid and its indicator.
struct TypeAheadOutcome {
    enum class Indicator {
        Hide,  // the character is not taken: the buffer is emptied, the label emptied, the panel hidden
        Keep,  // the panel stays as it is, shown or hidden
        Place, // place the panel by the current row (typeAheadIndicatorPosition), show it, start the
               // list's read timer
    };
    Indicator indicator = Indicator::Keep;
    int currentRow = -1;           // the row to make current (often the one it was)
    std::optional<QString> label;  // the new text of the label (Label_First_Keys); none: leave it
    std::optional<bool> fullMark;  // Small_Image_2 shown or hidden; none: leave it
};

// Whether the type-ahead takes ch, by its Windows-1251 code: backspace, " % & ' ( ) + , - . /, the digits,
// the Latin letters and the Cyrillic letters А..я. Everything else ends the type-ahead, among them the
// blank, ! # $ * : ; ? @ and Ё, ё (168, 184), and any character without a Windows-1251 code.
bool isTakenByTypeAhead(QChar ch);

// The type-ahead for one typed character ch (backspace is QChar(8)) in a grid whose current row is
// currentRow. Updates the shared buffer and found cell and the grid's remembered hit.
TypeAheadOutcome typeAhead(QChar ch, int currentRow, TypeAheadShared& shared, TypeAheadGridMemory& grid,
                           const TypeAheadFinder& find);

// The indicator panel's top-left for the rectangle of column 0 of the current row: right-aligned with the
// cell, above the row, or below it when the row is within 50 pixels of the top.
QPoint typeAheadIndicatorPosition(const QRect& cell);

} // namespace tl
