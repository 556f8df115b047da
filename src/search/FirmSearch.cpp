/*
 * Loads the address, telephone, street and rubric tables into packed in-memory columns and answers
 * firm searches from them, giving the rows of the firm list that match. Addresses become records,
 * each distinct address id becomes a small dense number called a key, and telephones and rubric
 * links hold keys instead of ids, so that conditions can be combined as bit sets. The load must
 * settle the keys before telephones and links can be read; these readers wait for them on a shared
 * future. A search finds the matching address records first, marks their firms, filters the list
 * by name and then drops repeats. When a column's collation is not one known here, the search runs
 * as SQL and its results are mapped back to the list.
 */
#include "search/FirmSearch.h"

#include "core/Database.h"
#include "core/Like.h"
#include "core/Parallel.h"
#include "core/Text.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace tl {
namespace {

using Value = FirmSearch::Value;
using Column = FirmSearch::Column;
using Affinity = FirmSearch::Affinity;
using Collation = FirmSearch::Collation;

// The engine's rules for a column's affinity from its declared type.
Affinity affinityOf(const QByteArray& declared)
{
    // The order of the tests is part of the rule, since a type may contain several of the words:
    // "FLOATING POINT" contains INT and so is Integer, although FLOA would make it Real.
    const QByteArray t = declared.toUpper();
    if (t.contains("INT"))
        return Affinity::Integer;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT"))
        return Affinity::Text;
    if (t.isEmpty() || t.contains("BLOB"))
        return Affinity::Blob;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

// The column's declared type and collating sequence; false when the sequence is not one known here.
bool describeColumn(Database& data, const char* table, const char* column, Column& out)
{
    // The answer decides how every later search runs: on false the load leaves m_exact false, and
    // search() then hands the query to runSearchAsWritten. A column the engine cannot describe is
    // an error and throws.
    const char* declared = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(data.handle(), "main", table, column, &declared, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(data.handle())));
    // Both pointers may be null, for a column declared without a type or for one the call does not
    // describe further. The texts are copied at once, as they belong to the connection and not to
    // this function.
    out.affinity = affinityOf(QByteArray(declared ? declared : ""));
    const QByteArray c = QByteArray(collation ? collation : "BINARY").toUpper();
    // "system" compares bytes, "systemnocase" folds Latin letters as NOCASE does.
    if (c == "BINARY" || c == "SYSTEM")
        out.collation = Collation::Binary;
    else if (c == "NOCASE" || c == "SYSTEMNOCASE")
        out.collation = Collation::NoCase;
    else if (c == "RTRIM")
        out.collation = Collation::RTrim;
    else
        return false;
    return true;
}

// Interns the stored values of one column.
class Interner {
public:
    explicit Interner(Column& column) : m_column(column) {}

    // Returns the position of the row's value in m_column.values, adding it when it is met for the
    // first time. Records then store this small number, and a search compares each distinct value
    // once instead of once per address.
    quint32 add(sqlite3_stmt* st, int i)
    {
        Value v;
        // The leading letter keeps values of different types apart: the integer 5 is "i5" and the
        // text 5 is "t5". They need separate entries because equalsText treats them differently.
        QByteArray key;
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            key = "n";
            break;
        case SQLITE_INTEGER:
            v.type = Value::Integer;
            v.integer = sqlite3_column_int64(st, i);
            key = "i" + QByteArray::number(v.integer);
            break;
        case SQLITE_FLOAT:
            v.type = Value::Real;
            v.real = sqlite3_column_double(st, i);
            // Keyed by its bytes, so no precision is lost in printing. Two reals that compare
            // equal but differ in bytes, such as 0.0 and -0.0, get two entries, and matching tests
            // both.
            key = "r" + QByteArray(reinterpret_cast<const char*>(&v.real), sizeof v.real);
            break;
        default: // text, and a blob compared by its bytes as the engine compares two blobs
            v.type = Value::Text;
            v.text = QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
            key = "t" + v.text;
            break;
        }
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return *it;
        const auto index = static_cast<quint32>(m_column.values.size());
        m_column.values.push_back(std::move(v));
        m_index.insert(key, index);
        return index;
    }

private:
    Column& m_column;
    QHash<QByteArray, quint32> m_index;
};

