#include "changes/EditionChanges.h"

#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "core/Like.h"
#include "core/Parallel.h"
#include "core/Text.h"

#include <QHash>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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
    QByteArray name; // the stored name, cut to its column's length
    std::array<QStringList, kListFields> values;
    QString rubric;
};

// Stored bytes gathered for the firms that differ, each value tagged with its firm's detail index: one
// buffer per field, filled by the one thread that reads the field. The values are decoded later on the
// calling thread, one firm at a time, so the decoded texts of every firm are never held at once.
class RawValues {
public:
    void add(int detail, QByteArrayView value)
    {
        m_entries.push_back({detail, quint32(m_bytes.size()), quint32(value.size())});
        m_bytes.append(value.data(), size_t(value.size()));
    }
    // Groups the values by firm; until then values() sees none.
    void index(size_t details)
    {
        m_start.assign(details + 1, 0);
        for (const Entry& e : m_entries)
            ++m_start[size_t(e.detail) + 1];
        for (size_t i = 1; i < m_start.size(); ++i)
            m_start[i] += m_start[i - 1];
        std::vector<Entry> grouped(m_entries.size());
        std::vector<quint32> next(m_start.begin(), m_start.end() - 1);
        for (const Entry& e : m_entries)
            grouped[next[size_t(e.detail)]++] = e;
        m_entries = std::move(grouped);
    }
    template <typename Each>
    void values(int detail, Each each) const
    {
        if (size_t(detail) + 1 >= m_start.size())
            return;
        for (quint32 i = m_start[size_t(detail)]; i < m_start[size_t(detail) + 1]; ++i)
            each(QByteArrayView(m_bytes.data() + m_entries[i].offset, qsizetype(m_entries[i].length)));
    }

private:
    struct Entry {
        int detail;
        quint32 offset;
        quint32 length;
    };
    std::vector<Entry> m_entries;
    std::string m_bytes;
    std::vector<quint32> m_start;
};

// What the second reading fetches for a firm: its name and first rubric, and the fields whose bits are set.
constexpr quint8 kWanted = 0x10;
constexpr quint8 fieldBit(int field) { return quint8(1u << field); }
constexpr quint8 kAllFields = 0x0f;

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
    void clear()
    {
        m_values = {};
        m_sparse = {};
    }

private:
    bool m_dense = true;
    T m_missing{};
    std::vector<T> m_values;
    std::unordered_map<qint64, T> m_sparse;
};

// The names of a small table (streets, cities, rubrics) by id, each cut to its column's length; the
// first row of an id counts.
class NameTable {
public:
    void read(Database& db, const QString& sql, qsizetype length)
    {
        auto count = db.prepare(QStringLiteral("SELECT COUNT(*), MAX(ID) FROM (") + sql + QLatin1Char(')'));
        count.next();
        m_index.reserve(count.integer(1), size_t(count.integer(0)), -1);
        count.reset();
        auto st = db.prepare(sql);
        while (st.next()) {
            const qint64 id = st.integer(0);
            // Ids beyond 32 bits are never looked up: the tables that refer to them read 32-bit ids.
            if (id != qint32(id) || m_index.get(id) >= 0)
                continue;
            m_index.set(id, int(m_names.size()));
            m_names.push_back(cut(st.bytes(1), length).toByteArray());
        }
    }
    // The name of an id, or null.
    const QByteArray* find(qint64 id) const
    {
        const int i = m_index.get(id);
        return i < 0 ? nullptr : &m_names[size_t(i)];
    }

private:
    IdMap<int> m_index;
    std::vector<QByteArray> m_names;
};

