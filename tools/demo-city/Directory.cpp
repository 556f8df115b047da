/*
 * Invents the whole directory and writes it row by row, while collecting in a Directory what later
 * steps need: the street plan, banner and page data, bookmarks and the houses in use. Small
 * tables, rubrics and streets come first, then the plan, then roles for the special and
 * advertising firms. One pass over the firms writes each with its addresses, telephones and rubric
 * links and queues the banner rows, which go out shuffled at the end. The steps share the writer's
 * fields and its random stream, so an extra draw in one place changes what follows it.
 */
#include "Directory.h"

#include "Bytes.h"
#include "CityLayout.h"
#include "core/Text.h"
#include "FirmNames.h"
#include "Random.h"
#include "SqlFile.h"
#include "Words.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tl::demo {

namespace {

// The banner pictures form one catalogue for every demo city, whatever its seed and size, as a
// publisher's banner numbers do across editions: a Data.dat of one demo city then finds its pictures
// in the folder of another (an update archive may carry the database alone).
constexpr int kBannerPictures = 48;
// The steps are 6, 6 and 3, so the numbers rise and none repeats: k = 0, 1, 2, 3 gives 1001, 1007,
// 1013, 1016.
int bannerNumber(int k)
{
    return 1001 + 5 * k + k % 3;
}

// Bigger cities place the same pictures in more rubrics.
int extraBannerRowsFor(int firms)
{
    // 3,000 firms ask for 30 extra rows; from 7,200 firms on the number stays at 72. planRoles may
    // place fewer when the advertisers have no room for them.
    return std::min(72, firms / 100);
}

// One bit each, so that a firm can carry several.
enum SpecialFlag : unsigned {
    DanglingNote = 1, // NOTE_ID names no NOTE row
    BlankNote = 2,    // the note is only blanks
    NoAddress = 4,
    MissingPage = 8, // HTML_BOOL "True" but the page file is not there
    CapitalWww = 16, // a site stored as "WWW.…", which the card must still prefix with http://
};

// Firms that tests and people look for. A null name means an ordinary generated firm with the flags.
struct Special {
    // With a name given, rubric and ownership must be given too. The rubric is spelt as in the
    // word list, since leafNamed compares it exactly.
    const char* name;
    const char* rubric;
    const char* ownership;
    unsigned flags;
};

// The order matters: chooseBookmarks takes the first two entries, and the number of entries sets
// where each one stands among the firms.
const Special kSpecials[] = {
    {"КАФЕ \"Д'АРТАНЬЯН\"", "Кафе", "ООО", 0},
    {"ФЕДЕРАЛЬНОЕ ГОСУДАРСТВЕННОЕ УНИТАРНОЕ ПРЕДПРИЯТИЕ \"ДАЛЬНЕВОСТОЧНЫЙ ОРДЕНА ТРУДОВОГО КРАСНОГО ЗНАМЕНИ "
     "НАУЧНО-ИССЛЕДОВАТЕЛЬСКИЙ ИНСТИТУТ МОРСКОГО ФЛОТА\"",
     "Морские перевозки", "ФГУП", 0},
    {"ALFA-TRADE", "Оптовая торговля", "ООО", 0},
    {"АПТЕКА", "Аптеки", "", 0},
    {"АПТЕКА", "Аптеки", "МУП", 0},
    {"ЁЛКИ-ПАЛКИ", "Кафе", "ООО", 0},
    {"МАГАЗИН \"ЦЕНЫ -50%\"", "Одежда", "ИП", 0},
    {"1000 МЕЛОЧЕЙ", "Оптовая торговля", "ЧП", 0},
    {nullptr, nullptr, nullptr, DanglingNote},
    {nullptr, nullptr, nullptr, DanglingNote},
    {nullptr, nullptr, nullptr, BlankNote},
    {nullptr, nullptr, nullptr, NoAddress},
    {nullptr, nullptr, nullptr, MissingPage},
    {nullptr, nullptr, nullptr, CapitalWww},
};
constexpr int kSpecialCount = static_cast<int>(std::size(kSpecials));

// A rubric that firms can be in, as opposed to the group above it. The writer refers to leaves by
// their index in m_leaves and uses the id just for the rows.
struct Leaf {
    int id = 0;
    // Index into the rubric groups, not the group's ACTIVITY.ID; used to find neighbours of the
    // same group.
    int group = 0;
    // In the word list's own letter case, while the table gets capitals.
    Bytes name;
    std::vector<Bytes> titles;
    unsigned styles = 0;
    // A leaf owns the numbers from the previous leaf's weightEnd up to, but not including, its
    // own.
    long long weightEnd = 0; // cumulative weight, for the weighted choice
};

// The letters after a house number, as BUILDING_CHAR stores them: 1 to kLetterCount (0 is no letter).
constexpr int kLetterCount = 10;
// k counts from 1, so callers must deal with 0 (no letter) themselves. The array is converted
// once, at the first call.
const Bytes& houseLetter(int k)
{
    static const Bytes letters[kLetterCount] = {cp("А"), cp("Б"), cp("В"), cp("Г"), cp("а"),
                                                cp("б"), cp("в"), "/1",    "/2",    cp("А/1")};
    return letters[k - 1];
}

// How often each letter is met, in a hundred lettered houses: "а" and "б" far more than "г" or "А/1".
constexpr int kLetterWeights[kLetterCount] = {22, 12, 5, 2, 28, 12, 5, 7, 4, 3};

// Kept in memory until all firms are written, because the table is filled in shuffled order.
struct BannerRow {
    int number, addressId, rubricId, priority, counter, counter1, counter2;
};

// The rule is 1 <= pictures <= rows <= 3, as an address has at most three rubrics and each row
// needs one of its own.
struct Advert {
    int pictures = 1; // own pictures, each placed in one rubric of the firm's first address
    int rows = 1;     // the rows beyond the pictures place the last picture in further rubrics
};

const char* const kTables[] = {
    "CREATE TABLE FIRM (ID INTEGER PRIMARY KEY, NAME TEXT, HTML_BOOL TEXT, HTML_PATH TEXT, NOTE_ID INTEGER, "
    "NOTE TEXT, PRIVATE_ID INTEGER)",
    "CREATE TABLE NOTE (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE PRIVATE (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE FIRM_FULL_NAME (FIRM_ID INTEGER, FULL_NAME TEXT)",
    "CREATE TABLE ADDRESS (ID INTEGER PRIMARY KEY, FIRM_ID INTEGER, STREET_ID INTEGER, BUILDING_NUMBER "
    "INTEGER, "
    "BUILDING_CHAR TEXT, OFFICE TEXT, NOTE TEXT, CITY_ID INTEGER)",
    "CREATE TABLE CITY (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE STREET (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE Phone (ADDRESS_ID INTEGER, NAME TEXT, NOTE_ID INTEGER)",
    "CREATE TABLE Phone_Note (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE EMAIL (FIRM_ID INTEGER, NAME TEXT)",
    "CREATE TABLE WWW (FIRM_ID INTEGER, NAME TEXT)",
    "CREATE TABLE ACTIVITY (ID INTEGER PRIMARY KEY, NAME TEXT, PARENT_ID INTEGER)",
    "CREATE TABLE ADDRESS_ACTIVITY (ADDRESS_ID INTEGER, ACTIVITY_ID INTEGER, BANNER_BOOL TEXT)",
    "CREATE TABLE Banners_Tab (BANNER_NAME INTEGER, ADDRESS_ID INTEGER, ACTIVITY_ID INTEGER, "
    "BANNER_PRIORITY INTEGER, COUNTER INTEGER, COUNTER1 INTEGER, COUNTER2 INTEGER, IMAGE BLOB)",
    "CREATE TABLE Banners_Main_Tab (ID INTEGER PRIMARY KEY, Image BLOB, Last TEXT)",
    "CREATE TABLE SETTINGS (NAME TEXT, REMEMBER TEXT, \"Set\" TEXT)",
};

// The lookups of the firm card, the rubric firms and the bookmarks; FIRM.NAME deliberately has none.
const char* const kIndexes[] = {
    "CREATE INDEX ADDRESS_FIRM_ID ON ADDRESS (FIRM_ID)",
    "CREATE INDEX Phone_ADDRESS_ID ON Phone (ADDRESS_ID)",
    "CREATE INDEX ADDRESS_ACTIVITY_ADDRESS_ID ON ADDRESS_ACTIVITY (ADDRESS_ID)",
    "CREATE INDEX ADDRESS_ACTIVITY_ACTIVITY_ID ON ADDRESS_ACTIVITY (ACTIVITY_ID)",
    "CREATE INDEX EMAIL_FIRM_ID ON EMAIL (FIRM_ID)",
    "CREATE INDEX WWW_FIRM_ID ON WWW (FIRM_ID)",
    "CREATE INDEX FIRM_FULL_NAME_FIRM_ID ON FIRM_FULL_NAME (FIRM_ID)",
};

// Used for a single run: the methods fill the fields in the order run() gives, and the result is
// moved out at the end.
class DirectoryWriter {
public:
    // m_random is copied from `random` before the fork for the names is taken, as members are
    // initialised in the order of their declaration. The statements name the tables, so
    // createTables must come first.
    DirectoryWriter(SqlFile& db, int firms, Random random, quint32 layoutSeed)
        : m_db(db), m_firms(firms), m_layoutSeed(layoutSeed), m_random(random), m_names(random.fork(1)),
          m_insFirm(db, "INSERT INTO FIRM VALUES (?,?,?,?,?,?,?)"),
          m_insNote(db, "INSERT INTO NOTE VALUES (?,?)"),
          m_insFullName(db, "INSERT INTO FIRM_FULL_NAME VALUES (?,?)"),
          m_insAddress(db, "INSERT INTO ADDRESS VALUES (?,?,?,?,?,?,?,?)"),
          m_insPhone(db, "INSERT INTO Phone VALUES (?,?,?)"),
          m_insEmail(db, "INSERT INTO EMAIL VALUES (?,?)"), m_insWww(db, "INSERT INTO WWW VALUES (?,?)"),
          m_insLink(db, "INSERT INTO ADDRESS_ACTIVITY VALUES (?,?,?)")
    {
    }

