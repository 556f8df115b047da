#include "cli/Cli.h"

#include "banners/BannerChooser.h"
#include "banners/ToolbarBanner.h"
#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "core/Text.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "directory/MapQueries.h"
#include "directory/RubricList.h"
#include "map/CityMap.h"
#include "map/MapPictures.h"
#include "map/MapRenderer.h"

#include <QImage>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace tl::cli {
namespace {

const char* const kUsage =
    "usage: telmaris-cli [--folder DIR] COMMAND [ARGS]\n"
    "commands:\n"
    "  start                  run the start-up checks, apply a pending update, choose the toolbar banner\n"
    "  firms [--search TEXT]  the alphabetical firm list, or the firms whose name or note contains TEXT\n"
    "  rubrics [--search TEXT]\n"
    "                         the rubric list, or the rubrics whose name contains TEXT\n"
    "  rubric-firms R         the firms with an address under rubric R, by name\n"
    "  card ID [--context firms|rubric|bookmarks]\n"
    "                         the card of firm ID as that list shows it\n"
    "  copy ID [--context firms|rubric|bookmarks]\n"
    "                         the text that list's copy command puts on the clipboard\n"
    "  banners next --count N [--page K] [--rubric R] [--search-rubric R] [--firm-address A]\n"
    "                         N (at most 1000000) successive strip banner choices from a fresh state on page "
    "kind K\n"
    "                         (0 firms, 1 rubrics, 2 bookmarks, 3 and 4 reference pages), raising the "
    "counters\n"
    "  bookmarks lists        the bookmark lists in the selector's order\n"
    "  bookmarks show L       the firms of list L as the bookmarks tab shows them\n"
    "  bookmarks create NAME  a new list (the dialog's rules for the name)\n"
    "  bookmarks remove L | clear L\n"
    "                         remove list L with its bookmarks, or empty it\n"
    "  bookmarks add L FIRM | add-all L --search TEXT | add-rubric L R | delete L FIRM\n"
    "                         add one firm, every firm the name search finds, every firm of rubric R;\n"
    "                         remove one bookmark; each prints the status panel's text\n"
    "  map render --out FILE.png [--size WxH] [--dpi D] [--scale F] [--zoom Z --center X,Y] [--firm ID]\n"
    "             [--street TEXT] [--click X,Y]\n"
    "                         paints the city map (full extent unless --zoom, in pixels per map unit) with\n"
    "                         the firm's address markers, the street search's marker, a building click\n"
    "  map street TEXT        the street search's name and type for TEXT and the label point it finds\n";

// The most choices one "banners next" makes: enough for any rotation test, and it ends in seconds.
constexpr qint64 kMaxBannerChoices = 1000000;
// The map render's bounds for numbers typed on the command line: the view's zoom in pixels per map unit
// (the window's buttons stop at 8), a map point, and the image side in pixels.
constexpr double kMaxZoom = 1000;
constexpr double kMaxMapCoordinate = 1e9;
constexpr int kMaxImageSide = 8192;

// A JSON string literal, written by hand so a million-row list streams without a document in memory.
QByteArray jsonString(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

struct Context {
    ProgramFolder folder;
    QStringList args;
    QIODevice& out;
    QIODevice& err;

    int print(const QJsonObject& object, int code = Ok)
    {
        out.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
        return code;
    }
    int refuse(const QString& message, const QString& cause = {})
    {
        QJsonObject o{{QStringLiteral("error"), message}};
        if (!cause.isEmpty())
            o.insert(QStringLiteral("cause"), cause);
        return print(o, Refused);
    }
    int usage(const QString& message)
    {
        err.write(message.toUtf8() + "\n" + kUsage);
        return print({{QStringLiteral("error"), message}}, Usage);
    }
    // The directory database of the folder, opened read-write as the window opens it, also for commands
    // that only read: a write killed in another process leaves a journal that only a read-write
    // connection plays back.
    std::unique_ptr<Database> directory() const
    {
        return std::make_unique<Database>(folder.file(QStringLiteral("Data.dat")));
    }
    // Takes "--name VALUE" out of args; false when the option is absent. A missing value is a usage error.
    bool takeOption(const QString& name, QString& value, bool& bad)
    {
        const qsizetype i = args.indexOf(name);
        if (i < 0)
            return false;
        if (i + 1 >= args.size()) {
            bad = true;
            return false;
        }
        value = args[i + 1];
        args.remove(i, 2);
        return true;
    }
};

int startCommand(Context& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("start takes no arguments"));
    const StartupState s = runStartupChecks(c.folder);
    if (!s.ok())
        return c.refuse(startupFailureText(s.failure), s.cause);
    QJsonObject o{{QStringLiteral("ok"), true},
                  {QStringLiteral("updateArchiveFound"), s.update.archiveFound},
                  {QStringLiteral("databaseReplaced"), s.update.databaseReplaced}};
    if (!s.update.problem.isEmpty())
        o.insert(QStringLiteral("updateProblem"), s.update.problem);
    // The window shows this banner in its toolbar for the whole run; choosing it moves the Last mark.
    const std::optional<ToolbarBanner> toolbar = chooseToolbarBanner(*s.directory);
    o.insert(QStringLiteral("toolbarBanner"), toolbar ? QJsonValue(toolbar->id) : QJsonValue());
    return c.print(o);
}

int firmsCommand(Context& c)
{
    QString text;
    bool bad = false;
    const bool search = c.takeOption(QStringLiteral("--search"), text, bad);
    if (bad || !c.args.isEmpty())
        return c.usage(QStringLiteral("firms takes only --search TEXT"));

    const auto directory = FirmDirectory::load(*c.directory());
    std::vector<quint32> rows;
    if (search) {
        rows = directory->nameSearch(text);
    } else {
        rows.resize(directory->size());
        for (int i = 0; i < directory->size(); ++i)
            rows[i] = static_cast<quint32>(i);
    }

    const int count = static_cast<int>(rows.size());
    QByteArray chunk;
    chunk += "{\n  \"header\": " + jsonString(FirmListModel::headerText(count)) +
             ",\n  \"count\": " + QByteArray::number(count) + ",\n  \"firms\": [";
    for (int i = 0; i < count; ++i) {
        const int r = static_cast<int>(rows[i]);
        chunk += i ? ",\n    " : "\n    ";
        chunk += "{\"id\": " + QByteArray::number(directory->id(r)) +
                 ", \"name\": " + jsonString(directory->name(r)) +
                 ", \"html\": " + (directory->hasPage(r) ? "true" : "false") + "}";
        if (chunk.size() > (1 << 16)) {
            c.out.write(chunk);
            chunk.clear();
        }
    }
    chunk += count ? "\n  ]\n}\n" : "]\n}\n";
    c.out.write(chunk);
    return Ok;
}

// A list of the rubric tab as the window shows it: its header, its count and the rows' ids and names.
int printListRows(Context& c, const QString& headerPrefix, const char* key, const std::vector<ListRow>& rows)
{
    QJsonArray items;
    for (const ListRow& r : rows)
        items.append(QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("name"), r.name}});
    const int count = static_cast<int>(rows.size());
    return c.print({{QStringLiteral("header"), ListRowsModel::headerText(headerPrefix, count)},
                    {QStringLiteral("count"), count},
                    {QLatin1String(key), items}});
}

