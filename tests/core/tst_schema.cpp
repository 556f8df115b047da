// The directory schema check: which databases have every table and column the program reads, and
// what it says about one that does not. The demo city, the program's own example, must pass.
#include "DemoCity.h"
#include "Fixture.h"

#include "core/Database.h"
#include "core/Schema.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Feeds directorySchemaProblem with real SQLite files and checks the message it returns, which is
// empty for a usable directory. directoryTables joins the firm and card statements of the fixture
// with the banner tables here, and can swap or drop one table. Each row of schemaProblem_data
// passes such a list to schemaProblem, which writes it to a new Data.dat and opens that read-only.
// The demo city goes through the same check as a generated database.
const QString kBannerTables[] = {
    QStringLiteral("CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID integer, ACTIVITY_ID integer, "
                   "BANNER_PRIORITY integer, COUNTER integer, COUNTER1 integer, COUNTER2 integer)"),
    QStringLiteral("CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text)"),
};

// The statements of a complete directory, the one naming a table (as "CREATE TABLE name ") replaced
// by replacement, or left out when replacement is empty.
QStringList directoryTables(const QString& table = {}, const QString& replacement = {})
{
    QStringList all = test::firmTables() + test::cardTables();
    for (const QString& banner : kBannerTables)
        all << banner;
    if (table.isEmpty())
        return all;
    QStringList result;
    for (const QString& statement : std::as_const(all)) {
        // The space after the name keeps longer names apart: ADDRESS does not match CREATE TABLE
        // ADDRESS_ACTIVITY. The comparison minds letter case, and a name that matches no statement
        // leaves the list complete, so a row must spell the table as the fixture does.
        if (!statement.startsWith(QStringLiteral("CREATE TABLE %1 ").arg(table)))
            result << statement;
        else if (!replacement.isEmpty())
            result << replacement;
    }
    return result;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void demoCityHasEveryTable()
    {
        QTemporaryDir city;
        demo::makeDemoCity({city.path(), demo::minimumDemoFirms, 3});
        Database data(city.filePath(QStringLiteral("Data.dat")), Database::Access::ReadOnly);
        const QString problem = directorySchemaProblem(data);
        // The message is passed on so that a failure tells which table or column is lacking.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void schemaProblem_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("problem"); // a part of the message; empty when the schema is complete

        QTest::newRow("every table and column") << directoryTables() << QString();
        QStringList lowerCase;
        // Keywords are lowered along with the names, which SQLite accepts; only the comparison of
        // names in the check is put to the test.
        for (const QString& statement : directoryTables())
            lowerCase << statement.toLower();
        QTest::newRow("names in other letter case") << lowerCase << QString();
        // CITY gains a column and SETTINGS is a table added at the end; neither may count as a
        // problem.
        QTest::newRow("extra tables and columns")
            << directoryTables(QStringLiteral("CITY"),
                               QStringLiteral("CREATE TABLE CITY (ID integer, NAME text, REGION text)"))
                   + QStringList{QStringLiteral("CREATE TABLE SETTINGS (NAME text, REMEMBER text)")}
            << QString();
        QStringList withoutLinks;
        for (const QString& statement : directoryTables()) {
            // The second test matches the end of a name, so it also drops MAP_STREET_LINKS. All
            // the link tables have to go together, since MAP_LINK_TAB without MAP_STREET_LINKS is
            // reported as a problem in a later row.
            if (!statement.contains(QLatin1String("MAP_LINK_TAB (")) &&
                !statement.contains(QLatin1String("LINKS (")))
                withoutLinks << statement;
        }
        QTest::newRow("no map link tables: no buildings to mark") << withoutLinks << QString();

        QTest::newRow("no Banners_Tab") << directoryTables(QStringLiteral("Banners_Tab"))
                                        << "the table Banners_Tab is missing";
        QTest::newRow("ADDRESS without CITY_ID")
            << directoryTables(QStringLiteral("ADDRESS"),
                               QStringLiteral("CREATE TABLE ADDRESS (ID integer, FIRM_ID integer, STREET_ID "
                                              "integer, BUILDING_NUMBER integer, BUILDING_CHAR text, OFFICE "
                                              "text, NOTE text)"))
            << "the table ADDRESS has no column CITY_ID";
        QTest::newRow("no ADDRESS") << directoryTables(QStringLiteral("ADDRESS"))
                                    << "the table ADDRESS is missing";
        // Columns missing from one table are listed in a single message, separated by commas.
        QTest::newRow("Banners_Tab without its counters")
            << directoryTables(QStringLiteral("Banners_Tab"),
                               QStringLiteral("CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID "
                                              "integer, ACTIVITY_ID integer, BANNER_PRIORITY integer)"))
            << "the table Banners_Tab has no column COUNTER, COUNTER1, COUNTER2";
        QTest::newRow("MAP_LINK_TAB without the street links it joins")
            << directoryTables(QStringLiteral("MAP_STREET_LINKS")) << "the table MAP_STREET_LINKS is missing";
        QTest::newRow("no MAP_STREET_NAMES") << directoryTables(QStringLiteral("MAP_STREET_NAMES"))
                                             << "the table MAP_STREET_NAMES is missing";
    }

    void schemaProblem()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, problem);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Data.dat"));
        // The file has to exist before the next step, because a read-only open does not create
        // one.
        QVERIFY(test::writeDatabase(path, statements));
        Database data(path, Database::Access::ReadOnly);
        const QString found = directorySchemaProblem(data);
        // A non-empty problem is compared as a whole, so a row must give the full message text.
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QCOMPARE(found, problem);
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