    // Each step leans on earlier ones: the plan needs the street names, the addresses need the
    // plan's house counts and the roles, and banners and bookmarks need the finished firms.
    Directory run()
    {
        writeLookups();
        writeRubrics();
        writeStreets();
        // Shared and constant: the addresses read it here, and the caller draws the map from the
        // same plan.
        m_out.plan =
            std::make_shared<const layout::CityPlan>(layout::planCity(m_out.streets, m_firms, m_layoutSeed));
        planRoles();
        writeFirms();
        writeBanners();
        chooseBookmarks();
        collectOwnCityStreets();
        m_out.firms = m_firms;
        // A member is not moved on return by itself, hence the explicit move; m_out is spent
        // afterwards.
        return std::move(m_out);
    }

private:
    // --- small tables ----------------------------------------------------------------------------------

    void writeLookups()
    {
        m_cityCode = "4235";
        m_out.cityCode = QString::fromLatin1(m_cityCode.c_str());
        SqlInsert city(m_db, "INSERT INTO CITY VALUES (?,?)");
        int id = 0;
        // Ids follow the word list from 1, so city 1 is the demo city itself. writeAddress and the
        // firm pages rely on that.
        for (const Bytes& name : cp(words::cities()))
            city.add(++id).add(name).run();
        m_cityCount = id;
        m_out.city = QString::fromUtf8(words::cities()[0]);

        SqlInsert ownership(m_db, "INSERT INTO PRIVATE VALUES (?,?)");
        id = 0;
        for (const words::Ownership& o : words::ownerships())
            ownership.add(++id).add(cp(o.abbreviation)).run();

        SqlInsert phoneNote(m_db, "INSERT INTO Phone_Note VALUES (?,?)");
        id = 0;
        for (const Bytes& note : cp(words::phoneNotes()))
            phoneNote.add(++id).add(note).run();
        m_phoneNoteCount = id;

        SqlInsert settings(m_db, "INSERT INTO SETTINGS VALUES (?,?,?)");
        // Far in the future, so a fresh demo city does not prompt for updates.
        for (const char* name : {"Prg_Update", "Base_Update"})
            settings.add(std::string_view(name)).addBoolean(false).add(std::string_view("31.12.2099")).run();

        // Converted once here, since these lists are drawn from for firm after firm.
        m_firmNotes = cp(words::firmNotes());
        m_addressNotes = cp(words::addressNotes());
        m_mailDomains = cp(words::mailDomains());
    }