// "rubrics [--search TEXT]": the text is taken as given, blanks and wildcards included.
int rubricsCommand(Context& c)
{
    QString text;
    bool bad = false;
    const bool search = c.takeOption(QStringLiteral("--search"), text, bad);
    if (bad || !c.args.isEmpty())
        return c.usage(QStringLiteral("rubrics takes only --search TEXT"));
    return printListRows(c, RubricQueries::rubricHeaderPrefix(), "rubrics",
                         readRubrics(*c.directory(), search ? &text : nullptr));
}

// "rubric-firms R"
int rubricFirmsCommand(Context& c)
{
    bool isNumber = false;
    const qint32 rubric = c.args.size() == 1 ? c.args[0].toInt(&isNumber) : 0;
    if (!isNumber)
        return c.usage(QStringLiteral("rubric-firms takes one rubric id"));
    return printListRows(c, RubricQueries::rubricFirmsHeaderPrefix(), "firms",
                         readRubricFirms(*c.directory(), rubric));
}

QJsonObject nodeJson(const CardNode& node)
{
    QJsonArray children;
    for (const CardNode& child : node.children)
        children.append(nodeJson(child));
    return {{QStringLiteral("kind"), QLatin1String(CardNode::kindName(node.kind))},
            {QStringLiteral("text"), node.text},
            {QStringLiteral("link"), node.link},
            {QStringLiteral("linkId"), node.linkId},
            {QStringLiteral("picture"), node.picture},
            {QStringLiteral("children"), children}};
}