// One edition read for the comparison, in two readings. The first keeps only digests: per firm a 64-bit
// hash of its name, an order-free digest of each list field (the sum of its values' hashes: an edition
// may store a firm's telephones in another order without changing them) and the total length of its
// texts. Two firms are taken as equal when their hashes and their lengths all agree. The second reading
// decodes the texts of the firms whose digests differ, by their id through the tables' indexes, or in
// one more pass over the tables when a file lacks an index such lookups need.
// In the first reading the addresses, the telephones, and the e-mails with the sites are read at once on
// three connections; no two of them write the same field.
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
        m_streets.read(*m_db, QStringLiteral("SELECT ID, NAME FROM STREET"), 50);
        m_cities.read(*m_db, QStringLiteral("SELECT ID, NAME FROM CITY"), 20);

        auto count = m_db->prepare(QStringLiteral("SELECT COUNT(*), MAX(ID) FROM FIRM"));
        count.next();
        const size_t firmCount = size_t(count.integer(0));
        m_slot.reserve(count.integer(1), firmCount, -1);
        count.reset();
        ids.reserve(firmCount);
        nameHashes.reserve(firmCount);
        nameLengths.reserve(firmCount);
        auto firms = m_db->prepare(QStringLiteral("SELECT ID, NAME FROM FIRM"));
        while (firms.next()) {
            const qint32 id = qint32(firms.integer(0));
            if (m_slot.get(id) >= 0)
                continue;
            m_slot.set(id, int(ids.size()));
            ids.push_back(id);
            const QByteArrayView name = cut(firms.bytes(1), kNameLength);
            nameHashes.push_back(hashBytes(name));
            nameLengths.push_back(quint8(name.size()));
        }
        firms.reset();
        for (auto& d : digests)
            d.assign(ids.size(), 0);
        for (auto& l : lengths)
            l.assign(ids.size(), 0);
        scanFields(
            [this](int slot, int field, QByteArrayView value) {
                digests[field][slot] += hashBytes(value);
                lengths[field][slot] += quint32(value.size()) + 1;
            },
            kAllFields, nullptr);
    }

    // The fields of a firm (by slot here and other there) that cannot be the same: their hashes or their
    // lengths differ, the name as kWanted.
    quint8 differences(int slot, const EditionRead& other, int otherSlot) const
    {
        quint8 out = 0;
        if (nameHashes[slot] != other.nameHashes[otherSlot] || nameLengths[slot] != other.nameLengths[otherSlot])
            out |= kWanted;
        for (int f = 0; f < kListFields; ++f) {
            if (digests[f][slot] != other.digests[f][otherSlot] || lengths[f][slot] != other.lengths[f][otherSlot])
                out |= fieldBit(f);
        }
        return out;
    }

    // Reads the name, the first rubric and the fields asked for of the firms marked in wanted (by slot).
    void readDetails(const std::vector<quint8>& wanted)
    {
        m_detailOf.assign(wanted.size(), -1);
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i]) {
                m_detailOf[i] = int(detailSlots.size());
                detailSlots.push_back(int(i));
            }
        }
        if (!detailSlots.empty()) {
            m_rubrics.read(*m_db, QStringLiteral("SELECT ID, NAME FROM ACTIVITY"), 80);
            m_rubricOf.assign(detailSlots.size(), nullptr);
            scanDetails(wanted);
            m_names.index(detailSlots.size());
            for (RawValues& values : m_values)
                values.index(detailSlots.size());
        }
        // Done with the files and the maps of the first reading.
        m_phonesDb.reset();
        m_contactsDb.reset();
        m_db.reset();
        m_addressSlot.clear();
        m_streets = {};
        m_cities = {};
    }

    int slotOf(qint32 id) const { return m_slot.get(id); }
    // The index of a firm's values read by readDetails (by slot), or -1.
    int detailOf(int slot) const { return slot >= 0 && slot < int(m_detailOf.size()) ? m_detailOf[slot] : -1; }
    // The decoded values of a firm read by readDetails, each list sorted.
    FirmDetail decoded(int detail) const
    {
        FirmDetail out;
        m_names.values(detail, [&](QByteArrayView name) { out.name = name.toByteArray(); });
        for (int f = 0; f < kListFields; ++f) {
            m_values[size_t(f)].values(detail, [&](QByteArrayView value) { out.values[size_t(f)] << fromCp1251(value); });
            out.values[size_t(f)].sort();
        }
        if (const QByteArray* rubric = m_rubricOf[size_t(detail)])
            out.rubric = fromCp1251(*rubric);
        return out;
    }
    // Frees the digests once the firms that differ are known.
    void dropDigests()
    {
        nameHashes = {};
        nameLengths = {};
        digests = {};
        lengths = {};
    }

    quint64 digest(int slot) const
    {
        quint64 h = mix(quint64(quint32(ids[slot])) ^ nameHashes[slot]);
        for (int f = 0; f < kListFields; ++f)
            h = mix(h + digests[f][slot] + quint64(f));
        return h;
    }

    std::vector<qint32> ids;
    std::vector<quint64> nameHashes;
    std::vector<quint8> nameLengths;
    std::array<std::vector<quint64>, kListFields> digests;
    // The sum of each field's value lengths, each value counted one more.
    std::array<std::vector<quint32>, kListFields> lengths;
    std::vector<int> detailSlots; // the slot of each detail

