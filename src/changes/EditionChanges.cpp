#include "changes/EditionChanges.h"

#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "core/Like.h"
#include "core/Text.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tl {
namespace {

constexpr int kNameLength = 100; // FIRM.NAME is text (100)
constexpr int kListFields = 4;   // addresses, telephones, e-mails, sites
constexpr std::array<FieldChange::Field, kListFields> kListFieldOrder = {
    FieldChange::Field::Address, FieldChange::Field::Phone, FieldChange::Field::Email, FieldChange::Field::Site};

quint64 mix(quint64 x)
{
    // splitmix64's finaliser: spreads a hash so that sums of many of them do not collide by accident.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// The first n bytes of a stored text: a "text (n)" column is read as its first n characters.
QByteArrayView cut(QByteArrayView bytes, qsizetype n)
{
    return bytes.first(std::min(bytes.size(), n));
}

quint64 hashBytes(QByteArrayView bytes)
{
    return mix(std::hash<std::string_view>{}(std::string_view(bytes.data(), size_t(bytes.size()))));
}

// A firm's values in one edition, decoded only for the firms that differ.
struct FirmDetail {
    std::array<QStringList, kListFields> values;
    QString rubric;
};

// One edition read for the comparison. Every list field is kept as an order-free digest (the sum of
// its values' hashes): an edition may store a firm's telephones in another order without changing them.
class EditionRead {
public:
    explicit EditionRead(const QString& path) : m_path(path) {}

    // Reads the firms and the digests of their fields.
    void readDigests()
    {
        // Read-write, as every connection to Data.dat: a write killed in another window leaves a journal
        // that only such a connection plays back. Nothing is written.
        m_db = std::make_unique<Database>(m_path);
        readNames(QStringLiteral("SELECT ID, NAME FROM STREET"), m_streets);
        readNames(QStringLiteral("SELECT ID, NAME FROM CITY"), m_cities);

        auto firms = m_db->prepare(QStringLiteral("SELECT ID, NAME FROM FIRM"));
        while (firms.next()) {
            const qint32 id = qint32(firms.integer(0));
            if (m_slot.contains(id))
                continue;
            m_slot.emplace(id, int(ids.size()));
            ids.push_back(id);
            names.emplace_back(cut(firms.bytes(1), kNameLength).toByteArray());
        }
        digests.assign(ids.size(), {});
        scanFields([this](int slot, int field, QByteArrayView value) { digests[slot][field] += hashBytes(value); });
    }

    // Decodes the fields and the first rubric of the firms marked in wanted (by slot).
    void readDetails(const std::vector<char>& wanted)
    {
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i])
                details.emplace(int(i), FirmDetail{});
        }
        if (details.empty())
            return;
        scanFields([this](int slot, int field, QByteArrayView value) {
            if (auto it = details.find(slot); it != details.end())
                it->second.values[field] << fromCp1251(value);
        });
        for (auto& [slot, detail] : details) {
            for (QStringList& values : detail.values)
                values.sort();
        }
        std::unordered_map<qint32, QByteArray> rubrics;
        readNames(QStringLiteral("SELECT ID, NAME FROM ACTIVITY"), rubrics);
        auto st = m_db->prepare(QStringLiteral("SELECT ADDRESS_ID, ACTIVITY_ID FROM ADDRESS_ACTIVITY"));
        while (st.next()) {
            const auto address = m_addressSlot.find(qint32(st.integer(0)));
            if (address == m_addressSlot.end())
                continue;
            const auto detail = details.find(address->second);
            if (detail == details.end() || !detail->second.rubric.isEmpty())
                continue;
            if (const auto rubric = rubrics.find(qint32(st.integer(1))); rubric != rubrics.end())
                detail->second.rubric = fromCp1251(rubric->second.left(80));
        }
    }

    int slotOf(qint32 id) const
    {
        const auto it = m_slot.find(id);
        return it == m_slot.end() ? -1 : it->second;
    }

    quint64 digest(int slot) const
    {
        quint64 h = mix(quint64(quint32(ids[slot])) ^ hashBytes(names[slot]));
        for (int f = 0; f < kListFields; ++f)
            h = mix(h + digests[slot][f] + quint64(f));
        return h;
    }

    std::vector<qint32> ids;
    std::vector<QByteArray> names;
    std::vector<std::array<quint64, kListFields>> digests;
    std::unordered_map<int, FirmDetail> details;