// Takes a path and opens its own connection, because load() starts it alongside the other reads.
// The result is ascending and without repeats, as contains() needs for its binary search.
std::vector<qint64> readIds(const QString& path, const char* sql)
{
    Database data(path);
    auto st = data.prepare(QString::fromLatin1(sql));
    std::vector<qint64> ids;
    while (st.next())
        ids.push_back(st.integer(0));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool contains(const std::vector<qint64>& sorted, qint64 v) { return std::binary_search(sorted.begin(), sorted.end(), v); }

// A text parameter under a numeric affinity becomes a number when it reads as one, as the engine does.
std::optional<Value> asNumber(const QByteArray& text)
{
    // Gives nothing when the text does not read as a number; equalsText then goes on comparing it
    // as text. "12" becomes the integer 12 and "1e3" the real 1000.
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    // A text with a plus sign, or a whole number too large for 64 bits, falls through to the real
    // reading below. "+5" becomes 5.0, which still equals a stored integer 5, since mixed pairs
    // are compared as doubles.
    if (ok && !t.startsWith('+') && t.indexOf(' ') < 0)
        return Value{Value::Integer, i, 0, {}};
    const double d = t.toDouble(&ok);
    // The letters keep out spellings that a number parser may accept but a column's conversion
    // does not: "inf" and "nan" both contain an n, and hexadecimal numbers an x.
    if (!ok || !std::isfinite(d) || t.contains("x") || t.contains("X") || t.contains("n") || t.contains("N"))
        return std::nullopt;
    return Value{Value::Real, 0, d, {}};
}

// RTRIM ignores trailing spaces on both sides, so "12 " equals "12"; the other collations count
// them. Folding works byte for byte and never changes a length, so texts of different sizes can be
// told apart before any byte is read.
bool textEquals(Collation collation, QByteArrayView a, QByteArrayView b)
{
    if (collation == Collation::RTrim) {
        while (!a.isEmpty() && a.back() == ' ')
            a.chop(1);
        while (!b.isEmpty() && b.back() == ' ')
            b.chop(1);
    }
    if (a.size() != b.size())
        return false;
    if (collation != Collation::NoCase)
        return std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldLatin(static_cast<unsigned char>(a[i])) != foldLatin(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Pairs sort by id and then by row, so rows that share an id stay together in list order.
// runSearchAsWritten depends on this to walk them.
std::vector<std::pair<qint64, quint32>> rowsById(const FirmDirectory& directory)
{
    std::vector<std::pair<qint64, quint32>> rows(static_cast<size_t>(directory.size()));
    for (int r = 0; r < directory.size(); ++r)
        rows[static_cast<size_t>(r)] = {directory.id(r), static_cast<quint32>(r)};
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Follows the SQL comparison of a column with a bound text. NULL equals nothing, not even an empty
// parameter. In a numeric column "012" is converted and equals a stored 12; in a text column it
// stays text and does not equal a stored "12".
bool FirmSearch::equalsText(const Column& column, const Value& stored, const QByteArray& parameter)
{
    if (stored.type == Value::Null)
        return false;
    Value p{Value::Text, 0, 0, parameter};
    if (column.affinity == Affinity::Integer || column.affinity == Affinity::Real ||
        column.affinity == Affinity::Numeric) {
        if (const auto number = asNumber(parameter))
            p = *number;
    }
    if (p.type == Value::Text)
        return stored.type == Value::Text && textEquals(column.collation, stored.text, p.text);
    if (stored.type == Value::Text)
        return false; // a number never equals a text
    // Two integers are compared as integers, because doubles cannot tell neighbours apart beyond
    // 2^53. A double is used where at least one side is real, so 12 equals 12.0.
    const auto asDouble = [](const Value& v) { return v.type == Value::Integer ? double(v.integer) : v.real; };
    if (stored.type == Value::Integer && p.type == Value::Integer)
        return stored.integer == p.integer;
    return asDouble(stored) == asDouble(p);
}

// The slow path for collations that equalsText cannot reproduce: the engine does the comparing.
// The rows come back in the statement's own order, so nothing here may sort them.
std::vector<quint32> runSearchAsWritten(Database& data, const FirmDirectory& directory, const SearchFields& fields)
{
    const SearchStatement s = buildSearchStatement(fields);
    auto st = data.prepare(s.sql);
    for (const auto& [name, value] : s.parameters) {
        const QByteArray key = ':' + name.toLatin1();
        if (const auto* text = std::get_if<QString>(&value))
            st.bind(key.constData(), *text);
        else
            st.bind(key.constData(), std::get<qint64>(value));
    }
    const auto byId = rowsById(directory);
    std::vector<quint32> rows;
    while (st.next()) {
        const qint64 id = st.integer(0);
        const QByteArrayView name = st.bytes(1);
        // Row 0 is the smallest possible second member, so the search lands on the first row with
        // this id. The loop then looks among the rows of the same id for the one with the same
        // name bytes; a result with no such row is left out.
        auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<qint64, quint32>{id, 0});
        for (; it != byId.end() && it->first == id; ++it)
            if (directory.nameBytes(static_cast<int>(it->second)) == name)
                break;
        if (it != byId.end() && it->first == id)
            rows.push_back(it->second);
    }
    return rows;
}

using search::PackedInts;

// An empty ids means that the keys are the distances from first: with first 100 and count 5, id
// 102 has key 2 and id 105 has none. Otherwise the key is the position of the id in the ascending
// ids. With count 0 no id has a key.
std::optional<quint32> FirmSearch::Keys::keyOf(qint64 id) const
{
    if (ids.empty()) {
        // In unsigned arithmetic the distance from first cannot overflow.
        const quint64 at = static_cast<quint64>(id) - static_cast<quint64>(first);
        if (id < first || at >= count)
            return std::nullopt;
        return static_cast<quint32>(at);
    }
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id)
        return std::nullopt;
    return static_cast<quint32>(it - ids.begin());
}

namespace {

// Keys as id - first cost a bit per key in each search's sets, gaps included: kept to ranges this wide.
constexpr quint64 kWidestKeyRange = quint64(1) << 28;

// True when ADDRESS.ID is the table's rowid: every id then is distinct and not NULL, and a scan by ID
// costs no sort.
bool addressIdIsRowid(Database& data)
{
    // Asks the query planner instead of reading the schema. The text must match exactly, with a
    // single plan row; any other answer sends load() down the general path, which works for either
    // kind of table and merely sorts.
    auto plan = data.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT FIRM_ID FROM ADDRESS WHERE ID = 1"));
    return plan.next() && plan.text(3) == QLatin1String("SEARCH ADDRESS USING INTEGER PRIMARY KEY (rowid=?)") &&
           !plan.next();
}

// The greatest rowid of a table: how many rows to make room for (a guess is fine).
size_t rowsToReserve(Database& data, const char* table)
{
    // The table name goes into the SQL as it stands, so pass a fixed name. A table without a rowid
    // makes the statement fail, which just means that nothing is reserved. The cap of 2^30 keeps
    // one huge rowid from asking for an absurd amount of memory.
    try {
        auto st = data.prepare(QStringLiteral("SELECT max(rowid) FROM ") + QLatin1String(table));
        if (st.next())
            return static_cast<size_t>(std::clamp<qint64>(st.integer(0), 0, qint64(1) << 30));
    } catch (const DatabaseError&) {
    }
    return 0;
}

// Interns the values of STREET_ID; NULL is an entry of its own.
class StreetInterner {
public:
    explicit StreetInterner(std::vector<qint64>& values) : m_values(values) {}
    // Gives the position of the row's street in m_values, adding it when new. NULL is filed under
    // the smallest 64-bit number, which a real street could also have, so a search must check
    // nullIndex() and not the number alone.
    quint32 add(const Statement& st, int column)
    {
        if (st.isNull(column)) {
            if (!m_null)
                m_null = intern(std::numeric_limits<qint64>::min(), true);
            return *m_null;
        }
        return intern(st.integer(column), false);
    }
    std::optional<quint32> nullIndex() const { return m_null; }

private:
    quint32 intern(qint64 v, bool isNull)
    {
        // The key is an empty optional for NULL, so it cannot meet a real id in the map. The size
        // is taken before the value is pushed and is therefore the new value's position.
        const auto [it, inserted] = m_index.try_emplace(isNull ? std::optional<qint64>() : std::optional<qint64>(v),
                                                        static_cast<quint32>(m_values.size()));
        if (inserted)
            m_values.push_back(v);
        return it->second;
    }
    struct Hash {
        // The fixed hash for NULL may collide with that of an id; equality of the optionals still
        // tells them apart.
        size_t operator()(const std::optional<qint64>& v) const { return v ? std::hash<qint64>()(*v) : 0x9e3779b9u; }
    };
    std::vector<qint64>& m_values;
    std::unordered_map<std::optional<qint64>, quint32, Hash> m_index;
    std::optional<quint32> m_null;
};

// The telephones by address key. The packed ones lie in key order, with counts giving how many
// belong to each key and blocks where every 64th key begins. Telephones that did not fit this form
// are kept as text: number k belongs to textKeys[k] and runs from textOffsets[k] to textOffsets[k
// + 1], which is why the offsets start with a 0.
struct PhoneRead {
    search::PhoneCodes codes;
    PackedInts packed;
    PackedInts counts;
    std::vector<quint32> blocks;
    std::vector<quint32> textKeys, textOffsets{0};
    QByteArray texts;
};

PhoneRead readPhones(const QString& path, std::shared_future<FirmSearch::Keys> keysRead)
{
    Database data(path);
    // Waits until load() has settled the keys. If the address read failed, the exception it stored
    // is thrown again here.
    const FirmSearch::Keys keys = keysRead.get();
    PhoneRead out;
    // Shapes and digits as read; packed once the shapes are all known.
    std::vector<quint64> digits;
    std::vector<quint8> shapes;
    const size_t reserve = rowsToReserve(data, "Phone");
    digits.reserve(reserve);
    shapes.reserve(reserve);
    std::vector<quint8> counts(keys.count);
    auto st = data.prepare(QStringLiteral("SELECT ADDRESS_ID, NAME FROM Phone "
                                          "WHERE ADDRESS_ID IS NOT NULL AND NAME IS NOT NULL ORDER BY ADDRESS_ID"));
    // The last key packed. ORDER BY follows the engine's order, in which the text "10" comes
    // before "9", so a key may be lower than the one before it. Packing such a telephone would
    // shift those of every later key, so it goes to the texts.
    quint32 last = 0;
    while (st.next()) {
        const auto key = keys.keyOf(st.integer(0));
        if (!key)
            continue; // no address has it: it joins nothing
        const QByteArrayView name = st.bytes(1);
        const auto code = out.codes.encode(name);
        // Packed telephones follow their keys in order, at most 255 to a key; the rest keep their key.
        if (code && *key >= last && counts[*key] < 255) {
            shapes.push_back(static_cast<quint8>(code->first));
            digits.push_back(code->second);
            ++counts[*key];
            last = *key;
        } else {
            // An address with 300 telephones that all encode has 255 of them packed and the other
            // 45 kept here, because a count is one byte. A search has to look in both places.
            out.textKeys.push_back(*key);
            out.texts.append(name.data(), name.size());
            out.textOffsets.push_back(static_cast<quint32>(out.texts.size()));
        }
    }
    // The width and the packed form depend on all the shapes met, so finish() must come after the
    // last encode() and before width() and pack().
    out.codes.finish();
    out.packed = PackedInts(out.codes.width());
    out.packed.reserve(digits.size());
    for (size_t k = 0; k < digits.size(); ++k)
        out.packed.push_back(out.codes.pack(shapes[k], digits[k]));
    digits = {};
    shapes = {};
    out.counts = PackedInts(PackedInts::widthFor(counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end())));
    out.counts.reserve(counts.size());
    quint32 at = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        // Each block entry is the number of packed telephones before its first key: if keys 0 to
        // 63 have 90 between them, the entry for key 64 is 90. phonesOf() then adds up at most 63
        // counts instead of all of them.
        if (k % 64 == 0)
            out.blocks.push_back(at);
        out.counts.push_back(counts[k]);
        at += counts[k];
    }
    return out;
}

// keys[i] lists the address keys linked to rubrics[i], in the order the link table gave them and
// with any repeats.
struct LinkRead {
    std::vector<qint64> rubrics; // ascending
    std::vector<PackedInts> keys;
};

// The statement has no ORDER BY on purpose of the result: the order in which the links are read is
// kept within each rubric, and orderTiesByRubric ranks firms by it. Sorting the keys would change
// the order of search results.
LinkRead readLinks(const QString& path, std::shared_future<FirmSearch::Keys> keysRead)
{
    Database data(path);
    const FirmSearch::Keys keys = keysRead.get();
    // Wide enough for the greatest key, count - 1. Without keys the subtraction would wrap around
    // to a huge number, hence the test.
    const int width = PackedInts::widthFor(keys.count ? keys.count - 1 : 0);
    auto st = data.prepare(QStringLiteral("SELECT ACTIVITY_ID, ADDRESS_ID FROM ADDRESS_ACTIVITY "
                                          "WHERE ACTIVITY_ID IS NOT NULL AND ADDRESS_ID IS NOT NULL"));
    std::unordered_map<qint64, size_t> index;
    std::vector<std::pair<qint64, PackedInts>> lists;
    while (st.next()) {
        const auto key = keys.keyOf(st.integer(1));
        if (!key)
            continue; // no address has it: it joins nothing
        const auto [it, inserted] = index.try_emplace(st.integer(0), lists.size());
        if (inserted)
            lists.emplace_back(st.integer(0), PackedInts(width));
        lists[it->second].second.push_back(*key);
    }
    // The positions in index no longer hold after this sort, so it has to follow the last row.
    // Searches find a rubric by binary search.
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    LinkRead out;
    for (auto& [rubric, list] : lists) {
        list.shrink();
        out.rubrics.push_back(rubric);
        out.keys.push_back(std::move(list));
    }
    return out;
}

// Key k is bit k % 64 of word k / 64: key 130 is bit 2 of word 2. The loops that walk set bits
// turn a word and bit back into a key by the same rule.
bool testBit(const std::vector<quint64>& bits, quint32 k)
{
    return (bits[k >> 6] >> (k & 63)) & 1;
}

void setBit(std::vector<quint64>& bits, quint32 k)
{
    bits[k >> 6] |= quint64(1) << (k & 63);
}

} // namespace