private:
    // The address as the card reads it: the city unless it is the directory's own (1), the street, the
    // house with its letter, the office. Columns from first on: CITY_ID, STREET_ID, BUILDING_NUMBER,
    // BUILDING_CHAR, OFFICE.
    void addressText(const Statement& st, int first, std::string& text) const
    {
        static const QByteArray office = toCp1251(u", оф. ");
        const auto append = [&text](QByteArrayView bytes) { text.append(bytes.data(), size_t(bytes.size())); };
        text.clear();
        if (const qint64 city = st.integer(first); city != 1) {
            if (const QByteArray* name = m_cities.find(qint32(city))) {
                append(*name);
                text += ", ";
            }
        }
        if (const QByteArray* name = m_streets.find(qint32(st.integer(first + 1))))
            append(*name);
        if (const qint64 house = st.integer(first + 2); house != 0) {
            text += ' ';
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, house).ptr;
            text.append(digits, size_t(end - digits));
            append(cut(st.bytes(first + 3), 5));
        }
        if (const QByteArrayView room = cut(st.bytes(first + 4), 4); !room.isEmpty()) {
            append(office);
            append(room);
        }
    }

    // The second reading: one more pass over the tables that hold something asked for, keeping only
    // the values of the firms that differ.
    void scanDetails(const std::vector<quint8>& wanted)
    {
        quint8 fields = 0;
        for (const int slot : detailSlots)
            fields |= wanted[size_t(slot)];
        scanFields(
            [this, &wanted](int slot, int field, QByteArrayView value) {
                if (const int d = m_detailOf[size_t(slot)]; d >= 0 && (wanted[size_t(slot)] & fieldBit(field)))
                    m_values[size_t(field)].add(d, value);
            },
            fields & kAllFields, &wanted,
            // The names, and the first rubric of each firm in the order the edition files its
            // address-rubric rows, on the connection that is done first.
            [this](Database& db) {
                auto firms = db.prepare(QStringLiteral("SELECT ID, NAME FROM FIRM"));
                std::vector<char> named(detailSlots.size(), 0);
                while (firms.next()) {
                    const int slot = slotOf(qint32(firms.integer(0)));
                    const int d = slot < 0 ? -1 : m_detailOf[size_t(slot)];
                    if (d < 0 || named[size_t(d)])
                        continue;
                    named[size_t(d)] = 1;
                    m_names.add(d, cut(firms.bytes(1), kNameLength));
                }
            },
            [this](Database& db) {
                auto st = db.prepare(QStringLiteral("SELECT ADDRESS_ID, ACTIVITY_ID FROM ADDRESS_ACTIVITY"));
                while (st.next()) {
                    const int slot = m_addressSlot.get(st.integer(0));
                    const int d = slot < 0 ? -1 : m_detailOf[size_t(slot)];
                    if (d < 0 || m_rubricOf[size_t(d)])
                        continue;
                    // A rubric without a name leaves the firm's rubric to a later row.
                    if (const QByteArray* rubric = m_rubrics.find(qint32(st.integer(1))); rubric && !rubric->isEmpty())
                        m_rubricOf[size_t(d)] = rubric;
                }
            });
    }

    // In the addresses' map, an address of a firm not in the edition.
    static constexpr int kOtherFirm = -2;
    // Calls visit(slot, field, value) for every address, telephone, e-mail and site of a known firm whose
    // field is in fields; given wanted, the addresses of the firms that do not ask for them are skipped
    // (visit checks the rest). The addresses, the telephones, and the e-mails with the sites are read
    // each on a thread and a connection of their own. The first reading maps the addresses to their
    // firms as it reads them, and the telephones, found through that map, wait for it. Then firstDone
    // and secondDone run on the first two of the three threads to end their reading, each with that
    // thread's connection.
    template <typename Visit>
    void scanFields(Visit visit, quint8 fields, const std::vector<quint8>* wanted,
                    std::function<void(Database&)> firstDone = {},
                    std::function<void(Database&)> secondDone = {})
    {
        std::atomic<int> done{0};
        std::exception_ptr failures[3];
        const auto finish = [&](Database& db) {
            const int order = done.fetch_add(1);
            if (order == 0 && firstDone)
                firstDone(db);
            else if (order == 1 && secondDone)
                secondDone(db);
        };
        const auto guarded = [&](int which, auto work) {
            try {
                work();
            } catch (...) {
                failures[which] = std::current_exception();
            }
        };
        const bool mapNow = !m_addressesMapped;
        std::promise<void> mapped;
        auto phones = parallel::start([&, mappedLater = mapped.get_future()]() mutable {
            guarded(0, [&] {
                if (mapNow)
                    mappedLater.get(); // rethrows the addresses' failure
                if (fields & fieldBit(1)) {
                    if (m_addressIdsUnique) {
                        auto st = m_phonesDb->prepare(QStringLiteral("SELECT ADDRESS_ID, NAME FROM Phone"));
                        while (st.next()) {
                            if (const int slot = m_addressSlot.get(st.integer(0)); slot >= 0)
                                visit(slot, 1, cut(st.bytes(1), 30));
                        }
                    } else {
                        auto st = m_phonesDb->prepare(QStringLiteral(
                            "SELECT a.FIRM_ID, p.NAME FROM Phone p JOIN ADDRESS a ON a.ID = p.ADDRESS_ID"));
                        while (st.next()) {
                            if (const int slot = slotOf(qint32(st.integer(0))); slot >= 0)
                                visit(slot, 1, cut(st.bytes(1), 30));
                        }
                    }
                }
                finish(*m_phonesDb);
            });
        });
        auto contacts = parallel::start([&] {
            guarded(1, [&] {
                int field = 2;
                for (const char* sql : {"SELECT FIRM_ID, NAME FROM EMAIL", "SELECT FIRM_ID, NAME FROM WWW"}) {
                    if (fields & fieldBit(field)) {
                        auto st = m_contactsDb->prepare(QString::fromLatin1(sql));
                        while (st.next()) {
                            if (const int slot = slotOf(qint32(st.integer(0))); slot >= 0)
                                visit(slot, field, cut(st.bytes(1), 50));
                        }
                    }
                    ++field;
                }
                finish(*m_contactsDb);
            });
        });
        guarded(2, [&] {
            try {
                if ((fields & fieldBit(0)) || mapNow)
                    scanAddresses(visit, fields & fieldBit(0), wanted, mapNow);
                if (mapNow)
                    mapped.set_value();
            } catch (...) {
                if (mapNow)
                    mapped.set_exception(std::current_exception());
                throw;
            }
            finish(*m_db);
        });
        phones.wait();
        contacts.wait();
        m_addressesMapped = true;
        for (const std::exception_ptr& f : failures) {
            if (f)
                std::rethrow_exception(f);
        }
    }

    // Visits the addresses' texts when visitTexts is set (those of the firms whose addresses wanted asks
    // for, when given); mapAddresses keeps which firm each address is of
    // (its slot, kOtherFirm for a firm not in the edition) and whether an address id is used twice: a
    // telephone's address is then found through a join.
    template <typename Visit>
    void scanAddresses(Visit visit, bool visitTexts, const std::vector<quint8>* wanted, bool mapAddresses)
    {
        if (mapAddresses) {
            auto count = m_db->prepare(QStringLiteral("SELECT COUNT(*), MAX(ID) FROM ADDRESS"));
            count.next();
            m_addressSlot.reserve(count.integer(1), size_t(count.integer(0)), -1);
            count.reset();
            m_addressIdsUnique = true;
        }
        std::string text;
        auto addresses = m_db->prepare(QStringLiteral(
            "SELECT ID, FIRM_ID, CITY_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE FROM ADDRESS"));
        while (addresses.next()) {
            const int slot = slotOf(qint32(addresses.integer(1)));
            if (mapAddresses) {
                const qint64 id = addresses.integer(0);
                if (m_addressSlot.get(id) != -1)
                    m_addressIdsUnique = false;
                m_addressSlot.set(id, slot < 0 ? kOtherFirm : slot);
            }
            // The text is made only for an address that is asked for.
            if (slot < 0 || !visitTexts || (wanted && !((*wanted)[size_t(slot)] & fieldBit(0))))
                continue;
            addressText(addresses, 2, text);
            visit(slot, 0, QByteArrayView(text.data(), qsizetype(text.size())));
        }
    }

    QString m_path;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Database> m_contactsDb;
    std::unique_ptr<Database> m_phonesDb;
    IdMap<int> m_slot;
    IdMap<int> m_addressSlot;
    bool m_addressesMapped = false;
    bool m_addressIdsUnique = true;
    std::vector<int> m_detailOf; // by slot: the index of its values read by readDetails, or -1
    RawValues m_names;
    std::array<RawValues, kListFields> m_values;
    NameTable m_rubrics;
    std::vector<const QByteArray*> m_rubricOf; // by detail, into m_rubrics
    NameTable m_streets;
    NameTable m_cities;
};

