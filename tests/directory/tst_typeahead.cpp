// The type-ahead: which characters it takes, how one typed character moves the list and changes the
// buffer, the found cell, the grid's remembered hit and the indicator, and where the indicator goes.
#include "directory/TypeAhead.h"

#include <QTest>

using namespace tl;
using Indicator = TypeAheadOutcome::Indicator;

namespace {

// A small list in list order: two Latin names sharing a prefix, a lower-case name, three names with Б.
const QStringList kNames = {
    QStringLiteral("ALFA-TRADE"),        // 0
    QStringLiteral("ALFA-TRAVEL"),       // 1
    QStringLiteral("АПТЕКА №1"),         // 2
    QStringLiteral("банк \"Заря\""),     // 3
    QStringLiteral("БУКИНИСТ"),          // 4
    QStringLiteral("БУЛОЧНАЯ"),          // 5
    QStringLiteral("ВЕТЕРОК"),           // 6
};

// What the type-ahead keeps between two characters, seen from one grid.
struct State {
    // Held in capitals: a small б typed into an empty buffer leaves Б here, so the expected states
    // below are in capitals whatever case was typed.
    QString buffer;
    int found = -1;      // row of the shared found cell
    int remembered = -1; // the grid's remembered hit
    int row = 0;         // the grid's current row
};

// QCOMPARE compares whole states with it, so a row that gets the buffer right but the remembered
// hit wrong still fails.
bool operator==(const State& a, const State& b)
{
    return a.buffer == b.buffer && a.found == b.found && a.remembered == b.remembered && a.row == b.row;
}

// Small_Image_2 after the character.
enum class Mark { LeftAsItWas, Shown, Hidden };

constexpr QChar kBackspace(8);

// A grid on kNames with its indicator: it applies each outcome as the widget does.
struct Grid {
    explicit Grid(TypeAheadShared& shared) : shared(shared) {}

    TypeAheadShared& shared;
    TypeAheadGridMemory memory;
    int row = 0;
    QString label;
    bool fullMark = false;
    // Counts calls of the finder, which tells a character that was refused or merely stored from
    // one that was searched and found nothing.
    int searches = 0;
    TypeAheadFinder names = finderOver(kNames);

    // Plays one key through typeAhead and takes over what it returns. The current row is replaced
    // each time, while label and full mark are optional in the outcome: an absent value leaves the
    // old one, and a present but empty label clears it.
    TypeAheadOutcome type(QChar ch)
    {
        const auto counted = [this](int from, const QString& prefix) {
            ++searches;
            return names(from, prefix);
        };
        const TypeAheadOutcome out = typeAhead(ch, row, shared, memory, counted);
        row = out.currentRow;
        label = out.label.value_or(label);
        fullMark = out.fullMark.value_or(fullMark);
        return out;
    }

    // The order has to match the fields of State: the last three are plain ints, so a swap would
    // compile and compare the wrong things.
    State state() const { return {shared.buffer, shared.foundRow, memory.rememberedHit, row}; }
};

// Puts the grid and the shared part into a given state without typing. The grid keeps a reference
// to the shared part, which therefore has to outlive it. The full mark and the search count start
// at false and 0 whatever the state.
Grid gridAt(TypeAheadShared& shared, const State& s)
{
    shared.buffer = s.buffer;
    shared.foundRow = s.found;
    // Column and row of the found cell go together: both are -1 when there is none, else the
    // column is 0. oneCharacter checks the same pairing after the key.
    shared.foundColumn = s.found < 0 ? -1 : 0;
    Grid grid(shared);
    grid.memory.rememberedHit = s.remembered;
    grid.row = s.row;
    grid.label = s.buffer;
    return grid;
}

// QTest::toString allocates the text and QtTest frees it after printing, so nothing here may keep
// the pointer.
char* stateText(const State& s)
{
    return QTest::toString(QStringLiteral("buffer \"%1\", found %2, remembered %3, row %4")
                               .arg(s.buffer).arg(s.found).arg(s.remembered).arg(s.row));
}

} // namespace

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Mark)
Q_DECLARE_METATYPE(Indicator)

namespace QTest {
// Has to be declared before the first QCOMPARE of two states; with it a failure prints the buffer
// and the rows of both sides.
template <> char* toString(const State& s) { return stateText(s); }
}