    void writeRubrics()
    {
        Random r = m_random.fork(2);
        const auto groups = words::rubricGroups();
        // Groups and rubrics share one table and one range of ids, so both are counted before the
        // ids are dealt out.
        int total = static_cast<int>(groups.size());
        for (const auto& g : groups)
            total += static_cast<int>(g.rubrics.size());
        // Ids in no particular order, as an edition that grew over the years has them.
        std::vector<int> ids(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
            ids[static_cast<size_t>(i)] = i + 1;
        r.shuffle(ids);

        // Editions store rubric names in capitals, as they store firm names: the capitals-only search
        // finds them, and the card shows them in small letters.
        const auto stored = [](const char* name) { return cp(tl::upperCase(QString::fromUtf8(name))); };
        SqlInsert ins(m_db, "INSERT INTO ACTIVITY VALUES (?,?,?)");
        // Takes one id for each group and each rubric, which uses up the shuffled list exactly.
        size_t next = 0;
        long long weights = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            const int groupId = ids[next++];
            // Parent 0 marks a group; the rubrics below it carry the group's id.
            ins.add(groupId).add(stored(groups[g].name)).add(0).run();
            for (const words::Rubric& rubric : groups[g].rubrics) {
                Leaf leaf;
                leaf.id = ids[next++];
                leaf.group = static_cast<int>(g);
                leaf.name = cp(rubric.name);
                leaf.titles = cpSplit(rubric.titles, '|');
                leaf.styles = rubric.styles;
                // Some rubrics are crowded, most are small, a few hold a handful of firms at any size.
                const int w = r.between(1, 12);
                // Squaring spreads the sizes: w = 1 weighs 4 and w = 12 weighs 576. A rubric
                // marked Few weighs 1 whatever was drawn, but the draw still takes place, so the
                // mark does not shift the weights of the rubrics after it.
                weights += (rubric.styles & words::Few) ? 1 : 4 * w * w;
                leaf.weightEnd = weights;
                ins.add(leaf.id).add(stored(rubric.name)).add(groupId).run();
                m_leaves.push_back(std::move(leaf));
            }
        }
        m_out.rubrics = total;

        // The rubrics whose firms advertise: those that name their firms with a brand.
        std::vector<int> candidates;
        for (int i = 0; i < static_cast<int>(m_leaves.size()); ++i)
            if (m_leaves[static_cast<size_t>(i)].styles & words::Quoted)
                candidates.push_back(i);
        r.shuffle(candidates);
        // Ten rubrics are taken from the shuffled list, so the word lists must hold at least ten
        // that are marked Quoted.
        m_advertised.assign(candidates.begin(), candidates.begin() + 10);
    }

    // An exact comparison in the stored encoding. A name that is not found gives leaf 0, so a
    // misspelt rubric in kSpecials shows up as a firm in the first rubric, not as an error.
    int leafNamed(const char* name) const
    {
        const Bytes wanted = cp(name);
        for (size_t i = 0; i < m_leaves.size(); ++i)
            if (m_leaves[i].name == wanted)
                return static_cast<int>(i);
        return 0;
    }

    int weightedLeaf()
    {
        const long long x = static_cast<long long>(
            m_random.next64() % static_cast<unsigned long long>(m_leaves.back().weightEnd));
        // Finds the first leaf whose end lies above x. With ends 4, 5 and 41, x = 3 gives leaf 0,
        // x = 4 leaf 1 and x = 5 leaf 2. As x stays below the last end, the search cannot run off
        // the list.
        const auto it = std::upper_bound(m_leaves.begin(), m_leaves.end(), x,
                                         [](long long v, const Leaf& l) { return v < l.weightEnd; });
        return static_cast<int>(it - m_leaves.begin());
    }

