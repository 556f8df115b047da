// telmaris-edition end to end: keygen, pack of a demo city's next edition and verify; a tampered byte in
// the manifest, the delta and the archive, a wrong key, the demo city's signed next edition, and bad
// arguments.
#include "CliRun.h"

#include "core/UpdateApply.h"
#include "edition/ContentDigest.h"
#include "edition/RowDelta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

namespace {

// The -1 stays when the tool never finished. The tests expect only 0, 1 or 2, so a run that hung
// or failed to start cannot pass for an expected exit.
struct Result {
    int code = -1;
    QByteArray out, err;
};

// Runs the tool to its end and only then reads both streams. A failed start or a run of over two
// minutes gives the default Result with empty output, so callers check the code before they use
// the text.
Result runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TELMARIS_EDITION), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. A short write counts as failure, and the file is closed on return, so a
// tool started afterwards sees the new bytes.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first. The tests share
// the folders it fills and leave them as they are: whatever changes a file works on a copy of its
// own, so a test does not depend on the one before.
class TestEditionTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void packedFolderVerifies();
    void tamperedFileRefused_data();
    void tamperedFileRefused();
    void wrongKeyRefused();
    void demoNextEditionSigned();
    void badArguments_data();
    void badArguments();

private:
    // Holds everything the tests write and removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_city, m_next, m_keys, m_packed;
};

void TestEditionTool::initTestCase()
{
    m_city = m_dir.filePath(QStringLiteral("city"));
    m_next = m_dir.filePath(QStringLiteral("next"));
    m_keys = m_dir.filePath(QStringLiteral("keys"));
    m_packed = m_dir.filePath(QStringLiteral("packed"));
    // The city has to exist first, as the next run reads it through --next-edition-of.
    QVERIFY(test::makeCity(m_city, 300, 7));
    QCOMPARE(test::run(QStringLiteral(TELMARIS_DEMO_CITY),
                       {QStringLiteral("--out"), m_next, QStringLiteral("--next-edition-of"), m_city, QStringLiteral("--seed"),
                        QStringLiteral("7")})
                 .code,
             0);
    const Result keygen = runTool({QStringLiteral("keygen"), QStringLiteral("--out"), m_keys});
    QCOMPARE(keygen.code, 0);
    // The comparison is exact, so any right for the group or for others fails it. Owner and user
    // flags are both named because the test created the file and so runs as its owner.
    QVERIFY(QFileInfo(m_keys + QStringLiteral("/secret.key")).permissions()
            == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));

    const Result pack = runTool({QStringLiteral("pack"), QStringLiteral("--old"), m_city + QStringLiteral("/Data.dat"),
                                 QStringLiteral("--new"), m_next + QStringLiteral("/Data_Update.dat"),
                                 QStringLiteral("--folder"), m_city, QStringLiteral("--key"),
                                 m_keys + QStringLiteral("/secret.key"), QStringLiteral("--out"), m_packed,
                                 QStringLiteral("--edition"), QStringLiteral("2010"), QStringLiteral("--old-edition"),
                                 QStringLiteral("2009")});
    QVERIFY2(pack.code == 0, pack.err.constData());
    // Standard output has to be JSON and nothing else: with any other text in it the parse gives
    // an empty object, and the edition below compares as an empty string.
    const QJsonObject summary = QJsonDocument::fromJson(pack.out).object();
    QCOMPARE(summary.value(QStringLiteral("edition")).toString(), QStringLiteral("2010"));
    // A missing or non-numeric value reads as 0, so this also checks that the key is there.
    QVERIFY(summary.value(QStringLiteral("deltaBytes")).toInteger() > 0);
    QVERIFY(summary.value(QStringLiteral("deltaBytes")).toInteger() < summary.value(QStringLiteral("fullBytes")).toInteger());
}

