// The directory kept from the last start is mapped only while the firm and note rows are those it was
// made from: any change of them (or of how the names sort) reads the rows again and writes it anew; the
// banner counters' writes into the same file do not; a foreign, damaged or forged file is never used;
// and a write killed part-way leaves the old file or none.
#include "Fixture.h"
#include "ListIds.h"
#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListKey.h"
#include "directory/FirmListSnapshot.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;
using tl::test::allIds;
using tl::test::idsOfStatement;

namespace {

// Table order differs from id order; equal, NULL, empty and Latin names; ids with a gap; notes shared,
// repeated under one id, NULL, and one long enough to spill over to overflow pages.
QStringList firmRows()
{
    return {
        QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES "
                       "(1, 'АПТЕКА', 'True', 10), (2, 'БАНК', 'False', 0), (3, 'АПТЕКА', 'false', NULL), "
                       "(4, 'alfa-trade', 'TRUE', 11), (5, 'ALFA', NULL, 99), (6, NULL, 'False', 10), "
                       "(7, '', 'False', 0), (8, 'ЯБЛОКО', '1', 12), (9, NULL, 'False', 0), "
                       "(10, 'аптека', 'False', 13), (11, 'Apteka', 'False', 0), (40, 'АПТЕКА', 'False', 11)"),
        QStringLiteral("INSERT INTO NOTE (ID, NAME) VALUES (10, 'Круглосуточно'), (11, 'Доставка'), (12, NULL), "
                       "(11, 'Скидки'), (13, replace(hex(zeroblob(6000)), '00', 'ab'))"),
        // The banners' table, whose counters the program raises at every start.
        QStringLiteral("CREATE TABLE Banners_Tab (BANNER_NAME integer, COUNTER integer, IMAGE blob)"),
        QStringLiteral("INSERT INTO Banners_Tab VALUES (1, 0, zeroblob(100)), (2, 0, zeroblob(100))"),
    };
}

const QStringList kSearches = {QStringLiteral("АПТ"), QStringLiteral("а"), QStringLiteral("%"), QStringLiteral("Скид"),
                               QStringLiteral("bab"), QStringLiteral("abz"), QStringLiteral("_")};

// Everything the list shows and finds, row by row.
void compareDirectories(const FirmDirectory& got, const FirmDirectory& expected)
{
    QCOMPARE(allIds(got), allIds(expected));
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(got.nameBytes(row).toByteArray(), expected.nameBytes(row).toByteArray());
        QCOMPARE(got.name(row), expected.name(row));
        QCOMPARE(got.hasPage(row), expected.hasPage(row));
    }
    for (const QString& text : kSearches)
        QCOMPARE(got.nameSearch(text), expected.nameSearch(text));
    QCOMPARE(got.mapsFirmIds(), expected.mapsFirmIds());
    for (qint32 id = -1; id <= 42; ++id)
        QCOMPARE(got.rowOfId(id), expected.rowOfId(id));
}

// Loads with the snapshot and waits for it to be written (the directory waits when destroyed); true
// when the snapshot was used.
bool loadOnce(const QString& data, const QString& snapshot)
{
    Database db(data);
    return FirmDirectory::load(db, QString(), snapshot)->loadTimings().snapshotUsed;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The key of the rows of the database at path, as the load works it out.
QByteArray keyOf(const QString& path)
{
    Database db(path);
    firmlist::ReadHold hold(db);
    return firmlist::firmRowsKey(db).value_or(QByteArray());
}

// A snapshot's content over buffers of the test's own, in the given sizes (elements per section).
struct Forged {
    std::array<std::vector<char>, firmlist::kSectionCount> buffers;
    firmlist::SnapshotContent content;
};

} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString m_data, m_snapshot;

    // A database and an empty place for its snapshot, named after the test row.
    void makeDatabase(const QString& nameDeclaration = QStringLiteral("NAME text"))
    {
        const QString tag = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-') +
                            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        m_data = m_dir.filePath(tag + QStringLiteral(".dat"));
        m_snapshot = m_dir.filePath(tag + QStringLiteral(".snapshot"));
        QVERIFY(test::writeDatabase(m_data, test::firmTables(nameDeclaration) + firmRows()));
    }

