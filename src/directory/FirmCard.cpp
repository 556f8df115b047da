/*
 * Builds a firm's card from the directory database and turns cards into plain text. FirmCardReader
 * prepares its statements once, and read() runs them in tree order: full name, addresses with
 * their telephones, e-mails, sites, ownership and note. While walking the addresses it also
 * collects the buildings to mark, which searchAddress() then gives coordinates. Because the
 * statements are shared between calls and keep their position, each has to be rewound before new
 * values are bound, and one reader cannot serve two overlapping reads.
 */
#include "directory/FirmCard.h"

#include "core/Database.h"
#include "core/Text.h"
#include "directory/FirmDirectory.h"
#include "directory/StreetKey.h"

namespace tl {
namespace {

// A stored site is opened as it is when it begins with "www." or "http" (byte for byte, so "WWW." does
// not count); otherwise the scheme is put in front.
QString siteAddress(const QString& stored)
{
    const bool asStored = stored.startsWith(QLatin1String("www.")) || stored.startsWith(QLatin1String("http"));
    return (asStored ? stored : QStringLiteral("http://") + stored).left(50);
}

} // namespace

const char* CardNode::kindName(Kind kind)
{
    switch (kind) {
    case Kind::FullName: return "fullName";
    case Kind::Address: return "address";
    case Kind::Phone: return "phone";
    case Kind::Email: return "email";
    case Kind::Site: return "site";
    case Kind::Ownership: return "ownership";
    case Kind::Note: return "note";
    }
    return "";
}

QStringList FirmCard::rubricTreeTexts(const std::vector<CardRubric>& rubrics)
{
    QStringList texts;
    for (const CardRubric& r : rubrics)
        texts << lowerCase(r.name);
    return texts;
}

QString readFirmName(Database& data, qint32 firmId)
{
    auto st = data.prepare(QStringLiteral("SELECT NAME FROM FIRM WHERE ID = :ID_FIRM"));
    st.bind(":ID_FIRM", firmId);
    return st.next() ? st.text(0, FirmDirectory::kNameLength) : QString();
}

QString addressHouseTail(const QString& house, const QString& letter, const QString& office, const QString& note)
{
    // House "12", letter "a", office "5" and note "yard" give ", 12a-5  (yard)"; without office
    // and note the result is ", 12a".
    QString tail = QStringLiteral(", ") + house + letter;
    if (!office.isEmpty())
        tail += QLatin1Char('-') + office;
    if (!note.isEmpty())
        tail += QStringLiteral("  (") + note + QLatin1Char(')');
    return tail;
}

QStringList cardDetailTexts(const std::vector<CardNode>& nodes)
{
    QStringList texts;
    // One level of children is enough, since read() gives children only to address nodes, and
    // those are telephones.
    for (const CardNode& node : nodes) {
        texts << node.text;
        for (const CardNode& child : node.children)
            texts << child.text;
    }
    return texts;
}

QString cardClipboardText(const QString& firmName, const QStringList& lines)
{
    QString text = firmName;
    for (const QString& line : lines)
        text += QStringLiteral("\r\n") + line;
    return text;
}

// One prepared statement per query, so that a nested lookup in read() does not disturb the loop
// around it: the address rows stay open while city, street, rubrics and telephones are fetched
// through statements of their own.
struct FirmCardReader::Statements {
    Statement address, city, street, activity, phone, phoneNote, email, www, fullName, firm;
    // Empty when the edition has no map link table; searchAddress() tests it before use.
    std::optional<Statement> mapLink;