// "card ID [--context ...]" and "copy ID [--context ...]": the firm's card read as that list reads it.
struct CardRequest {
    qint32 firmId = 0;
    QString context;
    CardOptions options;
};

std::optional<CardRequest> cardRequest(Context& c)
{
    QString context = QStringLiteral("firms");
    bool bad = false;
    c.takeOption(QStringLiteral("--context"), context, bad);
    bool isNumber = false;
    const qint32 id = c.args.size() == 1 ? c.args[0].toInt(&isNumber) : 0;
    if (bad || !isNumber)
        return std::nullopt;
    CardRequest r{id, context, {}};
    if (context == QLatin1String("firms"))
        r.options = CardOptions::firmsTab();
    else if (context == QLatin1String("rubric"))
        r.options = CardOptions::rubricTab();
    else if (context == QLatin1String("bookmarks"))
        r.options = CardOptions::bookmarksTab();
    else
        return std::nullopt;
    return r;
}

int cardCommand(Context& c)
{
    const auto request = cardRequest(c);
    if (!request)
        return c.usage(
            QStringLiteral("card takes a firm id and optionally --context firms|rubric|bookmarks"));
    const auto opened = c.directory();
    Database& data = *opened;
    FirmCardReader reader(data);
    const FirmCard card = reader.read(request->firmId, request->options, 0);
    QJsonArray nodes, rubrics, markers;
    for (const CardNode& node : card.nodes)
        nodes.append(nodeJson(node));
    for (const QString& text : FirmCard::rubricTreeTexts(card.rubrics))
        rubrics.append(text);
    for (const MapEntry& e : card.markers.value_or(std::vector<MapEntry>{}))
        markers.append(QJsonObject{{QStringLiteral("streetKey"), e.streetKey},
                                   {QStringLiteral("houseNumber"), e.houseNumber},
                                   {QStringLiteral("x"), double(e.x)},
                                   {QStringLiteral("y"), double(e.y)}});
    return c.print({{QStringLiteral("nodes"), nodes},
                    {QStringLiteral("rubrics"), rubrics},
                    {QStringLiteral("bannerAddress"), card.bannerAddress},
                    {QStringLiteral("htmlPath"), card.htmlPath},
                    {QStringLiteral("markers"), markers}});
}

int copyCommand(Context& c)
{
    const auto request = cardRequest(c);
    if (!request)
        return c.usage(
            QStringLiteral("copy takes a firm id and optionally --context firms|rubric|bookmarks"));
    const auto opened = c.directory();
    Database& data = *opened;
    FirmCardReader reader(data);
    CardOptions options = request->options;
    // The rubric tab copies the rubrics of the firm's first address as stored; the other lists copy
    // the rubric tree as it shows them, in lower case.
    const bool storedCase = request->context == QLatin1String("rubric");
    options.rubrics = true;
    const FirmCard card = reader.read(request->firmId, options, 0);
    QStringList rubricLines;
    if (storedCase) {
        for (const CardRubric& r : card.rubrics)
            rubricLines << r.name;
    } else {
        rubricLines = FirmCard::rubricTreeTexts(card.rubrics);
    }
    return c.print({{QStringLiteral("text"), cardClipboardText(readFirmName(data, request->firmId),
                                                               cardDetailTexts(card.nodes) + rubricLines)}});
}

