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
#include <string>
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

// Ids mapped to small values: a vector when the ids are dense (they are numbered from 1 in every edition
// seen), a hash table otherwise. Lookups are the comparison's inner loop.
template <typename T>
class IdMap {
public:
    void reserve(qint64 maxId, size_t count, T missing)
    {
        m_missing = missing;
        m_dense = maxId >= 0 && maxId < qint64(count) * 4 + 1024;
        if (m_dense)
            m_values.assign(size_t(maxId) + 1, missing);
        else
            m_sparse.reserve(count);
    }
    void set(qint64 id, T value)
    {
        if (m_dense) {
            if (id >= 0 && id < qint64(m_values.size()))
                m_values[size_t(id)] = value;
        } else {
            m_sparse[id] = value;
        }
    }
    T get(qint64 id) const
    {
        if (m_dense)
            return id >= 0 && id < qint64(m_values.size()) ? m_values[size_t(id)] : m_missing;
        const auto it = m_sparse.find(id);
        return it == m_sparse.end() ? m_missing : it->second;
    }

private:
    bool m_dense = true;
    T m_missing{};
    std::vector<T> m_values;
    std::unordered_map<qint64, T> m_sparse;
};

// One edition read for the comparison. Every list field is kept as an order-free digest (the sum of
// its values' hashes): an edition may store a firm's telephones in another order without changing them.
// The addresses, the telephones, and the e-mails with the sites are read at once on three connections;
// no two of them write the same field.
class EditionRead {
public:
    explicit EditionRead(const QString& path) : m_path(path) {}

    // Reads the firms and the digests of their fields.
    void readDigests()
    {
        // Read-write, as every connection to Data.dat: a write killed in another window leaves a journal
        // that only such a connection plays back. Nothing is written.
        m_db = std::make_unique<Database>(m_path);
        m_contactsDb = std::make_unique<Database>(m_path);
        m_phonesDb = std::make_unique<Database>(m_path);
        readNames(QStringLiteral("SELECT ID, NAME FROM STREET"), m_streets);
        readNames(QStringLiteral("SELECT ID, NAME FROM CITY"), m_cities);

        auto count = m_db->prepare(QStringLiteral("SELECT COUNT(*), MAX(ID) FROM FIRM"));
        count.next();
        const size_t firmCount = size_t(count.integer(0));
        m_slot.reserve(count.integer(1), firmCount, -1);
        count.reset();
        ids.reserve(firmCount);
        names.reserve(firmCount);
        auto firms = m_db->prepare(QStringLiteral("SELECT ID, NAME FROM FIRM"));
        while (firms.next()) {
            const qint32 id = qint32(firms.integer(0));
            if (m_slot.get(id) >= 0)
                continue;
            m_slot.set(id, int(ids.size()));
            ids.push_back(id);
            names.emplace_back(cut(firms.bytes(1), kNameLength).toByteArray());
        }
        for (auto& d : digests)
            d.assign(ids.size(), 0);
        scanFields([this](int slot, int field, QByteArrayView value) { digests[field][slot] += hashBytes(value); });
    }

    // Decodes the fields and the first rubric of the firms marked in wanted (by slot).
    void readDetails(const std::vector<char>& wanted)
    {
        m_detailOf.assign(wanted.size(), -1);
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i]) {
                m_detailOf[i] = int(detailSlots.size());
                detailSlots.push_back(int(i));
            }
        }
        details.resize(detailSlots.size());
        if (details.empty())
            return;
        scanFields([this](int slot, int field, QByteArrayView value) {
            if (const int d = m_detailOf[slot]; d >= 0)
                details[d].values[field] << fromCp1251(value);
        });
        for (FirmDetail& detail : details) {
            for (QStringList& values : detail.values)
                values.sort();
        }
        std::unordered_map<qint32, QByteArray> rubrics;
        readNames(QStringLiteral("SELECT ID, NAME FROM ACTIVITY"), rubrics);
        auto st = m_db->prepare(QStringLiteral("SELECT ADDRESS_ID, ACTIVITY_ID FROM ADDRESS_ACTIVITY"));
        while (st.next()) {
            const int slot = m_addressSlot.get(st.integer(0));
            if (slot < 0 || m_detailOf[slot] < 0)
                continue;
            FirmDetail& detail = details[m_detailOf[slot]];
            if (!detail.rubric.isEmpty())
                continue;
            if (const auto rubric = rubrics.find(qint32(st.integer(1))); rubric != rubrics.end())
                detail.rubric = fromCp1251(cut(rubric->second, 80));
        }
    }

    int slotOf(qint32 id) const { return m_slot.get(id); }
    // The decoded values of a firm read by readDetails, or null.
    const FirmDetail* detail(int slot) const
    {
        const int d = slot >= 0 && slot < int(m_detailOf.size()) ? m_detailOf[slot] : -1;
        return d < 0 ? nullptr : &details[d];
    }

    quint64 digest(int slot) const
    {
        quint64 h = mix(quint64(quint32(ids[slot])) ^ hashBytes(names[slot]));
        for (int f = 0; f < kListFields; ++f)
            h = mix(h + digests[f][slot] + quint64(f));
        return h;
    }

    std::vector<qint32> ids;
    std::vector<QByteArray> names;
    std::array<std::vector<quint64>, kListFields> digests;
    std::vector<int> detailSlots; // the slot of each detail
    std::vector<FirmDetail> details;