    explicit Statements(Database& data)
        : address(data.prepare(QStringLiteral("SELECT id as add_id, Street_id, building_number, building_char, office, "
                                              "note, City_ID\nFROM ADDRESS\nWHERE ADDRESS.firm_id = :ID_FIRM"))),
          city(data.prepare(QStringLiteral("SELECT NAME FROM CITY WHERE ID = :CITY_ID"))),
          street(data.prepare(QStringLiteral("SELECT NAME FROM STREET WHERE ID = :ID_STREET"))),
          activity(data.prepare(QStringLiteral(
              "SELECT ACTIVITY.NAME AS ACTIVITY_NAME, ACTIVITY.ID AS ACTIVITY_ID, ADDRESS_ACTIVITY.BANNER_BOOL, "
              "ADDRESS_ACTIVITY.ADDRESS_ID\nFROM ADDRESS_ACTIVITY, ACTIVITY\nWHERE ADDRESS_ACTIVITY.ADDRESS_ID= "
              ":ID_ADDRESS AND ACTIVITY.id=ADDRESS_ACTIVITY.ACTIVITY_ID\nORDER BY ACTIVITY_NAME ASC"))),
          phone(data.prepare(QStringLiteral("SELECT NAME as Phone_number, Note_ID\nFROM Phone\nWHERE Phone.address_id = :ID_ADDRESS"))),
          phoneNote(data.prepare(QStringLiteral("SELECT NAME AS Phone_Info\nFROM Phone_Note\nWHERE id = :ID_Phone_Note"))),
          email(data.prepare(QStringLiteral("SELECT NAME as EMAIL\nFROM EMAIL\nWHERE EMAIL.firm_id = :ID_FIRM"))),
          www(data.prepare(QStringLiteral("SELECT NAME \nFROM WWW\nWHERE firm_id = :ID_FIRM"))),
          fullName(data.prepare(QStringLiteral("SELECT FULL_NAME FROM FIRM_FULL_NAME WHERE FIRM_ID = :ID_FIRM"))),
          firm(data.prepare(QStringLiteral(
              "SELECT NOTE.Name as NOTE, PRIVATE.NAME AS PRIVATE, FIRM.HTML_PATH FROM FIRM LEFT OUTER JOIN PRIVATE ON "
              "FIRM.PRIVATE_ID = PRIVATE.ID LEFT OUTER JOIN NOTE ON FIRM.NOTE_ID = NOTE.ID WHERE FIRM.ID = :ID_FIRM")))
    {
        // An edition without map link tables simply has no buildings to mark.
        if (data.tableExists(QStringLiteral("MAP_LINK_TAB")))
            mapLink = data.prepare(QStringLiteral(
                "SELECT MAP_LINK_TAB.ID, MAP_LINK_TAB.X, MAP_LINK_TAB.Y FROM MAP_LINK_TAB INNER JOIN "
                "MAP_STREET_PREFIX_LINKS ON MAP_LINK_TAB.prefix_id = MAP_STREET_PREFIX_LINKS.ID INNER JOIN "
                "MAP_STREET_LINKS ON MAP_LINK_TAB.street_id = MAP_STREET_LINKS.ID WHERE MAP_STREET_LINKS.NAME = "
                ":NAME AND MAP_LINK_TAB.NUMBER = :NUMBER"));
    }

