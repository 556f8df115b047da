// The list order kept from the last start spares the sort only when it still sorts the rows read: a
// stale, foreign or damaged order file gives the same list as no file at all, and is written anew.
#include "Fixture.h"
#include "ListIds.h"
#include "core/Database.h"
#include "directory/FirmDirectory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace tl;
using tl::test::allIds;
using tl::test::idsOfStatement;

namespace {

// Table order: rowid 1..12 are ids 1..12. Three equal names (ids 1, 3, 12), two NULL names (6, 9), an
// empty one, Latin names in two cases.
QStringList firmRows()
{
    return {
        QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES "
                       "(1, 'АПТЕКА', 'True', 10), (2, 'БАНК', 'False', 0), (3, 'АПТЕКА', 'false', NULL), "
                       "(4, 'alfa-trade', 'TRUE', 11), (5, 'ALFA', NULL, 99), (6, NULL, 'False', 10), "
                       "(7, '', 'False', 0), (8, 'ЯБЛОКО', '1', 12), (9, NULL, 'False', 0), "
                       "(10, 'аптека', 'False', 0), (11, 'Apteka', 'False', 0), (12, 'АПТЕКА', 'False', 11)"),
        QStringLiteral("INSERT INTO NOTE (ID, NAME) VALUES (10, 'Круглосуточно'), (11, 'Доставка'), (12, NULL)"),
    };
}

QList<qint32> statementIds(Database& db)
{
    return idsOfStatement(db, FirmDirectory::allFirmsStatement());
}

QList<bool> statementPages(Database& db)
{
    QList<bool> pages;
    for (auto st = db.prepare(FirmDirectory::allFirmsStatement()); st.next();)
        pages << st.boolean(2);
    return pages;
}

// Loads and waits for the order file to be written (the directory waits for it when destroyed).
bool loadOnce(const QString& data, const QString& order)
{
    Database db(data);
    return FirmDirectory::load(db, order)->loadTimings().storedOrderUsed;
}

constexpr qint64 kHeader = 24; // the tag, the kind, a spare word, the row count

// The file's table rows in list order, and back.
std::vector<quint32> rowsOf(const QByteArray& file)
{
    std::vector<quint32> rows(static_cast<size_t>((file.size() - kHeader) / 4));
    std::memcpy(rows.data(), file.constData() + kHeader, rows.size() * 4);
    return rows;
}

QByteArray withRows(QByteArray file, const std::vector<quint32>& rows)
{
    std::memcpy(file.data() + kHeader, rows.data(), rows.size() * 4);
    return file;
}

} // namespace