    // Street names carry their kind the way the map's street-type split reads them: "ул." in front
    // (the split drops it wherever it stands), every other kind at the end: "Морской пер.",
    // "Океанский пр.", "Морское шоссе", "Морской б-р", "Морская пл.".
    void writeStreets()
    {
        Random r = m_random.fork(3);
        const auto adjectives = words::streetAdjectives();
        enum { Street, Lane, Avenue, Highway, Boulevard, Square, Kinds };
        // Two pools for each kind: plain names, and numbered ones such as "2-я" that are used when
        // the plain ones run out.
        QStringList first[Kinds], second[Kinds];
        for (const words::StreetAdjective& a : adjectives) {
            const QString f = QString::fromUtf8(a.feminine), m = QString::fromUtf8(a.masculine),
                          n = QString::fromUtf8(a.neuter);
            first[Street] << (r.percent(12) ? f + QStringLiteral(" ул.") : QStringLiteral("ул. ") + f);
            second[Street] << QStringLiteral("ул. 2-я ") + f << QStringLiteral("ул. 3-я ") + f;
            first[Lane] << m + QStringLiteral(" пер.");
            second[Lane] << QStringLiteral("1-й ") + m + QStringLiteral(" пер.")
                         << QStringLiteral("2-й ") + m + QStringLiteral(" пер.");
            first[Avenue] << m + QStringLiteral(" пр.");
            first[Highway] << n + QStringLiteral(" шоссе");
            first[Boulevard] << m + QStringLiteral(" б-р");
            first[Square] << f + QStringLiteral(" пл.");
        }
        for (const char* person : words::streetPeople())
            first[Street] << QStringLiteral("ул. ") + QString::fromUtf8(person);

        // Grows by one street for every 2,000 firms above 3,000: a million firms give 300 + 498 =
        // 798 streets, and the limit of 1,200 is reached at 1,803,000.
        const int wanted = m_firms <= 3000 ? 300 : std::min(1200, 300 + (m_firms - 3000) / 2000);
        // Percentages in the order of the enum, adding up to 100. Of 300 streets they make 165,
        // 51, 24, 18, 18 and 24.
        const int share[Kinds] = {55, 17, 8, 6, 6, 8};
        QStringList chosen;
        for (int k = 0; k < Kinds; ++k) {
            QStringList pool = first[k];
            // The two pools are shuffled apart and then joined, so that numbered names stay behind
            // the plain ones.
            r.shuffle(pool);
            QStringList more = second[k];
            r.shuffle(more);
            pool += more;
            // At least two of each kind. mid() gives what there is when the pool is shorter, so
            // the city may end up with fewer streets than wanted.
            chosen += pool.mid(0, std::max(2, wanted * share[k] / 100));
        }
        // Mixes the kinds over the ids. Without this the low ids, which pickStreet favours, would
        // all be of the first kind.
        r.shuffle(chosen);

        SqlInsert ins(m_db, "INSERT INTO STREET VALUES (?,?)");
        int id = 0;
        // One entry for each street, empty until an address of the city names it.
        m_ownCityHouses.resize(static_cast<size_t>(chosen.size()));
        for (const QString& name : chosen) {
            m_streets.push_back(cp(name));
            ins.add(++id).add(m_streets.back()).run();
            // The same order as the ids: the plan finds a street's name at id - 1.
            m_out.streets << name;
        }
    }

    // --- who is special, who advertises ----------------------------------------------------------------

    // Where kSpecials[k] stands among the firms: spread evenly over the list.
    int specialIndex(int k) const { return static_cast<int>((2LL * k + 1) * m_firms / (2 * kSpecialCount)); }

    void planRoles()
    {
        // With 3,000 firms the first special stands at index 107 and the second at 321. At 100
        // firms they are still about seven places apart, so no two share a place.
        m_roles.assign(static_cast<size_t>(m_firms), 0);
        for (int k = 0; k < kSpecialCount; ++k)
            m_roles[static_cast<size_t>(specialIndex(k))] = k + 1;

        Random r = m_random.fork(4);
        int pictures = kBannerPictures;
        int room = 0; // rows that can still be added: an address has at most three rubrics
        // Hands out exactly kBannerPictures pictures, one or two to a firm. That makes 24 to 48
        // advertisers.
        while (pictures > 0) {
            const int own = pictures >= 2 && r.percent(40) ? 2 : 1;
            int i = r.below(m_firms);
            // A taken place moves the search on to the next free one, wrapping at the end. At most
            // 48 advertisers and 14 specials are placed, so a hundred firms leave room.
            while (m_roles[static_cast<size_t>(i)] != 0)
                i = (i + 1) % m_firms;
            // The role must be set before the push: the first advertiser gets -1, which writeFirms
            // turns back into index 0 as -role - 1.
            m_roles[static_cast<size_t>(i)] = -static_cast<int>(m_adverts.size()) - 1;
            m_adverts.push_back({own, own});
            pictures -= own;
            room += 3 - own;
        }
        // Firms that already have three rows are drawn again. The loop ends because `extra` is
        // held to the free room: 24 firms with two pictures each leave 72 - 48 = 24 rows, even
        // where 30 are asked for.
        for (int extra = std::min(room, extraBannerRowsFor(m_firms)); extra > 0;) {
            Advert& a = m_adverts[static_cast<size_t>(r.below(static_cast<int>(m_adverts.size())))];
            if (a.rows < 3) {
                ++a.rows;
                --extra;
            }
        }
    }

    // --- addresses and telephones --------------------------------------------------------------------

    // "(4235) 45-07-93": the area code, a first group from firstLow to firstHigh, two pairs of digits.
    Bytes landlinePhone(const Bytes& areaCode, int firstLow, int firstHigh)
    {
        // The pairs are padded to two digits, so 7 becomes "07"; the first group is not padded.
        Bytes s = "(" + areaCode + ") ";
        appendNumber(s, m_random.between(firstLow, firstHigh));
        s += '-';
        appendNumber(s, m_random.below(100), 2);
        s += '-';
        appendNumber(s, m_random.below(100), 2);
        return s;
    }

    Bytes cityPhone() { return landlinePhone(m_cityCode, 20, 69); }

    // The city's id lengthens the area code while the first group shrinks to one digit: city 2
    // gives "(42352) 5-07-93", ten digits like the numbers of the own city.
    Bytes neighbourPhone(int cityId) { return landlinePhone(m_cityCode + number(cityId), 2, 9); }