private:
    void readNames(const QString& sql, std::unordered_map<qint32, QByteArray>& into)
    {
        auto st = m_db->prepare(sql);
        while (st.next())
            into.emplace(qint32(st.integer(0)), st.bytes(1).toByteArray());
    }

    // Calls visit(slot, field, value) for every address, telephone, e-mail and site of a known firm.
    template <typename Visit>
    void scanFields(Visit visit)
    {
        const bool first = m_addressSlot.empty();
        static const QByteArray office = toCp1251(u", оф. ");
        QByteArray text;
        auto addresses = m_db->prepare(QStringLiteral(
            "SELECT ID, FIRM_ID, CITY_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS"));
        while (addresses.next()) {
            const int slot = slotOf(qint32(addresses.integer(1)));
            if (slot < 0)
                continue;
            if (first)
                m_addressSlot.emplace(qint32(addresses.integer(0)), slot);
            // The address as the card reads it: the city unless it is the directory's own (1), the
            // street, the house with its letter, the office.
            text.clear();
            if (const qint64 city = addresses.integer(2); city != 1) {
                if (const auto it = m_cities.find(qint32(city)); it != m_cities.end())
                    text += it->second.left(20) + ", ";
            }
            if (const auto it = m_streets.find(qint32(addresses.integer(3))); it != m_streets.end())
                text += it->second.left(50);
            if (const qint64 house = addresses.integer(4); house != 0)
                text += ' ' + QByteArray::number(house) + cut(addresses.bytes(5), 5).toByteArray();
            if (const QByteArrayView room = cut(addresses.bytes(6), 4); !room.isEmpty())
                text += office + room.toByteArray();
            visit(slot, 0, text);
        }
        auto phones = m_db->prepare(QStringLiteral("SELECT ADDRESS_ID, NAME FROM Phone"));
        while (phones.next()) {
            if (const auto it = m_addressSlot.find(qint32(phones.integer(0))); it != m_addressSlot.end())
                visit(it->second, 1, cut(phones.bytes(1), 30));
        }
        int field = 2;
        for (const char* sql : {"SELECT FIRM_ID, NAME FROM EMAIL", "SELECT FIRM_ID, NAME FROM WWW"}) {
            auto st = m_db->prepare(QString::fromLatin1(sql));
            while (st.next()) {
                if (const int slot = slotOf(qint32(st.integer(0))); slot >= 0)
                    visit(slot, field, cut(st.bytes(1), 50));
            }
            ++field;
        }
    }

    QString m_path;
    std::unique_ptr<Database> m_db;
    std::unordered_map<qint32, int> m_slot;
    std::unordered_map<qint32, int> m_addressSlot;
    std::unordered_map<qint32, QByteArray> m_streets;
    std::unordered_map<qint32, QByteArray> m_cities;
};

// Runs read(a) and read(b) at once; the first failure of either is thrown here.
template <typename Read>
void onBoth(EditionRead& a, EditionRead& b, Read read)
{
    std::exception_ptr failureB;
    std::thread other([&] {
        try {
            read(b);
        } catch (...) {
            failureB = std::current_exception();
        }
    });
    std::exception_ptr failureA;
    try {
        read(a);
    } catch (...) {
        failureA = std::current_exception();
    }
    other.join();
    if (failureA)
        std::rethrow_exception(failureA);
    if (failureB)
        std::rethrow_exception(failureB);
}

QString editionDigest(const EditionRead& edition)
{
    quint64 sum = 0;
    for (int slot = 0; slot < int(edition.ids.size()); ++slot)
        sum += edition.digest(slot);
    return QString::number(sum, 16) + QLatin1Char('-') + QString::number(edition.ids.size());
}

bool byNameThenId(const std::pair<QByteArray, FirmChange>& a, const std::pair<QByteArray, FirmChange>& b)
{
    if (const int c = a.first.compare(b.first); c != 0)
        return c < 0;
    return a.second.id < b.second.id;
}

std::vector<FirmChange> sorted(std::vector<std::pair<QByteArray, FirmChange>> rows)
{
    std::sort(rows.begin(), rows.end(), byNameThenId);
    std::vector<FirmChange> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back(std::move(row.second));
    return out;
}

QString joinedValues(const QStringList& values)
{
    return values.join(QStringLiteral("; "));
}

} // namespace

