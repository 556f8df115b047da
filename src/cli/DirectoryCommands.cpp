// The directory's commands: start-up, the firm and rubric lists, the card, the copy texts, the banner
// choices and the bookmark lists, each as the window does it.
#include "cli/CliContext.h"

#include "banners/BannerChooser.h"
#include "banners/ToolbarBanner.h"
#include "bookmarks/BookmarkStore.h"
#include "changes/ChangeLogStore.h"
#include "core/Edition.h"
#include "core/Startup.h"
#include "core/Text.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"
#include "map/io/UpdateFilesCheck.h"
#include "texts/BookmarkTexts.h"
#include "texts/ChangeLogTexts.h"
#include "texts/UpdateTexts.h"
#include "update/SignedUpdate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <limits>
#include <optional>

namespace tl::cli {
namespace {

// The most choices one "banners next" makes: enough for any rotation test, and it ends in seconds.
constexpr qint64 kMaxBannerChoices = 1000000;

// What replaced Data.dat at this start: "delta", "full", or null.
QJsonValue appliedForm(const UpdateApplyResult& update)
{
    // The optional is tested before it is read; a start that replaced nothing prints null under
    // "applied".
    if (!update.applied)
        return QJsonValue();
    return *update.applied == UpdateForm::Delta ? QStringLiteral("delta") : QStringLiteral("full");
}

// Runs the real start-up checks on the folder, so a pending update is applied and not merely
// reported. Only a failed check makes the command refuse; trouble with the update or with its
// comparison is added to a successful result under a key of its own.
int startCommand(Context& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("start takes no arguments"));
    // One set of user paths feeds the comparison, the checks and the change-log path, so all three
    // work on the same files.
    const UserFiles user = UserFiles::of(c.folder);
    const StartupState s =
        runStartupChecks(c.folder, user, updateComparisonFor(user), map::stagedUpdateFilesProblem,
                         ChangeLogStore::pathFor(user),
                         signedUpdateHooks(EditionSettings::load(c.folder).updatePublicKey));
    // This test has to stay ahead of everything below, since s.directory is dereferenced for the
    // toolbar banner once the start has succeeded.
    if (!s.ok())
        return c.refuse(startupFailureText(s.failure), s.cause);
    QJsonObject o{{QStringLiteral("ok"), true},
                  {QStringLiteral("updateArchiveFound"), s.update.archiveFound},
                  {QStringLiteral("databaseReplaced"), s.update.databaseReplaced},
                  {QStringLiteral("applied"), appliedForm(s.update)}};
    // An update that could not be applied does not stop the program from starting, so the exit
    // code remains 0 and a script has to look for this key.
    if (s.update.problem)
        o.insert(QStringLiteral("updateProblem"),
                 UpdateTexts::applyProblem(*s.update.problem, s.update.cause));
    if (const QString comparison =
            ChangeLogTexts::comparisonProblems(s.update.comparisonProblems, ChangeLogStore::pathFor(user));
        !comparison.isEmpty())
        o.insert(QStringLiteral("comparisonProblem"), comparison);
    // The window shows this banner in its toolbar for the whole run; choosing it moves the Last mark.
    const std::optional<ToolbarBanner> toolbar = chooseToolbarBanner(*s.directory);
    // The key is printed in either case, with null when no banner was chosen.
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

    // The connection is a temporary that closes at the end of this statement. Everything after it,
    // the name search included, works on what load has read into memory.
    const auto directory = FirmDirectory::load(*c.directory());
    std::vector<quint32> rows;
    // rows holds positions in the loaded directory, not firm ids. Without a search it is simply
    // every position in order: a directory of 3 firms gives 0, 1, 2.
    if (search) {
        rows = directory->nameSearch(text);
    } else {
        rows.resize(directory->size());
        for (int i = 0; i < directory->size(); ++i)
            rows[i] = static_cast<quint32>(i);
    }