    Bytes mobilePhone()
    {
        static const char* const kOperators[] = {"914", "924", "902", "908", "950", "964", "984", "904"};
        // Groups of three and four digits with leading zeros, as in "8-914-045-0093".
        Bytes s = "8-";
        s += m_random.pick(kOperators);
        s += '-';
        appendNumber(s, m_random.below(1000), 3);
        s += '-';
        appendNumber(s, m_random.below(10000), 4);
        return s;
    }

    int pickStreet()
    {
        // Returns an id, hence the 1 added to the draw. Of 300 streets the favoured fifth is ids 1
        // to 60; max keeps the range from becoming empty with fewer than five streets.
        const int count = static_cast<int>(m_streets.size());
        // A fifth of the streets carry half of the addresses, as main streets do.
        return 1 + (m_random.percent(50) ? m_random.below(std::max(1, count / 5)) : m_random.below(count));
    }

    int letterOfHouse()
    {
        // Walks the weights, taking each off the draw: x = 30 passes the first (22), leaves 8, and
        // stops at the second, so the letter is "Б".
        int x = m_random.below(100);
        for (int k = 0; k < kLetterCount; ++k) {
            if (x < kLetterWeights[k])
                return k + 1;
            x -= kLetterWeights[k];
        }
        // Reached only if the weights add up to less than a hundred.
        return 1;
    }

    // A street of the own city with houses on the map: a road out of town through the forest has none.
    int pickOwnCityStreet()
    {
        // After twenty more tries the last street is taken even if it has no houses; houseOn then
        // makes up a number for it.
        int id = pickStreet();
        for (int tries = 0; tries < 20 && m_out.plan->street(id).highestHouse() == 0; ++tries)
            id = pickStreet();
        return id;
    }

    // A house the street has: now and then any of them, mostly one of the low numbers, as on real
    // streets, where the first houses are the old and busy ones.
    int houseOn(int streetId)
    {
        Random& r = m_random;
        const layout::Street& s = m_out.plan->street(streetId);
        // Without houses in the plan there is nothing to match, so any low number will do.
        const int top = s.highestHouse();
        if (top <= 0)
            return r.between(1, 30);
        int n = 0;
        if (r.percent(40)) {
            n = r.between(1, top);
        } else {
            const int h = r.below(100);
            // The min calls keep each range valid on short streets. With top = 80, a draw of 70
            // gives 31 to 80, and a draw of 97 gives 80 itself.
            n = h < 60   ? r.between(1, std::min(30, top))
                : h < 95 ? r.between(std::min(31, top), std::min(120, top))
                         : r.between(std::min(121, top), top);
        }
        // One side can be longer than the other. With 10 odd and 4 even houses, 12 does not exist
        // and becomes 11. On a street without odd houses, 1 becomes 2, since hasHouse refuses 0.
        if (!s.hasHouse(n))
            n = s.hasHouse(n - 1) ? n - 1
                : s.hasHouse(n + 1)
                    ? n + 1
                    : (s.oddHouses * 2 - 1 > s.evenHouses * 2 ? 2 * s.oddHouses - 1 : 2 * s.evenHouses);
        return n;
    }

    // Own-city houses for the map link tables, kept as one bit per letter (bit 0: no letter) for each
    // street and house number: a million addresses cost a few hundred kilobytes.
    void noteOwnCityHouse(int streetId, int house, int letterIndex)
    {
        // An empty entry means that no address names the street. An address without a number still
        // makes it non-empty, so the street gets into the result without houses.
        auto& houses = m_ownCityHouses[static_cast<size_t>(streetId - 1)];
        if (houses.empty())
            houses.resize(1); // index 0: the street is named by an address of the city
        if (house <= 0)
            return;
        if (houses.size() <= static_cast<size_t>(house))
            houses.resize(static_cast<size_t>(house) + 1);
        // Addresses "15" and "15А" set bits 0 and 1 of entry 15, giving 3; a repeated address
        // changes nothing. Letters 0 to 10 need eleven of the sixteen bits.
        houses[static_cast<size_t>(house)] |= static_cast<std::uint16_t>(1u << letterIndex);
    }

    void collectOwnCityStreets()
    {
        // Entry 0 stays an empty string, for houses without a letter.
        QString letters[kLetterCount + 1];
        for (int k = 1; k <= kLetterCount; ++k)
            letters[k] = text(houseLetter(k));
        for (size_t i = 0; i < m_ownCityHouses.size(); ++i) {
            const auto& houses = m_ownCityHouses[i];
            if (houses.empty())
                continue;
            OwnCityStreet street;
            street.id = static_cast<int>(i) + 1;
            street.name = text(m_streets[i]);
            // Starts at 1, since entry 0 just marks the street as named. Houses come out by number
            // and then by letter, each pair once.
            for (size_t n = 1; n < houses.size(); ++n)
                for (int k = 0; k <= kLetterCount; ++k)
                    if (houses[n] & (1u << k))
                        street.houses.push_back({static_cast<int>(n), letters[k]});
            m_out.ownCityStreets.push_back(std::move(street));
        }
    }

    // What the caller still needs of an address once its rows are written: banners and the firm's
    // page are made from it.
    struct AddressInfo {
        int id = 0;
        Bytes line;  // "ул. Морская, 15А"
        Bytes phone; // the first telephone
        std::vector<int> rubrics; // leaves, the firm's own first
    };

