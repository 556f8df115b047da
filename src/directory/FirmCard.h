// The firm card: everything the directory knows about one firm, as a value that the card view, the
// clipboard copy and the command line show. The three firm lists build it with their own options.
#pragma once

#include "core/MapMarks.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

class Database;
class Statement;

struct CardNode {
    enum class Kind { FullName, Address, Phone, Email, Site, Ownership, Note };
    // Pictures of the tree's image list, in its order.
    enum Picture { AddressPicture = 0, PhonePicture, EmailPicture, SitePicture, RubricPicture, NotePicture,
                   OwnershipPicture, FullNamePicture };

    Kind kind;
    QString text;
    QString link;      // opened through the desktop ("mailto:..." or a site); empty for none
    qint32 linkId = 0; // the address id of an address node
    int picture = 0;
    std::vector<CardNode> children; // the telephones of an address

    static const char* kindName(Kind kind); // "fullName", "address", ...
};

struct CardRubric {
    qint32 id = 0;
    QString name;   // as stored
    bool banner = false;
};

struct CardOptions {
    bool mapEntries = true;        // put the firm's addresses into the map markers
    bool page = true;              // the extra-information page
    bool rubrics = true;           // the rubric tree (and with it the firm's banner address)
    bool houseZeroEndsLine = true; // house number 0 ends the address line like a missing one

    // The card of each firm list.
    static CardOptions firmsTab() { return {}; }
    static CardOptions rubricTab() { return {false, false, false, false}; }
    static CardOptions bookmarksTab() { return {false, false, true, false}; }
};

struct FirmCard {
    qint32 firmId = 0;
    std::vector<CardNode> nodes;           // the details tree, root nodes in order
    std::vector<CardRubric> rubrics;       // the rubrics of the first address, by name
    qint32 bannerAddress = 0;              // the first address when one of its rubrics has a banner
    QString htmlPath;                      // the page below "Html/", empty for none
    // The map markers: rebuilt for a firm other than the one located last; empty (not rebuilt) when
    // the firm was located last, so its markers stay as they are shown.
    std::optional<std::vector<MapEntry>> markers;
    bool markersShown = false; // AddressMarkersShown: SearchAddress found at least one of the markers

    // The rubric tree's texts: names in lower case.
    static QStringList rubricTreeTexts(const std::vector<CardRubric>& rubrics);
    bool hasNodes() const { return !nodes.empty(); }
};

// The firm's name as the lists show it (at most 100 characters), or empty when the directory has no such firm.
QString readFirmName(Database& data, qint32 firmId);

// An address line from its house on: ", " and the house, then the letter, "-" and the office, and
// "  (" the note ")", each where it is not empty.
QString addressHouseTail(const QString& house, const QString& letter, const QString& office, const QString& note);

// The details tree's texts in display order: every address before its telephones.
QStringList cardDetailTexts(const std::vector<CardNode>& nodes);
// The clipboard text of a card: the firm name, then CR LF and each line. No trailing line break.
QString cardClipboardText(const QString& firmName, const QStringList& lines);

// Reads cards from the directory database. Statements are prepared once and reused.
class FirmCardReader {
public:
    static constexpr int kMaxMapEntries = 80;
    static constexpr int kAddressLineLength = 140;

    explicit FirmCardReader(Database& data);
    ~FirmCardReader();

    // lastLocatedFirmId: the firm whose addresses were put on the map last.
    FirmCard read(qint32 firmId, const CardOptions& options, qint32 lastLocatedFirmId);
    // The rubrics of one address, by name (the rubric tree when another address is selected).
    std::vector<CardRubric> rubricsOf(qint32 addressId);
    // SearchAddress: looks each entry up in the map link tables; true when at least one was found.
    bool searchAddress(std::vector<MapEntry>& entries);

private:
    struct Statements;
    std::unique_ptr<Statements> m_st;
};

} // namespace tl