    return printFirmRows(c.out, *directory, rows);
}

// A list of the rubric tab as the window shows it: its header, its count and the rows' ids and names.
// A bookmark list's rows also say whether the directory still holds each firm: "closed" is true for a
// bookmark of a firm it no longer holds, the row the tab marks.
int printListRows(Context& c, const QString& headerPrefix, const char* key, const std::vector<ListRow>& rows,
                  const QSet<qint32>* closed = nullptr)
{
    QJsonArray items;
    for (const ListRow& r : rows) {
        QJsonObject item{{QStringLiteral("id"), r.id}, {QStringLiteral("name"), r.name}};
        // The set is passed only for a bookmark list. For the other lists the key is absent, which
        // differs from a "closed" of false.
        if (closed)
            item.insert(QStringLiteral("closed"), closed->contains(r.id));
        items.append(item);
    }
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
    // The null pointer, not the text, says that no search was asked for. A text that was given is
    // passed on whatever it contains, so the two cases stay distinct.
    return printListRows(c, RubricQueries::rubricHeaderPrefix(), "rubrics",
                         readRubrics(*c.directory(), search ? &text : nullptr));
}

// "rubric-firms R"
int rubricFirmsCommand(Context& c)
{
    bool isNumber = false;
    // isNumber stays false when the number of arguments is wrong, so one test covers that case, a
    // text such as "12x" and a number too large for 32 bits.
    const qint32 rubric = c.args.size() == 1 ? c.args[0].toInt(&isNumber) : 0;
    if (!isNumber)
        return c.usage(QStringLiteral("rubric-firms takes one rubric id"));
    return printListRows(c, RubricQueries::rubricFirmsHeaderPrefix(), "firms",
                         readRubricFirms(*c.directory(), rubric));
}

// Calls itself for each child, so the JSON nests as the card's tree does. A leaf still has
// "children", as an empty array, and a reader can walk the tree without testing for the key.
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
    // Kept beside the options made from it because copyCommand has to know which list was named in
    // order to choose the form of the rubric names.
    QString context;
    CardOptions options;
};