// What firmOf needs while addresses are read. noFirm is one past the last valid firm reference, so
// it can be stored in the firm column but must not be used as an index.
struct FirmSearch::Load {
    FirmSearch& s;
    const FirmDirectory& dir;
    quint64 noFirm;

    // The firm reference of an address's FIRM_ID: its list row, or its first position in m_byId.
    quint64 firmOf(const Statement& st, int column) const
    {
        if (st.isNull(column))
            return noFirm;
        const qint64 id = st.integer(column);
        if (s.m_byId.empty()) {
            // The list's ids are 32-bit. Without this test the cast would cut a larger id down to
            // another firm's: 4294967301 would become 5.
            if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
                return noFirm;
            const auto row = dir.rowOfId(static_cast<qint32>(id));
            return row ? *row : noFirm;
        }
        // Finds the first position with this id. The other rows of the same id follow it in
        // m_byId, and forEachRow goes on to them.
        const auto it = std::lower_bound(s.m_byId.begin(), s.m_byId.end(), id,
                                         [&](quint32 row, qint64 v) { return dir.id(static_cast<int>(row)) < v; });
        return it != s.m_byId.end() && dir.id(static_cast<int>(*it)) == id ? static_cast<quint64>(it - s.m_byId.begin())
                                                                           : noFirm;
    }
};