private Q_SLOTS:
    void snapshotGivesTheSameDirectory_data()
    {
        QTest::addColumn<QString>("nameDeclaration");
        QTest::newRow("names by their bytes") << "NAME text";
        QTest::newRow("names with Latin letters folded") << "NAME text COLLATE NOCASE";
    }
    void snapshotGivesTheSameDirectory()
    {
        QFETCH(QString, nameDeclaration);
        makeDatabase(nameDeclaration);
        QVERIFY(!loadOnce(m_data, m_snapshot));
        QVERIFY(QFile::exists(m_snapshot));

        Database db(m_data);
        const auto mapped = FirmDirectory::load(db, QString(), m_snapshot);
        QVERIFY(mapped->loadTimings().snapshotUsed);
        QCOMPARE(mapped->loadTimings().readFirms, 0.0);
        QCOMPARE(allIds(*mapped), idsOfStatement(db, FirmDirectory::allFirmsStatement()));
        compareDirectories(*mapped, *FirmDirectory::load(db));
    }

    // Each change after the snapshot was written, to the rows or beside them.
    void changedRowsAreReadAgain_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<bool>("snapshotStillUsed");
        QTest::newRow("a firm renamed") << QStringList{"UPDATE FIRM SET NAME = 'ЯЯЯ' WHERE ID = 1"} << false;
        QTest::newRow("a firm added") << QStringList{"INSERT INTO FIRM (ID, NAME) VALUES (41, 'БАНК')"} << false;
        QTest::newRow("a firm closed") << QStringList{"DELETE FROM FIRM WHERE ID = 2"} << false;
        QTest::newRow("a page flag set") << QStringList{"UPDATE FIRM SET HTML_BOOL = 'True' WHERE ID = 2"} << false;
        QTest::newRow("a firm given another note") << QStringList{"UPDATE FIRM SET NOTE_ID = 12 WHERE ID = 2"} << false;
        QTest::newRow("a note changed") << QStringList{"UPDATE NOTE SET NAME = 'Без выходных' WHERE ID = 10"} << false;
        // The end of the long note lies on an overflow page, which no cell of its leaf shows.
        QTest::newRow("the end of a long note changed")
            << QStringList{"UPDATE NOTE SET NAME = substr(NAME, 1, length(NAME) - 1) || 'z' WHERE ID = 13"} << false;
        // Only the statement in the schema changes, to one as long: the same pages sort otherwise.
        QTest::newRow("the names' order declared otherwise")
            << QStringList{"PRAGMA writable_schema = ON",
                           "UPDATE sqlite_master SET sql = replace(sql, 'COLLATE BINARY', 'COLLATE NOCASE') "
                           "WHERE name = 'FIRM'"}
            << false;
        QTest::newRow("a counter raised") << QStringList{"UPDATE Banners_Tab SET COUNTER = COUNTER + 1"} << true;
        QTest::newRow("banners written that grow the file")
            << QStringList{"WITH RECURSIVE n(v) AS (SELECT 3 UNION ALL SELECT v + 1 FROM n WHERE v < 60) "
                           "INSERT INTO Banners_Tab SELECT v, 0, zeroblob(20000) FROM n",
                           "DELETE FROM Banners_Tab WHERE BANNER_NAME > 30"}
            << true;
    }
    void changedRowsAreReadAgain()
    {
        QFETCH(QStringList, change);
        QFETCH(bool, snapshotStillUsed);
        makeDatabase(QStringLiteral("NAME text COLLATE BINARY"));
        QVERIFY(!loadOnce(m_data, m_snapshot));
        QVERIFY(test::writeDatabase(m_data, change));
        {
            Database db(m_data);
            const auto directory = FirmDirectory::load(db, QString(), m_snapshot);
            QCOMPARE(directory->loadTimings().snapshotUsed, snapshotStillUsed);
            QCOMPARE(allIds(*directory), idsOfStatement(db, FirmDirectory::allFirmsStatement()));
            compareDirectories(*directory, *FirmDirectory::load(db));
        }
        // Written anew from the rows read, it holds for the next start.
        QVERIFY(loadOnce(m_data, m_snapshot));
    }

    void dataReplacedByHandIsReadAgain()
    {
        makeDatabase();
        QVERIFY(!loadOnce(m_data, m_snapshot));
        const QString other = m_data + QStringLiteral(".other");
        QVERIFY(test::writeDatabase(other, test::firmTables() + firmRows() +
                                               QStringList{"UPDATE FIRM SET NAME = 'АПТЕКА №2' WHERE ID = 3"}));
        QVERIFY(QFile::remove(m_data));
        QVERIFY(QFile::rename(other, m_data));
        Database db(m_data);
        const auto directory = FirmDirectory::load(db, QString(), m_snapshot);
        QVERIFY(!directory->loadTimings().snapshotUsed);
        compareDirectories(*directory, *FirmDirectory::load(db));
    }

    // What is done to the file after it was written.
    void damagedSnapshotIsNotUsed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("cut to its header") << "header only";
        QTest::newRow("empty") << "empty";
        QTest::newRow("another tag") << "tag";
        QTest::newRow("another version") << "version";
        QTest::newRow("a name changed") << "name";
        QTest::newRow("the last byte changed") << "last";
        QTest::newRow("the key changed") << "key";
        QTest::newRow("a file of something else as long") << "foreign";
    }
    void damagedSnapshotIsNotUsed()
    {
        QFETCH(QString, damage);
        makeDatabase();
        QVERIFY(!loadOnce(m_data, m_snapshot));
        QByteArray bytes = readAll(m_snapshot);
        QVERIFY(bytes.size() > 1024);
        if (damage == QLatin1String("cut"))
            bytes.chop(1);
        else if (damage == QLatin1String("header only"))
            bytes.truncate(384);
        else if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("tag"))
            bytes[0] = 'X';
        else if (damage == QLatin1String("version"))
            bytes[8] = char(bytes[8] + 1);
        else if (damage == QLatin1String("name")) {
            const qsizetype at = bytes.indexOf(QByteArray("alfa-trade"));
            QVERIFY(at > 0);
            bytes[at] = 'A';
        } else if (damage == QLatin1String("last"))
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
        else if (damage == QLatin1String("key"))
            bytes[24] = char(bytes[24] ^ 1);
        else if (damage == QLatin1String("foreign"))
            bytes.fill('x');
        QVERIFY(writeAll(m_snapshot, bytes));

        Database db(m_data);
        const auto directory = FirmDirectory::load(db, QString(), m_snapshot);
        QVERIFY(!directory->loadTimings().snapshotUsed);
        compareDirectories(*directory, *FirmDirectory::load(db));
    }

    // A file whose header and hashes are right, as only a forger makes one, holding figures that would
    // take the list outside its memory: each is turned away before it is used.
    void forgedSnapshotIsNotUsed_data()
    {
        QTest::addColumn<QString>("forgery");
        QTest::newRow("a name's offset past the names") << "name offset";
        QTest::newRow("names' offsets that fall") << "falling offsets";
        QTest::newRow("a note's offset past the notes") << "note offset";
        QTest::newRow("a firm's note past the notes") << "note link";
        QTest::newRow("a list row past the list") << "list row";
        QTest::newRow("fewer ids than rows") << "ids";
        QTest::newRow("nothing forged") << "";
    }
    void forgedSnapshotIsNotUsed()
    {
        QFETCH(QString, forgery);
        makeDatabase();
        Database db(m_data);
        const auto rows = FirmDirectory::load(db);
        const QByteArray key = keyOf(m_data);
        QCOMPARE(key.size(), 32);

        // The directory's own content, copied so that it can be changed.
        QVERIFY(!loadOnce(m_data, m_snapshot));
        const auto mapped = firmlist::mapSnapshot(m_snapshot, key);
        QVERIFY(mapped);
        Forged forged;
        forged.content.figures = mapped->figures;
        for (int s = 0; s < firmlist::kSectionCount; ++s) {
            const firmlist::SnapshotSpan span = mapped->sections[s];
            forged.buffers[s].assign(span.data, span.data + span.bytes);
        }
        const auto word = [&](firmlist::Section s, size_t i) -> quint32& {
            return *reinterpret_cast<quint32*>(forged.buffers[s].data() + 4 * i);
        };
        if (forgery == QLatin1String("name offset"))
            word(firmlist::kNameOffsets, 3) = 1u << 30;
        else if (forgery == QLatin1String("falling offsets"))
            word(firmlist::kNameOffsets, 5) = word(firmlist::kNameOffsets, 4) - 1;
        else if (forgery == QLatin1String("note offset"))
            word(firmlist::kNoteOffsets, 1) = 1u << 30;
        else if (forgery == QLatin1String("note link"))
            word(firmlist::kNotes, 0) = quint32(forged.content.figures.notes);
        else if (forgery == QLatin1String("list row"))
            word(firmlist::kRowOfTable, 2) = quint32(forged.content.figures.rows);
        else if (forgery == QLatin1String("ids"))
            forged.buffers[firmlist::kIds].resize(forged.buffers[firmlist::kIds].size() - 4);
        for (int s = 0; s < firmlist::kSectionCount; ++s)
            forged.content.sections[s] = {forged.buffers[s].data(), forged.buffers[s].size()};
        QVERIFY(firmlist::writeSnapshot(m_snapshot, key, forged.content));

        const auto directory = FirmDirectory::load(db, QString(), m_snapshot);
        QCOMPARE(directory->loadTimings().snapshotUsed, forgery.isEmpty());
        compareDirectories(*directory, *rows);
    }

    // Writers of two snapshots in turn, killed at random moments: the file is always one of them whole,
    // or not there before the first was put in place.
    void writeKilledLeavesTheOldOrNone()
    {
        const QString target = m_dir.filePath(QStringLiteral("killed.snapshot"));
        const QByteArray keys[2] = {QByteArray(32, 'a'), QByteArray(32, 'b')};
        std::vector<char> names(3 << 20, 'n');
        std::vector<char> offsets(8, 0);
        firmlist::SnapshotContent content;
        content.sections[firmlist::kNames] = {names.data(), names.size()};
        content.sections[firmlist::kNameOffsets] = {offsets.data(), offsets.size()};
        auto* random = QRandomGenerator::global();
        for (int round = 0; round < 12; ++round) {
            QFile::remove(target);
            const pid_t child = fork();
            if (child == 0) {
                for (int n = 0;; ++n) {
                    if (!firmlist::writeSnapshot(target, keys[n % 2], content))
                        _exit(1);
                }
            }
            QTest::qSleep(random->bounded(60));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY2(WIFSIGNALED(status), "the writer stopped before it was killed");
            if (!QFile::exists(target))
                continue; // killed before the first was in place
            const bool whole = firmlist::mapSnapshot(target, keys[0]) || firmlist::mapSnapshot(target, keys[1]);
            QVERIFY2(whole, qPrintable(QStringLiteral("round %1 left a snapshot that is not whole").arg(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