private:
    void readNames(const QString& sql, std::unordered_map<qint32, QByteArray>& into)
    {
        auto st = m_db->prepare(sql);
        while (st.next())
            into.emplace(qint32(st.integer(0)), st.bytes(1).toByteArray());
    }

    // Calls visit(slot, field, value) for every address, telephone, e-mail and site of a known firm:
    // the telephones, and the e-mails with the sites, each on a thread and a connection of their own.
    template <typename Visit>
    void scanFields(Visit visit)
    {
        std::exception_ptr failures[2];
        std::thread phones([&] {
            try {
                // Joined here rather than through the addresses' map, so this need not wait for it.
                auto st = m_phonesDb->prepare(QStringLiteral(
                    "SELECT a.FIRM_ID, p.NAME FROM Phone p JOIN ADDRESS a ON a.ID = p.ADDRESS_ID"));
                while (st.next()) {
                    if (const int slot = slotOf(qint32(st.integer(0))); slot >= 0)
                        visit(slot, 1, cut(st.bytes(1), 30));
                }
            } catch (...) {
                failures[0] = std::current_exception();
            }
        });
        std::thread contacts([&] {
            try {
                int field = 2;
                for (const char* sql : {"SELECT FIRM_ID, NAME FROM EMAIL", "SELECT FIRM_ID, NAME FROM WWW"}) {
                    auto st = m_contactsDb->prepare(QString::fromLatin1(sql));
                    while (st.next()) {
                        if (const int slot = slotOf(qint32(st.integer(0))); slot >= 0)
                            visit(slot, field, cut(st.bytes(1), 50));
                    }
                    ++field;
                }
            } catch (...) {
                failures[1] = std::current_exception();
            }
        });
        std::exception_ptr failure;
        try {
            scanAddresses(visit);
        } catch (...) {
            failure = std::current_exception();
        }
        phones.join();
        contacts.join();
        for (const std::exception_ptr& f : {failure, failures[0], failures[1]}) {
            if (f)
                std::rethrow_exception(f);
        }
    }

    template <typename Visit>
    void scanAddresses(Visit visit)
    {
        const bool first = !m_addressesKnown;
        if (first) {
            auto count = m_db->prepare(QStringLiteral("SELECT COUNT(*), MAX(ID) FROM ADDRESS"));
            count.next();
            m_addressSlot.reserve(count.integer(1), size_t(count.integer(0)), -1);
            m_addressesKnown = true;
        }
        static const QByteArray office = toCp1251(u", оф. ");
        std::string text;
        const auto append = [&text](QByteArrayView bytes) { text.append(bytes.data(), size_t(bytes.size())); };
        auto addresses = m_db->prepare(QStringLiteral(
            "SELECT ID, FIRM_ID, CITY_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS"));
        while (addresses.next()) {
            const int slot = slotOf(qint32(addresses.integer(1)));
            if (slot < 0)
                continue;
            if (first)
                m_addressSlot.set(addresses.integer(0), slot);
            // The address as the card reads it: the city unless it is the directory's own (1), the
            // street, the house with its letter, the office.
            text.clear();
            if (const qint64 city = addresses.integer(2); city != 1) {
                if (const auto it = m_cities.find(qint32(city)); it != m_cities.end()) {
                    append(cut(it->second, 20));
                    text += ", ";
                }
            }
            if (const auto it = m_streets.find(qint32(addresses.integer(3))); it != m_streets.end())
                append(cut(it->second, 50));
            if (const qint64 house = addresses.integer(4); house != 0) {
                text += ' ';
                text += std::to_string(house);
                append(cut(addresses.bytes(5), 5));
            }
            if (const QByteArrayView room = cut(addresses.bytes(6), 4); !room.isEmpty()) {
                append(office);
                append(room);
            }
            visit(slot, 0, QByteArrayView(text.data(), qsizetype(text.size())));
        }
    }

    QString m_path;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Database> m_contactsDb;
    std::unique_ptr<Database> m_phonesDb;
    IdMap<int> m_slot;
    IdMap<int> m_addressSlot;
    bool m_addressesKnown = false;
    std::vector<int> m_detailOf; // by slot: the index into details, or -1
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
    for (size_t d = 0; d < before.details.size(); ++d) {
        const int slot = before.detailSlots[d];
        const FirmDetail& detail = before.details[d];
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
        const FirmDetail& now = *after.detail(other);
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
    for (size_t d = 0; d < after.details.size(); ++d) {
        const int slot = after.detailSlots[d];
        if (before.slotOf(after.ids[slot]) >= 0)
            continue;
        added.emplace_back(after.names[slot],
                           FirmChange{after.ids[slot], fromCp1251(after.names[slot]), after.details[d].rubric, {}});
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