    // complete: own city, a street, a house number and a telephone (an advertiser's first address).
    AddressInfo writeAddress(int firmId, int leaf, bool complete, int links, int bannerRows)
    {
        // A reference, not a copy: these draws move the writer's main stream on.
        Random& r = m_random;
        AddressInfo info;
        // Ids rise with small gaps, about three in a hundred, as if addresses had been deleted.
        m_addressId += 1 + (r.percent(3) ? r.between(1, 3) : 0);
        info.id = m_addressId;
        ++m_out.addresses;

        // Other towns have no plan of their own, so they borrow the first forty street names, and
        // their house numbers come from fixed ranges up to 250.
        const int cityId = complete || r.percent(92) ? 1 : r.between(2, m_cityCount);
        int streetId =
            cityId == 1 ? pickOwnCityStreet() : 1 + r.below(std::min(40, static_cast<int>(m_streets.size())));
        // Half a percent have no street. Such an address gets no address line and is not noted for
        // the map.
        if (!complete && r.perMille(5))
            streetId = 0;
        int house = 0;
        if (cityId == 1 && streetId > 0) {
            house = houseOn(streetId);
        } else {
            const int h = r.below(100);
            house = h < 60 ? r.between(1, 30) : h < 95 ? r.between(31, 120) : r.between(121, 250);
        }
        // The house number is NULL once in a hundred addresses and 0 twice.
        const int numberDraw = complete ? 100 : r.below(100);
        // Draw 0 stores NULL, 1 and 2 store 0, and the rest store the house. A complete address
        // uses 100 and so has its number.
        const bool hasNumber = numberDraw >= 3;
        // Drawn whether or not there is a number, so an address with house 0 may still carry a
        // letter. The map notes leave that letter out.
        const int letterIndex = r.percent(8) ? letterOfHouse() : 0;
        const Bytes letter = letterIndex ? houseLetter(letterIndex) : Bytes();
        Bytes office;
        if (r.percent(20)) {
            office = number(r.between(1, 450));
            if (r.percent(5))
                office = number(r.between(1, 40)) + cp(r.percent(50) ? "А" : "б");
        }
        const Bytes note = r.percent(5) ? r.pick(m_addressNotes) : Bytes();

        // The values are bound in the order of the table's columns, so each branch below must add
        // exactly one.
        m_insAddress.add(info.id).add(firmId).add(streetId);
        if (numberDraw < 1)
            m_insAddress.addNull();
        else
            m_insAddress.add(hasNumber ? house : 0);
        m_insAddress.add(letter);
        if (office.empty())
            m_insAddress.addNull();
        else
            m_insAddress.add(office);
        if (note.empty())
            m_insAddress.addNull();
        else
            m_insAddress.add(note);
        m_insAddress.add(cityId).run();
        // House 0 is passed on for a missing number: the street counts as named, but no house is
        // noted.
        if (cityId == 1 && streetId > 0)
            noteOwnCityHouse(streetId, hasNumber ? house : 0, letterIndex);

        if (streetId > 0) {
            // Builds lines such as "ул. Морская, 15А-7". Without a number the letter and office
            // are left out as well.
            info.line = m_streets[static_cast<size_t>(streetId - 1)];
            if (hasNumber)
                info.line += ", " + number(house) + letter + (office.empty() ? Bytes() : "-" + office);
        }

        // Rubrics of the address: the firm's own first, then neighbours of the same group or any.
        std::vector<int> rubrics{leaf};
        const int group = m_leaves[static_cast<size_t>(leaf)].group;
        // Goes on until there are `links` different rubrics; a repeated one is thrown away and
        // drawn again. A sibling is looked for in up to twelve more draws, after which whatever
        // came last is accepted, so small groups cannot hold the loop.
        while (static_cast<int>(rubrics.size()) < links) {
            int other = weightedLeaf();
            const bool sibling = r.percent(60);
            for (int tries = 0; sibling && tries < 12 && m_leaves[static_cast<size_t>(other)].group != group;
                 ++tries)
                other = weightedLeaf();
            if (std::find(rubrics.begin(), rubrics.end(), other) == rubrics.end())
                rubrics.push_back(other);
        }
        // The first `bannerRows` links carry the banner flag. placeBanners takes the same leading
        // rubrics, so flags and banner rows agree; this needs links >= bannerRows, which
        // writeFirms sees to.
        for (size_t k = 0; k < rubrics.size(); ++k)
            m_insLink.add(info.id)
                .add(m_leaves[static_cast<size_t>(rubrics[k])].id)
                .addBoolean(static_cast<int>(k) < bannerRows)
                .run();
        info.rubrics = std::move(rubrics);

        const int p = r.below(100);
        // Of a hundred addresses 5 have no telephone, 50 have one, 30 two, 10 three and 5 four.
        int phones = p < 5 ? 0 : p < 55 ? 1 : p < 85 ? 2 : p < 95 ? 3 : 4;
        if (complete)
            phones = std::max(phones, 1);
        for (int k = 0; k < phones; ++k) {
            const Bytes phone =
                r.percent(70) ? (cityId == 1 ? cityPhone() : neighbourPhone(cityId)) : mobilePhone();
            if (k == 0)
                info.phone = phone;
            int noteId = 0;
            if (r.percent(15))
                noteId = 1 + r.below(m_phoneNoteCount);
            else if (r.perMille(2))
                noteId = m_phoneNoteCount + 100; // a note that was removed from the edition
            m_insPhone.add(info.id).add(phone).add(noteId).run();
        }
        return info;
    }

    Bytes site(const Bytes& slug, bool capital)
    {
        if (capital) {
            Bytes s = "WWW." + slug + ".RU";
            for (char& c : s)
                c = static_cast<char>(upperCp1251(static_cast<unsigned char>(c)));
            return s;
        }
        const int x = m_random.below(100);
        const Bytes domain = slug + (m_random.percent(85) ? ".ru" : ".com");
        if (x < 50)
            return "www." + domain;
        if (x < 70)
            return "http://www." + domain;
        if (x < 85)
            return domain;
        if (x < 97)
            return "http://" + domain + "/";
        return "WWW." + domain;
    }