// Builds the whole index or throws. The steps depend on each other: m_byId decides what a firm
// reference means and so comes before the addresses, and the keys must be published exactly once,
// with a value or an exception, for the telephone and link readers to end.
std::shared_ptr<const FirmSearch> FirmSearch::load(const QString& dataPath, std::shared_ptr<const FirmDirectory> directory)
{
    auto s = std::make_shared<FirmSearch>();
    const FirmDirectory& dir = *directory;
    Database data(dataPath);
    // Once one column has an unknown collation the later ones are not described. Their settings do
    // not matter then, since search() does not use the columns when m_exact is false.
    s->m_exact = describeColumn(data, "ADDRESS", "BUILDING_NUMBER", s->m_numberColumn) &&
                 describeColumn(data, "ADDRESS", "BUILDING_CHAR", s->m_lettersColumn) &&
                 describeColumn(data, "ADDRESS", "OFFICE", s->m_officeColumn);
    const QString nameCollation = data.declaredCollation(QStringLiteral("FIRM"), QStringLiteral("NAME")).toUpper();
    s->m_foldedNames = nameCollation == QLatin1String("NOCASE") || nameCollation == QLatin1String("SYSTEMNOCASE");

    // Where the directory cannot map an id to its row, the rows by id stand in.
    if (!dir.mapsFirmIds()) {
        // A permutation of the rows, by id and then by row. For list ids 7, 3, 7 it holds 1, 0, 2,
        // so the firm reference of id 7 is position 1 and noFirm is 3. Equal ids being neighbours
        // lets the check below find repeats in one pass.
        s->m_byId.resize(static_cast<size_t>(dir.size()));
        for (int r = 0; r < dir.size(); ++r)
            s->m_byId[static_cast<size_t>(r)] = static_cast<quint32>(r);
        std::sort(s->m_byId.begin(), s->m_byId.end(), [&](quint32 a, quint32 b) {
            return std::pair(dir.id(static_cast<int>(a)), a) < std::pair(dir.id(static_cast<int>(b)), b);
        });
        s->m_repeatedIds = std::adjacent_find(s->m_byId.begin(), s->m_byId.end(), [&](quint32 a, quint32 b) {
                               return dir.id(static_cast<int>(a)) == dir.id(static_cast<int>(b));
                           }) != s->m_byId.end();
    }
    // Must come after m_byId is filled, as that decides whether references run over list rows or
    // over positions.
    const Load load{*s, dir, s->m_byId.empty() ? static_cast<quint64>(dir.size()) : s->m_byId.size()};

    // With ADDRESS.ID the rowid the keys are known before the addresses are read, and the telephones and
    // links are read meanwhile; otherwise they wait for the addresses' ids.
    std::promise<Keys> keysPromise;
    const std::shared_future<Keys> keys = keysPromise.get_future().share();
    bool keysFirst = false;
    if (addressIdIsRowid(data)) {
        auto st = data.prepare(QStringLiteral("SELECT min(ID), max(ID) FROM ADDRESS"));
        // The difference is taken unsigned because two distant ids could overflow a signed one.
        // Ids from 1 to 10 give a range of 9 and a count of 10. An empty table has a NULL minimum
        // and gets a count of 0.
        const auto range = [&] { return static_cast<quint64>(st.integer(1)) - static_cast<quint64>(st.integer(0)); };
        if (st.next() && (st.isNull(0) || range() < kWidestKeyRange)) {
            keysFirst = true;
            s->m_keys.first = st.integer(0);
            s->m_keys.count = st.isNull(0) ? 0 : range() + 1;
            keysPromise.set_value(s->m_keys);
        }
    }
    auto phones = parallel::start(readPhones, dataPath, keys);
    auto links = parallel::start(readLinks, dataPath, keys);
    auto streets = parallel::start(readIds, dataPath, "SELECT ID FROM STREET WHERE ID IS NOT NULL");
    auto rubrics = parallel::start(readIds, dataPath, "SELECT ID FROM ACTIVITY WHERE ID IS NOT NULL");

    try {
        Interner number(s->m_numberColumn), letters(s->m_lettersColumn), office(s->m_officeColumn);
        StreetInterner street(s->m_streetValues);
        // noFirm is the greatest reference that can be stored, so the width follows from it.
        const int firmWidth = PackedInts::widthFor(load.noFirm);
        if (keysFirst) {
            // One record per row, in id order; a record's key is its position unless ids leave gaps.
            auto st = data.prepare(QStringLiteral(
                "SELECT ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS ORDER BY ID"));
            const size_t reserve = static_cast<size_t>(s->m_keys.count);
            s->m_firm = PackedInts(firmWidth);
            s->m_firm.reserve(reserve);
            // How many distinct values these columns will have is not known before the read, so
            // they are given room but no width.
            for (PackedInts* c : {&s->m_street, &s->m_number, &s->m_letters, &s->m_office})
                c->reserve(reserve);
            PackedInts keysOfRecords(PackedInts::widthFor(s->m_keys.count ? s->m_keys.count - 1 : 0));
            bool gaps = false;
            while (st.next()) {
                sqlite3_stmt* h = st.handle();
                const auto key = s->m_keys.keyOf(st.integer(0));
                if (!key)
                    continue; // a row written since the ids' range was read: none of this read's
                // Ids 5, 6 and 8 have keys 0, 1 and 3 at positions 0, 1 and 2, so the third record
                // shows a gap. Without gaps m_recordKeys stays empty, which the searches read as
                // "record r has key r".
                gaps = gaps || *key != s->m_records;
                keysOfRecords.push_back(*key);
                // An address without a listed firm still gets a record here, marked noFirm.
                // Skipping it would move every later record away from its key; the searches leave
                // it out at the end.
                s->m_firm.push_back(load.firmOf(st, 1));
                s->m_street.append(street.add(st, 2));
                s->m_number.append(number.add(h, 3));
                s->m_letters.append(letters.add(h, 4));
                s->m_office.append(office.add(h, 5));
                ++s->m_records;
            }
            s->m_keyed = s->m_records;
            if (gaps)
                s->m_recordKeys = std::move(keysOfRecords);
        } else {
            // Any other table: the rows with a firm, ordered by id (NULL last) and firm.
            struct Row {
                qint64 id, firmId;
                bool idNull;
                quint32 firm, street, number, letters, office;
            };
            std::vector<Row> rows;
            auto st = data.prepare(
                QStringLiteral("SELECT ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS"));
            while (st.next()) {
                sqlite3_stmt* h = st.handle();
                const quint64 firm = load.firmOf(st, 1);
                if (firm == load.noFirm)
                    continue; // an address without a firm of the list joins none
                rows.push_back({st.integer(0), st.integer(1), st.isNull(0), static_cast<quint32>(firm),
                                street.add(st, 2), number.add(h, 3), letters.add(h, 4), office.add(h, 5)});
            }
            // Puts the records of one id side by side and those without an id at the end. The
            // searches need both: they find a key's records by binary search and treat the first
            // m_keyed records as the ones with keys.
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return std::tuple(a.idNull, a.id, a.firmId) < std::tuple(b.idNull, b.id, b.firmId);
            });
            std::vector<qint64> ids;
            for (const Row& r : rows)
                if (!r.idNull && (ids.empty() || ids.back() != r.id))
                    ids.push_back(r.id);
            Keys k;
            k.count = ids.size();
            // Distinct ascending ids have no gap when the last minus the first is one less than
            // their number. 10, 11, 12 need just first = 10; 10, 11, 13 give 3 against 2 and are
            // kept as a list.
            if (!ids.empty() && quint64(ids.back() - ids.front()) == ids.size() - 1)
                k.first = ids.front();
            else
                k.ids = std::move(ids);
            s->m_keys = k;
            s->m_firm = PackedInts(firmWidth);
            PackedInts keysOfRecords(PackedInts::widthFor(k.count ? k.count - 1 : 0));
            for (const Row& r : rows) {
                // A record without an id has no key, so no telephone or rubric can lead to it. It
                // can still be found by street, house or office.
                if (!r.idNull) {
                    keysOfRecords.push_back(*k.keyOf(r.id));
                    ++s->m_keyed;
                }
                s->m_firm.push_back(r.firm);
                s->m_street.append(r.street);
                s->m_number.append(r.number);
                s->m_letters.append(r.letters);
                s->m_office.append(r.office);
                ++s->m_records;
            }
            // Kept even when the ids have no gaps, because here several records may share an id
            // and positions then differ from keys.
            s->m_recordKeys = std::move(keysOfRecords);
            keysPromise.set_value(s->m_keys);
        }
        s->m_streetNull = street.nullIndex();
    } catch (...) {
        // Wakes the two readers that wait for the keys and passes them the failure. When the keys
        // came first the promise already has its value, and setting it again would throw in place
        // of the real error.
        if (!keysFirst)
            keysPromise.set_exception(std::current_exception());
        throw;
    }
    for (PackedInts* c : {&s->m_firm, &s->m_street, &s->m_number, &s->m_letters, &s->m_office, &s->m_recordKeys})
        c->shrink();
    s->m_directory = std::move(directory);
    // Each get() waits for its reader and throws what the reader threw, so a half-filled index is
    // not returned.
    PhoneRead p = phones.get();
    s->m_phoneCodes = std::move(p.codes);
    s->m_phones = std::move(p.packed);
    s->m_phoneCounts = std::move(p.counts);
    s->m_phoneBlocks = std::move(p.blocks);
    s->m_textPhoneKeys = std::move(p.textKeys);
    s->m_textPhoneOffsets = std::move(p.textOffsets);
    s->m_textPhones = std::move(p.texts);
    LinkRead l = links.get();
    s->m_linkRubrics = std::move(l.rubrics);
    s->m_links = std::move(l.keys);
    s->m_streetIds = streets.get();
    s->m_rubricIds = rubrics.get();
    return s;
}

