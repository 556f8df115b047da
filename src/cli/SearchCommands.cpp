// The commands of the extended search and its pick lists.
#include "cli/CliContext.h"

#include "core/Text.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "search/FirmSearch.h"
#include "search/SearchLists.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tl::cli {
namespace {

// A pick-list value: decimal digits of a key, or empty for the first entry ("any").
bool takeKey(Context& c, const QString& option, std::optional<qint64>& key, QString& problem)
{
    QString text;
    bool bad = false;
    // takeOption gives false both for an absent option and for one without its value; only bad
    // tells them apart. An absent option is a success here and leaves key untouched.
    if (!c.takeOption(option, text, bad)) {
        if (bad)
            problem = option + QStringLiteral(" needs a value");
        return !bad;
    }
    // An empty value also leaves key untouched, so --street "" acts as if the option had not been
    // given.
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The conversion tolerates white space around the digits, so the trimmed comparison is what
    // refuses it: " 12" converts to 12 and is still turned down.
    if (!ok || text.trimmed() != text) {
        problem = option + QStringLiteral(" takes a decimal number, not \"") + text + QLatin1Char('"');
        return false;
    }
    key = value;
    return true;
}

// "search [--name N] [--first-letters] [--street S] [--house H] [--office O] [--phone T]
// [--phone-first-digits] [--rubric R]": the dialog's search. The texts are used as typed, with the
// capitals the dialog's edits give them.
int searchCommand(Context& c)
{
    SearchFields f;
    QString problem;
    bool bad = false;
    // Writes into the field only when the option is there, so an absent one keeps its default. The
    // calls share bad, which is tested once after them.
    const auto text = [&](const char* option, QString& into) {
        QString value;
        if (c.takeOption(QLatin1String(option), value, bad))
            into = upperCase(value);
    };
    text("--name", f.name);
    text("--house", f.house);
    text("--office", f.office);
    text("--phone", f.phone);
    // The flags are stored reversed: searching anywhere is the default, and giving a flag narrows
    // its field to the beginning.
    f.nameAnywhere = !c.takeFlag(QStringLiteral("--first-letters"));
    f.phoneAnywhere = !c.takeFlag(QStringLiteral("--phone-first-digits"));
    if (bad)
        return c.usage(QStringLiteral("an option of search needs a value"));
    // The street is taken first and its failure skips the rubric, so problem describes the first
    // bad key only.
    if (!takeKey(c, QStringLiteral("--street"), f.street, problem) ||
        !takeKey(c, QStringLiteral("--rubric"), f.rubric, problem))
        return c.usage(problem);
    // Must follow all the takes above: what is still in the arguments by now is an option or a
    // word that search does not know.
    if (!c.args.isEmpty())
        return c.usage(
            QStringLiteral("search takes only --name, --first-letters, --street, --house, --office, "
                           "--phone, --phone-first-digits and --rubric"));
    // Tested before the directory is opened, so an empty search costs no loading.
    if (!f.anyField())
        return c.usage(QStringLiteral("search needs at least one field"));

    const auto data = c.directory();
    const auto directory = FirmDirectory::load(*data);
    const auto search = FirmSearch::load(data->path(), directory);
    // The rows found are positions in the directory that the search was loaded with, so the same
    // object has to be used to print them.
    const std::vector<quint32> rows = search->search(f, *data);

    return printFirmRows(c.out, *directory, rows);
}

// Keeps the order of the pick list. The value written beside each text is what --street and
// --rubric expect.
QJsonArray entries(const std::vector<PickEntry>& list)
{
    QJsonArray a;
    for (const PickEntry& e : list)
        a.append(QJsonObject{{QStringLiteral("text"), e.text}, {QStringLiteral("value"), e.value}});
    return a;
}

// Prints the values a caller needs before using search with a street or a rubric; the map's
// streets come from the same read.
int searchListsCommand(Context& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("search-lists takes no arguments"));
    const SearchLists lists = readSearchLists(*c.directory());
    return c.print({{QStringLiteral("streets"), entries(lists.streets)},
                    {QStringLiteral("rubrics"), entries(lists.rubrics)},
                    {QStringLiteral("mapStreets"), entries(lists.mapStreets)}});
}

} // namespace

// The keys of the table are the words typed on the command line, so they have to agree with the
// help text above them.
CommandGroup searchCommands()
{
    return {
        "  search [--name N] [--first-letters] [--street S] [--house H] [--office O] [--phone T]\n"
        "         [--phone-first-digits] [--rubric R]\n"
        "                         the extended search: S and R are values of the pick lists, the texts are\n"
        "                         used as typed in capitals; prints the firm list it leaves\n"
        "  search-lists           the extended search's street and rubric pick lists and the map's streets\n",
        {{QStringLiteral("search"), searchCommand}, {QStringLiteral("search-lists"), searchListsCommand}}};
}

} // namespace tl::cli