    // The text of the first row for one id, cut to length characters; empty without a row.
    static QString lookUp(Statement& st, const char* parameter, qint64 id, int length)
    {
        // Only one row is taken, so the statement is left part-way, and SQLite refuses new
        // bindings until it is reset.
        Rewind rewind(st);
        st.bind(parameter, id);
        return st.next() ? st.text(0, length) : QString();
    }
};

FirmCardReader::FirmCardReader(Database& data) : m_st(std::make_unique<Statements>(data)) {}
// Defined here, where Statements is complete: the unique_ptr has to delete it, and the header only
// declares the type.
FirmCardReader::~FirmCardReader() = default;

std::vector<CardRubric> FirmCardReader::rubricsOf(qint32 addressId)
{
    Statement& st = m_st->activity;
    st.reset();
    st.bind(":ID_ADDRESS", addressId);
    std::vector<CardRubric> rubrics;
    while (st.next())
        rubrics.push_back({static_cast<qint32>(st.integer(1)), st.text(0, 80), st.boolean(2)});
    return rubrics;
}

FirmCard FirmCardReader::read(qint32 firmId, const CardOptions& options, qint32 lastLocatedFirmId)
{
    Statements& s = *m_st;
    FirmCard card;
    card.firmId = firmId;
    // False for the firm already on the map: markers then stays unset, which tells the caller to
    // keep what is shown, unlike an empty list, which means that no building of this firm is to be
    // marked.
    const bool locate = options.mapEntries && firmId != lastLocatedFirmId;
    std::vector<MapEntry> entries;

    {
        Rewind rewind(s.fullName);
        s.fullName.bind(":ID_FIRM", firmId);
        if (s.fullName.next())
            card.nodes.push_back(
                {CardNode::Kind::FullName, s.fullName.text(0), {}, 0, CardNode::FullNamePicture, {}});
    }

    Statement& a = s.address;
    Rewind rewindAddress(a);
    a.bind(":ID_FIRM", firmId);
    bool first = true;
    while (a.next()) {
        const qint32 addressId = static_cast<qint32>(a.integer(0));
        const qint64 cityId = a.integer(6);
        QString line = Statements::lookUp(s.city, ":CITY_ID", cityId, 20);
        const QString street = Statements::lookUp(s.street, ":ID_STREET", a.integer(1), 50);
        const qint64 building = a.integer(2);
        const QString house = QString::number(building);
        const QString letter = a.text(3, 5);
        if (!street.isEmpty()) {
            line += QStringLiteral(", ") + street;
            // With the option on, building 0 leaves "City, Street"; with it off the line goes on
            // as "City, Street, 0" plus letter, office and note.
            if (!(options.houseZeroEndsLine && building == 0)) {
                line += addressHouseTail(house, letter, a.text(4, 4), a.text(5, 60));
            }
        }
        // Each part is appended to a line of at most 140 characters; cutting once at the end gives the
        // same text as cutting after every part.
        line.truncate(kAddressLineLength);

        // An address that fails one of these tests, or comes after 80 collected buildings, still
        // gets its node below and only goes without a marker. The keys, not the displayed street
        // and house, are what searchAddress() compares for equality.
        if (locate && !street.isEmpty() && building != 0 && entries.size() < kMaxMapEntries && cityId == 1)
            entries.push_back({streetKey(street), houseNumberKey(building, letter)});

        // Only the first row's rubrics are read, and the query sets no order, so the engine
        // decides which address that is. bannerAddress stays 0 when none of them has a banner.
        if (first && options.rubrics) {
            card.rubrics = rubricsOf(addressId);
            for (const CardRubric& r : card.rubrics) {
                if (r.banner)
                    card.bannerAddress = addressId;
            }
        }

        first = false;
        CardNode node{CardNode::Kind::Address, line, {}, addressId, CardNode::AddressPicture, {}};
        Statement& p = s.phone;
        Rewind rewindPhone(p);
        p.bind(":ID_ADDRESS", addressId);
        while (p.next()) {
            QString text = p.text(0, 30);
            if (const qint64 noteId = p.integer(1); noteId != 0) {
                const QString phoneNote = Statements::lookUp(s.phoneNote, ":ID_Phone_Note", noteId, 130);
                // A note id without a row or text adds no empty brackets.
                if (!phoneNote.isEmpty())
                    text += QStringLiteral("  (") + phoneNote + QLatin1Char(')');
            }
            node.children.push_back({CardNode::Kind::Phone, text, {}, 0, CardNode::PhonePicture, {}});
        }
        card.nodes.push_back(std::move(node));
    }

    if (locate) {
        // Coordinates are written into entries in place, so the lookup has to come before the
        // move.
        card.markersShown = searchAddress(entries);
        card.markers = std::move(entries);
    }

    s.email.reset();
    s.email.bind(":ID_FIRM", firmId);
    while (s.email.next()) {
        const QString mail = s.email.text(0, 50);
        card.nodes.push_back({CardNode::Kind::Email, mail, QStringLiteral("mailto:") + mail, 0, CardNode::EmailPicture, {}});
    }
    s.www.reset();
    s.www.bind(":ID_FIRM", firmId);
    while (s.www.next()) {
        const QString site = siteAddress(s.www.text(0));
        card.nodes.push_back({CardNode::Kind::Site, site, site, 0, CardNode::SitePicture, {}});
    }

    Rewind rewindFirm(s.firm);
    s.firm.bind(":ID_FIRM", firmId);
    // The outer joins keep the firm's row when it has no ownership or note, so the page path is
    // still read.
    if (s.firm.next()) {
        const QString note = s.firm.text(0, 150);
        const QString ownership = s.firm.text(1, 30);
        if (options.page)
            card.htmlPath = s.firm.text(2, 50);
        if (!ownership.isEmpty())
            card.nodes.push_back({CardNode::Kind::Ownership, QStringLiteral("Форма собственности: ") + ownership, {}, 0,
                                  CardNode::OwnershipPicture, {}});
        // A note of blanks only gets no node; any other goes in untrimmed.
        if (!trimBlanks(note).isEmpty())
            card.nodes.push_back({CardNode::Kind::Note, note, {}, 0, CardNode::NotePicture, {}});
    }
    return card;
}

// Looks up each entry by exact street key and house number and fills in the first match. An entry
// without a match keeps the coordinates it came with, 0 and 0 from read(), and does not stop the
// rest.
bool FirmCardReader::searchAddress(std::vector<MapEntry>& entries)
{
    bool found = false;
    if (!m_st->mapLink)
        return found;
    Statement& st = *m_st->mapLink;
    Rewind rewind(st);
    for (MapEntry& e : entries) {
        // The previous entry stopped at its first row, so the statement has to be reset before it
        // takes new values.
        st.reset();
        st.bind(":NAME", e.streetKey).bind(":NUMBER", e.houseNumber);
        if (st.next()) {
            e.x = static_cast<float>(st.real(1));
            e.y = static_cast<float>(st.real(2));
            found = true;
        }
    }
    return found;
}

} // namespace tl
