#include "search/FirmSearch.h"

#include "core/Database.h"
#include "core/Like.h"
#include "core/Parallel.h"
#include "core/Text.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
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
    const char* declared = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(data.handle(), "main", table, column, &declared, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(data.handle())));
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

    quint32 add(sqlite3_stmt* st, int i)
    {
        Value v;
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
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok && !t.startsWith('+') && t.indexOf(' ') < 0)
        return Value{Value::Integer, i, 0, {}};
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || t.contains("x") || t.contains("X") || t.contains("n") || t.contains("N"))
        return std::nullopt;
    return Value{Value::Real, 0, d, {}};
}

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

std::vector<std::pair<qint64, quint32>> rowsById(const FirmDirectory& directory)
{
    std::vector<std::pair<qint64, quint32>> rows(static_cast<size_t>(directory.size()));
    for (int r = 0; r < directory.size(); ++r)
        rows[static_cast<size_t>(r)] = {directory.id(r), static_cast<quint32>(r)};
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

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
    const auto asDouble = [](const Value& v) { return v.type == Value::Integer ? double(v.integer) : v.real; };
    if (stored.type == Value::Integer && p.type == Value::Integer)
        return stored.integer == p.integer;
    return asDouble(stored) == asDouble(p);
}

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
        auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<qint64, quint32>{id, 0});
        for (; it != byId.end() && it->first == id; ++it)
            if (directory.nameBytes(static_cast<int>(it->second)) == name)
                break;
        if (it != byId.end() && it->first == id)
            rows.push_back(it->second);
    }
    return rows;
}

std::shared_ptr<const FirmSearch> FirmSearch::load(const QString& dataPath, std::shared_ptr<const FirmDirectory> directory)
{
    auto s = std::make_shared<FirmSearch>();
    auto phones = parallel::start([dataPath] {
        Database data(dataPath);
        auto st = data.prepare(QStringLiteral("SELECT ADDRESS_ID, NAME FROM Phone "
                                              "WHERE ADDRESS_ID IS NOT NULL AND NAME IS NOT NULL ORDER BY ADDRESS_ID"));
        std::vector<qint64> address;
        std::vector<quint32> offsets{0};
        QByteArray texts;
        while (st.next()) {
            address.push_back(st.integer(0));
            const QByteArrayView name = st.bytes(1);
            texts.append(name.data(), name.size());
            offsets.push_back(static_cast<quint32>(texts.size()));
        }
        return std::make_tuple(std::move(address), std::move(offsets), std::move(texts));
    });
    auto links = parallel::start([dataPath] {
        Database data(dataPath);
        auto st = data.prepare(QStringLiteral("SELECT ACTIVITY_ID, ADDRESS_ID FROM ADDRESS_ACTIVITY "
                                              "WHERE ACTIVITY_ID IS NOT NULL AND ADDRESS_ID IS NOT NULL"));
        std::vector<Link> links;
        for (quint32 position = 0; st.next(); ++position)
            links.push_back({st.integer(0), position, st.integer(1)});
        std::sort(links.begin(), links.end());
        return links;
    });
    auto streets = parallel::start(readIds, dataPath, "SELECT ID FROM STREET WHERE ID IS NOT NULL");
    auto rubrics = parallel::start(readIds, dataPath, "SELECT ID FROM ACTIVITY WHERE ID IS NOT NULL");

    Database data(dataPath);
    s->m_exact = describeColumn(data, "ADDRESS", "BUILDING_NUMBER", s->m_number) &&
                 describeColumn(data, "ADDRESS", "BUILDING_CHAR", s->m_letters) &&
                 describeColumn(data, "ADDRESS", "OFFICE", s->m_office);
    const QString nameCollation = data.declaredCollation(QStringLiteral("FIRM"), QStringLiteral("NAME")).toUpper();
    s->m_foldedNames = nameCollation == QLatin1String("NOCASE") || nameCollation == QLatin1String("SYSTEMNOCASE");
    Interner number(s->m_number), letters(s->m_letters), office(s->m_office);
    auto st = data.prepare(
        QStringLiteral("SELECT ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS"));
    while (st.next()) {
        sqlite3_stmt* h = st.handle();
        Address a{st.integer(0), st.integer(1), st.integer(2), number.add(h, 3), letters.add(h, 4), office.add(h, 5), 0};
        if (st.isNull(0))
            a.nulls |= kIdNull;
        if (st.isNull(1))
            a.nulls |= kFirmNull;
        if (st.isNull(2))
            a.nulls |= kStreetNull;
        if (!(a.nulls & kFirmNull))
            s->m_addresses.push_back(a); // an address without a firm joins none
    }
    s->m_rowsById = rowsById(*directory);
    s->m_repeatedIds = std::adjacent_find(s->m_rowsById.begin(), s->m_rowsById.end(), [](const auto& a, const auto& b) {
                           return a.first == b.first;
                       }) != s->m_rowsById.end();
    s->m_directory = std::move(directory);
    std::tie(s->m_phoneAddress, s->m_phoneOffsets, s->m_phoneTexts) = phones.get();
    s->m_links = links.get();
    s->m_streetIds = streets.get();
    s->m_rubricIds = rubrics.get();
    return s;
}

