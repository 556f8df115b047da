// The firms of a rubric taken from the directory in memory, and the map's street list read in short
// runs, give exactly the rows, in exactly the order, of the statements they stand for; where the
// engine would plan those statements otherwise, the statements run as written.
#include "Fixture.h"
#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/MapQueries.h"
#include "directory/RubricFirmIndex.h"
#include "directory/RubricList.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Firms of few names (Latin letters in both cases, NULL and empty names) so that most rubrics list
// many equal names; addresses met in an order unlike the firms' (ADDRESS_ACTIVITY rows are inserted
// scrambled), firms with several addresses in one rubric, and links to addresses or firms that do
// not exist, a NULL firm and a firm id stored as text.
QStringList rubricRows(const QString& firmKey, const QString& nameDeclaration, const QString& index, int idStep,
                       const QString& rubricDeclaration = QStringLiteral("integer"))
{
    return {
        QStringLiteral("CREATE TABLE FIRM (ID %1, NAME %2, HTML_BOOL text, NOTE_ID integer)").arg(firmKey, nameDeclaration),
        QStringLiteral("CREATE TABLE NOTE (ID integer, NAME text)"),
        QStringLiteral("CREATE TABLE ACTIVITY (ID integer, NAME text, PARENT_ID integer)"),
        QStringLiteral("CREATE TABLE ADDRESS (ID INTEGER PRIMARY KEY, FIRM_ID integer)"),
        QStringLiteral("CREATE TABLE ADDRESS_ACTIVITY (ADDRESS_ID integer, ACTIVITY_ID %1, BANNER_BOOL text)").arg(rubricDeclaration),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO FIRM (ID, NAME, HTML_BOOL) SELECT i * %1, CASE i % 9 WHEN 0 THEN NULL WHEN 1 THEN '' "
                       "WHEN 2 THEN 'alfa' WHEN 3 THEN 'ALFA' WHEN 4 THEN 'АПТЕКА' WHEN 5 THEN 'АПТЕКА №' || (i % 4) "
                       "WHEN 6 THEN 'Alfa' ELSE 'БАНК' END, 'False' FROM n")
            .arg(idStep),
        // Firm k's addresses: k, 3000 + k and (for every third firm) 6000 + k; 9001 and 9002 have no firm.
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO ADDRESS SELECT i, i * %1 FROM n UNION ALL SELECT 3000 + i, i * %1 FROM n "
                       "UNION ALL SELECT 6000 + i, i * %1 FROM n WHERE i % 3 = 0")
            .arg(idStep),
        QStringLiteral("INSERT INTO ADDRESS VALUES (9001, 999999), (9002, NULL), (9003, '%1')").arg(5 * idStep),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9003) "
                       "INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) "
                       "SELECT (i * 7919) % 9003 + 1, (i * 31) % 7 + 1 FROM n ORDER BY (i * 104729) % 9001"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (123456, 1), (9001, 8), (9002, 8)"),
        // Rubrics and addresses written as reals and texts: whole numbers an integer column stores as
        // integers, the others it keeps as they are, and no integer equals them.
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (10, 3.0), (11, '3'), (12, 'x'), "
                       "(13, 3.5), (14.0, 2), ('15', 2), (16.5, 2), ('x', 2), (17, NULL), (NULL, 4)"),
        index,
    };
}

QList<qint32> idsOf(const std::vector<ListRow>& rows)
{
    QList<qint32> ids;
    for (const ListRow& r : rows)
        ids << r.id;
    return ids;
}

QStringList namesOf(const std::vector<ListRow>& rows)
{
    QStringList names;
    for (const ListRow& r : rows)
        names << r.name;
    return names;
}

QStringList streetsOf(const std::vector<StreetItem>& items)
{
    QStringList out;
    for (const StreetItem& s : items)
        out << QStringLiteral("%1=%2").arg(s.name).arg(s.id);
    return out;
}

} // namespace