// Runs read(a) and read(b) at once; the first failure of either is thrown here.
template <typename Read>
void onBoth(EditionRead& a, EditionRead& b, Read read)
{
    std::exception_ptr failureB;
    auto other = parallel::start([&] {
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
    other.wait();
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

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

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

    std::vector<quint8> wantedBefore(before.ids.size(), 0);
    std::vector<quint8> wantedAfter(after.ids.size(), 0);
    for (int slot = 0; slot < int(before.ids.size()); ++slot) {
        const int other = after.slotOf(before.ids[slot]);
        if (other < 0) {
            // A closed firm: its last addresses and telephones.
            wantedBefore[slot] = kWanted | fieldBit(0) | fieldBit(1);
        } else if (const quint8 fields = before.differences(slot, after, other); fields != 0) {
            const quint8 want = kWanted | (fields & kAllFields);
            wantedBefore[slot] = want;
            wantedAfter[other] = want;
        }
    }
    for (int slot = 0; slot < int(after.ids.size()); ++slot) {
        if (before.slotOf(after.ids[slot]) < 0)
            wantedAfter[slot] = kWanted;
    }
    ChangeLog log;
    log.oldDigest = editionDigest(before);
    log.newDigest = editionDigest(after);
    before.dropDigests();
    after.dropDigests();
    // Once a large block has been freed the allocator serves the next ones from its heap, which it keeps.
    releaseFreedMemory();
    onBoth(before, after, [&](EditionRead& e) { e.readDetails(&e == &before ? wantedBefore : wantedAfter); });

    std::vector<std::pair<QByteArray, FirmChange>> added, closed, changed;
    for (size_t d = 0; d < before.detailSlots.size(); ++d) {
        const int slot = before.detailSlots[d];
        FirmDetail detail = before.decoded(int(d));
        const qint32 id = before.ids[slot];
        FirmChange firm{id, fromCp1251(detail.name), detail.rubric, {}};
        const int other = after.slotOf(id);
        if (other < 0) {
            for (int f : {0, 1}) {
                if (!detail.values[f].isEmpty())
                    firm.changes.push_back({kListFieldOrder[f], joinedValues(detail.values[f]), {}});
            }
            closed.emplace_back(std::move(detail.name), std::move(firm));
            continue;
        }
        FirmDetail now = after.decoded(after.detailOf(other));
        firm.name = fromCp1251(now.name);
        if (!now.rubric.isEmpty())
            firm.rubric = now.rubric;
        if (detail.name != now.name)
            firm.changes.push_back({FieldChange::Field::Name, fromCp1251(detail.name), firm.name});
        for (int f = 0; f < kListFields; ++f) {
            if (detail.values[f] != now.values[f])
                firm.changes.push_back(
                    {kListFieldOrder[f], joinedValues(detail.values[f]), joinedValues(now.values[f])});
        }
        // Digests that differ while the values agree would be a hash collision; nothing changed then.
        if (!firm.changes.empty())
            changed.emplace_back(std::move(now.name), std::move(firm));
    }
    for (size_t d = 0; d < after.detailSlots.size(); ++d) {
        const int slot = after.detailSlots[d];
        if (before.slotOf(after.ids[slot]) >= 0)
            continue;
        FirmDetail detail = after.decoded(int(d));
        QString name = fromCp1251(detail.name);
        added.emplace_back(std::move(detail.name), FirmChange{after.ids[slot], std::move(name), detail.rubric, {}});
    }
    log.added = sorted(std::move(added));
    log.closed = sorted(std::move(closed));
    log.changed = sorted(std::move(changed));
    releaseFreedMemory();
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