std::vector<quint32> FirmSearch::addressFirms(const SearchFields& f, std::vector<qint64>* rubricOrder) const
{
    const HouseSplit house = splitHouse(trimBlanks(f.house));
    const QString office = trimBlanks(f.office);
    const QString phone = phonePattern(f.phone, f.phoneAnywhere);
    if ((f.street && !contains(m_streetIds, *f.street)) || (f.rubric && !contains(m_rubricIds, *f.rubric)))
        return {};

    // Which distinct stored values equal each bound text.
    const auto matching = [](const Column& column, const QString& part) {
        std::vector<quint8> ok;
        if (part.isEmpty())
            return ok;
        const QByteArray p = toCp1251(lowerCase(part));
        ok.resize(column.values.size());
        for (size_t i = 0; i < ok.size(); ++i)
            ok[i] = equalsText(column, column.values[i], p);
        return ok;
    };
    const std::vector<quint8> number = matching(m_number, house.number);
    const std::vector<quint8> letters = matching(m_letters, house.letters);
    const std::vector<quint8> offices = matching(m_office, office);

    std::vector<qint64> phoned; // addresses with a matching telephone, ascending
    if (!phone.isEmpty()) {
        const LikePattern pattern(toCp1251(phone));
        for (size_t k = 0; k < m_phoneAddress.size(); ++k) {
            if ((phoned.empty() || phoned.back() != m_phoneAddress[k]) &&
                pattern.matches(QByteArrayView(m_phoneTexts.constData() + m_phoneOffsets[k],
                                               m_phoneOffsets[k + 1] - m_phoneOffsets[k])))
                phoned.push_back(m_phoneAddress[k]);
        }
    }
    std::vector<qint64> filed; // addresses filed under the rubric, ascending
    const auto links = std::equal_range(m_links.begin(), m_links.end(), Link{f.rubric.value_or(0), 0, 0},
                                        [](const Link& a, const Link& b) { return a.rubric < b.rubric; });
    if (f.rubric) {
        for (auto it = links.first; it != links.second; ++it)
            filed.push_back(it->address);
        std::sort(filed.begin(), filed.end());
    }

    std::vector<qint64> firms;
    std::vector<std::pair<qint64, qint64>> found; // (address, firm) of the addresses found
    for (const Address& a : m_addresses) {
        if (f.street && ((a.nulls & kStreetNull) || a.street != *f.street))
            continue;
        if ((!number.empty() && !number[a.number]) || (!letters.empty() && !letters[a.letters]) ||
            (!offices.empty() && !offices[a.office]))
            continue;
        if ((!phone.isEmpty() || f.rubric) && (a.nulls & kIdNull))
            continue;
        if (!phone.isEmpty() && !contains(phoned, a.id))
            continue;
        if (f.rubric && !contains(filed, a.id))
            continue;
        firms.push_back(a.firm);
        if (rubricOrder)
            found.emplace_back(a.id, a.firm);
    }
    if (rubricOrder && f.rubric) {
        std::sort(found.begin(), found.end());
        for (auto it = links.first; it != links.second; ++it) {
            auto at = std::lower_bound(found.begin(), found.end(), std::pair<qint64, qint64>{it->address, INT64_MIN});
            for (; at != found.end() && at->first == it->address; ++at)
                rubricOrder->push_back(at->second);
        }
    }
    std::sort(firms.begin(), firms.end());
    firms.erase(std::unique(firms.begin(), firms.end()), firms.end());

    std::vector<quint32> rows;
    auto it = m_rowsById.begin();
    for (const qint64 firm : firms) {
        it = std::lower_bound(it, m_rowsById.end(), std::pair<qint64, quint32>{firm, 0});
        for (; it != m_rowsById.end() && it->first == firm; ++it)
            rows.push_back(it->second);
    }
    return rows;
}