const FirmChange* ChangeLog::closedFirm(qint32 id) const
{
    for (const FirmChange& firm : closed) {
        if (firm.id == id)
            return &firm;
    }
    return nullptr;
}

ChangeLog compareEditions(const QString& oldDatabase, const QString& newDatabase)
{
    EditionRead before(oldDatabase);
    EditionRead after(newDatabase);
    onBoth(before, after, [](EditionRead& e) { e.readDigests(); });

    std::vector<char> wantedBefore(before.ids.size(), 0);
    std::vector<char> wantedAfter(after.ids.size(), 0);
    for (int slot = 0; slot < int(before.ids.size()); ++slot) {
        const int other = after.slotOf(before.ids[slot]);
        if (other < 0 || before.digest(slot) != after.digest(other)) {
            wantedBefore[slot] = 1;
            if (other >= 0)
                wantedAfter[other] = 1;
        }
    }
    for (int slot = 0; slot < int(after.ids.size()); ++slot) {
        if (before.slotOf(after.ids[slot]) < 0)
            wantedAfter[slot] = 1;
    }
    onBoth(before, after, [&](EditionRead& e) { e.readDetails(&e == &before ? wantedBefore : wantedAfter); });

    std::vector<std::pair<QByteArray, FirmChange>> added, closed, changed;
    for (auto& [slot, detail] : before.details) {
        const qint32 id = before.ids[slot];
        FirmChange firm{id, fromCp1251(before.names[slot]), detail.rubric, {}};
        const int other = after.slotOf(id);
        if (other < 0) {
            for (int f : {0, 1}) {
                if (!detail.values[f].isEmpty())
                    firm.changes.push_back({kListFieldOrder[f], joinedValues(detail.values[f]), {}});
            }
            closed.emplace_back(before.names[slot], std::move(firm));
            continue;
        }
        const FirmDetail& now = after.details.at(other);
        firm.name = fromCp1251(after.names[other]);
        if (!now.rubric.isEmpty())
            firm.rubric = now.rubric;
        if (before.names[slot] != after.names[other])
            firm.changes.push_back({FieldChange::Field::Name, fromCp1251(before.names[slot]), firm.name});
        for (int f = 0; f < kListFields; ++f) {
            if (detail.values[f] != now.values[f])
                firm.changes.push_back(
                    {kListFieldOrder[f], joinedValues(detail.values[f]), joinedValues(now.values[f])});
        }
        // Digests that differ while the values agree would be a hash collision; nothing changed then.
        if (!firm.changes.empty())
            changed.emplace_back(after.names[other], std::move(firm));
    }
    for (auto& [slot, detail] : after.details) {
        if (before.slotOf(after.ids[slot]) >= 0)
            continue;
        added.emplace_back(after.names[slot],
                           FirmChange{after.ids[slot], fromCp1251(after.names[slot]), detail.rubric, {}});
    }

    ChangeLog log;
    log.oldDigest = editionDigest(before);
    log.newDigest = editionDigest(after);
    log.added = sorted(std::move(added));
    log.closed = sorted(std::move(closed));
    log.changed = sorted(std::move(changed));
    return log;
}