// "banners next --count N [--page K] [--rubric R] [--search-rubric R] [--firm-address A]": successive
// choices of the strip, set up the way the window's pages set up the state, with the window's writes.
int bannersCommand(Context& c)
{
    const QString usage =
        QStringLiteral("banners next takes --count N and optionally --page 0-4, --rubric R, "
                       "--search-rubric R and --firm-address A");
    if (c.args.isEmpty() || c.args.takeFirst() != QLatin1String("next"))
        return c.usage(usage);
    bool bad = false;
    QString badNumber; // the first option whose value is not a whole number in its range
    const auto number = [&](const char* name, std::optional<qint64>& value, qint64 low, qint64 high) {
        QString text;
        if (!c.takeOption(QLatin1String(name), text, bad))
            return;
        bool isNumber = false;
        const qint64 n = text.toLongLong(&isNumber);
        if (isNumber && n >= low && n <= high)
            value = n;
        else if (badNumber.isEmpty())
            badNumber = QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                            .arg(QLatin1String(name))
                            .arg(low)
                            .arg(high)
                            .arg(text);
    };
    std::optional<qint64> count, page, rubric, searchRubric, firmAddress;
    constexpr qint64 id = std::numeric_limits<qint32>::max();
    number("--count", count, 0, kMaxBannerChoices);
    number("--page", page, 0, 4);
    number("--rubric", rubric, std::numeric_limits<qint32>::min(), id);
    number("--search-rubric", searchRubric, std::numeric_limits<qint32>::min(), id);
    number("--firm-address", firmAddress, std::numeric_limits<qint32>::min(), id);
    if (!badNumber.isEmpty())
        return c.usage(badNumber);
    if (bad || !count || !c.args.isEmpty())
        return c.usage(usage);

    const auto opened = c.directory(); // the counters are written
    Database& data = *opened;
    BannerChooser chooser(data);
    BannerState state;
    if (rubric) {
        BannerChooser::BannerPriorityClear(state);
        state.TabRotation.RubricId = static_cast<qint32>(*rubric);
    }
    if (searchRubric) {
        // As the extended search hands its rubric over; the card's one-time skip is not run here.
        BannerChooser::BannerFirmsPriorityClear(state);
        state.SearchRubricMode = true;
        state.SearchRotation.RubricId = static_cast<qint32>(*searchRubric);
    }
    if (firmAddress) {
        state.FirmBannerMode = true;
        state.FirmBannerAddress = static_cast<qint32>(*firmAddress);
        state.FirmBannerIndex = 1;
    }

    const auto kind = static_cast<BannerPage>(page.value_or(0));
    QJsonArray banners;
    for (qint64 i = 0; i < *count; ++i) {
        try {
            chooser.BannerChoose(state, kind);
        } catch (const DatabaseError& e) {
            // The choices made so far raised their counters: they are listed with the error, which the
            // failed choice raised nothing for.
            const QString plain = plainDatabaseProblem(e);
            QJsonObject o{{QStringLiteral("banners"), banners},
                          {QStringLiteral("error"), plain.isEmpty() ? e.message() : plain}};
            if (!plain.isEmpty())
                o.insert(QStringLiteral("cause"), e.message());
            return c.print(o, Refused);
        }
        banners.append(QJsonObject{
            {QStringLiteral("number"),
             state.CurrentBanner.isEmpty() ? QJsonValue() : QJsonValue(state.CurrentBanner.toLongLong())},
            {QStringLiteral("address"), state.CurrentBannerAddress}});
    }
    return c.print({{QStringLiteral("banners"), banners}});
}

