#include "cli/Cli.h"

#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <map>

namespace tl::cli {
namespace {

const char* const kUsage =
    "usage: telmaris-cli [--folder DIR] COMMAND [ARGS]\n"
    "commands:\n"
    "  start                  run the start-up checks and apply a pending update\n"
    "  firms [--search TEXT]  the alphabetical firm list, or the firms whose name or note contains TEXT\n";

// The text the window shows in its error dialog.
QString errorDialogText()
{
    return QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!");
}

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
        return c.refuse(errorDialogText(), s.cause);
    QJsonObject o{{QStringLiteral("ok"), true},
                  {QStringLiteral("updateArchiveFound"), s.update.archiveFound},
                  {QStringLiteral("databaseReplaced"), s.update.databaseReplaced}};
    if (!s.update.problem.isEmpty())
        o.insert(QStringLiteral("updateProblem"), s.update.problem);
    return c.print(o);
}

int firmsCommand(Context& c)
{
    QString text;
    bool bad = false;
    const bool search = c.takeOption(QStringLiteral("--search"), text, bad);
    if (bad || !c.args.isEmpty())
        return c.usage(QStringLiteral("firms takes only --search TEXT"));

    const QString dataFile = c.folder.file(QStringLiteral("Data.dat"));
    Database data(dataFile, Database::Access::ReadOnly);
    const auto directory = FirmDirectory::load(data);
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
    chunk += "{\n  \"header\": " + jsonString(FirmListModel::headerText(count)) + ",\n  \"count\": "
             + QByteArray::number(count) + ",\n  \"firms\": [";
    for (int i = 0; i < count; ++i) {
        const int r = static_cast<int>(rows[i]);
        chunk += i ? ",\n    " : "\n    ";
        chunk += "{\"id\": " + QByteArray::number(directory->id(r)) + ", \"name\": " + jsonString(directory->name(r))
                 + ", \"html\": " + (directory->hasPage(r) ? "true" : "false") + "}";
        if (chunk.size() > (1 << 16)) {
            c.out.write(chunk);
            chunk.clear();
        }
    }
    chunk += count ? "\n  ]\n}\n" : "]\n}\n";
    c.out.write(chunk);
    return Ok;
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
        {QStringLiteral("start"), startCommand},
        {QStringLiteral("firms"), firmsCommand},
    };
    const auto it = commands.find(command);
    if (it == commands.end())
        return c.usage(QStringLiteral("unknown command: %1").arg(command));
    try {
        return it->second(c);
    } catch (const DatabaseError& e) {
        return c.refuse(e.message());
    } catch (const std::exception& e) {
        return c.refuse(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tl::cli
