// What every telmaris-cli command works with: the program folder, its arguments, the two output streams,
// and the ways a command ends (a JSON document, a refusal, a usage error). Commands come in groups, each
// in a file of its own with its lines of the usage text; Cli.cpp joins the groups.
#pragma once

#include "cli/Cli.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tl {
class BookmarkStore;
class FirmDirectory;
struct BookmarkRows;
}

namespace tl::cli {

// A JSON string literal, written by hand so a million-row list streams without a document in memory.
QByteArray jsonString(const QString& text);

// Prints rows of the directory as the firm list shows them: {"header", "count", "firms": [{"id", "name",
// "html"}]}, streamed in chunks so a million rows need no document in memory.
int printFirmRows(QIODevice& out, const FirmDirectory& directory, const std::vector<quint32>& rows);

// The whole usage text: every group's lines under one heading.
QString usageText();

struct Context {
    ProgramFolder folder;
    QStringList args;
    QIODevice& out;
    QIODevice& err;

    int print(const QJsonObject& object, int code = Ok);
    int refuse(const QString& message, const QString& cause = {});
    int usage(const QString& message);
    // The directory database of the folder, opened read-write as the window opens it, also for commands
    // that only read: a write killed in another process leaves a journal that only a read-write
    // connection plays back.
    std::unique_ptr<Database> directory() const;
    // Takes "--name VALUE" out of args; false when the option is absent. A missing value is a usage error.
    bool takeOption(const QString& name, QString& value, bool& bad);
    // Takes the flag "--name" out of args; true when it was there.
    bool takeFlag(const QString& name);
};

// The rows of a bookmark list as the bookmarks tab shows them, a closed firm under the name the
// folder's change log gives it. Used by "bookmarks show" and "report --bookmarks".
BookmarkRows bookmarkRows(const Context& c, BookmarkStore& store, Database& data, qint32 list);

struct Command {
    QString name;
    std::function<int(Context&)> run;
};

// One group of commands and the lines it adds to the usage text (each line begins with two spaces and
// ends with a line break).
struct CommandGroup {
    const char* usage;
    std::vector<Command> commands;
};

// The groups, one function each, defined in the group's own file.
CommandGroup directoryCommands(); // start, firms, rubrics, card, copy, banners, bookmarks
CommandGroup mapCommands();       // map render, map street
CommandGroup searchCommands();    // search, search-lists
CommandGroup reportCommands();    // record, report
CommandGroup updateCommands();    // updates, download
CommandGroup changeCommands();    // changes

} // namespace tl::cli