// Returns nothing for any fault in the arguments and prints no message itself, so that "card" and
// "copy" can each answer with their own usage text.
std::optional<CardRequest> cardRequest(Context& c)
{
    QString context = QStringLiteral("firms");
    bool bad = false;
    // The result is ignored because "firms" already stands in context for an absent option. The
    // option must go before the id is read: "15 --context rubric" then leaves 15 as the single
    // argument.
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
    // opened owns the connection and must outlive data and reader, which work through it. The same
    // pair of lines appears wherever a command needs the database for more than one statement.
    const auto opened = c.directory();
    Database& data = *opened;
    FirmCardReader reader(data);
    const FirmCard card = reader.read(request->firmId, request->options, 0);
    QJsonArray nodes, rubrics, markers;
    for (const CardNode& node : card.nodes)
        nodes.append(nodeJson(node));
    for (const QString& text : FirmCard::rubricTreeTexts(card.rubrics))
        rubrics.append(text);
    // A card without markers and a card with an empty marker list both print an empty array.
    // value_or returns its vector by value, and the loop keeps that copy alive while it runs.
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
    // The copied text includes the rubrics in every context, so they are requested here whatever
    // the chosen list's own options say. It has to be set before the card is read.
    options.rubrics = true;
    const FirmCard card = reader.read(request->firmId, options, 0);
    QStringList rubricLines;
    if (storedCase) {
        for (const CardRubric& r : card.rubrics)
            rubricLines << r.name;
    } else {
        rubricLines = FirmCard::rubricTreeTexts(card.rubrics);
    }
    // The text is built from the firm's name, then the detail texts of the card's nodes, then the
    // rubric lines. The name is read separately, through the same connection.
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
    // The emptiness test must come first, as takeFirst needs an element. Taking "next" out also
    // lets the later test for leftover arguments expect an empty list.
    if (c.args.isEmpty() || c.args.takeFirst() != QLatin1String("next"))
        return c.usage(usage);
    bool bad = false;
    QString badNumber; // the first option whose value is not a whole number in its range
    // Takes one option out of the arguments and fills value only when the number is in range; an
    // absent option leaves it empty. A wrong number does not stop the parsing, but only the first
    // message is kept, in the order of the calls below: "--page 7 --count x" reports --count,
    // because --count is read before --page.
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
    // The numbers are parsed in 64 bits and held to the 32-bit range here, so the later casts to
    // qint32 change no value. 3000000000 is refused with a message instead of wrapping to a
    // negative id.
    constexpr qint64 id = std::numeric_limits<qint32>::max();
    number("--count", count, 0, kMaxBannerChoices);
    number("--page", page, 0, 4);
    number("--rubric", rubric, std::numeric_limits<qint32>::min(), id);
    number("--search-rubric", searchRubric, std::numeric_limits<qint32>::min(), id);
    number("--firm-address", firmAddress, std::numeric_limits<qint32>::min(), id);
    // Comes before the general test, so that a wrong number gets the message naming its option and
    // range rather than the whole usage line.
    if (!badNumber.isEmpty())
        return c.usage(badNumber);
    // --count is the one option that must be given; 0 is accepted and prints an empty array. An
    // unknown option was taken by none of the calls above, so it is still in the arguments and
    // ends here.
    if (bad || !count || !c.args.isEmpty())
        return c.usage(usage);

    const auto opened = c.directory(); // the counters are written
    Database& data = *opened;
    BannerChooser chooser(data);
    BannerState state;
    // The clear runs before the rubric is set, so nothing it resets can undo the value. This test
    // and the two after it are independent: one command may set up the tab's rubric, the search's
    // rubric and a firm's address on the same state.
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

    // Without --page the kind is 0, the firms page. The range test above keeps the cast within the
    // five kinds the usage text lists.
    const auto kind = static_cast<BannerPage>(page.value_or(0));
    QJsonArray banners;
    // chooser and state are made once and carried from round to round, so each choice starts from
    // what the one before left behind. Making them anew inside the loop would turn a succession of
    // choices into repeated first choices.
    for (qint64 i = 0; i < *count; ++i) {
        try {
            chooser.BannerChoose(state, kind);
        } catch (const DatabaseError& e) {
            // The choices made so far raised their counters: they are listed with the error, which the
            // failed choice raised nothing for.
            const QString plain = plainDatabaseProblem(e);
            // When the error has a plain wording, that becomes "error" and the engine's message
            // goes under "cause"; otherwise the engine's message is the "error" and there is no
            // "cause".
            QJsonObject o{{QStringLiteral("banners"), banners},
                          {QStringLiteral("error"), plain.isEmpty() ? e.message() : plain}};
            if (!plain.isEmpty())
                o.insert(QStringLiteral("cause"), e.message());
            return c.print(o, Refused);
        }
        // A round that leaves CurrentBanner empty still adds an entry, with a null number, so a
        // run without errors prints exactly as many entries as --count asked for.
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
    // The command works in two stages: the action and its arguments are checked in full first, and
    // only then is User.dat opened. A usage error therefore touches no database.
    const QString usage =
        QStringLiteral("bookmarks takes lists, show L, create NAME, remove L, clear L, add L FIRM, "
                       "add-all L --search TEXT, add-rubric L R or delete L FIRM");
    if (c.args.isEmpty())
        return c.usage(usage);
    const QString action = c.args.takeFirst();

    QString searchText;
    bool bad = false;
    // The option is looked for with "add-all" alone. With another action "--search" stays among
    // the arguments, where the count of arguments refuses it.
    const bool search =
        action == QLatin1String("add-all") && c.takeOption(QStringLiteral("--search"), searchText, bad);
    // The numbers that follow the action: a list id, then a firm or rubric id where the action takes one.
    const auto ids = [&](qsizetype count, std::vector<qint32>& out) {
        // The count must match exactly. For "add 3 120" the action is already gone, two arguments
        // remain and out becomes {3, 120}.
        if (bad || c.args.size() != count)
            return false;
        for (const QString& a : std::as_const(c.args)) {
            bool isNumber = false;
            // The number is stored before it is tested, so after a false return out may hold a
            // meaningless last entry; the caller must drop it, as it does by ending with the usage
            // text.
            out.push_back(a.toInt(&isNumber));
            if (!isNumber)
                return false;
        }
        return true;
    };

    std::vector<qint32> n;
    // These two flags decide how many ids are read: one for the first group, two for the second. A
    // new action that works on a list has to join one of them, or it ends as a usage error.
    const bool takesList = action == QLatin1String("show") || action == QLatin1String("remove") ||
                           action == QLatin1String("clear") || action == QLatin1String("add-all");
    const bool takesListAndId = action == QLatin1String("add") || action == QLatin1String("add-rubric") ||
                                action == QLatin1String("delete");
    if (action == QLatin1String("lists")) {
        if (!c.args.isEmpty())
            return c.usage(usage);
    } else if (action == QLatin1String("create")) {
        // Trimming serves the test alone; the name goes to the store as it was typed.
        if (c.args.size() != 1 || trimBlanks(c.args[0]).isEmpty())
            return c.usage(QStringLiteral("bookmarks create takes one name that is not blank"));
    } else if (takesList || takesListAndId) {
        if (!ids(takesList ? 1 : 2, n) || (action == QLatin1String("add-all") && !search))
            return c.usage(usage);
        // n[0] may be read here because the ids were parsed just above. The default list is turned
        // away before User.dat is opened.
        if (action == QLatin1String("remove") && n[0] == BookmarkStore::kDefaultListId)
            return c.usage(QStringLiteral("the default list cannot be removed"));
    } else {
        return c.usage(usage);
    }

    Database user(UserFiles::of(c.folder).bookmarkDatabase());
    BookmarkStore store(user);
    // Read once for two uses: the "lists" action prints them, and the later actions check their
    // list id against them.
    const std::vector<BookmarkList> lists = store.lists();
    // This action and "create" take no ids, so n is empty for them; both must return before n[0]
    // is read below.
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
        // An empty name is refused without a word, as the dialog refuses it.
        const QString message = r.outcome == NewListResult::Duplicate
                                    ? BookmarkTexts::problem({BookmarkProblem::DuplicateName, {}})
                                    : QString();
        return c.print({{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, Refused);
    }

    // The window offers only the lists of Favore_tab.
    const qint32 list = n[0];
    // Every action from here on passes this test first, so an id that is in no list is refused
    // before anything is written under it.
    if (std::none_of(lists.begin(), lists.end(), [&](const BookmarkList& l) { return l.id == list; }))
        return c.refuse(QStringLiteral("no bookmark list %1").arg(list));

    // The common ending of the two actions that add many firms. A run that stops halfway prints
    // the status, the number added and the error together, with exit code 1, so a caller can see
    // that part of the work was done.
    const auto bulk = [&](const BulkAddResult& r) {
        QJsonObject o{{QStringLiteral("status"), BookmarkTexts::status(r.status)},
                      {QStringLiteral("added"), r.added}};
        if (!r.problem)
            return c.print(o);
        // The firms inserted before the failure stay; the status reports them, as the window does.
        o.insert(QStringLiteral("error"), BookmarkTexts::problem(*r.problem));
        return c.print(o, Refused);
    };
    if (action == QLatin1String("show")) {
        // The directory's connection lasts for this one statement, long enough for the rows to be
        // collected. shown is a local that owns the set of missing firms, so its address stays
        // valid during the print.
        const BookmarkRows shown = bookmarkRows(c, store, *c.directory(), list);
        return printListRows(c, RubricQueries::rubricFirmsHeaderPrefix(), "firms", shown.rows, &shown.missing);
    }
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
        // The exit code is 0 whatever status the store returns, so a script that needs the outcome
        // has to read the text.
        return c.print({{QStringLiteral("status"), BookmarkTexts::status(store.addFirm(list, n[1]))}});
    }
    // Unlike "add", this does not ask whether the directory holds the firm: a bookmark of a closed
    // firm must remain removable.
    if (action == QLatin1String("delete"))
        return c.print({{QStringLiteral("status"), BookmarkTexts::status(store.deleteBookmark(list, n[1]))}});
    // Only "add-all" and "add-rubric" get this far. Both collect firm ids from the directory first
    // and then hand them to the store in one call.
    const auto opened = c.directory();
    Database& data = *opened;
    std::vector<qint32> firms;
    if (action == QLatin1String("add-all")) {
        const auto directory = FirmDirectory::load(data);
        // The search returns positions in the loaded directory, while bookmarks are kept by firm
        // id, so each position is translated before it is stored.
        for (const quint32 row : directory->nameSearch(searchText))
            firms.push_back(directory->id(static_cast<int>(row)));
        return bulk(store.addFirms(list, firms));
    }
    // These rows already carry firm ids and need no translation. The rubric id itself is not
    // checked: one without firms simply hands the store an empty list.
    for (const ListRow& r : readRubricFirms(data, n[1]))
        firms.push_back(r.id);
    return bulk(store.addRubricFirms(list, firms));
}

} // namespace