// QtTest runs each slot once per row of the _data slot of the same name. Each row that types
// builds its own TypeAheadShared, so no row depends on an earlier one.
class TestTypeAhead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The numbers in the row names are Windows-1251 codes. The letters А to я fill 192 to 255
    // there, so Ё at 168 and ё at 184 fall outside the run and are refused although they are
    // letters.
    void characterTable_data()
    {
        QTest::addColumn<QChar>("ch");
        QTest::addColumn<bool>("taken");
        QTest::newRow("blank") << QChar(' ') << false;
        QTest::newRow("capital Ё (168)") << QChar(0x0401) << false;
        QTest::newRow("small ё (184)") << QChar(0x0451) << false;
        QTest::newRow("asterisk") << QChar('*') << false;
        QTest::newRow("exclamation mark") << QChar('!') << false;
        QTest::newRow("number sign") << QChar('#') << false;
        QTest::newRow("dollar sign") << QChar('$') << false;
        QTest::newRow("colon") << QChar(':') << false;
        QTest::newRow("semicolon") << QChar(';') << false;
        QTest::newRow("question mark") << QChar('?') << false;
        QTest::newRow("commercial at") << QChar('@') << false;
        // Code 91, right after Z at 90 and before a at 97: a single range from A to z would let it
        // through.
        QTest::newRow("square bracket, between the Latin ranges") << QChar('[') << false;
        QTest::newRow("grave accent, just before a") << QChar('`') << false;
        QTest::newRow("curly bracket, just after z") << QChar('{') << false;
        QTest::newRow("numero sign (185)") << QChar(0x2116) << false;
        QTest::newRow("Ukrainian І (178), a letter outside А..я") << QChar(0x0406) << false;
        QTest::newRow("Enter") << QChar('\r') << false;
        QTest::newRow("Escape") << QChar(27) << false;
        QTest::newRow("Tab") << QChar('\t') << false;
        QTest::newRow("outside the code page") << QChar(0x00DF) << false;
        QTest::newRow("backspace") << kBackspace << true;
        QTest::newRow("double quote") << QChar('"') << true;
        QTest::newRow("percent") << QChar('%') << true;
        QTest::newRow("ampersand") << QChar('&') << true;
        QTest::newRow("apostrophe") << QChar('\'') << true;
        QTest::newRow("opening bracket") << QChar('(') << true;
        QTest::newRow("closing bracket") << QChar(')') << true;
        QTest::newRow("plus") << QChar('+') << true;
        QTest::newRow("comma") << QChar(',') << true;
        QTest::newRow("minus") << QChar('-') << true;
        QTest::newRow("full stop") << QChar('.') << true;
        QTest::newRow("slash") << QChar('/') << true;
        QTest::newRow("digit 0") << QChar('0') << true;
        QTest::newRow("digit 9") << QChar('9') << true;
        QTest::newRow("Latin A") << QChar('A') << true;
        QTest::newRow("Latin Z") << QChar('Z') << true;
        QTest::newRow("Latin a") << QChar('a') << true;
        QTest::newRow("Latin z") << QChar('z') << true;
        QTest::newRow("Cyrillic А (192)") << QChar(0x0410) << true;
        QTest::newRow("Cyrillic Ж") << QChar(0x0416) << true;
        QTest::newRow("Cyrillic я (255)") << QChar(0x044F) << true;
    }

    // A character that is not taken ends the type-ahead whatever the state; a taken one never does.
    void characterTable()
    {
        QFETCH(QChar, ch);
        QFETCH(bool, taken);
        QCOMPARE(isTakenByTypeAhead(ch), taken);

        TypeAheadShared shared;
        // Two letters in the buffer matter for backspace: БУ shrinks to Б, which has hits at rows
        // 3 and 5 around the current 4, so the buffer stays filled. From a single letter it would
        // become empty, and the check for taken characters would fail.
        Grid grid = gridAt(shared, {QStringLiteral("БУ"), 4, 4, 4});
        const TypeAheadOutcome out = grid.type(ch);
        if (taken) {
            QVERIFY(out.indicator != Indicator::Hide);
            QVERIFY(!shared.buffer.isEmpty());
        } else {
            QCOMPARE(out.indicator, Indicator::Hide);
            QCOMPARE(grid.state(), (State{QString(), 4, 4, 4})); // the found cell stays
            QCOMPARE(grid.label, QString());
            QCOMPARE(grid.searches, 0);
        }
    }

    void oneCharacter_data()
    {
        QTest::addColumn<State>("before");
        QTest::addColumn<QChar>("ch");
        QTest::addColumn<State>("after");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<Indicator>("indicator");
        QTest::addColumn<bool>("searched");

        const QChar be(0x0431), u(0x0443), ka(0x043A), shcha(0x0449), en(0x043D), yery(0x044B);
        const QString B = QStringLiteral("Б"), BU = QStringLiteral("БУ");

        // With no found cell the search starts at row 0 and meets банк at row 3, which becomes
        // found cell, remembered hit and current row alike. The stored capital against the
        // small-letter name shows that case is ignored.
        QTest::newRow("first letter jumps to the first name with it, small letter for a small name")
            << State{{}, -1, -1, 6} << be << State{B, 3, 3, 3} << Mark::Hidden << Indicator::Place << true;
        QTest::newRow("small Latin letter finds a capital name")
            << State{{}, -1, -1, 6} << QChar('a') << State{"A", 0, 0, 0} << Mark::Hidden << Indicator::Place
            << true;
        QTest::newRow("next letter narrows to a later name")
            << State{B, 3, 3, 3} << u << State{BU, 4, 4, 4} << Mark::Hidden << Indicator::Place << true;
        QTest::newRow("hyphen is searched like a letter")
            << State{"ALFA", 0, 0, 0} << QChar('-') << State{"ALFA-", 1, 1, 1} << Mark::Hidden
            << Indicator::Place << true;
        // Found cell and list part here: the search from the top stops at row 3, but the list
        // already stands there, so it goes on to the next Б at row 4.
        QTest::newRow("letter typed on its own first hit moves on to the next hit")
            << State{{}, -1, -1, 3} << be << State{B, 3, 4, 4} << Mark::Hidden << Indicator::Place << true;
        // Below the found cell 4 the next Б is row 5, which becomes the new found cell. The first
        // hit from the top is 3, not the current 4, so the list goes back there.
        QTest::newRow("a hit further down sends the list back to the first hit")
            << State{{}, 4, 3, 4} << be << State{B, 5, 3, 3} << Mark::Hidden << Indicator::Place << true;
        // No Б follows row 5, so the found cell drops to -1. The remembered hit is 3, and the next
        // Б after it is row 4.
        QTest::newRow("nothing below the found cell: the search goes on after the remembered hit")
            << State{{}, 5, 3, 3} << be << State{B, -1, 4, 4} << Mark::Hidden << Indicator::Place << true;
        QTest::newRow("found cell left by a longer list: the search starts over")
            << State{{}, 40, -1, 6} << be << State{B, -1, 3, 3} << Mark::Hidden << Indicator::Place << true;
        // БУК matches row 4, but the search looks below it and finds nothing. The letter is
        // dropped, and found cell and remembered hit are cleared to -1 while the list stays where
        // it is.
        QTest::newRow("letter matching only the current name is taken back")
            << State{BU, 4, 4, 4} << ka << State{BU, -1, -1, 4} << Mark::Shown << Indicator::Keep << true;
        QTest::newRow("letter matching no name is taken back")
            << State{{}, -1, -1, 6} << shcha << State{{}, -1, -1, 6} << Mark::Shown << Indicator::Keep << true;
        QTest::newRow("backspace searches the shorter buffer and moves on")
            << State{"БУК", 4, 4, 4} << kBackspace << State{BU, 5, 5, 5} << Mark::Hidden << Indicator::Place
            << true;
        // БУ has no hit below row 5, so the step that takes back a refused letter takes one here
        // too: БУЛ, then БУ, then Б.
        QTest::newRow("backspace that finds nothing new drops one more character")
            << State{"БУЛ", 5, 5, 5} << kBackspace << State{B, -1, -1, 5} << Mark::Shown << Indicator::Keep
            << true;
        QTest::newRow("backspace of the only character empties the label, indicator left as it is")
            << State{B, 3, 3, 3} << kBackspace << State{{}, 3, 3, 3} << Mark::Hidden << Indicator::Keep
            << false;
        QTest::newRow("backspace with an empty buffer changes nothing")
            << State{{}, 3, 3, 3} << kBackspace << State{{}, 3, 3, 3} << Mark::LeftAsItWas << Indicator::Keep
            << false;
        // The nine letters of КАРТОФЕЛЬ and one more make ten, the most the buffer holds. No name
        // matches, yet the letter stays, because no search runs that could refuse it.
        QTest::newRow("tenth character is shown but not searched")
            << State{"КАРТОФЕЛЬ", 3, 3, 3} << en << State{"КАРТОФЕЛЬН", 3, 3, 3} << Mark::Hidden
            << Indicator::Keep << false;
        QTest::newRow("eleventh character only shows the full mark")
            << State{"КАРТОФЕЛЬН", 3, 3, 3} << yery << State{"КАРТОФЕЛЬН", 3, 3, 3} << Mark::Shown
            << Indicator::Keep << false;
        QTest::newRow("backspace from a full buffer searches again")
            << State{"КАРТОФЕЛЬН", 3, 3, 3} << kBackspace << State{"КАРТОФЕЛ", -1, -1, 3} << Mark::Shown
            << Indicator::Keep << true;
        QTest::newRow("blank ends the type-ahead and keeps the found cell")
            << State{BU, 4, 4, 4} << QChar(' ') << State{{}, 4, 4, 4} << Mark::LeftAsItWas << Indicator::Hide
            << false;
    }

    void oneCharacter()
    {
        QFETCH(State, before);
        QFETCH(QChar, ch);
        QFETCH(State, after);
        QFETCH(Mark, mark);
        QFETCH(Indicator, indicator);
        QFETCH(bool, searched);

        TypeAheadShared shared;
        Grid grid = gridAt(shared, before);
        const TypeAheadOutcome out = grid.type(ch);

        QCOMPARE(grid.state(), after);
        QCOMPARE(shared.foundColumn, shared.foundRow < 0 ? -1 : 0);
        QCOMPARE(grid.label, after.buffer); // the label shows the buffer
        QCOMPARE(out.fullMark.has_value(), mark != Mark::LeftAsItWas);
        if (out.fullMark)
            QCOMPARE(*out.fullMark, mark == Mark::Shown);
        QCOMPARE(out.indicator, indicator);
        QCOMPARE(grid.searches > 0, searched);
    }

    // Several characters in a row, each starting from what the one before left.
    void typing_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("rows"); // the current row after each key
        QTest::addColumn<QString>("buffer");  // at the end
        QTest::addColumn<bool>("fullMark");   // at the end

        QTest::newRow("letter by letter down to the only match")
            << 6 << QStringLiteral("бул") << QList<int>{3, 4, 5} << QStringLiteral("БУЛ") << false;
        QTest::newRow("a letter past the only match is refused")
            << 6 << QStringLiteral("було") << QList<int>{3, 4, 5, 5} << QStringLiteral("БУЛ") << true;
        QTest::newRow("the same letter twice is refused when no name holds it twice")
            << 6 << QStringLiteral("бб") << QList<int>{3, 3} << QStringLiteral("Б") << true;
        // A blank empties the buffer but keeps the found cell, so the same letter again searches on from
        // it; the search from the first row then brings the list back to the first hit, and the search
        // for the next hit moves it one on: the list goes between the first two names with Б.
        QTest::newRow("the same letter after blanks goes between the first two hits")
            << 6 << QStringLiteral("б б б б б") << QList<int>{3, 3, 4, 4, 3, 3, 4, 4, 3} << QStringLiteral("Б")
            << false;
        // б goes to row 3, у to 4, and к is refused, which clears found cell and remembered hit.
        // The first backspace therefore searches Б from the top and lands on 3; the second empties
        // the buffer without moving the list.
        QTest::newRow("backspace after a refusal goes back to the first hit of the shorter buffer")
            << 6 << QStringLiteral("бук\b\b") << QList<int>{3, 4, 4, 3, 3} << QString() << false;
    }

    void typing()
    {
        QFETCH(int, startRow);
        QFETCH(QString, keys);
        QFETCH(QList<int>, rows);
        QFETCH(QString, buffer);
        QFETCH(bool, fullMark);

        TypeAheadShared shared;
        Grid grid(shared);
        grid.row = startRow;
        QList<int> seen;
        for (QChar ch : keys) {
            grid.type(ch);
            seen << grid.row;
        }
        QCOMPARE(seen, rows);
        QCOMPARE(shared.buffer, buffer);
        QCOMPARE(grid.label, buffer);
        QCOMPARE(grid.fullMark, fullMark);
    }

    void indicatorPosition_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QPoint>("topLeft");
        // QRect::right is left + width - 1, here 299, and 299 - 180 gives x 119. Above the cell y
        // is the top less 25: 100 - 25 = 75.
        QTest::newRow("row low in the grid: above it") << QRect(0, 100, 300, 20) << QPoint(119, 75);
        QTest::newRow("row top at 51: above it") << QRect(0, 51, 300, 20) << QPoint(119, 26);
        // The turn lies between tops 50 and 51. Below the cell y is the top plus 20: 50 + 20 = 70.
        QTest::newRow("row top at 50: below it") << QRect(0, 50, 300, 20) << QPoint(119, 70);
        // The cell's height does not enter: 22 + 20 = 42, though this cell is 18 high. x is 401 -
        // 180 = 221.
        QTest::newRow("first row under the header: below it") << QRect(2, 22, 400, 18) << QPoint(221, 42);
        QTest::newRow("column narrower than the panel: left of the cell") << QRect(0, 200, 100, 20)
                                                                         << QPoint(-81, 175);
    }

    void indicatorPosition()
    {
        QFETCH(QRect, cell);
        QFETCH(QPoint, topLeft);
        QCOMPARE(typeAheadIndicatorPosition(cell), topLeft);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTypeAhead)
#include "tst_typeahead.moc"
