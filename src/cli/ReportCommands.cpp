// The commands of report records and the report files: "record ID" prints one firm's record as the
// report builds it; "report" writes a report file through the same path as the window's save dialog.
#include "cli/CliContext.h"

#include "core/UserData.h"

#include "bookmarks/BookmarkStore.h"
#include "core/Edition.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricList.h"
#include "reports/ReportExport.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonObject>

#include <limits>

namespace tl::cli {
namespace {

// Reads a signed 32-bit id, leaving id untouched on failure. 2147483648 parses as 64 bits but is
// refused, not wrapped to a negative id. Zero and negative numbers pass, since whether the id
// exists is for the caller to check. The report command also uses it for rubric and bookmark list
// ids.
bool firmIdArgument(const QString& text, qint32& id)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return false;
    id = static_cast<qint32>(value);
    return true;
}

int recordCommand(Context& c)
{
    qint32 firm = 0;
    if (c.args.size() != 1 || !firmIdArgument(c.args[0], firm))
        return c.usage(QStringLiteral("record takes one firm id"));
    const auto data = c.directory();
    // Malformed text has already led to the usage message; a well-formed id that is not in the
    // directory is refused with its own message, before a name or record is read.
    if (!BookmarkStore::firmExists(*data, firm))
        return c.refuse(QStringLiteral("no firm %1 in the directory").arg(firm));
    const QString name = readFirmName(*data, firm);
    ReportRecordReader reader(*data);
    return c.print(
        {{QStringLiteral("name"), name}, {QStringLiteral("text"), reader.read(firm, name).text()}});
}

// Each source except the reference one is turned into a list of firms, and all those lists go
// through the same exportFirms call. A reference report has no firms and goes through
// exportContent. Both routes fill the same result, so failure and success are reported once at the
// end.
int reportCommand(Context& c)
{
    const QString usage = QStringLiteral(
        "report takes --format txt|rtf|pdf|csv --out FILE and one of --firm ID, --search TEXT, --rubric R, "
        "--bookmarks L, --reference services|government");
    QString format, out, firm, search, rubric, bookmarks, reference;
    bool bad = false;
    const bool hasFormat = c.takeOption(QStringLiteral("--format"), format, bad);
    const bool hasOut = c.takeOption(QStringLiteral("--out"), out, bad);
    // Adds up how many sources were given. The sum calls takeOption for each of them, where a
    // chain of || would stop at the first and leave the others in c.args. With --firm 5 --search
    // bank it is 2, and the command answers with its usage.
    const int sources = int(c.takeOption(QStringLiteral("--firm"), firm, bad)) +
                        int(c.takeOption(QStringLiteral("--search"), search, bad)) +
                        int(c.takeOption(QStringLiteral("--rubric"), rubric, bad)) +
                        int(c.takeOption(QStringLiteral("--bookmarks"), bookmarks, bad)) +
                        int(c.takeOption(QStringLiteral("--reference"), reference, bad));
    ExportKind kind = ExportKind::None;
    // exportKindByName comes last and fills kind as it checks the name, so kind is set once this
    // test is passed.
    if (bad || !hasFormat || !hasOut || out.isEmpty() || sources != 1 || !c.args.isEmpty() ||
        !exportKindByName(format, kind))
        return c.usage(usage);

    // The name gets its ending as the save dialog gives it; a relative name is taken from the working
    // folder, as a shell user means it.
    const QString path = QFileInfo(withExportEnding(out, kind)).absoluteFilePath();
    const EditionSettings edition = EditionSettings::load(c.folder);
    const ReportTitle title = ReportTitle::fromEdition(edition, QDate::currentDate());
    ExportInfo info;
    info.creator = edition.publisherSite;

    ExportResult result;
    if (!reference.isEmpty()) {
        ReferenceReport which{};
        if (!referenceReportByName(reference, which))
            return c.usage(usage);
        // Checked before anything is exported, so asking for a CSV reference report does not touch
        // the output file.
        if (kind == ExportKind::Csv)
            return c.usage(QStringLiteral("a reference report has no table: use txt, rtf or pdf"));
        result = exportContent(referenceReport(which, title), kind, path, info);
    } else {
        const auto data = c.directory();
        std::vector<ReportFirm> firms;
        qint32 id = 0;
        if (!firm.isEmpty()) {
            if (!firmIdArgument(firm, id))
                return c.usage(usage);
            if (!BookmarkStore::firmExists(*data, id))
                return c.refuse(QStringLiteral("no firm %1 in the directory").arg(id));
            // A single firm becomes a list of one, so it takes the same export route as a search
            // or a rubric.
            firms.push_back({id, readFirmName(*data, id)});
        } else if (!rubric.isEmpty()) {
            if (!firmIdArgument(rubric, id))
                return c.usage(usage);
            firms = reportFirmsOf(readRubricFirms(*data, id));
        } else if (!bookmarks.isEmpty()) {
            if (!firmIdArgument(bookmarks, id))
                return c.usage(usage);
            // Bookmarks are kept in a user database apart from the firm directory, so this branch
            // reads from both: the lists from one, the firms from the other.
            Database user(UserFiles::of(c.folder).bookmarkDatabase());
            BookmarkStore store(user);
            // The id is looked for among the stored lists first, so a mistyped number is refused
            // instead of passing for a list with no bookmarks.
            bool known = false;
            for (const BookmarkList& l : store.lists())
                known = known || l.id == id;
            if (!known)
                return c.refuse(QStringLiteral("no bookmark list %1").arg(id));
            // The rows the bookmarks tab shows and prints, a closed firm's bookmark among them.
            firms = reportFirmsOf(bookmarkRows(c, store, *data, id).rows);
        } else {
            const auto directory = FirmDirectory::load(*data);
            // The search gives row numbers, not firm ids, so each row is turned into its id and
            // name through the same loaded directory.
            for (const quint32 row : directory->nameSearch(search))
                firms.push_back(
                    {directory->id(static_cast<int>(row)), directory->name(static_cast<int>(row))});
        }
        ReportRecordReader reader(*data);
        // The list may be empty here, for instance when a search matches nothing; the result then
        // decides what is reported.
        result = exportFirms(reader, firms, kind, path, title, info);
    }
    // The export's error is used twice, in the message for the user and as the second argument of
    // refuse.
    if (!result.ok)
        return c.refuse(exportFailureText(path, result.error), result.error);
    // Prints the full path with its ending, which may differ from the text given to --out.
    return c.print({{QStringLiteral("file"), path},
                    {QStringLiteral("records"), result.records},
                    {QStringLiteral("pages"), result.pages}});
}

} // namespace

// The words here are the command names typed by the user; the help text above them has to be kept
// in step with the options reportCommand takes.
CommandGroup reportCommands()
{
    return {"  record ID\n"
            "  report --format txt|rtf|pdf|csv --out FILE (--firm ID | --search TEXT | --rubric R | "
            "--bookmarks L |\n"
            "         --reference services|government)\n",
            {{QStringLiteral("record"), recordCommand}, {QStringLiteral("report"), reportCommand}}};
}

} // namespace tl::cli