    // --- the firms -----------------------------------------------------------------------------------

    void writeFirms()
    {
        // One pass decides everything about a firm before the next begins, so firm and address ids
        // both rise through the tables.
        Random& r = m_random;
        m_ids.resize(static_cast<size_t>(m_firms));
        // Three in a hundred firms, from 5 to 1,000: 100 firms aim at 5 pages, 3,000 at 90 and a
        // million at 1,000. It is a target for the draw below, so the real number varies around
        // it.
        const int pagesWanted = std::clamp(m_firms * 3 / 100, 5, 1000);
        long long firmId = 0;
        long long noteId = 0;

        for (int i = 0; i < m_firms; ++i) {
            firmId += 1 + (r.percent(8) ? r.between(1, 5) : 0);
            m_ids[static_cast<size_t>(i)] = static_cast<int>(firmId);
            const int role = m_roles[static_cast<size_t>(i)];
            // A role is positive for a special, negative for an advertiser and 0 for the rest, so
            // a firm cannot be both.
            const Special* special = role > 0 ? &kSpecials[role - 1] : nullptr;
            const Advert* advert = role < 0 ? &m_adverts[static_cast<size_t>(-role - 1)] : nullptr;
            const unsigned flags = special ? special->flags : 0;

            // A special's fixed rubric replaces the drawn one afterwards, so the draw is used up
            // either way.
            int leaf = advert ? r.pick(m_advertised) : weightedLeaf();
            if (special && special->rubric)
                leaf = leafNamed(special->rubric);
            const Leaf& rubric = m_leaves[static_cast<size_t>(leaf)];
            const FirmName d = special && special->name ? m_names.fixed(special->name, special->ownership)
                                                        : m_names.firm(rubric.titles, rubric.styles);

            Bytes note;
            long long firmNoteId = 0;
            // noteId counts every id given out, with or without a row, so a dangling id cannot
            // meet a later firm's note.
            if (flags & DanglingNote) {
                firmNoteId = ++noteId; // no row: the note was dropped, the firm still points at it
            } else if (flags & BlankNote) {
                firmNoteId = ++noteId;
                note = "   ";
            } else if (r.percent(33)) {
                firmNoteId = ++noteId;
                note = r.pick(m_firmNotes);
            } else if (r.perMille(2)) {
                // A few ordinary firms also point at a note that has no row.
                firmNoteId = ++noteId;
            }
            // The text is written twice, here and in the firm's own NOTE column. Blanks count as
            // text, so a BlankNote firm gets its row.
            if (!note.empty())
                m_insNote.add(firmNoteId).add(note).run();

            // Advertisers have a page half of the time. Other firms compare a draw over all firms
            // with the target, which makes about `pagesWanted` pages at any size.
            const bool page =
                (flags & MissingPage) || (advert ? r.percent(50) : r.below(m_firms) < pagesWanted);
            const Bytes htmlPath = page ? "firm" + number(firmId) + ".html" : Bytes();
            m_insFirm.add(firmId)
                .add(d.name)
                .addBoolean(page)
                .add(htmlPath)
                .add(firmNoteId)
                .add(note)
                .add(d.privateId)
                .run();
            if (!d.fullName.empty())
                m_insFullName.add(firmId).add(d.fullName).run();

            int addresses = 0;
            // Advertisers have no flags, so each has at least the one address its banners need.
            if (!(flags & NoAddress)) {
                const int a = r.below(100);
                addresses = a < 70 ? 1 : a < 92 ? 2 : 3;
            }
            AddressInfo first;
            for (int k = 0; k < addresses; ++k) {
                // Banners belong to an advertiser's first address; its others are ordinary ones.
                const bool lead = k == 0 && advert;
                const int rows = lead ? advert->rows : 0;
                // One to three rubrics, but no fewer than the banner rows, as each of those needs
                // its own.
                const int links = std::max(rows, r.percent(50) ? 1 : r.percent(60) ? 2 : 3);
                AddressInfo info = writeAddress(static_cast<int>(firmId), leaf, lead, links, rows);
                // Must come before the move below, which empties `info`.
                if (lead)
                    placeBanners(d, info, *advert);
                if (k == 0)
                    first = std::move(info);
            }

            Bytes email;
            if (r.percent(35)) {
                email = r.percent(30) ? "info@" + d.slug + ".ru" : d.slug + "@" + r.pick(m_mailDomains);
                // Cut to fifty characters here and below; the page later shows the email in full
                // and the site as cut.
                m_insEmail.add(firmId).add(email.substr(0, 50)).run();
                if (r.percent(20))
                    m_insEmail.add(firmId).add((r.percent(50) ? "sales@" : "buh@") + d.slug + ".ru").run();
            }
            Bytes www;
            if ((flags & CapitalWww) || r.percent(20)) {
                www = site(d.slug, flags & CapitalWww).substr(0, 50);
                m_insWww.add(firmId).add(www).run();
                if (r.percent(5))
                    m_insWww.add(firmId).add("www." + d.slug + "-city.ru").run();
            }

            // A MissingPage firm keeps its flag and path in the row but is not queued, so no file
            // is made for it.
            if (page && !(flags & MissingPage)) {
                FirmPage p;
                p.fileName = text(htmlPath);
                p.firm = text(d.name);
                p.fullName = text(d.fullName);
                // Takes the leaf's name in ordinary letter case, not the capitals of the table.
                p.rubric = text(m_leaves[static_cast<size_t>(leaf)].name);
                if (addresses > 0)
                    p.address =
                        text(first.line.empty() ? Bytes() : cp(words::cities()[0]) + ", " + first.line);
                p.phone = text(first.phone);
                p.email = text(email);
                p.site = text(www);
                m_out.pages.push_back(std::move(p));
            }
        }
    }

