// telmaris-cli with a signed edition end to end: the demo city's next edition (its archive, delta and
// manifest signed with the demo key the city trusts) served from 127.0.0.1. The download takes the delta
// when it starts from the installed database and the full archive otherwise; a manifest, delta or
// archive that is not what the publisher signed is refused before anything is unpacked, at the download
// and again at the next start; and the start applies the delta to the same content digest as the next
// edition's, with its change log.
#include "CliRun.h"
#include "HttpTestServer.h"

#include "core/Database.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
using Route = test::HttpTestServer::Route;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

test::Run cli(const QString& folder, const QStringList& args)
{
    return test::cli(folder, args, test::Wait::ServingEvents);
}

// The files an update leaves waiting in the program folder.
QStringList pending(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Data_Update*"), QStringLiteral(".Data_Update*")},
                                  QDir::Files | QDir::Hidden, QDir::Name);
}

QString digestOf(const QString& folder)
{
    return cli(folder, {QStringLiteral("edition-digest")}).json.value(QStringLiteral("digest")).toString();
}

} // namespace

class TestCliSigned : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_next;  // the next edition, as the publisher packs it
    QString m_other; // another next edition of the same city, signed by no one
    QByteArray m_manifest, m_delta, m_archive;
    QString m_nextDigest;
    test::HttpTestServer m_server;
    int m_cities = 0;

    // A new demo city, the same every time, so the next edition's delta starts from its database.
    QString city()
    {
        const QString folder = m_dir.filePath(QStringLiteral("city%1").arg(++m_cities));
        return test::makeCity(folder, 300, 5) ? folder : QString();
    }

    // Serves a site at /NAME/ with the edition's three files, each as given (empty: not there).
    QString site(const QByteArray& name, const QByteArray& manifest, const QByteArray& delta,
                 const QByteArray& archive)
    {
        const QByteArray root = '/' + name + '/';
        for (const auto& [file, body] : {std::pair{"Data_Update.json", manifest}, std::pair{"Data_Update.delta", delta},
                                         std::pair{"Data_Update.zip", archive}}) {
            if (!body.isEmpty())
                m_server.route(root + file, Route{200, body, true, -1, false, {}});
        }
        return m_server.url(QString::fromLatin1(root) + QStringLiteral("Data_Update.zip"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString base = city();
        QVERIFY(!base.isEmpty());
        m_next = m_dir.filePath(QStringLiteral("next"));
        m_other = m_dir.filePath(QStringLiteral("other"));
        for (const auto& [out, seed] : {std::pair{m_next, "5"}, std::pair{m_other, "6"}}) {
            QCOMPARE(test::run(QStringLiteral(TELMARIS_DEMO_CITY),
                               {QStringLiteral("--out"), out, QStringLiteral("--next-edition-of"), base,
                                QStringLiteral("--seed"), QLatin1String(seed)})
                         .code,
                     0);
        }
        m_manifest = readAll(m_next + QStringLiteral("/Data_Update.json"));
        m_delta = readAll(m_next + QStringLiteral("/Data_Update.delta"));
        m_archive = readAll(m_next + QStringLiteral("/Data_Update.zip"));
        QVERIFY(!m_manifest.isEmpty() && !m_delta.isEmpty() && !m_archive.isEmpty());
        m_nextDigest = QJsonDocument::fromJson(m_manifest).object().value(QStringLiteral("contentDigest")).toString();
        QCOMPARE(m_nextDigest.size(), 64);
        QVERIFY(m_server.listen());
        site("good", m_manifest, m_delta, m_archive);
    }

    // Download (the delta chosen), start (the delta applied, its change log written), and the installed
    // database then has the next edition's content digest.
    void roundTripTakesTheDelta()
    {
        const QString folder = city();
        const QString before = digestOf(folder);
        QVERIFY(before != m_nextDigest);
        const int archiveAsked = m_server.requests("/good/Data_Update.zip");

        const test::Run download = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                                m_server.url(QStringLiteral("/good/Data_Update.zip"))});
        QCOMPARE(download.code, 0);
        QCOMPARE(download.json.value(QStringLiteral("kind")).toString(), QStringLiteral("delta"));
        QCOMPARE(download.json.value(QStringLiteral("expected")).toInteger(), m_delta.size());
        QCOMPARE(download.json.value(QStringLiteral("file")).toString(), folder + QStringLiteral("/Data_Update.delta"));
        QCOMPARE(m_server.requests("/good/Data_Update.zip"), archiveAsked);
        QCOMPARE(pending(folder), (QStringList{"Data_Update.delta", "Data_Update.json"}));
        QVERIFY(readAll(folder + QStringLiteral("/Data_Update.json")) == m_manifest);

        const test::Run start = cli(folder, {QStringLiteral("start")});
        QCOMPARE(start.code, 0);
        QCOMPARE(start.json.value(QStringLiteral("applied")).toString(), QStringLiteral("delta"));
        QCOMPARE(start.json.value(QStringLiteral("databaseReplaced")).toBool(), true);
        QVERIFY2(!start.json.contains(QStringLiteral("updateProblem")),
                 qPrintable(start.json.value(QStringLiteral("updateProblem")).toString()));
        QCOMPARE(pending(folder), QStringList());
        QCOMPARE(digestOf(folder), m_nextDigest);
        const test::Run changes = cli(folder, {QStringLiteral("changes")});
        QCOMPARE(changes.code, 0);
        QVERIFY(!changes.json.isEmpty());

        // A start with nothing pending applied nothing.
        const test::Run again = cli(folder, {QStringLiteral("start")});
        QCOMPARE(again.json.value(QStringLiteral("applied")), QJsonValue());

        // The installed database is the next edition now, not the delta's base: the next download
        // takes the full archive.
        const test::Run full = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                            m_server.url(QStringLiteral("/good/Data_Update.zip"))});
        QCOMPARE(full.json.value(QStringLiteral("kind")).toString(), QStringLiteral("full"));
        QCOMPARE(full.json.value(QStringLiteral("expected")).toInteger(), m_archive.size());
        QCOMPARE(cli(folder, {QStringLiteral("start")}).json.value(QStringLiteral("applied")).toString(),
                 QStringLiteral("full"));
        QCOMPARE(digestOf(folder), m_nextDigest);
    }

    // What the server sends that the publisher did not sign is refused, and nothing is left to apply.
    void downloadRefusesWhatIsNotSigned_data()
    {
        QTest::addColumn<QString>("siteName");
        QTest::addColumn<bool>("otherBase"); // the installed database is not the delta's base
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("kind"); // what was chosen; empty: nothing, the manifest was refused
        QByteArray manifest = m_manifest;
        manifest.replace("\"next\"", "\"nexT\"");
        site("manifest-changed", manifest, m_delta, m_archive);
        site("no-manifest", {}, m_delta, m_archive);
        site("other-delta", m_manifest, readAll(m_other + QStringLiteral("/Data_Update.delta")), m_archive);
        QByteArray archive = m_archive;
        archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x20);
        site("archive-changed", m_manifest, m_delta, archive);
        const QString signature = QStringLiteral("Обновление отклонено: его подпись не совпадает с ключом издателя.");
        const QString mismatch = QStringLiteral("Загруженный файл не совпадает с файлом обновления издателя и не "
                                                "сохранён. Попытайтесь произвести загрузку позже.");
        QTest::newRow("a byte of the manifest changed")
            << "manifest-changed" << false << signature << "signature" << "";
        QTest::newRow("no manifest beside the archive")
            << "no-manifest" << false
            << QStringLiteral("Обновление отклонено: на сайте нет подписанного издателем описания обновления.")
            << "Data_Update.json" << "";
        QTest::newRow("another delta than the signed one")
            << "other-delta" << false << mismatch << "the server announced" << "delta";
        QTest::newRow("a byte of the archive changed") << "archive-changed" << true << mismatch << "SHA-256" << "full";
    }

    void downloadRefusesWhatIsNotSigned()
    {
        QFETCH(QString, siteName);
        QFETCH(bool, otherBase);
        QFETCH(QString, message);
        QFETCH(QString, cause);
        QFETCH(QString, kind);
        const QString folder = city();
        if (otherBase) {
            Database db(folder + QStringLiteral("/Data.dat"));
            db.execute(QStringLiteral("DELETE FROM FIRM WHERE ID = (SELECT MIN(ID) FROM FIRM)"));
        }
        const test::Run r = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                         m_server.url(QLatin1Char('/') + siteName + QStringLiteral("/Data_Update.zip"))});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(), message);
        QVERIFY2(r.json.value(QStringLiteral("cause")).toString().contains(cause),
                 qPrintable(r.json.value(QStringLiteral("cause")).toString()));
        QCOMPARE(r.json.value(QStringLiteral("kind")), kind.isEmpty() ? QJsonValue() : QJsonValue(kind));
        QCOMPARE(pending(folder), QStringList());
    }

    // An edition trusting another key takes nothing the demo key signed.
    void wrongKeyIsRefused()
    {
        const QString folder = city();
        QVERIFY(writeAll(folder + QStringLiteral("/Edition.ini"),
                         "[Edition]\nupdatePublicKey=" + QByteArray(32, 'k').toBase64() + "\n"));
        const test::Run r = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                         m_server.url(QStringLiteral("/good/Data_Update.zip"))});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Обновление отклонено: его подпись не совпадает с ключом издателя."));
        QCOMPARE(pending(folder), QStringList());
    }

    // The files waiting for the start are checked again before anything is unpacked: what the manifest
    // does not vouch for is refused and deleted, and Data.dat stays as it was.
    void startChecksWhatWaitsAgainstTheManifest_data()
    {
        QTest::addColumn<QString>("file"); // what waits beside the manifest
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("applied"); // empty: refused
        QByteArray manifest = m_manifest;
        manifest.replace("\"next\"", "\"nexT\"");
        QTest::newRow("the signed delta") << "Data_Update.delta" << m_delta << m_manifest << "delta";
        QTest::newRow("the signed archive") << "Data_Update.zip" << m_archive << m_manifest << "full";
        QTest::newRow("another delta") << "Data_Update.delta" << readAll(m_other + QStringLiteral("/Data_Update.delta"))
                                       << m_manifest << "";
        QTest::newRow("another archive") << "Data_Update.zip" << readAll(m_other + QStringLiteral("/Data_Update.zip"))
                                         << m_manifest << "";
        QTest::newRow("a byte of the manifest changed") << "Data_Update.delta" << m_delta << manifest << "";
    }

    void startChecksWhatWaitsAgainstTheManifest()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, applied);
        const QString folder = city();
        const QString installed = digestOf(folder);
        QVERIFY(writeAll(folder + QLatin1Char('/') + file, body));
        QVERIFY(writeAll(folder + QStringLiteral("/Data_Update.json"), manifest));
        const test::Run start = cli(folder, {QStringLiteral("start")});
        QCOMPARE(start.code, 0);
        // A refused delta leaves only the mark that sends the next download to the full archive.
        QCOMPARE(pending(folder), applied.isEmpty() && file.endsWith(QStringLiteral(".delta"))
                                      ? QStringList{".Data_Update.delta-refused"}
                                      : QStringList());
        if (applied.isEmpty()) {
            QCOMPARE(start.json.value(QStringLiteral("applied")), QJsonValue());
            QVERIFY2(start.json.value(QStringLiteral("updateProblem")).toString().contains(QStringLiteral("signed edition refuses")),
                     qPrintable(start.json.value(QStringLiteral("updateProblem")).toString()));
            QCOMPARE(digestOf(folder), installed);
        } else {
            QCOMPARE(start.json.value(QStringLiteral("applied")).toString(), applied);
            QCOMPARE(digestOf(folder), m_nextDigest);
        }
    }

    // A delta that waits for a database it does not start from is refused at the start; the next
    // download then asks for the full archive, even from a site whose delta it would otherwise take.
    void deltaForAnotherBaseFallsBackToTheFullArchive()
    {
        const QString folder = city();
        QVERIFY(writeAll(folder + QStringLiteral("/Data_Update.delta"), m_delta));
        QVERIFY(writeAll(folder + QStringLiteral("/Data_Update.json"), m_manifest));
        {
            Database db(folder + QStringLiteral("/Data.dat"));
            db.execute(QStringLiteral("DELETE FROM FIRM WHERE ID = (SELECT MIN(ID) FROM FIRM)"));
        }
        const QString installed = digestOf(folder);
        const test::Run start = cli(folder, {QStringLiteral("start")});
        QCOMPARE(start.code, 0);
        QCOMPARE(start.json.value(QStringLiteral("applied")), QJsonValue());
        QVERIFY2(start.json.value(QStringLiteral("updateProblem")).toString().contains(QStringLiteral("another edition")),
                 qPrintable(start.json.value(QStringLiteral("updateProblem")).toString()));
        QCOMPARE(digestOf(folder), installed);
        QCOMPARE(pending(folder), QStringList{".Data_Update.delta-refused"});

        // The database is put back as the delta's base: the mark alone sends the download to the archive.
        const QString fresh = city();
        QVERIFY(QFile::remove(folder + QStringLiteral("/Data.dat")));
        QVERIFY(QFile::copy(fresh + QStringLiteral("/Data.dat"), folder + QStringLiteral("/Data.dat")));
        const test::Run download = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                                m_server.url(QStringLiteral("/good/Data_Update.zip"))});
        QCOMPARE(download.code, 0);
        QCOMPARE(download.json.value(QStringLiteral("kind")).toString(), QStringLiteral("full"));
        QCOMPARE(pending(folder), (QStringList{"Data_Update.json", "Data_Update.zip"}));
        QCOMPARE(cli(folder, {QStringLiteral("start")}).json.value(QStringLiteral("applied")).toString(),
                 QStringLiteral("full"));
        QCOMPARE(digestOf(folder), m_nextDigest);
    }

    // Without a key the edition is taken as before signing: the archive alone, no manifest asked for.
    void unsignedEditionTakesTheArchiveAlone()
    {
        const QString folder = city();
        QVERIFY(writeAll(folder + QStringLiteral("/Edition.ini"), "[Edition]\n"));
        const int manifestAsked = m_server.requests("/good/Data_Update.json");
        const test::Run r = cli(folder, {QStringLiteral("download"), QStringLiteral("--url"),
                                         m_server.url(QStringLiteral("/good/Data_Update.zip"))});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("kind")).toString(), QStringLiteral("full"));
        QCOMPARE(m_server.requests("/good/Data_Update.json"), manifestAsked);
        QCOMPARE(pending(folder), QStringList{"Data_Update.zip"});
        QCOMPARE(cli(folder, {QStringLiteral("start")}).json.value(QStringLiteral("applied")).toString(),
                 QStringLiteral("full"));
    }
};

QTEST_GUILESS_MAIN(TestCliSigned)
#include "tst_cli_signed.moc"