// An estimate from the capacities of the large arrays. It leaves out the distinct column values,
// the street and rubric id lists and the shared directory.
size_t FirmSearch::bytes() const
{
    size_t b = m_byId.capacity() * sizeof(quint32) + m_keys.ids.capacity() * sizeof(qint64) + m_recordKeys.bytes() +
               m_firm.bytes() + m_street.bytes() + m_number.bytes() + m_letters.bytes() + m_office.bytes() +
               m_phones.bytes() + m_phoneCounts.bytes() +
               m_phoneBlocks.capacity() * sizeof(quint32) +
               (m_textPhoneKeys.capacity() + m_textPhoneOffsets.capacity()) * sizeof(quint32) +
               static_cast<size_t>(m_textPhones.capacity());
    for (const PackedInts& l : m_links)
        b += l.bytes();
    return b;
}

// The position of the key's first packed telephone and their number. For key 130 it starts from
// the entry of block 2 and adds the counts of keys 128 and 129. The key must be below
// m_keys.count.
std::pair<size_t, size_t> FirmSearch::phonesOf(quint32 key) const
{
    size_t at = m_phoneBlocks[key / 64];
    for (quint32 k = key & ~quint32(63); k < key; ++k)
        at += m_phoneCounts[k];
    return {at, m_phoneCounts[key]};
}