    // Gives the firm's banner rows the first rubrics of its address. With two pictures and three
    // rows, rows 0 and 1 get new numbers and row 2 repeats the second one in the third rubric.
    void placeBanners(const FirmName& d, const AddressInfo& address, const Advert& advert)
    {
        Random& r = m_random;
        int number = 0;
        for (int k = 0; k < advert.rows; ++k) {
            const Leaf& rubric = m_leaves[static_cast<size_t>(address.rubrics[static_cast<size_t>(k)])];
            if (k < advert.pictures) {
                // m_pictures runs on over all firms, so the numbers cover the whole catalogue
                // once, up to 1238 for k = 47.
                number = bannerNumber(m_pictures++);
                m_out.banners.push_back(
                    {number, text(d.name), text(rubric.name), text(address.line), text(address.phone)});
            }
            m_bannerRows.push_back(
                {number, address.id, rubric.id, r.between(1, 4), r.below(40), r.below(10), r.below(20)});
        }
        const Leaf& own = m_leaves[static_cast<size_t>(address.rubrics.front())];
        // One entry for each firm, however many pictures it has. The number is 0 because toolbar
        // banners go into the database and not into numbered files.
        m_out.advertisers.push_back(
            {0, text(d.name), text(own.name), text(address.line), text(address.phone)});
    }

    void writeBanners()
    {
        // Breaks up the order of the firms, so rows of one advertiser do not stand together.
        m_random.shuffle(m_bannerRows);
        SqlInsert ins(m_db, "INSERT INTO Banners_Tab VALUES (?,?,?,?,?,?,?,NULL)");
        for (const BannerRow& b : m_bannerRows)
            ins.add(b.number)
                .add(b.addressId)
                .add(b.rubricId)
                .add(b.priority)
                .add(b.counter)
                .add(b.counter1)
                .add(b.counter2)
                .run();
        m_out.bannerRows = static_cast<int>(m_bannerRows.size());
    }

    void chooseBookmarks()
    {
        Random r = m_random.fork(5);
        const auto idAt = [this](int index) { return m_ids[static_cast<size_t>(index)]; };
        // Two firms known by name, then three drawn ones. The draws may repeat or hit the known
        // ones, which is why duplicates are removed at the end.
        m_out.defaultBookmarks = {idAt(specialIndex(0)), idAt(specialIndex(1))};
        for (int k = 0; k < 3; ++k)
            m_out.defaultBookmarks.push_back(idAt(r.below(m_firms)));
        // The first three advertisers in firm order.
        for (size_t i = 0; i < m_roles.size() && m_out.otherBookmarks.size() < 3; ++i)
            if (m_roles[i] < 0)
                m_out.otherBookmarks.push_back(m_ids[i]);
        // Puts one firm into both lists. It must be read before the sort below, which changes what
        // stands at index 2.
        m_out.otherBookmarks.push_back(m_out.defaultBookmarks[2]);
        // Firm ids rise, so the last one plus 1000 is above every id in use.
        m_out.otherBookmarks.push_back(m_ids.back() + 1000); // a firm the new edition no longer has
        // Sorting brings equal ids together, as unique removes just neighbours. Two to five ids
        // remain.
        std::sort(m_out.defaultBookmarks.begin(), m_out.defaultBookmarks.end());
        m_out.defaultBookmarks.erase(
            std::unique(m_out.defaultBookmarks.begin(), m_out.defaultBookmarks.end()),
            m_out.defaultBookmarks.end());
    }

    // Borrowed: the database must outlive the writer.
    SqlFile& m_db;
    const int m_firms;
    const quint32 m_layoutSeed;
    // The main stream. Rubrics, streets, roles and bookmarks draw from forks of it; firms,
    // addresses and the banner shuffle draw from it directly.
    Random m_random;
    FirmNamer m_names;
    // Kept for the whole run and bound anew for each row.
    SqlInsert m_insFirm, m_insNote, m_insFullName, m_insAddress, m_insPhone, m_insEmail, m_insWww, m_insLink;
    Directory m_out;

    Bytes m_cityCode;
    int m_cityCount = 0, m_phoneNoteCount = 0;
    std::vector<Bytes> m_firmNotes, m_addressNotes, m_mailDomains;
    // By street id - 1, in the encoding of the database; m_out.streets holds the same names as
    // QString.
    std::vector<Bytes> m_streets;
    std::vector<Leaf> m_leaves;
    // Indices into m_leaves, not ids.
    std::vector<int> m_advertised;
    std::vector<int> m_roles; // 0 ordinary, k > 0 kSpecials[k - 1], k < 0 m_adverts[-k - 1]
    std::vector<Advert> m_adverts;
    // The firm's id by its place in the list, rising but with gaps, so a place must be turned into
    // an id through it.
    std::vector<int> m_ids;
    std::vector<BannerRow> m_bannerRows;
    std::vector<std::vector<std::uint16_t>> m_ownCityHouses; // by street id - 1, then house number
    // The last id given out.
    int m_addressId = 0;
    // Pictures numbered so far, which is the k of the next bannerNumber call.
    int m_pictures = 0;
};

} // namespace

void createTables(SqlFile& db)
{
    for (const char* sql : kTables)
        db.exec(sql);
}

// Meant for after the rows are in; makeDemoCity calls it last in the transaction.
void createIndexes(SqlFile& db)
{
    for (const char* sql : kIndexes)
        db.exec(sql);
}

// The tables must exist and be empty, since ids start from 1. The caller keeps the transaction,
// and the same arguments give the same rows.
Directory writeDirectory(SqlFile& db, int firms, Random random, quint32 layoutSeed)
{
    return DirectoryWriter(db, firms, random, layoutSeed).run();
}

} // namespace tl::demo
