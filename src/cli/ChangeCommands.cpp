// The change log of the last applied update: "changes" prints it, "changes --compare OLD.dat NEW.dat"
// compares two directory databases without applying anything.
#include "cli/CliContext.h"

#include "core/UserData.h"

#include "changes/ChangeLogStore.h"
#include "changes/EditionChanges.h"
#include "core/Database.h"
#include "texts/ChangeLogTexts.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace tl::cli {
namespace {

// Serves the new, closed and changed lists alike, so a firm has the same shape in each of them,
// and the firms keep the order the log holds them in.
QJsonArray firmsJson(const std::vector<FirmChange>& firms)
{
    QJsonArray out;
    for (const FirmChange& firm : firms) {
        QJsonObject o{{QStringLiteral("id"), firm.id},
                      {QStringLiteral("name"), firm.name},
                      {QStringLiteral("rubric"), firm.rubric}};
        // The key is left out when there is nothing to list, as for a new firm, so a reader of the
        // JSON has to test for "changes" before using it.
        if (!firm.changes.empty()) {
            QJsonArray changes;
            for (const FieldChange& c : firm.changes)
                changes.append(QJsonObject{{QStringLiteral("field"), fieldKey(c.field)},
                                           {QStringLiteral("old"), c.oldValue},
                                           {QStringLiteral("new"), c.newValue}});
            o.insert(QStringLiteral("changes"), changes);
        }
        out.append(o);
    }
    return out;
}

// Both the stored log and a fresh comparison end here, which gives the two forms of the command
// one document shape. The log itself holds no bookmarks: they are worked out at each call.
int printLog(Context& c, const ChangeLog& log)
{
    QJsonArray bookmarks;
    // The bookmarks are those of the user's User.dat now, so a list made since the update counts too.
    const QString userPath = UserFiles::of(c.folder).bookmarkDatabase();
    // Without a User.dat the "bookmarks" array is printed empty. The check comes before the
    // Database is made, because opening a missing file would create one.
    if (QFileInfo(userPath).isFile()) {
        Database user(userPath);
        for (const BookmarkChange& b : bookmarkChanges(log, user))
            bookmarks.append(QJsonObject{{QStringLiteral("list"), b.list},
                                         {QStringLiteral("id"), b.id},
                                         {QStringLiteral("name"), b.name},
                                         {QStringLiteral("change"), changeKindKey(b.kind)},
                                         {QStringLiteral("old"), b.oldValue},
                                         {QStringLiteral("new"), b.newValue}});
    }
    QJsonObject o{{QStringLiteral("edition"), log.edition},
                  {QStringLiteral("bookmarks"), bookmarks},
                  {QStringLiteral("new"), firmsJson(log.added)},
                  {QStringLiteral("closed"), firmsJson(log.closed)},
                  {QStringLiteral("changed"), firmsJson(log.changed)}};
    // A log with a problem is still a printed log: the exit code stays 0 and the firm lists are
    // empty, so this key is what tells "nothing changed" from "not compared".
    if (!log.problem.isEmpty())
        o.insert(QStringLiteral("problem"), log.problem);
    return c.print(o);
}

int changesCommand(Context& c)
{
    QString oldPath;
    bool bad = false;
    // The option leaves the arguments together with its value. For "--compare a.dat b.dat" oldPath
    // becomes a.dat and the one argument left is b.dat, the new edition; any other number left is
    // a usage error.
    if (c.takeOption(QStringLiteral("--compare"), oldPath, bad)) {
        if (bad || c.args.size() != 1)
            return c.usage(QStringLiteral("changes --compare takes two databases: OLD.dat NEW.dat"));
        const QString newPath = c.args.takeFirst();
        // The program never creates a database file, and the engine would make an empty one.
        for (const QString& path : {oldPath, newPath}) {
            if (!QFileInfo(path).isFile())
                return c.refuse(QStringLiteral("no database %1").arg(path));
        }
        ChangeLog log;
        // The try covers the comparison alone. A DatabaseError from reading User.dat in printLog
        // is not caught here and so is not reported as a failed comparison.
        try {
            log = compareEditions(oldPath, newPath);
        } catch (const DatabaseError& e) {
            return c.refuse(QStringLiteral("the editions could not be compared"), e.message());
        }
        return printLog(c, log);
    }
    // bad is tested here as well as inside the branch above, so a "--compare" without a value ends
    // as a usage error whichever way takeOption returns.
    if (bad || !c.args.isEmpty())
        return c.usage(QStringLiteral("changes takes nothing, or --compare OLD.dat NEW.dat"));
    const QString path = ChangeLogStore::pathFor(c.folder);
    // A missing log is told apart from an unreadable one: the first means no update was applied,
    // the second gets its reason from why.
    if (!QFileInfo::exists(path))
        return c.refuse(QStringLiteral("no change log: no update has been applied in this folder"));
    Problem<ChangeLogProblem> why;
    const auto log = ChangeLogStore::read(path, &why);
    if (!log)
        return c.refuse(QStringLiteral("the change log cannot be read"), ChangeLogTexts::problem(why, path));
    return printLog(c, *log);
}

} // namespace

CommandGroup changeCommands()
{
    return {"  changes [--compare OLD.dat NEW.dat]\n", {{QStringLiteral("changes"), changesCommand}}};
}

} // namespace tl::cli