std::vector<quint32> FirmSearch::search(const SearchFields& f, Database& data) const
{
    if (!m_exact)
        return runSearchAsWritten(data, *m_directory, f);
    const FirmDirectory& dir = *m_directory;
    const int n = dir.size();
    const QString name = trimBlanks(f.name);
    const bool byAddress = f.street || !trimBlanks(f.house).isEmpty() || !trimBlanks(f.office).isEmpty() ||
                           !trimBlanks(f.phone).isEmpty() || f.rubric;

    std::vector<quint8> withAddress;
    std::vector<qint64> rubricOrder;
    if (byAddress) {
        withAddress.resize(static_cast<size_t>(n));
        for (const quint32 row : addressFirms(f, f.rubric ? &rubricOrder : nullptr))
            withAddress[row] = 1;
    }
    const auto addressOk = [&](quint32 row) { return !byAddress || withAddress[row]; };

    std::vector<quint32> rows;
    if (!name.isEmpty() && f.nameAnywhere) {
        for (const quint32 row : dir.nameSearch(upperCase(name)))
            if (addressOk(row))
                rows.push_back(row);
    } else if (!name.isEmpty()) {
        const LikePattern pattern(toCp1251(upperCase(name) + QLatin1Char('%')));
        for (int row = 0; row < n; ++row)
            if (addressOk(static_cast<quint32>(row)) && pattern.matches(dir.nameBytes(row)))
                rows.push_back(static_cast<quint32>(row));
    } else {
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
        orderTiesByRubric(distinct, rubricOrder);
    return distinct;
}

void FirmSearch::orderTiesByRubric(std::vector<quint32>& rows, const std::vector<qint64>& firmsInLinkOrder) const
{
    const FirmDirectory& dir = *m_directory;
    std::unordered_map<qint64, size_t> rank; // a firm's first link
    for (size_t i = 0; i < firmsInLinkOrder.size(); ++i)
        rank.try_emplace(firmsInLinkOrder[i], i);
    const auto tie = [&](quint32 a, quint32 b) {
        return textEquals(m_foldedNames ? Collation::NoCase : Collation::Binary, dir.nameBytes(static_cast<int>(a)),
                          dir.nameBytes(static_cast<int>(b)));
    };
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin + 1;
        while (end < rows.size() && tie(rows[begin], rows[end]))
            ++end;
        if (end - begin > 1)
            std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(begin), rows.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](quint32 a, quint32 b) {
                                 return rank[dir.id(static_cast<int>(a))] < rank[dir.id(static_cast<int>(b))];
                             });
        begin = end;
    }
}

} // namespace tl
