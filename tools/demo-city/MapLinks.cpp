#include "MapLinks.h"

#include "Buildings.h"
#include "Bytes.h"
#include "CityLayout.h"
#include "Directory.h"
#include "directory/MapQueries.h"
#include "directory/StreetKey.h"
#include "SqlFile.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace tl::demo {

namespace {

// The street kinds as the street-type split names them; MAP_STREET_PREFIX_LINKS ids 1, 2, ... in this
// order.
const char16_t* const kKinds[] = {u"ул.", u"пер.", u"шоссе", u"проспект", u"бульвар", u"пл."};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// Of the own city's houses, this share has its point; the rest the map department has not drawn yet.
constexpr int kMappedPercent = 95;
// A few of those undrawn houses keep a link row whose kind was dropped from the prefix table: the
// lookup joins that table, so they are not found either.
constexpr int kMaxKindlessRows = 12;

const char* const kTables[] = {
    "CREATE TABLE MAP_STREET_PREFIX_LINKS (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE MAP_STREET_LINKS (ID INTEGER PRIMARY KEY, NAME TEXT)",
    "CREATE TABLE MAP_LINK_TAB (ID INTEGER PRIMARY KEY, prefix_id INTEGER, street_id INTEGER, NUMBER TEXT, "
    "X REAL, Y REAL)",
    "CREATE TABLE MAP_STREET_NAMES (ID INTEGER PRIMARY KEY, NAME TEXT, X REAL, Y REAL)",
};

// The firm card's house lookup: street key, then house key.
const char* const kIndexes[] = {
    "CREATE INDEX MAP_STREET_LINKS_NAME ON MAP_STREET_LINKS (NAME)",
    "CREATE INDEX MAP_LINK_TAB_STREET_NUMBER ON MAP_LINK_TAB (street_id, NUMBER)",
};

int kindId(const QString& type)
{
    for (int k = 0; k < kKindCount; ++k)
        if (type == QStringView(kKinds[k]))
            return k + 1;
    return 1;
}

} // namespace

int writeMapLinks(SqlFile& db, const std::vector<OwnCityStreet>& streets, const layout::CityPlan& plan,
                  const layout::CityBuildings& buildings, Random random)
{
    for (const char* sql : kTables)
        db.exec(sql);
    int linkRows = 0, houseRows = 0, labelRows = 0;

    SqlInsert prefix(db, "INSERT INTO MAP_STREET_PREFIX_LINKS VALUES (?,?)");
    for (int k = 0; k < kKindCount; ++k)
        prefix.add(k + 1).add(cp(QString::fromUtf16(kKinds[k]))).run();

    // Streets whose key is empty get no entry on the card, so they get no link either.
    struct Mapped {
        const OwnCityStreet* street;
        const layout::Street* plan;
        StreetTypeSplit split; // as the street search splits the street list's name
    };
    std::vector<Mapped> mapped;
    for (const OwnCityStreet& s : streets)
        if (!streetKey(s.name).isEmpty())
            mapped.push_back({&s, &plan.street(s.id), streetSearchSplit(layout::streetListName(s.name))});

    // Several streets may share a key ("Лесной пер." and "Лесной пр." are both "лесной"): one link row
    // per key, and a house of that key gets the point of the first street (by id) that has it.
    SqlInsert link(db, "INSERT INTO MAP_STREET_LINKS VALUES (?,?)");
    SqlInsert house(db, "INSERT INTO MAP_LINK_TAB VALUES (?,?,?,?,?,?)");
    QHash<QString, int> linkIds;
    QHash<int, QSet<QString>> housesOfLink;
    Random draw = random.fork(1);
    int kindless = 0;
    for (const Mapped& m : mapped) {
        const QString key = streetKey(m.street->name);
        int linkId = linkIds.value(key);
        if (linkId == 0) {
            linkId = ++linkRows;
            linkIds.insert(key, linkId);
            link.add(linkId).add(cp(key)).run();
        }
        const int kind = kindId(m.split.type);
        QSet<QString>& done = housesOfLink[linkId];
        for (const OwnCityStreet::House& h : m.street->houses) {
            const QString number = houseNumberKey(h.number, h.letter);
            if (done.contains(number))
                continue;
            done.insert(number);
            int rowKind = kind;
            if (!draw.percent(kMappedPercent)) {
                // The first undrawn house always keeps a kindless row, so every city has one.
                if (kindless >= kMaxKindlessRows || (kindless > 0 && !draw.percent(25)))
                    continue;
                rowKind = kKindCount + 1 + kindless % 3;
                ++kindless;
            }
            const auto building = buildings.houses.constFind({m.street->id, number});
            if (building == buildings.houses.cend())
                continue; // not on the map
            const QPointF p = *building;
            house.add(++houseRows).add(rowKind).add(linkId).add(cp(number)).add(p.x()).add(p.y()).run();
        }
    }

    // The street search tries the split name alone, name + " " + type and type + " " + name; each street
    // is labelled in one of these forms. The bare name only where no other street shares it: otherwise
    // the search for one street would stop at the label of another.
    QHash<QString, int> nameUses;
    for (const Mapped& m : mapped)
        ++nameUses[m.split.name];
    SqlInsert label(db, "INSERT INTO MAP_STREET_NAMES VALUES (?,?,?,?)");
    Random labels = random.fork(2);
    for (const Mapped& m : mapped) {
        const int form = nameUses.value(m.split.name) == 1 ? labels.below(3) : 1 + labels.below(2);
        const QString text = form == 0   ? m.split.name
                             : form == 1 ? m.split.name + QLatin1Char(' ') + m.split.type
                                         : m.split.type + QLatin1Char(' ') + m.split.name;
        const Bytes bytes = cp(text);
        // Where the map writes the street's name; the search shows the first.
        for (const layout::StreetLabel& l : m.plan->labels) {
            const double x = std::round(l.at.x() * 100) / 100, y = std::round(l.at.y() * 100) / 100;
            label.add(++labelRows).add(bytes).add(x).add(y).run();
        }
    }

    for (const char* sql : kIndexes)
        db.exec(sql);
    return houseRows;
}

} // namespace tl::demo
