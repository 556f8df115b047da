// telmaris-edition keygen | pack | verify: the publisher's tool for signed editions. Prints one line of
// JSON on success; a refusal goes to standard error as "telmaris-edition: <why>".
// Exit codes: 0 done, 1 the files refused or could not be written, 2 bad arguments.
#include "core/Database.h"
#include "core/Parallel.h"
#include "core/Schema.h"
#include "core/AtomicFile.h"
#include "core/SystemError.h"
#include "edition/ContentDigest.h"
#include "edition/EditionKeys.h"
#include "edition/Manifest.h"
#include "edition/RowDelta.h"
#include "edition/UpdateArchive.h"
#include "texts/EditionTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <exception>
#include <tuple>

using namespace tl;
using namespace tl::edition;

namespace {

// Runs one of three commands, chosen by the first argument, and turns each outcome into an exit
// code and one stream of output. main removes the command word and hands the rest to keygen, pack
// or verify, which begin with parse and then stop at the first problem. pack checks its inputs,
// writes the archive and the delta, hashes both, and writes the signed manifest last. verify goes
// the other way: manifest, signature, then the files named in it. The commands share no mutable
// state; results go to stdout through printJson, errors to stderr through usageError or refused.
const char kUsage[] =
    "Usage: telmaris-edition keygen --out DIR\n"
    "       telmaris-edition pack --old OLD.dat --new NEW.dat [--folder NEWFOLDER] --key SECRET --out DIR\n"
    "                             [--edition NAME] [--old-edition NAME]\n"
    "       telmaris-edition verify --manifest FILE --key PUBLIC\n";

// Names the output files literally, so a change to kArchiveName, kDeltaName or the manifest's name
// has to be repeated here.
const char kHelp[] =
    "Makes and checks the signed editions of the directory.\n\n"
    "  keygen   writes an Ed25519 key pair into DIR: public.key (one line of base64, the line an\n"
    "           edition's Edition.ini carries as [Edition] updatePublicKey=) and secret.key (readable\n"
    "           by its owner only). Existing keys are never replaced.\n"
    "  pack     writes into DIR the full archive Data_Update.zip (NEW.dat as Data_Update.dat and, with\n"
    "           --folder, the files below NEWFOLDER's Banners, Html and Map), the delta\n"
    "           Data_Update.delta from OLD.dat to NEW.dat, and the manifest Data_Update.json signed\n"
    "           with SECRET. --edition and --old-edition name the editions (default: each file's date).\n"
    "  verify   checks the manifest's signature against PUBLIC and the size and SHA-256 of every file\n"
    "           it names, found beside it.\n\n"
    "Exit codes: 0 done, 1 the files refused or could not be written, 2 bad arguments.\n";

// Serves both as the path below DIR and as the name recorded in the manifest. verify resolves that
// name beside the manifest, so it has to stay a bare file name without a folder.
const QString kArchiveName = QStringLiteral("Data_Update.zip");
const QString kDeltaName = QStringLiteral("Data_Update.delta");

int usageError(const QString& message)
{
    // The message is an argument of %s, not the format itself, so a percent sign in a path or
    // option is printed as it stands.
    std::fprintf(stderr, "telmaris-edition: %s\n%s", message.toLocal8Bit().constData(), kUsage);
    return 2;
}

// For failures of files or keys, as against a mistyped command line: exit code 1 and no usage
// text.
int refused(const QString& message)
{
    std::fprintf(stderr, "telmaris-edition: %s\n", message.toLocal8Bit().constData());
    return 1;
}

int refused(const Problem<EditionProblem>& problem)
{
    return refused(EditionTexts::problem(problem));
}

void printJson(const QJsonObject& json)
{
    // Compact form has no line breaks, so the newline below ends the single line a calling script
    // has to read. QJsonObject keeps its keys sorted, so they don't appear in the order the
    // callers list them.
    std::fputs(QJsonDocument(json).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
}

double seconds(const QElapsedTimer& timer)
{
    // Rounds milliseconds to hundredths of a second: 1234 ms gives 123.4, rounded to 123, then
    // 1.23.
    return std::round(timer.elapsed() / 10.0) / 100.0;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Parses the options after the command; returns 0, or the exit code of a usage error or --help.
int parse(QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options,
          const QStringList& required, bool& done)
{
    // Help and success both return 0, so done tells them apart: callers stop on "code || done",
    // and after --help they return that 0 without doing any work.
    done = false;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help."));
    parser.addOptions(options);
    parser.addOption(help);
    // parse() only reports failure, where process() would print and exit by itself; this keeps the
    // exit code at 2 and the message in the tool's own form.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Comes before the check for required options, so "pack --help" works with nothing else given.
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        std::fputs(kUsage, stdout);
        done = true;
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));
    for (const QString& name : required) {
        // An empty value counts as missing: --out "" is refused just like no --out at all.
        if (parser.value(name).isEmpty())
            return usageError(QStringLiteral("--%1 is required").arg(name));
    }
    return 0;
}

QCommandLineOption valueOption(const char* name, const char* text, const char* value)
{
    return QCommandLineOption(QLatin1String(name), QLatin1String(text), QLatin1String(value));
}

int keygen(const QStringList& arguments)
{
    QCommandLineParser parser;
    bool done = false;
    if (const int code = parse(parser, arguments, {valueOption("out", "The folder for the keys.", "DIR")},
                               {QStringLiteral("out")}, done);
        code || done)
        return code;
    const QString out = parser.value(QStringLiteral("out"));
    if (EditionOutcome problem = writeKeyPair(out, generateKeyPair()))
        return refused(*problem);
    // Only the paths are printed, never key material, so the output can go into a log.
    printJson({{QStringLiteral("publicKey"), QDir(out).filePath(QStringLiteral("public.key"))},
               {QStringLiteral("secretKey"), QDir(out).filePath(QStringLiteral("secret.key"))}});
    return 0;
}

// Why the file cannot be an edition's database, or empty.
QString databaseProblem(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return path + QStringLiteral(": no such file");
    // Opens read-only, since this is just a check of the publisher's file. A DatabaseError becomes
    // a message with the path in front, which matters because pack checks two databases; other
    // exceptions travel on to main.
    try {
        Database db(path, Database::Access::ReadOnly);
        if (const QString why = directorySchemaProblem(db); !why.isEmpty())
            return path + QStringLiteral(": not a directory of the program: ") + why;
    } catch (const DatabaseError& e) {
        return path + QStringLiteral(": ") + e.message();
    }
    return {};
}

QString fileDate(const QString& path)
{
    // The day is taken in UTC so that the default name doesn't depend on the time zone of the
    // machine: a file changed at 00:30 on the 5th at UTC+2 is named for the 4th.
    return QFileInfo(path).lastModified().toUTC().date().toString(Qt::ISODate);
}

int pack(const QStringList& arguments)
{
    QCommandLineParser parser;
    bool done = false;
    if (const int code = parse(parser, arguments,
                               {valueOption("old", "The last edition's database.", "OLD.dat"),
                                valueOption("new", "The new edition's database.", "NEW.dat"),
                                valueOption("folder", "The new edition's program folder (Banners, Html, Map).", "NEWFOLDER"),
                                valueOption("key", "The secret key file.", "SECRET"),
                                valueOption("out", "The folder to write the three files into.", "DIR"),
                                valueOption("edition", "The new edition's name.", "NAME"),
                                valueOption("old-edition", "The last edition's name.", "NAME")},
                               {QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("key"), QStringLiteral("out")},
                               done);
        code || done)
        return code;
    QElapsedTimer timer;
    timer.start();
    const QString oldPath = parser.value(QStringLiteral("old"));
    const QString newPath = parser.value(QStringLiteral("new"));
    const QString folder = parser.value(QStringLiteral("folder"));
    const QString out = parser.value(QStringLiteral("out"));
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return refused(folder + QStringLiteral(": no such folder"));
    // Both databases and the secret key are checked before DIR is created, so a bad input is
    // refused before any output is written.
    for (const QString& path : {oldPath, newPath}) {
        if (const QString why = databaseProblem(path); !why.isEmpty())
            return refused(why);
    }
    QByteArray secretKey;
    if (EditionOutcome problem = readSecretKey(parser.value(QStringLiteral("key")), secretKey))
        return refused(*problem);
    // mkpath also succeeds when the folder already exists, so packing again into the same DIR is
    // allowed.
    if (!QDir().mkpath(out))
        return refused(out + QStringLiteral(": cannot be created"));

    const QString archivePath = QDir(out).filePath(kArchiveName);
    const QString deltaPath = QDir(out).filePath(kDeltaName);
    // The archive and the delta read the new database side by side.
    auto archiving = parallel::start([&] { return writeUpdateArchive(newPath, folder, archivePath); });
    const DeltaResult delta = writeDelta(oldPath, newPath, deltaPath);
    // The archiving task holds references to this function's local paths, so its result is
    // collected before any return below, even when the delta has failed. If both fail, the
    // archive's problem is the one reported.
    const EditionOutcome archived = archiving.get();
    if (archived)
        return refused(*archived);
    if (delta.problem)
        return refused(*delta.problem);

    EditionManifest manifest;
    // isSet rather than a test for empty: an explicit --edition "" isn't replaced by the file's
    // date but reaches the check below and is refused.
    manifest.edition = parser.isSet(QStringLiteral("edition")) ? parser.value(QStringLiteral("edition")) : fileDate(newPath);
    manifest.baseEdition =
        parser.isSet(QStringLiteral("old-edition")) ? parser.value(QStringLiteral("old-edition")) : fileDate(oldPath);
    if (manifest.edition.isEmpty() || manifest.baseEdition.isEmpty())
        return usageError(QStringLiteral("an edition's name cannot be empty"));
    // Both digests come from the delta's summary, so the databases aren't digested a second time
    // here.
    manifest.contentDigest = delta.summary.targetDigest;
    manifest.baseDigest = delta.summary.baseDigest;
    QString why;
    // emplace() creates the optional delta entry and yields its address, so one loop fills both
    // entries in place. Size and hash are read back from the finished files, which is why this
    // follows both writers.
    for (auto [path, name, file] : {std::tuple{archivePath, kArchiveName, &manifest.full},
                                    std::tuple{deltaPath, kDeltaName, &manifest.delta.emplace()}}) {
        file->name = name;
        file->size = QFileInfo(path).size();
        file->sha256 = fileSha256(path, &why);
        if (file->sha256.isEmpty())
            return refused(path + QStringLiteral(": ") + why);
    }
    // Signing needs every field above to be filled in; an empty result means that it failed.
    const QByteArray bytes = signedManifest(manifest, secretKey);
    if (bytes.isEmpty())
        return refused(QStringLiteral("the secret key cannot sign"));
    const QString manifestPath = QDir(out).filePath(kManifestName);
    // Written last, so a refusal further up doesn't reach the manifest already in DIR. A return of
    // 0 means success; other values are system error codes.
    if (const int error = replaceFile(manifestPath, bytes))
        return refused(manifestPath + QStringLiteral(": ") + systemErrorText(error));

    printJson({{QStringLiteral("edition"), manifest.edition},
               {QStringLiteral("baseEdition"), manifest.baseEdition},
               {QStringLiteral("contentDigest"), hex(manifest.contentDigest)},
               {QStringLiteral("baseDigest"), hex(manifest.baseDigest)},
               {QStringLiteral("fullBytes"), manifest.full.size},
               {QStringLiteral("deltaBytes"), manifest.delta->size},
               {QStringLiteral("removedRows"), delta.summary.removedRows},
               {QStringLiteral("addedRows"), delta.summary.addedRows},
               {QStringLiteral("seconds"), seconds(timer)}});
    return 0;
}

int verify(const QStringList& arguments)
{
    QCommandLineParser parser;
    bool done = false;
    if (const int code = parse(parser, arguments,
                               {valueOption("manifest", "The manifest, with its files beside it.", "FILE"),
                                valueOption("key", "The public key file.", "PUBLIC")},
                               {QStringLiteral("manifest"), QStringLiteral("key")}, done);
        code || done)
        return code;
    QByteArray publicKey;
    if (EditionOutcome problem = readPublicKey(parser.value(QStringLiteral("key")), publicKey))
        return refused(*problem);
    const QString manifestPath = parser.value(QStringLiteral("manifest"));
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        return refused(manifestPath + QStringLiteral(": ") + file.errorString());
    // A manifest is a few hundred bytes; a large file is refused unread.
    const QByteArray bytes = file.read(1 << 20);
    EditionManifest manifest;
    if (EditionOutcome problem = parseManifest(bytes, manifest))
        return refused(*problem);
    // Has to precede the loop over the files: the names, sizes and hashes in the manifest count
    // for nothing until its signature matches the given public key.
    if (EditionOutcome problem = verifySignature(manifest, publicKey))
        return refused(*problem);
    // Names are resolved against the manifest's own folder, not the working directory, so verify
    // can be run from anywhere.
    const QDir beside = QFileInfo(manifestPath).dir();
    // The full archive is always checked, the delta only if the manifest has one. The first file
    // that fails ends the run with code 1.
    QList<ManifestFile> files{manifest.full};
    if (manifest.delta)
        files.append(*manifest.delta);
    for (const ManifestFile& entry : std::as_const(files)) {
        if (EditionOutcome problem = checkFile(entry, beside.filePath(entry.name)))
            return refused(*problem);
    }
    QJsonObject json{{QStringLiteral("ok"), true},
                     {QStringLiteral("edition"), manifest.edition},
                     {QStringLiteral("contentDigest"), hex(manifest.contentDigest)}};
    // The base edition is what a delta starts from, so it is left out when there is no delta.
    if (manifest.delta)
        json.insert(QStringLiteral("baseEdition"), manifest.baseEdition);
    printJson(json);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telmaris-edition"));
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return usageError(QStringLiteral("a command is required"));
    // Takes the command out but leaves the program name at index 0, which QCommandLineParser
    // skips: "telmaris-edition pack --old A" becomes "telmaris-edition --old A". Left in, the
    // command would be refused by parse as an unexpected argument.
    const QString command = arguments.takeAt(1);
    try {
        if (command == QLatin1String("keygen"))
            return keygen(arguments);
        if (command == QLatin1String("pack"))
            return pack(arguments);
        if (command == QLatin1String("verify"))
            return verify(arguments);
    } catch (const std::exception& e) {
        // Catches what the commands let through, so a standard exception ends in one line on
        // stderr and code 1 instead of terminating the process.
        return refused(QString::fromLocal8Bit(e.what()));
    }
    // Help without a command; "pack --help" is answered in parse with the same text.
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(kHelp, stdout);
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