// Stands outside the unnamed namespace because the report command uses it too. The closed firms'
// names are read from the folder's change log at each call, put into the form the bookmarks tab
// shows, and passed to the store, which builds the rows from them and the directory.
BookmarkRows bookmarkRows(const Context& c, BookmarkStore& store, Database& data, qint32 list)
{
    return store.shownRows(data, list,
                           BookmarkTexts::missingFirmNames(ChangeLogStore::closedFirmNames(
                               ChangeLogStore::pathFor(UserFiles::of(c.folder)))));
}

// A new command needs both its usage lines and its entry in the table, as neither is derived from
// the other. Some limits are repeated in the text by hand: the 1000000 of "banners next" is
// kMaxBannerChoices and the page kinds 0 to 4 are the range bannersCommand accepts, so they have
// to change together.
CommandGroup directoryCommands()
{
    return {
        "  start                  run the start-up checks, apply a pending update, choose the toolbar "
        "banner\n"
        "  firms [--search TEXT]  the alphabetical firm list, or the firms whose name or note contains TEXT\n"
        "  rubrics [--search TEXT]\n"
        "                         the rubric list, or the rubrics whose name contains TEXT\n"
        "  rubric-firms R         the firms with an address under rubric R, by name\n"
        "  card ID [--context firms|rubric|bookmarks]\n"
        "                         the card of firm ID as that list shows it\n"
        "  copy ID [--context firms|rubric|bookmarks]\n"
        "                         the text that list's copy command puts on the clipboard\n"
        "  banners next --count N [--page K] [--rubric R] [--search-rubric R] [--firm-address A]\n"
        "                         N (at most 1000000) successive strip banner choices from a fresh state on\n"
        "                         page kind K (0 firms, 1 rubrics, 2 bookmarks, 3 and 4 reference pages),\n"
        "                         raising the counters\n"
        "  bookmarks lists        the bookmark lists in the selector's order\n"
        "  bookmarks show L       the firms of list L as the bookmarks tab shows them; \"closed\" marks the\n"
        "                         bookmark of a firm the directory no longer holds\n"
        "  bookmarks create NAME  a new list (the dialog's rules for the name)\n"
        "  bookmarks remove L | clear L\n"
        "                         remove list L with its bookmarks, or empty it\n"
        "  bookmarks add L FIRM | add-all L --search TEXT | add-rubric L R | delete L FIRM\n"
        "                         add one firm, every firm the name search finds, every firm of rubric R;\n"
        "                         remove one bookmark; each prints the status panel's text\n",
        {{QStringLiteral("start"), startCommand},
         {QStringLiteral("firms"), firmsCommand},
         {QStringLiteral("rubrics"), rubricsCommand},
         {QStringLiteral("rubric-firms"), rubricFirmsCommand},
         {QStringLiteral("card"), cardCommand},
         {QStringLiteral("copy"), copyCommand},
         {QStringLiteral("banners"), bannersCommand},
         {QStringLiteral("bookmarks"), bookmarksCommand}}};
}

} // namespace tl::cli