// "bookmarks ...": the store's operations on User.dat, with the status texts the window shows.
int bookmarksCommand(Context& c)
{
    const QString usage =
        QStringLiteral("bookmarks takes lists, show L, create NAME, remove L, clear L, add L FIRM, "
                       "add-all L --search TEXT, add-rubric L R or delete L FIRM");
    if (c.args.isEmpty())
        return c.usage(usage);
    const QString action = c.args.takeFirst();

    QString searchText;
    bool bad = false;
    const bool search =
        action == QLatin1String("add-all") && c.takeOption(QStringLiteral("--search"), searchText, bad);
    // The numbers that follow the action: a list id, then a firm or rubric id where the action takes one.
    const auto ids = [&](qsizetype count, std::vector<qint32>& out) {
        if (bad || c.args.size() != count)
            return false;
        for (const QString& a : std::as_const(c.args)) {
            bool isNumber = false;
            out.push_back(a.toInt(&isNumber));
            if (!isNumber)
                return false;
        }
        return true;
    };

    std::vector<qint32> n;
    const bool takesList = action == QLatin1String("show") || action == QLatin1String("remove") ||
                           action == QLatin1String("clear") || action == QLatin1String("add-all");
    const bool takesListAndId = action == QLatin1String("add") || action == QLatin1String("add-rubric") ||
                                action == QLatin1String("delete");
    if (action == QLatin1String("lists")) {
        if (!c.args.isEmpty())
            return c.usage(usage);
    } else if (action == QLatin1String("create")) {
        if (c.args.size() != 1 || trimBlanks(c.args[0]).isEmpty())
            return c.usage(QStringLiteral("bookmarks create takes one name that is not blank"));
    } else if (takesList || takesListAndId) {
        if (!ids(takesList ? 1 : 2, n) || (action == QLatin1String("add-all") && !search))
            return c.usage(usage);
        if (action == QLatin1String("remove") && n[0] == BookmarkStore::kDefaultListId)
            return c.usage(QStringLiteral("the default list cannot be removed"));
    } else {
        return c.usage(usage);
    }

    Database user(c.folder.file(QStringLiteral("User.dat")));
    BookmarkStore store(user);
    const std::vector<BookmarkList> lists = store.lists();
    if (action == QLatin1String("lists")) {
        QJsonArray items;
        for (const BookmarkList& l : lists)
            items.append(QJsonObject{{QStringLiteral("id"), l.id}, {QStringLiteral("name"), l.name}});
        return c.print({{QStringLiteral("lists"), items}});
    }
    if (action == QLatin1String("create")) {
        const NewListResult r = store.createList(c.args[0]);
        if (r.ok())
            return c.print({{QStringLiteral("ok"), true}, {QStringLiteral("id"), r.id}});
        return c.print({{QStringLiteral("ok"), false}, {QStringLiteral("message"), r.message}}, Refused);
    }

    // The window offers only the lists of Favore_tab.
    const qint32 list = n[0];
    if (std::none_of(lists.begin(), lists.end(), [&](const BookmarkList& l) { return l.id == list; }))
        return c.refuse(QStringLiteral("no bookmark list %1").arg(list));

    const auto bulk = [&](const BulkAddResult& r) {
        QJsonObject o{{QStringLiteral("status"), r.status}, {QStringLiteral("added"), r.added}};
        if (r.error.isEmpty())
            return c.print(o);
        // The firms inserted before the failure stay; the status reports them, as the window does.
        o.insert(QStringLiteral("error"), BookmarkStore::notSavedMessage(r.error));
        return c.print(o, Refused);
    };
    if (action == QLatin1String("show"))
        return printListRows(c, RubricQueries::rubricFirmsHeaderPrefix(), "firms",
                             store.listFirms(*c.directory(), list));
    if (action == QLatin1String("remove")) {
        store.removeList(list);
        return c.print({{QStringLiteral("ok"), true}});
    }
    if (action == QLatin1String("clear")) {
        store.clearList(list);
        return c.print({{QStringLiteral("ok"), true}});
    }
    if (action == QLatin1String("add")) {
        // The window offers only the firms of its lists, all of which Data.dat holds.
        if (!BookmarkStore::firmExists(*c.directory(), n[1]))
            return c.refuse(QStringLiteral("no firm %1 in the directory").arg(n[1]));
        return c.print({{QStringLiteral("status"), store.addFirm(list, n[1])}});
    }
    if (action == QLatin1String("delete"))
        return c.print({{QStringLiteral("status"), store.deleteBookmark(list, n[1])}});
    const auto opened = c.directory();
    Database& data = *opened;
    std::vector<qint32> firms;
    if (action == QLatin1String("add-all")) {
        const auto directory = FirmDirectory::load(data);
        for (const quint32 row : directory->nameSearch(searchText))
            firms.push_back(directory->id(static_cast<int>(row)));
        return bulk(store.addFirms(list, firms));
    }
    for (const ListRow& r : readRubricFirms(data, n[1]))
        firms.push_back(r.id);
    return bulk(store.addRubricFirms(list, firms));
}