class TestRubricFirms : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void sameRowsAsTheStatement_data()
    {
        QTest::addColumn<QString>("firmKey");
        QTest::addColumn<QString>("nameDeclaration");
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("idStep");
        QTest::addColumn<bool>("fromDirectory");
        QTest::addColumn<bool>("fromIndex");
        QTest::addColumn<QString>("rubricDeclaration");
        QTest::addColumn<bool>("inRanges"); // a long rubric's rows read in rowid ranges at once
        const QString onRubric = QStringLiteral("CREATE INDEX AA_ACTIVITY ON ADDRESS_ACTIVITY (ACTIVITY_ID)");
        const QString integer = QStringLiteral("integer");
        QTest::newRow("ids without gaps") << "INTEGER PRIMARY KEY" << "text" << onRubric << 1 << true << true << integer << true;
        QTest::newRow("ids with gaps") << "INTEGER PRIMARY KEY" << "text" << onRubric << 7 << true << true << integer << true;
        QTest::newRow("names folding Latin letters") << "INTEGER PRIMARY KEY" << "text COLLATE NOCASE" << onRubric << 1
                                                     << true << true << integer << true;
        QTest::newRow("index over rubric and address") << "INTEGER PRIMARY KEY" << "text"
                                                       << "CREATE INDEX AA_BOTH ON ADDRESS_ACTIVITY (ACTIVITY_ID, ADDRESS_ID)"
                                                       << 1 << false << false << integer << false;
        QTest::newRow("no index on the rubric") << "INTEGER PRIMARY KEY" << "text" << "SELECT 1" << 1 << false << false
                                                << integer << false;
        QTest::newRow("firm id not the key") << "integer" << "text" << onRubric << 1 << false << false << integer << false;
        QTest::newRow("collation left to the engine") << "INTEGER PRIMARY KEY" << "text COLLATE RTRIM" << onRubric << 1
                                                      << false << false << integer << false;
        // The index reads the links by rowid: an index that orders them otherwise, or a rubric column
        // that keeps texts the bound rubric is compared with as text, leaves the rubric's own rows read.
        QTest::newRow("descending index on the rubric")
            << "INTEGER PRIMARY KEY" << "text" << "CREATE INDEX AA_DESC ON ADDRESS_ACTIVITY (ACTIVITY_ID DESC)" << 1
            << true << false << integer << false;
        QTest::newRow("partial index on the rubric")
            << "INTEGER PRIMARY KEY" << "text"
            << "CREATE INDEX AA_PART ON ADDRESS_ACTIVITY (ACTIVITY_ID) WHERE ACTIVITY_ID IS NOT NULL" << 1 << true << false
            << integer << false;
        QTest::newRow("rubric column of text") << "INTEGER PRIMARY KEY" << "text" << onRubric << 1 << true << false
                                               << "text" << true;
    }
    void sameRowsAsTheStatement()
    {
        QFETCH(QString, firmKey);
        QFETCH(QString, nameDeclaration);
        QFETCH(QString, index);
        QFETCH(int, idStep);
        QFETCH(bool, fromDirectory);
        QFETCH(bool, fromIndex);
        QFETCH(QString, rubricDeclaration);
        QFETCH(bool, inRanges);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".dat"));
        QVERIFY(test::writeDatabase(path, rubricRows(firmKey, nameDeclaration, index, idStep, rubricDeclaration)));

        Database db(path, Database::Access::ReadOnly);
        RubricQueries fast(db);
        const std::shared_ptr<const FirmDirectory> directory = FirmDirectory::load(db);
        fast.setDirectory(directory);
        QCOMPARE(fast.readsFirmsFromDirectory(), fromDirectory);
        QCOMPARE(fast.readsFirmsInRanges(), inRanges);
        RubricQueries indexed(db);
        indexed.setDirectory(directory);
        indexed.setFirmIndex(RubricFirmIndex::read(db, directory));
        QCOMPARE(indexed.readsFirmsFromIndex(), fromIndex);
        RubricQueries asWritten(db);
        QVERIFY(!asWritten.readsFirmsFromDirectory());
        int equalNames = 0;
        for (qint32 rubric = 0; rubric <= 9; ++rubric) {
            const std::vector<ListRow> expected = asWritten.readRubricFirms(rubric);
            const std::vector<ListRow> actual = fast.readRubricFirms(rubric);
            QCOMPARE(idsOf(actual), idsOf(expected));
            QCOMPARE(namesOf(actual), namesOf(expected));
            const std::vector<ListRow> fromMemory = indexed.readRubricFirms(rubric);
            QCOMPARE(idsOf(fromMemory), idsOf(expected));
            QCOMPARE(namesOf(fromMemory), namesOf(expected));
            for (size_t k = 1; k < expected.size(); ++k)
                equalNames += expected[k].name == expected[k - 1].name;
        }
        QVERIFY(equalNames > 1000); // the order of equal names was put to the test
    }

    void streetListSameAsTheJoin_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("nameDeclaration");
        QTest::newRow("keys, names by bytes") << "INTEGER PRIMARY KEY" << "text";
        QTest::newRow("keys, names folding Latin letters") << "INTEGER PRIMARY KEY" << "text COLLATE NOCASE";
        QTest::newRow("ids not the keys: the join as written") << "integer" << "text";
        QTest::newRow("collation left to the engine") << "INTEGER PRIMARY KEY" << "text COLLATE RTRIM";
    }
    void streetListSameAsTheJoin()
    {
        // Streets of equal names (in both letter cases), a NULL name, names with "ул.", streets only
        // other cities name, a street no address names; 120,000 addresses, so the read takes several
        // runs, and the first own-city address of equal-named streets lies in different runs.
        QFETCH(QString, key);
        QFETCH(QString, nameDeclaration);
        const QString path = m_dir.filePath(QStringLiteral("streets-%1.dat").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(test::writeDatabase(
            path,
            {QStringLiteral("CREATE TABLE STREET (ID %1, NAME %2)").arg(key, nameDeclaration),
             QStringLiteral("CREATE TABLE ADDRESS (ID %1, FIRM_ID integer, STREET_ID integer, CITY_ID integer)").arg(key),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                            "INSERT INTO STREET SELECT i, CASE i % 6 WHEN 0 THEN 'ул. Ленина' WHEN 1 THEN 'Lenina' "
                            "WHEN 2 THEN 'LENINA' WHEN 3 THEN NULL WHEN 4 THEN 'Садовая ул.' ELSE 'Мира' || (i % 4) END FROM n"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                            "INSERT INTO ADDRESS SELECT i, i, (i * 7919) % 57 + 1, CASE WHEN i % 5 = 0 THEN 2 ELSE 1 END "
                            "FROM n ORDER BY (i * 104729) % 120001"),
             QStringLiteral("INSERT INTO ADDRESS VALUES (200001, 1, 58, 2), (200002, 1, 59, 2), (200003, 1, NULL, 1)")}));
        Database db(path, Database::Access::ReadOnly);
        const QStringList expected = streetsOf(mapStreetItems(db));
        QCOMPARE(streetsOf(mapStreetItemsInRuns(db)), expected);
        QVERIFY(expected.size() > 50);
    }

    void longRubricSameAsTheStatement()
    {
        // One rubric of 15,000 firms of 700 names, its links scattered over the table among another
        // rubric's: read in several rowid ranges at once, and listed by several threads.
        const QString path = m_dir.filePath(QStringLiteral("long-rubric.dat"));
        QVERIFY(test::writeDatabase(
            path,
            {QStringLiteral("CREATE TABLE FIRM (ID INTEGER PRIMARY KEY, NAME text, HTML_BOOL text, NOTE_ID integer)"),
             QStringLiteral("CREATE TABLE NOTE (ID integer, NAME text)"),
             QStringLiteral("CREATE TABLE ACTIVITY (ID integer, NAME text, PARENT_ID integer)"),
             QStringLiteral("CREATE TABLE ADDRESS (ID INTEGER PRIMARY KEY, FIRM_ID integer)"),
             QStringLiteral("CREATE TABLE ADDRESS_ACTIVITY (ADDRESS_ID integer, ACTIVITY_ID integer, BANNER_BOOL text)"),
             QStringLiteral("CREATE INDEX AA_ACTIVITY ON ADDRESS_ACTIVITY (ACTIVITY_ID)"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                            "INSERT INTO FIRM (ID, NAME, HTML_BOOL) SELECT i, 'ФИРМА ' || (i % 700), 'False' FROM n"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                            "INSERT INTO ADDRESS SELECT i, i FROM n"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                            "INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) "
                            "SELECT (i * 7919) % 30000 + 1, i % 2 + 1 FROM n")}));
        Database db(path, Database::Access::ReadOnly);
        const std::shared_ptr<const FirmDirectory> directory = FirmDirectory::load(db);
        RubricQueries fast(db), indexed(db), asWritten(db);
        fast.setDirectory(directory);
        QVERIFY(fast.readsFirmsInRanges());
        indexed.setDirectory(directory);
        indexed.setFirmIndex(RubricFirmIndex::read(db, directory));
        QVERIFY(indexed.readsFirmsFromIndex());
        const std::vector<ListRow> expected = asWritten.readRubricFirms(1);
        QCOMPARE(expected.size(), size_t(15000));
        QCOMPARE(idsOf(fast.readRubricFirms(1)), idsOf(expected));
        QCOMPARE(namesOf(fast.readRubricFirms(1)), namesOf(expected));
        QCOMPARE(idsOf(indexed.readRubricFirms(1)), idsOf(expected));
        QCOMPARE(namesOf(indexed.readRubricFirms(1)), namesOf(expected));
    }
};

QTEST_GUILESS_MAIN(TestRubricFirms)
#include "tst_rubricfirms.moc"
