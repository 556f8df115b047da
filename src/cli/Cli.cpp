/*
 * Finds the command named by the first argument in the joined command groups and runs its handler
 * with a Context holding the folder, the remaining arguments and both streams. Handlers take their
 * options out of args first, so what is left is either positional or an error they report. They
 * finish through print, refuse or usage, or through printFirmRows for long firm lists, and each of
 * these returns the exit code. Exceptions of the two caught kinds become refusals in run. The
 * group table serves both the lookup and the usage text.
 */
#include "cli/CliContext.h"

#include "core/Startup.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tl::cli {
namespace {

// Every group of commands, in the order the usage text lists them.
const std::vector<CommandGroup>& groups()
{
    // Built on the first call and kept until the program ends, so the Command pointer that run
    // takes from it stays valid.
    static const std::vector<CommandGroup> all = {directoryCommands(), searchCommands(), reportCommands(),
                                                  updateCommands(),    mapCommands(),    changeCommands()};
    return all;
}

} // namespace

QByteArray jsonString(const QString& text)
{
    // Wraps the text in an array to get Qt's escaping, then cuts off the brackets: ["a"] becomes
    // "a" with its quotes kept.
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

int printFirmRows(QIODevice& out, const FirmDirectory& directory, const std::vector<quint32>& rows)
{
    const int count = static_cast<int>(rows.size());
    QByteArray chunk = "{\n  \"header\": " + jsonString(FirmListModel::headerText(count)) +
                       ",\n  \"count\": " + QByteArray::number(count) + ",\n  \"firms\": [";
    for (int i = 0; i < count; ++i) {
        const int r = static_cast<int>(rows[static_cast<size_t>(i)]);
        chunk += i ? ",\n    " : "\n    ";
        chunk += "{\"id\": " + QByteArray::number(directory.id(r)) +
                 ", \"name\": " + jsonString(directory.name(r)) +
                 ", \"html\": " + (directory.hasPage(r) ? "true" : "false") + "}";
        // Written out once past 65536 bytes. The comma depends on i and not on the chunk, so a
        // flush between rows leaves the JSON intact.
        if (chunk.size() > (1 << 16)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    chunk += count ? "\n  ]\n}\n" : "]\n}\n";
    out.write(chunk);
    return Ok;
}

QString usageText()
{
    QString text = QStringLiteral("usage: telmaris-cli [--folder DIR] COMMAND [ARGS]\ncommands:\n");
    for (const CommandGroup& g : groups())
        text += QString::fromUtf8(g.usage);
    return text;
}

int Context::print(const QJsonObject& object, int code)
{
    out.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return code;
}

int Context::refuse(const QString& message, const QString& cause)
{
    QJsonObject o{{QStringLiteral("error"), message}};
    if (!cause.isEmpty())
        o.insert(QStringLiteral("cause"), cause);
    return print(o, Refused);
}

int Context::usage(const QString& message)
{
    // The message and the full usage text go to err as plain text, while out still receives a JSON
    // document.
    err.write((message + QLatin1Char('\n') + usageText()).toUtf8());
    return print({{QStringLiteral("error"), message}}, Usage);
}

std::unique_ptr<Database> Context::directory() const
{
    return std::make_unique<Database>(folder.file(QStringLiteral("Data.dat")));
}

bool Context::takeOption(const QString& name, QString& value, bool& bad)
{
    // Only the first occurrence is taken. In "--search a --search b" the second pair stays in
    // args, where the caller's check for leftovers rejects it.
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

bool Context::takeFlag(const QString& name)
{
    return args.removeAll(name) > 0;
}

int run(QStringList arguments, const QString& executableDir, QIODevice& out, QIODevice& err)
{
    Context c{ProgramFolder::fromArguments(arguments, executableDir), {}, out, err};
    if (arguments.isEmpty())
        return c.usage(QStringLiteral("no command given"));
    const QString command = arguments.takeFirst();
    c.args = arguments;

    const Command* found = nullptr;
    for (const CommandGroup& g : groups())
        for (const Command& cmd : g.commands)
            if (cmd.name == command)
                found = &cmd;
    if (!found)
        return c.usage(QStringLiteral("unknown command: %1").arg(command));
    try {
        return found->run(c);
    } catch (const DatabaseError& e) {
        // A busy database or a journal that cannot be played back is told as the window tells it.
        const QString plain = plainDatabaseProblem(e);
        return plain.isEmpty() ? c.refuse(e.message()) : c.refuse(plain, e.message());
    } catch (const std::exception& e) {
        return c.refuse(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tl::cli