std::vector<BookmarkChange> bookmarkChanges(const ChangeLog& log, Database& user)
{
    QHash<qint32, const FirmChange*> closed, changed;
    for (const FirmChange& firm : log.closed)
        closed.insert(firm.id, &firm);
    for (const FirmChange& firm : log.changed)
        changed.insert(firm.id, &firm);

    std::vector<BookmarkChange> out;
    if (closed.isEmpty() && changed.isEmpty())
        return out;
    BookmarkStore store(user);
    for (const BookmarkList& list : store.lists()) {
        std::vector<BookmarkChange> ofList;
        std::unordered_set<qint32> seen;
        for (const qint32 id : store.firmIds(list.id)) {
            if (!seen.insert(id).second)
                continue;
            const BookmarkChange base{list.name, list.id, id, {}, BookmarkChange::Kind::Closed, {}, {}};
            if (const FirmChange* firm = closed.value(id)) {
                BookmarkChange row = base;
                row.name = firm->name;
                QStringList last;
                for (const FieldChange& c : firm->changes)
                    last << c.oldValue;
                row.oldValue = last.join(QStringLiteral("; "));
                ofList.push_back(row);
                continue;
            }
            const FirmChange* firm = changed.value(id);
            if (!firm)
                continue;
            for (const FieldChange& c : firm->changes) {
                BookmarkChange row = base;
                row.name = firm->name;
                row.oldValue = c.oldValue;
                row.newValue = c.newValue;
                switch (c.field) {
                case FieldChange::Field::Name: row.kind = BookmarkChange::Kind::Name; break;
                case FieldChange::Field::Phone: row.kind = BookmarkChange::Kind::Phone; break;
                case FieldChange::Field::Email: row.kind = BookmarkChange::Kind::Email; break;
                case FieldChange::Field::Site: row.kind = BookmarkChange::Kind::Site; break;
                case FieldChange::Field::Address: {
                    // A firm that only opened another address has not moved.
                    const QStringList now = c.newValue.split(QStringLiteral("; "), Qt::SkipEmptyParts);
                    const QStringList before = c.oldValue.split(QStringLiteral("; "), Qt::SkipEmptyParts);
                    const bool removed = std::any_of(before.begin(), before.end(),
                                                     [&](const QString& a) { return !now.contains(a); });
                    if (!removed)
                        continue;
                    row.kind = BookmarkChange::Kind::Moved;
                    break;
                }
                }
                ofList.push_back(row);
            }
        }
        std::stable_sort(ofList.begin(), ofList.end(), [](const BookmarkChange& a, const BookmarkChange& b) {
            const int c = toCp1251(a.name).compare(toCp1251(b.name));
            return c != 0 ? c < 0 : a.id < b.id;
        });
        out.insert(out.end(), ofList.begin(), ofList.end());
    }
    return out;
}

QString changeKindKey(BookmarkChange::Kind kind)
{
    switch (kind) {
    case BookmarkChange::Kind::Closed: return QStringLiteral("closed");
    case BookmarkChange::Kind::Moved: return QStringLiteral("moved");
    case BookmarkChange::Kind::Name: return QStringLiteral("name");
    case BookmarkChange::Kind::Phone: return QStringLiteral("phone");
    case BookmarkChange::Kind::Email: return QStringLiteral("email");
    case BookmarkChange::Kind::Site: return QStringLiteral("site");
    }
    return {};
}

QString changeKindText(BookmarkChange::Kind kind)
{
    switch (kind) {
    case BookmarkChange::Kind::Closed: return QStringLiteral("закрылась");
    case BookmarkChange::Kind::Moved: return QStringLiteral("переехала");
    case BookmarkChange::Kind::Name: return QStringLiteral("новое название");
    case BookmarkChange::Kind::Phone: return QStringLiteral("новый телефон");
    case BookmarkChange::Kind::Email: return QStringLiteral("новый e-mail");
    case BookmarkChange::Kind::Site: return QStringLiteral("новый сайт");
    }
    return {};
}

QString fieldKey(FieldChange::Field field)
{
    switch (field) {
    case FieldChange::Field::Name: return QStringLiteral("name");
    case FieldChange::Field::Address: return QStringLiteral("address");
    case FieldChange::Field::Phone: return QStringLiteral("phone");
    case FieldChange::Field::Email: return QStringLiteral("email");
    case FieldChange::Field::Site: return QStringLiteral("site");
    }
    return {};
}

QString fieldText(FieldChange::Field field)
{
    switch (field) {
    case FieldChange::Field::Name: return QStringLiteral("название");
    case FieldChange::Field::Address: return QStringLiteral("адрес");
    case FieldChange::Field::Phone: return QStringLiteral("телефон");
    case FieldChange::Field::Email: return QStringLiteral("e-mail");
    case FieldChange::Field::Site: return QStringLiteral("сайт");
    }
    return {};
}

bool fieldFromKey(const QString& key, FieldChange::Field& field)
{
    for (FieldChange::Field f : {FieldChange::Field::Name, FieldChange::Field::Address, FieldChange::Field::Phone,
                                 FieldChange::Field::Email, FieldChange::Field::Site}) {
        if (fieldKey(f) == key) {
            field = f;
            return true;
        }
    }
    return false;
}

ChangeFilter::ChangeFilter(const QString& typed)
{
    if (!trimBlanks(typed).isEmpty())
        m_pattern = toCp1251(QStringLiteral("%") + typed + QStringLiteral("%"));
}

bool ChangeFilter::matches(const QString& name) const
{
    return m_pattern.isEmpty() || likeMatch(m_pattern, toCp1251(name));
}

} // namespace tl