// "W,H" or "WxH" as two numbers.
std::optional<std::pair<double, double>> numberPair(const QString& text, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    bool a = false, b = false;
    const double x = parts[0].trimmed().toDouble(&a), y = parts[1].trimmed().toDouble(&b);
    if (!a || !b || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return std::pair{x, y};
}

QJsonObject streetMarkerJson(const map::StreetMarkerState& m)
{
    return {{QStringLiteral("name"), m.StreetName},
            {QStringLiteral("type"), m.StreetType},
            {QStringLiteral("x"), m.X},
            {QStringLiteral("y"), m.Y},
            {QStringLiteral("shown"), m.Shown}};
}

int mapRender(Context& c)
{
    QString outFile, sizeText, dpiText, scaleText, zoomText, centreText, firmText, streetText, clickText;
    bool bad = false;
    c.takeOption(QStringLiteral("--out"), outFile, bad);
    c.takeOption(QStringLiteral("--size"), sizeText, bad);
    c.takeOption(QStringLiteral("--dpi"), dpiText, bad);
    c.takeOption(QStringLiteral("--scale"), scaleText, bad);
    c.takeOption(QStringLiteral("--zoom"), zoomText, bad);
    c.takeOption(QStringLiteral("--center"), centreText, bad);
    c.takeOption(QStringLiteral("--firm"), firmText, bad);
    c.takeOption(QStringLiteral("--street"), streetText, bad);
    c.takeOption(QStringLiteral("--click"), clickText, bad);
    const QString usage =
        QStringLiteral("map render takes --out FILE.png [--size WxH] [--dpi D] [--scale F] [--zoom Z --center X,Y] "
                       "[--firm ID] [--street TEXT] [--click X,Y]");
    if (bad || !c.args.isEmpty() || outFile.isEmpty())
        return c.usage(usage);
    if (!centreText.isEmpty() && zoomText.isEmpty())
        return c.usage(QStringLiteral("--center needs --zoom"));

    // Every number is checked to be finite and in its range before it reaches a conversion to pixels.
    const auto size =
        sizeText.isEmpty() ? std::optional(std::pair(1024.0, 768.0)) : numberPair(sizeText, QLatin1Char('x'));
    if (!size || size->first != std::floor(size->first) || size->second != std::floor(size->second) ||
        size->first < 1 || size->second < 1 || size->first > kMaxImageSide || size->second > kMaxImageSide)
        return c.usage(QStringLiteral("--size takes WxH, two whole numbers from 1 to %1").arg(kMaxImageSide));
    const int width = static_cast<int>(size->first), height = static_cast<int>(size->second);
    bool ok = true;
    const double dpi = dpiText.isEmpty() ? 96 : dpiText.toDouble(&ok);
    if (!ok || !(dpi >= 10 && dpi <= 2400))
        return c.usage(QStringLiteral("--dpi takes a number from 10 to 2400"));
    // The device pixel ratio: the picture has WxH logical pixels, each of F × F device pixels.
    const double scale = scaleText.isEmpty() ? 1 : scaleText.toDouble(&ok);
    if (!ok || !(scale >= 1 && scale <= map::kMaxDevicePixelRatio) ||
        std::max(width, height) * scale > kMaxImageSide)
        return c.usage(QStringLiteral("--scale takes a number from 1 to %1, the picture at most %2 pixels a side")
                           .arg(map::kMaxDevicePixelRatio)
                           .arg(kMaxImageSide));
    const double zoom = zoomText.isEmpty() ? 1 : zoomText.toDouble(&ok);
    if (!ok || !(zoom > 0 && zoom <= kMaxZoom))
        return c.usage(
            QStringLiteral("--zoom takes a number above 0, at most %1 pixels per map unit").arg(kMaxZoom));
    std::optional<std::pair<double, double>> centre;
    if (!centreText.isEmpty())
        centre = numberPair(centreText, QLatin1Char(','));
    if (!centreText.isEmpty() && (!centre || std::abs(centre->first) > kMaxMapCoordinate ||
                                  std::abs(centre->second) > kMaxMapCoordinate))
        return c.usage(
            QStringLiteral("--center takes X,Y, two numbers from -%1 to %1").arg(kMaxMapCoordinate));
    std::optional<std::pair<double, double>> click;
    if (!clickText.isEmpty())
        click = numberPair(clickText, QLatin1Char(','));
    if (!clickText.isEmpty() &&
        (!click || click->first < 0 || click->second < 0 || click->first >= width || click->second >= height))
        return c.usage(
            QStringLiteral("--click takes X,Y, a pixel inside the %1x%2 image").arg(width).arg(height));
    const qint32 firm = firmText.isEmpty() ? 0 : firmText.toInt(&ok);
    if (!ok)
        return c.usage(QStringLiteral("--firm takes a firm id"));

    map::MapViewer viewer(map::loadCityMap(c.folder));
    viewer.setDevicePixelRatio(scale);
    map::MapViewport& view = viewer.viewport();
    view.setDpi(dpi);
    view.setSize(QSize(width, height));
    view.showFullExtent();
    if (!zoomText.isEmpty()) {
        if (centre)
            view.setCentre(QPointF(centre->first, centre->second));
        view.setZoom(zoom);
    }

    map::MapOverlay overlay;
    overlay.addressMarker = map::addressMarkerPicture(scale);
    overlay.streetMarker = map::streetMarkerPicture(scale);
    overlay.emblem = map::mapEmblemPicture(scale);
    const auto data = c.directory();
    if (firm != 0) {
        // As the firm card places them: every address of the own city that the map links.
        FirmCardReader reader(*data);
        const FirmCard card = reader.read(firm, CardOptions::firmsTab(), 0);
        showAddressMarkers(overlay, card.markers.value_or(std::vector<MapEntry>{}), card.markersShown);
    }
    if (!streetText.isEmpty()) {
        // The street search as its button runs it: the whole city when zoomed in beyond z = 0.2.
        if (view.z() > 0.2)
            view.showFullExtent();
        searchStreet(*data, streetText, overlay.StreetMarker);
    }

    QImage image(map::MapViewer::deviceSize(view.size(), scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    viewer.paint(painter, overlay);
    QString callout;
    if (click)
        callout =
            viewer.clickBuilding(painter, QPointF(click->first, click->second), true, overlay)
                .callout;
    painter.end();
    if (!image.save(outFile, "PNG"))
        return c.refuse(QStringLiteral("cannot write %1").arg(outFile));

    QJsonObject opacity;
    for (int i = 0; i < viewer.layerCount(); ++i)
        opacity.insert(viewer.layer(i).name, viewer.opacity(i));
    return c.print({{QStringLiteral("z"), view.z()},
                    {QStringLiteral("zoom"), view.zoom()},
                    {QStringLiteral("center"), QJsonArray{view.centre().x(), view.centre().y()}},
                    {QStringLiteral("opacity"), opacity},
                    {QStringLiteral("streetLabelHeight"), viewer.StreetLabelHeight},
                    {QStringLiteral("houseLabelHeight"), viewer.HouseLabelHeight},
                    {QStringLiteral("addressMarkers"), int(overlay.AddressMarkerCount)},
                    {QStringLiteral("streetMarker"), streetMarkerJson(overlay.StreetMarker)},
                    {QStringLiteral("callout"), callout}});
}

int mapCommand(Context& c)
{
    if (c.args.isEmpty())
        return c.usage(QStringLiteral("map takes render ... or street TEXT"));
    const QString action = c.args.takeFirst();
    if (action == QLatin1String("render"))
        return mapRender(c);
    if (action != QLatin1String("street") || c.args.size() != 1)
        return c.usage(QStringLiteral("map takes render ... or street TEXT"));
    map::StreetMarkerState street;
    const bool found = searchStreet(*c.directory(), c.args[0], street);
    QJsonObject o{{QStringLiteral("name"), street.StreetName},
                  {QStringLiteral("type"), street.StreetType},
                  {QStringLiteral("found"), found}};
    if (found) {
        o.insert(QStringLiteral("x"), street.X);
        o.insert(QStringLiteral("y"), street.Y);
    }
    return c.print(o);
}

} // namespace

int run(QStringList arguments, const QString& executableDir, QIODevice& out, QIODevice& err)
{
    Context c{ProgramFolder::fromArguments(arguments, executableDir), {}, out, err};
    if (arguments.isEmpty())
        return c.usage(QStringLiteral("no command given"));
    const QString command = arguments.takeFirst();
    c.args = arguments;

    static const std::map<QString, std::function<int(Context&)>> commands = {
        {QStringLiteral("start"), startCommand},     {QStringLiteral("firms"), firmsCommand},
        {QStringLiteral("rubrics"), rubricsCommand}, {QStringLiteral("rubric-firms"), rubricFirmsCommand},
        {QStringLiteral("card"), cardCommand},       {QStringLiteral("copy"), copyCommand},
        {QStringLiteral("banners"), bannersCommand}, {QStringLiteral("bookmarks"), bookmarksCommand},
        {QStringLiteral("map"), mapCommand},
    };
    const auto it = commands.find(command);
    if (it == commands.end())
        return c.usage(QStringLiteral("unknown command: %1").arg(command));
    try {
        return it->second(c);
    } catch (const DatabaseError& e) {
        // A busy database or a journal that cannot be played back is told as the window tells it.
        const QString plain = plainDatabaseProblem(e);
        return plain.isEmpty() ? c.refuse(e.message()) : c.refuse(plain, e.message());
    } catch (const std::exception& e) {
        return c.refuse(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tl::cli