class TestListOrder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void storedOrderGivesTheSameList_data()
    {
        QTest::addColumn<QString>("nameDeclaration");
        QTest::newRow("names by their bytes") << "NAME text";
        QTest::newRow("names with Latin letters folded") << "NAME text COLLATE NOCASE";
    }
    void storedOrderGivesTheSameList()
    {
        QFETCH(QString, nameDeclaration);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString data = m_dir.filePath(tag + QStringLiteral(".dat")), order = m_dir.filePath(tag + QStringLiteral(".order"));
        QVERIFY(test::writeDatabase(data, test::firmTables(nameDeclaration) + firmRows()));

        QVERIFY(!loadOnce(data, order));
        QVERIFY(QFile::exists(order));
        Database db(data);
        const auto directory = FirmDirectory::load(db, order);
        QVERIFY(directory->loadTimings().storedOrderUsed);
        QCOMPARE(allIds(*directory), statementIds(db));
        QCOMPARE(allIds(*directory), allIds(*FirmDirectory::load(db)));
    }

    // Each change after the file was written: to the rows, or to the file itself.
    void orderThatNoLongerHoldsIsSortedAgain_data()
    {
        QTest::addColumn<QString>("change");          // a statement on the database, or empty
        QTest::addColumn<QString>("damage");          // what is done to the file
        QTest::addColumn<bool>("storedOrderStillHolds");
        QTest::newRow("a firm renamed") << "UPDATE FIRM SET NAME = 'ЯЯЯ' WHERE ID = 1" << "" << false;
        QTest::newRow("a NULL name given a text") << "UPDATE FIRM SET NAME = 'Б' WHERE ID = 9" << "" << false;
        QTest::newRow("an empty name given a text") << "UPDATE FIRM SET NAME = 'ЯЯ' WHERE ID = 7" << "" << false;
        QTest::newRow("a firm added") << "INSERT INTO FIRM (ID, NAME) VALUES (13, 'БАНК')" << "" << false;
        QTest::newRow("a firm closed") << "DELETE FROM FIRM WHERE ID = 2" << "" << false;
        QTest::newRow("two firms swap places in the table")
            << "UPDATE FIRM SET NAME = CASE ID WHEN 2 THEN 'ЯБЛОКО' ELSE 'БАНК' END WHERE ID IN (2, 8)" << "" << false;
        QTest::newRow("equal names out of table order") << "" << "swap equal names" << false;
        QTest::newRow("NULL names out of table order") << "" << "swap NULL names" << false;
        QTest::newRow("a row named twice") << "" << "row twice" << false;
        // The names then fill their room exactly: only the order shows the repeat.
        QTest::newRow("a row named twice in place of a name as long") << "" << "row twice, as long" << false;
        QTest::newRow("a row named twice, far apart, in place of a name as long") << "" << "row twice, far apart" << false;
        QTest::newRow("a row beyond the table") << "" << "row beyond" << false;
        QTest::newRow("a file cut short") << "" << "cut" << false;
        QTest::newRow("a file of another order") << "" << "kind" << false;
        QTest::newRow("a file of something else") << "" << "tag" << false;
        // What is not the order is read anew at every start whatever the file holds.
        QTest::newRow("a page and a note changed: the order still holds")
            << "UPDATE FIRM SET HTML_BOOL = 'True', NOTE_ID = 12 WHERE ID = 2" << "" << true;
    }
    void orderThatNoLongerHoldsIsSortedAgain()
    {
        QFETCH(QString, change);
        QFETCH(QString, damage);
        QFETCH(bool, storedOrderStillHolds);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString data = m_dir.filePath(tag + QStringLiteral(".dat")), order = m_dir.filePath(tag + QStringLiteral(".order"));
        QVERIFY(test::writeDatabase(data, test::firmTables() + firmRows()));
        QVERIFY(!loadOnce(data, order));

        if (!change.isEmpty())
            QVERIFY(test::writeDatabase(data, {change}));
        QFile file(order);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        std::vector<quint32> rows = rowsOf(bytes);
        const auto swapRows = [&](quint32 a, quint32 b) {
            std::iter_swap(std::find(rows.begin(), rows.end(), a), std::find(rows.begin(), rows.end(), b));
            bytes = withRows(bytes, rows);
        };
        if (damage == QLatin1String("swap equal names"))
            swapRows(0, 2); // ids 1 and 3, both АПТЕКА
        else if (damage == QLatin1String("swap NULL names"))
            swapRows(5, 8); // ids 6 and 9
        else if (damage == QLatin1String("row twice"))
            rows[1] = rows[0], bytes = withRows(bytes, rows);
        else if (damage == QLatin1String("row twice, as long"))
            *std::find(rows.begin(), rows.end(), 2u) = 0, bytes = withRows(bytes, rows); // АПТЕКА for АПТЕКА
        else if (damage == QLatin1String("row twice, far apart"))
            *std::find(rows.begin(), rows.end(), 1u) = 4, bytes = withRows(bytes, rows); // ALFA for БАНК
        else if (damage == QLatin1String("row beyond"))
            rows[3] = 12, bytes = withRows(bytes, rows);
        else if (damage == QLatin1String("cut"))
            bytes.chop(4);
        else if (damage == QLatin1String("kind"))
            bytes[8] = char(bytes[8] ^ 1);
        else if (damage == QLatin1String("tag"))
            bytes[0] = 'X';
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        {
            Database db(data);
            const auto directory = FirmDirectory::load(db, order);
            QCOMPARE(directory->loadTimings().storedOrderUsed, storedOrderStillHolds);
            QCOMPARE(allIds(*directory), statementIds(db));
            const QList<bool> pages = statementPages(db);
            for (int row = 0; row < directory->size(); ++row)
                QCOMPARE(directory->hasPage(row), pages.value(row));
        }
        // The file written anew holds for the next start.
        QVERIFY(loadOnce(data, order));
    }

    void orderFileThatCannotBeWrittenLeavesTheListAsItIs()
    {
        const QString data = m_dir.filePath(QStringLiteral("unwritable.dat"));
        QVERIFY(test::writeDatabase(data, test::firmTables() + firmRows()));
        const QString order = m_dir.filePath(QStringLiteral("no such folder/list.order"));
        Database db(data);
        {
            const auto directory = FirmDirectory::load(db, order);
            QCOMPARE(allIds(*directory), statementIds(db));
        }
        QVERIFY(!QFile::exists(order));
    }
};

QTEST_GUILESS_MAIN(TestListOrder)
#include "tst_listorder.moc"