// Calls f with every list row of a firm reference. The reference must not be noFirm, which points
// past the end of m_byId or of the list.
template <class F>
void FirmSearch::forEachRow(quint64 firm, F&& f) const
{
    if (m_byId.empty()) {
        f(static_cast<quint32>(firm));
        return;
    }
    const qint32 id = m_directory->id(static_cast<int>(m_byId[firm]));
    for (size_t k = firm; k < m_byId.size() && m_directory->id(static_cast<int>(m_byId[k])) == id; ++k)
        f(m_byId[k]);
}

// Returns the records that meet all the address conditions given, in ascending order, which
// orderTiesByRubric relies on. With a rubric it visits just the addresses linked to it; without
// one it scans all records in blocks of 64.
std::vector<quint32> FirmSearch::addressRecords(const SearchFields& f) const
{
    const HouseSplit house = splitHouse(trimBlanks(f.house));
    const QString office = trimBlanks(f.office);
    const QString phone = phonePattern(f.phone, f.phoneAnywhere);
    // The query joins these tables, so an id missing from its own table finds nothing, even where
    // addresses still refer to it.
    if ((f.street && !contains(m_streetIds, *f.street)) || (f.rubric && !contains(m_rubricIds, *f.rubric)))
        return {};

    // Which distinct stored values equal each bound text.
    const auto matching = [](const Column& column, const QString& part) {
        // An empty result means that the field sets no condition, while a result of zeros means
        // that no value matches. For house number 12 and stored values NULL, 5 and 12 it is 0, 0,
        // 1, and a record passes when the entry at its value number is 1.
        std::vector<quint8> ok;
        if (part.isEmpty())
            return ok;
        const QByteArray p = toCp1251(lowerCase(part));
        ok.resize(column.values.size());
        for (size_t i = 0; i < ok.size(); ++i)
            ok[i] = equalsText(column, column.values[i], p);
        return ok;
    };
    const std::vector<quint8> number = matching(m_numberColumn, house.number);
    const std::vector<quint8> letters = matching(m_lettersColumn, house.letters);
    const std::vector<quint8> offices = matching(m_officeColumn, office);
    quint64 street = 0;
    if (f.street) {
        size_t at = 0;
        // Passes over the NULL entry even if its placeholder number equals the street asked for. A
        // street without any address ends the search.
        while (at < m_streetValues.size() && (m_streetValues[at] != *f.street || (m_streetNull && at == *m_streetNull)))
            ++at;
        if (at == m_streetValues.size())
            return {};
        street = at;
    }

    const size_t words = static_cast<size_t>((m_keys.count + 63) / 64);
    const QByteArray phoneBytes = toCp1251(phone);
    const search::PhoneCodes::Matcher packed(m_phoneCodes, phoneBytes);
    const LikePattern pattern(phoneBytes);
    // Compares the packed form directly where the pattern allows it, and otherwise spells the
    // telephone out again and matches the text.
    const auto phoneMatches = [&](quint64 word) {
        return packed.usable() ? packed.matches(word) : pattern.matches(m_phoneCodes.text(word));
    };
    std::vector<quint32> textPhoned; // keys with a matching telephone kept as text, ascending
    if (!phone.isEmpty()) {
        for (size_t k = 0; k < m_textPhoneKeys.size(); ++k)
            if (pattern.matches(QByteArrayView(m_textPhones.constData() + m_textPhoneOffsets[k],
                                               m_textPhoneOffsets[k + 1] - m_textPhoneOffsets[k])))
                textPhoned.push_back(m_textPhoneKeys[k]);
        // The texts lie in the order they were read, where keys may go down, but the binary search
        // below needs them ascending. Repeated keys do no harm.
        std::sort(textPhoned.begin(), textPhoned.end());
    }
    // Has to be worked out just as in load(), since the firm column holds that value.
    const quint64 noFirm = m_byId.empty() ? static_cast<quint64>(m_directory->size()) : m_byId.size();

    std::vector<quint32> records;
    if (f.rubric) {
        // Only the addresses filed under the rubric: each key's records, once.
        const auto it = std::lower_bound(m_linkRubrics.begin(), m_linkRubrics.end(), *f.rubric);
        if (it == m_linkRubrics.end() || *it != *f.rubric)
            return {};
        const PackedInts& keys = m_links[static_cast<size_t>(it - m_linkRubrics.begin())];
        // Setting bits removes links listed twice and brings the keys into ascending order, so
        // each address is tested once and the records come out sorted.
        std::vector<quint64> filed(words, 0);
        for (size_t k = 0; k < keys.size(); ++k)
            setBit(filed, static_cast<quint32>(keys[k]));
        const auto phoned = [&](quint32 key) {
            const auto [first, count] = phonesOf(key);
            for (size_t j = 0; j < count; ++j)
                if (phoneMatches(m_phones[first + j]))
                    return true;
            return std::binary_search(textPhoned.begin(), textPhoned.end(), key);
        };
        const auto passes = [&](size_t r) {
            return m_firm[r] != noFirm && (!f.street || m_street[r] == street) &&
                   (number.empty() || number[m_number[r]]) && (letters.empty() || letters[m_letters[r]]) &&
                   (offices.empty() || offices[m_office[r]]);
        };
        for (size_t w = 0; w < words; ++w) {
            // Each step takes the lowest set bit and then clears it. In word 2, bit 2 gives key 64
            // * 2 + 2 = 130.
            for (quint64 bits = filed[w]; bits; bits &= bits - 1) {
                const auto key = static_cast<quint32>(64 * w + static_cast<size_t>(std::countr_zero(bits)));
                size_t r = key, end = key + 1;
                if (m_recordKeys.size()) {
                    // The records of a key lie side by side among the records with an id.
                    size_t lo = 0, hi = m_keyed;
                    while (lo < hi) {
                        const size_t mid = (lo + hi) / 2;
                        if (m_recordKeys[mid] < key)
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    r = end = lo;
                    while (end < m_keyed && m_recordKeys[end] == key)
                        ++end;
                }
                // A key may have no record, when its id is a gap in the range or its addresses
                // have no listed firm. The telephone test costs the most and so comes last.
                if (r >= end || (!phone.isEmpty() && !phoned(key)))
                    continue;
                // Where r is the key itself, it can lie beyond the records read; the second test
                // stops it there.
                for (; r < end && r < m_keyed; ++r)
                    if (passes(r))
                        records.push_back(static_cast<quint32>(r));
            }
        }
        return records;
    }

    std::vector<quint64> phonedKeys; // keys with a matching telephone
    if (!phone.isEmpty()) {
        phonedKeys.assign(words, 0);
        // One part for every 1024 blocks of 64 keys, at most 64 parts: 200,000 keys make 3125
        // blocks and 3 parts. Parts are cut at whole blocks, so no two of them write the same word
        // of phonedKeys.
        const int parts = static_cast<int>(std::clamp<size_t>(m_phoneBlocks.size() / 1024, 1, 64));
        // The loop is laid out twice so that the packed matcher is inlined where it serves.
        const auto scan = [&](int part, const auto& matches) {
            const size_t from = parallel::partBegin(m_phoneBlocks.size(), parts, part);
            const size_t to = parallel::partBegin(m_phoneBlocks.size(), parts, part + 1);
            quint64 counts[64];
            for (size_t b = from; b < to; ++b) {
                size_t at = m_phoneBlocks[b];
                quint64 bits = 0;
                const size_t keys = m_phoneCounts.decodeBlock(b, counts);
                for (size_t k = 0; k < keys; ++k) {
                    for (const size_t end = at + counts[k]; at != end; ++at) {
                        if (matches(m_phones[at])) {
                            bits |= quint64(1) << k;
                            // One match is enough for the key, but the position must still move
                            // past its other telephones, or the next key would be tested against
                            // them.
                            at = end;
                            break;
                        }
                    }
                }
                phonedKeys[b] = bits;
            }
        };
        parallel::run(parts, [&](int part) {
            if (packed.usable())
                scan(part, [&packed](quint64 word) { return packed.matches(word); });
            else
                scan(part, [this, &pattern](quint64 word) { return pattern.matches(m_phoneCodes.text(word)); });
        });
        // Must follow the scan, which assigns whole words and would wipe out bits set earlier.
        for (const quint32 key : textPhoned)
            setBit(phonedKeys, key);
    }

    // Every record, 64 at a time: a bit per record for each condition, and'ed.
    std::vector<quint8> streets;
    // Gives the street the same form as the other conditions, a table of accepted value numbers,
    // so that one loop handles all four.
    if (f.street) {
        streets.assign(m_streetValues.size(), 0);
        streets[street] = 1;
    }
    struct Condition {
        const PackedInts* column;
        const std::vector<quint8>* ok;
    };
    std::vector<Condition> conditions;
    for (const Condition& c : {Condition{&m_street, &streets}, Condition{&m_number, &number},
                               Condition{&m_letters, &letters}, Condition{&m_office, &offices}})
        if (!c.ok->empty())
            conditions.push_back(c);
    const size_t blocks = (m_records + 63) / 64;
    const int parts = static_cast<int>(std::clamp<size_t>(blocks / 1024, 1, 64));
    // Each part collects into its own list, so the parts share nothing they write. Joined in part
    // order, the lists are ascending as a whole.
    std::vector<std::vector<quint32>> found(static_cast<size_t>(parts));
    parallel::run(parts, [&](int part) {
        for (size_t b = parallel::partBegin(blocks, parts, part); b < parallel::partBegin(blocks, parts, part + 1); ++b) {
            const size_t begin = 64 * b, end = std::min(begin + 64, m_records);
            // Starts with a bit for each record of the block. With 70 records the second block has
            // 6, and the mask is (1 << 6) - 1 = 63. A full block is handled apart because shifting
            // a 64-bit number by 64 is undefined.
            quint64 bits = end - begin == 64 ? ~quint64(0) : (quint64(1) << (end - begin)) - 1;
            if (!phone.isEmpty()) {
                // Records with an id only; where record r has key r the block's keys are its records.
                const size_t keyed = m_keyed > begin ? std::min<size_t>(m_keyed - begin, 64) : 0;
                bits &= keyed == 64 ? ~quint64(0) : (quint64(1) << keyed) - 1;
                if (m_recordKeys.size() == 0) {
                    // Possible since keys and records share their numbering here, so block b of
                    // one is block b of the other and 64 records are tested at once.
                    bits &= phonedKeys[b];
                } else {
                    for (quint64 rest = bits; rest; rest &= rest - 1) {
                        const int j = std::countr_zero(rest);
                        if (!testBit(phonedKeys, keyOfRecord(begin + static_cast<size_t>(j))))
                            bits &= ~(quint64(1) << j);
                    }
                }
            }
            for (const Condition& c : conditions) {
                if (!bits)
                    break;
                bits &= c.column->blockMask(b, c.ok->data());
            }
            for (; bits; bits &= bits - 1) {
                const size_t r = begin + static_cast<size_t>(std::countr_zero(bits));
                // A firm is looked at last, for the few records left, because addresses without a
                // listed firm are kept among the records.
                if (m_firm[r] != noFirm)
                    found[static_cast<size_t>(part)].push_back(static_cast<quint32>(r));
            }
        }
    });
    for (const auto& part : found)
        records.insert(records.end(), part.begin(), part.end());
    return records;
}

// Gives each matching list row once. Without a rubric the list's own order, or that of nameSearch,
// is kept; with one, firms of equal name are reordered.
std::vector<quint32> FirmSearch::search(const SearchFields& f, Database& data) const
{
    if (!m_exact)
        return runSearchAsWritten(data, *m_directory, f);
    const FirmDirectory& dir = *m_directory;
    const int n = dir.size();
    const QString name = trimBlanks(f.name);
    // Fields holding nothing but blanks set no condition. Without any address condition firms that
    // have no address are found too.
    const bool byAddress = f.street || !trimBlanks(f.house).isEmpty() || !trimBlanks(f.office).isEmpty() ||
                           !trimBlanks(f.phone).isEmpty() || f.rubric;

    std::vector<quint8> withAddress;
    std::vector<quint32> records;
    if (byAddress) {
        withAddress.resize(static_cast<size_t>(n));
        records = addressRecords(f);
        // Several records may belong to one firm, so they set a mark per list row and the list is
        // then walked once.
        for (const quint32 r : records)
            forEachRow(m_firm[r], [&](quint32 row) { withAddress[row] = 1; });
    }
    const auto addressOk = [&](quint32 row) { return !byAddress || withAddress[row]; };

    std::vector<quint32> rows;
    if (!name.isEmpty() && f.nameAnywhere) {
        for (const quint32 row : dir.nameSearch(upperCase(name)))
            if (addressOk(row))
                rows.push_back(row);
    } else if (!name.isEmpty()) {
        // The added % makes this a search for names that begin with the text.
        const LikePattern pattern(toCp1251(upperCase(name) + QLatin1Char('%')));
        for (int row = 0; row < n; ++row)
            if (addressOk(static_cast<quint32>(row)) && pattern.matches(dir.nameBytes(row)))
                rows.push_back(static_cast<quint32>(row));
    } else {
        // With no name given, the row with id 0 is left out; the two name searches above do not
        // test for it.
        for (int row = 0; row < n; ++row)
            if (addressOk(static_cast<quint32>(row)) && dir.id(row) != 0)
                rows.push_back(static_cast<quint32>(row));
    }

    // DISTINCT: a firm met twice (once per note row, or a FIRM row repeated with its id, name and page
    // flag) is listed once, where it is first met. A firm's rows of one note lie side by side; repeated
    // FIRM rows lie among the rows of one name and are looked for only when ids repeat at all.
    std::vector<quint32> distinct;
    distinct.reserve(rows.size());
    if (!m_repeatedIds) {
        for (const quint32 row : rows)
            if (distinct.empty() || distinct.back() != row)
                distinct.push_back(row);
    } else {
        // The rows kept so far in the current run of equal names, by id. Runs are told apart
        // without regard to Latin case, but a repeat needs the same bytes: "Firm" and "FIRM" under
        // one id fall into one run and both stay.
        std::unordered_map<qint64, std::vector<quint32>> run;
        QByteArrayView runName;
        for (const quint32 row : rows) {
            const QByteArrayView rowName = dir.nameBytes(static_cast<int>(row));
            if (distinct.empty() || !textEquals(Collation::NoCase, rowName, runName)) {
                run.clear();
                runName = rowName;
            }
            auto& same = run[dir.id(static_cast<int>(row))];
            const bool repeat = std::any_of(same.begin(), same.end(), [&](quint32 other) {
                return dir.nameBytes(static_cast<int>(other)) == rowName &&
                       dir.hasPage(static_cast<int>(other)) == dir.hasPage(static_cast<int>(row));
            });
            if (!repeat) {
                same.push_back(row);
                distinct.push_back(row);
            }
        }
    }
    if (f.rubric)
        orderTiesByRubric(distinct, records, *f.rubric);
    return distinct;
}

// Changes the order just within runs of equal names. records must be the ascending result of
// addressRecords for this same rubric, whose records all have keys, as keyOfRecord is called on
// them.
void FirmSearch::orderTiesByRubric(std::vector<quint32>& rows, const std::vector<quint32>& records, qint64 rubric) const
{
    const FirmDirectory& dir = *m_directory;
    // A firm's rank is its first link among the addresses found, in the links' table order.
    std::unordered_map<quint32, size_t> rank;
    const auto it = std::lower_bound(m_linkRubrics.begin(), m_linkRubrics.end(), rubric);
    if (it != m_linkRubrics.end() && *it == rubric) {
        const PackedInts& keys = m_links[static_cast<size_t>(it - m_linkRubrics.begin())];
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto key = static_cast<quint32>(keys[i]);
            // The records found are ascending, and so are their keys.
            auto at = std::lower_bound(records.begin(), records.end(), key,
                                       [&](quint32 r, quint32 k) { return keyOfRecord(r) < k; });
            // try_emplace keeps the first rank a row gets, and i goes up, so a firm with links at
            // 2 and 7 has rank 2. One key may stand for several records, and one firm for several
            // rows.
            for (; at != records.end() && keyOfRecord(*at) == key; ++at)
                forEachRow(m_firm[*at], [&](quint32 row) { rank.try_emplace(row, i); });
        }
    }
    // The rows that search() passes come from these same records, so each has a rank; 0 merely
    // stands in for a row without one.
    const auto rankOf = [&](quint32 row) {
        const auto r = rank.find(row);
        return r == rank.end() ? size_t(0) : r->second;
    };
    // Follows the collation of the name column, so that names the column treats as different are
    // not mixed, even if they differ in case alone.
    const auto tie = [&](quint32 a, quint32 b) {
        return textEquals(m_foldedNames ? Collation::NoCase : Collation::Binary, dir.nameBytes(static_cast<int>(a)),
                          dir.nameBytes(static_cast<int>(b)));
    };
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin + 1;
        while (end < rows.size() && tie(rows[begin], rows[end]))
            ++end;
        // The stable sort leaves rows of equal rank as they were. For names A, B, B, C with ranks
        // 9, 7, 2, 1 just the two Bs change places, and A and C stay where their names put them.
        if (end - begin > 1)
            std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(begin), rows.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](quint32 a, quint32 b) { return rankOf(a) < rankOf(b); });
        begin = end;
    }
}

} // namespace tl