void TestEditionTool::packedFolderVerifies()
{
    const Result verify = runTool({QStringLiteral("verify"), QStringLiteral("--manifest"),
                                   m_packed + QStringLiteral("/Data_Update.json"), QStringLiteral("--key"),
                                   m_keys + QStringLiteral("/public.key")});
    QVERIFY2(verify.code == 0, verify.err.constData());
    QCOMPARE(QJsonDocument::fromJson(verify.out).object().value(QStringLiteral("ok")).toBool(), true);

    // The archive is one the program's apply takes, data folders included; the delta turns a copy of
    // the old edition into the new one.
    const QByteArray archive = readAll(m_packed + QStringLiteral("/Data_Update.zip"));
    const auto refused = updateArchiveProblem(archive);
    // The detail is read only when there is a problem, since an empty optional must not be
    // dereferenced for the message.
    QVERIFY2(!refused, refused ? qPrintable(refused->detail) : "");
    // A zip keeps its entry names as plain bytes even where the contents are compressed, so the
    // folder is found without unpacking.
    QVERIFY(archive.contains("Banners/"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.dat"));
    // applyDelta changes the file it is given, so the shared city's Data.dat stays out of its
    // reach.
    QVERIFY(QFile::copy(m_city + QStringLiteral("/Data.dat"), copy));
    const edition::DeltaResult applied = edition::applyDelta(copy, m_packed + QStringLiteral("/Data_Update.delta"));
    QVERIFY(!applied.problem);
    // The two databases are compared by digest, not byte for byte.
    QCOMPARE(edition::contentDigest(copy), edition::contentDigest(m_next + QStringLiteral("/Data_Update.dat")));
}

// A changed manifest fails at its signature; for the delta and the archive the error has to name
// the file that was changed.
void TestEditionTool::tamperedFileRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("manifest") << QStringLiteral("Data_Update.json") << QByteArray("signature does not match");
    QTest::newRow("delta") << QStringLiteral("Data_Update.delta") << QByteArray("Data_Update.delta");
    QTest::newRow("archive") << QStringLiteral("Data_Update.zip") << QByteArray("Data_Update.zip");
}

void TestEditionTool::tamperedFileRefused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, reason);
    // Each row gets its own folder, such as tampered-Data_Update.zip, so one row's damage does not
    // reach another or m_packed.
    const QString folder = m_dir.filePath(QStringLiteral("tampered-") + file);
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : QDir(m_packed).entryList(QDir::Files))
        QVERIFY(QFile::copy(m_packed + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
    QByteArray bytes = readAll(folder + QLatin1Char('/') + file);
    // In the manifest a digit of a size, elsewhere a byte in the middle.
    const qsizetype at = file.endsWith(QLatin1String(".json")) ? bytes.indexOf("\"size\": ") + 8 : bytes.size() / 2;
    // The new byte always differs from the old: '1' becomes '2' and anything else becomes '1'. A
    // size of 4096 turns into 1096 and 1500 into 2500, so the manifest is still well-formed JSON
    // and it is the signature that has to catch the change.
    bytes[at] = bytes[at] == '1' ? '2' : '1';
    QVERIFY(writeAll(folder + QLatin1Char('/') + file, bytes));

    const Result verify = runTool({QStringLiteral("verify"), QStringLiteral("--manifest"),
                                   folder + QStringLiteral("/Data_Update.json"), QStringLiteral("--key"),
                                   m_keys + QStringLiteral("/public.key")});
    QCOMPARE(verify.code, 1);
    QVERIFY2(verify.err.contains(reason), verify.err.constData());
}

void TestEditionTool::wrongKeyRefused()
{
    const QString other = m_dir.filePath(QStringLiteral("other-keys"));
    QCOMPARE(runTool({QStringLiteral("keygen"), QStringLiteral("--out"), other}).code, 0);
    // The key is a genuine one from another pair, and the folder is the one packedFolderVerifies
    // accepts, so only the key can cause the refusal.
    const Result verify = runTool({QStringLiteral("verify"), QStringLiteral("--manifest"),
                                   m_packed + QStringLiteral("/Data_Update.json"), QStringLiteral("--key"),
                                   other + QStringLiteral("/public.key")});
    QCOMPARE(verify.code, 1);
    QVERIFY2(verify.err.contains("signature does not match"), verify.err.constData());
    // keygen into a folder that has keys replaces none of them.
    const QByteArray secret = readAll(other + QStringLiteral("/secret.key"));
    // The first keygen already filled this folder, so the second has to fail and leave the secret
    // read above unchanged.
    QCOMPARE(runTool({QStringLiteral("keygen"), QStringLiteral("--out"), other}).code, 1);
    QCOMPARE(readAll(other + QStringLiteral("/secret.key")), secret);
}

// The demo city's next edition comes signed with the demo key, which the city's Edition.ini trusts.
void TestEditionTool::demoNextEditionSigned()
{
    const Result verify = runTool({QStringLiteral("verify"), QStringLiteral("--manifest"),
                                   m_next + QStringLiteral("/Data_Update.json"), QStringLiteral("--key"),
                                   m_next + QStringLiteral("/public.key")});
    QVERIFY2(verify.code == 0, verify.err.constData());
    // Trimmed because the search below adds its own line end; a newline left on the key would make
    // two and never match.
    const QByteArray line = readAll(m_next + QStringLiteral("/public.key")).trimmed();
    QVERIFY(readAll(m_city + QStringLiteral("/Edition.ini")).contains("[Edition]\nupdatePublicKey=" + line + "\n"));
    const QJsonObject manifest = QJsonDocument::fromJson(readAll(m_next + QStringLiteral("/Data_Update.json"))).object();
    // The manifest holds the digest as text, and the comparison is case-sensitive, so it has to be
    // lower-case hex as toHex writes it.
    QCOMPARE(manifest.value(QStringLiteral("contentDigest")).toString(),
             QString::fromLatin1(edition::contentDigest(m_next + QStringLiteral("/Data_Update.dat")).toHex()));
}

// The codes fall into three groups: 0 for help, 2 for a command line that is refused, and 1 for
// one that is well-formed but whose work fails.
void TestEditionTool::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    QTest::newRow("a command's help") << QStringList{QStringLiteral("pack"), QStringLiteral("--help")} << 0;
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("sign")} << 2;
    QTest::newRow("pack without --key")
        << QStringList{QStringLiteral("pack"), QStringLiteral("--old"), QStringLiteral("a"), QStringLiteral("--new"),
                       QStringLiteral("b"), QStringLiteral("--out"), QStringLiteral("c")}
        << 2;
    QTest::newRow("verify with an unknown option")
        << QStringList{QStringLiteral("verify"), QStringLiteral("--manifest"), QStringLiteral("m"), QStringLiteral("--kye"),
                       QStringLiteral("k")}
        << 2;
    // The tool's own executable serves as a file that surely exists but is no database.
    QTest::newRow("pack of a file that is no database")
        << QStringList{QStringLiteral("pack"), QStringLiteral("--old"), QStringLiteral(TELMARIS_EDITION),
                       QStringLiteral("--new"), QStringLiteral(TELMARIS_EDITION), QStringLiteral("--key"),
                       QStringLiteral("k"), QStringLiteral("--out"), QStringLiteral("c")}
        << 1;
    QTest::newRow("verify with a key that is no key")
        << QStringList{QStringLiteral("verify"), QStringLiteral("--manifest"), QStringLiteral("m"), QStringLiteral("--key"),
                       QStringLiteral(TELMARIS_EDITION)}
        << 1;
}

void TestEditionTool::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Result result = runTool(args);
    QCOMPARE(result.code, code);
    // Only failures are held to the prefix; for help the exit code alone is checked.
    if (code != 0)
        QVERIFY(result.err.startsWith("telmaris-edition: "));
}

// The tests need no window system, so a core application is enough. The include below brings in
// the meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(TestEditionTool)
#include "tst_edition_tool.moc"
