// The in-memory firm list and name search return exactly the rows, in exactly the order, of the
// statements they stand for.
#include "Fixture.h"
#include "ListIds.h"
#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"

#include <QColor>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
using tl::test::allIds;
using tl::test::idsOfStatement;

namespace {

// Rows in no particular order, with the cases that trip a hand-made search: equal names, NULL and empty
// names, notes that are missing, NULL, or stored twice under one id, wildcards and quotes in names.
QStringList firmRows()
{
    return {
        QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES "
                       "(1, 'АПТЕКА', 'True', 10), (2, 'БАНК', 'False', 0), (3, 'АПТЕКА', 'false', NULL), "
                       "(4, 'alfa-trade', 'TRUE', 11), (5, 'ALFA', NULL, 99), (6, NULL, 'False', 10), "
                       "(7, '', 'False', 0), (8, 'КАФЕ \"Д''АРТАНЬЯН\"', '1', 12), (9, 'ЯБЛОКО 100%', 'False', 13), "
                       "(10, 'аптека', 'False', 0), (11, '%1', 'False', 0), (12, 'БАНК_2', 'False', 14), "
                       "(13, 'Ёлка', 'False', 0), (14, 'Apteka', 'False', 0), (15, 'АПТЕКА', 'False', 11)")
            .arg(QString(110, QChar(0x0416))),
        QStringLiteral("INSERT INTO NOTE (ID, NAME) VALUES (10, 'Круглосуточно'), (11, 'Доставка АПТЕКА'), "
                       "(12, NULL), (13, 'скидки 100%'), (14, 'x'), (11, 'второй ряд БАНК')"),
    };
}

const QStringList kSearchTexts = {
    QStringLiteral("АПТЕКА"), QStringLiteral("АПТ"), QStringLiteral("ALFA"), QStringLiteral("alfa"),
    QStringLiteral("БАНК"), QStringLiteral("_"), QStringLiteral("%"), QStringLiteral("Д'А"),
    QStringLiteral("100%"), QStringLiteral("КРУГЛ"), QStringLiteral("Кругл"), QStringLiteral(" "),
    QString(), QStringLiteral("ЖЖЖ"), QStringLiteral("Ё"), QStringLiteral("ДОСТАВКА"), QStringLiteral("К_Ф"),
    QStringLiteral("НЕТ ТАКОГО"), QStringLiteral("A"),
    // Runs that would cross from one name into the next in list order, with Latin letters and '_'.
    QStringLiteral("КАА"), QStringLiteral("АБ"), QStringLiteral("ALFA-"), QStringLiteral("lfa-T"), QStringLiteral("_Б"),
    QStringLiteral("Ф_Е"), QStringLiteral("Н_"), QStringLiteral("АП_Е"), QStringLiteral("КА"),
    // Only wildcards: nothing asked of a name or note but its length, NULL ones still left out.
    QStringLiteral("__"), QStringLiteral("%_%_"), QStringLiteral("_____________"), QStringLiteral("%%"),
    // A byte in no name or note; quotes alone and doubled; long runs, one reaching the last name's end.
    QStringLiteral("Щ"), QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("\""),
    QStringLiteral("КАФЕ \"Д'АРТАНЬЯН\""), QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"),
    QStringLiteral("Д_АРТ"), QStringLiteral("Ф%Ь"),
    // Found in a name only, that of a firm with two note rows under its NOTE_ID.
    QStringLiteral("-T"), QStringLiteral("A-t"),
    // One plain byte: in the last name of the list, whose end is the end of the names' storage.
    QStringLiteral("а"), QStringLiteral("к"), QStringLiteral("Ж"),
};

QList<qint32> idsOf(const FirmDirectory& d, const std::vector<quint32>& rows)
{
    QList<qint32> ids;
    for (quint32 r : rows)
        ids << d.id(static_cast<int>(r));
    return ids;
}

} // namespace

class TestFirmDirectory : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void sameRowsAsTheStatements_data()
    {
        QTest::addColumn<QString>("nameDeclaration");
        QTest::addColumn<QString>("extra");
        QTest::newRow("plain text column") << "NAME text" << "";
        QTest::newRow("index on the name") << "NAME text" << "CREATE INDEX FIRM_NAME ON FIRM (NAME)";
        QTest::newRow("column folding Latin letters") << "NAME text COLLATE NOCASE" << "";
        QTest::newRow("collation left to the engine") << "NAME text COLLATE RTRIM" << "";
        // Note ids too far apart for a table over their span are looked up another way; the flags of
        // a page are read from every form a boolean is stored in.
        QTest::newRow("notes far apart, booleans in every form")
            << "NAME text"
            << "INSERT INTO NOTE (ID, NAME) VALUES (-9223372036854775807, 'БАНК далеко'), "
               "(9223372036854775807, 'АПТЕКА с края'), (9223372036854775807, 'второй');"
               "INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES (20, 'ЗАРЯ', '2', 9223372036854775807), "
               "(21, 'ЗАРЯ', ' 1 ', -9223372036854775807), (22, 'ЗАРЯ', 'yes', 11), (23, 'ЗАРЯ', '0.5', 12), "
               "(24, 'ЗАРЯ', 'tRuE', 13), (25, 'ЗАРЯ', 'FALSE ', 14), (26, 'ЗАРЯ', 'Truth', 10), "
               "(27, 'ЗАРЯ', '0', 10), (28, 'ЗАРЯ', 'TRUE', -5)";
        // A rowid span this wide is read in two halves on two connections.
        QTest::newRow("rowids far apart, read in two halves")
            << "NAME text"
            << "INSERT INTO FIRM (rowid, ID, NAME, HTML_BOOL, NOTE_ID) VALUES (300000, 30, 'АПТЕКА', 'True', 11), "
               "(-400000, 31, 'АПТЕКА', 'False', 10), (150000, 32, 'БАНК', 'True', 12), (-9, 33, 'alfa', 'True', 0)";
    }
    void sameRowsAsTheStatements()
    {
        QFETCH(QString, nameDeclaration);
        QFETCH(QString, extra);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".dat"));
        QStringList sql = test::firmTables(nameDeclaration) + firmRows();
        if (!extra.isEmpty())
            sql << extra;
        QVERIFY(test::writeDatabase(path, sql));

        Database db(path, Database::Access::ReadOnly);
        const auto directory = FirmDirectory::load(db);
        QCOMPARE(allIds(*directory), idsOfStatement(db, FirmDirectory::allFirmsStatement()));
        QList<bool> pages;
        for (auto st = db.prepare(FirmDirectory::allFirmsStatement()); st.next();)
            pages << st.boolean(2);
        for (int row = 0; row < directory->size(); ++row)
            QCOMPARE(directory->hasPage(row), pages.value(row));

        for (const QString& text : kSearchTexts) {
            const QList<qint32> expected = idsOfStatement(db, FirmDirectory::nameSearchStatement(), &text);
            const QList<qint32> actual = idsOf(*directory, directory->nameSearch(text));
            if (actual != expected)
                qWarning() << "search text" << text << "expected" << expected << "got" << actual;
            QCOMPARE(actual, expected);
        }
    }

    void sortsManyNamesAsTheEngineDoes_data()
    {
        QTest::addColumn<QString>("nameDeclaration");
        QTest::newRow("bytes") << "NAME text";
        QTest::newRow("Latin letters folded") << "NAME text COLLATE NOCASE";
    }
    void sortsManyNamesAsTheEngineDoes()
    {
        // Enough rows for the radix passes: long shared beginnings, names that begin other names, equal
        // names, Latin letters in both cases, and bytes of the whole range.
        QFETCH(QString, nameDeclaration);
        const QString path = m_dir.filePath(QStringLiteral("many-%1.dat").arg(QString::fromLatin1(QTest::currentDataTag())));
        QStringList sql = test::firmTables(nameDeclaration);
        const QStringList starts = {QStringLiteral("ООО \"ТОРГОВЫЙ ДОМ "), QStringLiteral("Aa"), QStringLiteral("aA"),
                                    QStringLiteral("АПТЕКА"), QString(), QStringLiteral("ЁЛКА-"), QStringLiteral("zZ№")};
        const QString letters = QStringLiteral("aAbBАБаб№ -Ё1");
        quint32 seed = 12345;
        const auto random = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<quint32>(n));
        };
        QString values;
        for (int id = 1; id <= 4000; ++id) {
            QString name = starts[random(starts.size())];
            const int extra = random(6);
            for (int k = 0; k < extra; ++k)
                name += letters[random(letters.size())];
            values += QStringLiteral("%1(%2, '%3', 'False', 0)").arg(values.isEmpty() ? "" : ",").arg(id).arg(name);
        }
        sql << QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES ") + values;
        QVERIFY(test::writeDatabase(path, sql));

        Database db(path, Database::Access::ReadOnly);
        const auto directory = FirmDirectory::load(db);
        QCOMPARE(allIds(*directory), idsOfStatement(db, FirmDirectory::allFirmsStatement()));
    }

    void searchCasesThatMatter()
    {
        const QString path = m_dir.filePath(QStringLiteral("cases.dat"));
        QVERIFY(test::writeDatabase(path, test::firmTables() + firmRows()));
        Database db(path, Database::Access::ReadOnly);
        const auto d = FirmDirectory::load(db);
        const auto ids = [&](const QString& text) { return idsOf(*d, d->nameSearch(text)); };

        // Cyrillic matches only the stored capitals ("аптека" and "Apteka" stay out); firm 4 is found by its
        // note, firm 15 by its name once per note row under its NOTE_ID; Latin names sort first.
        QCOMPARE(ids(QStringLiteral("АПТЕКА")), (QList<qint32>{4, 1, 3, 15, 15}));
        // Latin letters match in any case.
        QCOMPARE(ids(QStringLiteral("alfa")), (QList<qint32>{5, 4, 4}));
        // A quote is an ordinary character; "%" typed by the user is a wildcard.
        QCOMPARE(ids(QStringLiteral("Д'А")), (QList<qint32>{8}));
        QVERIFY(ids(QStringLiteral("100%")).contains(9));
        // Blanks are part of the pattern.
        QCOMPARE(ids(QStringLiteral(" ")), (QList<qint32>{4, 4, 15, 15, 8, 9}));
    }

    void searchOverManyShortNames()
    {
        // 6,000 names of up to three letters from five (two that case folding joins), so that runs are
        // found across the ends of names and the search is split between threads.
        const QString path = m_dir.filePath(QStringLiteral("short.dat"));
        const QString letter = QStringLiteral("CASE (%1) % 5 WHEN 0 THEN 'А' WHEN 1 THEN 'Х' WHEN 2 THEN 'Ъ' "
                                              "WHEN 3 THEN 'a' ELSE 'A' END");
        QVERIFY(test::writeDatabase(
            path, test::firmTables() +
                      QStringList{QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                                 "INSERT INTO FIRM (ID, NAME, HTML_BOOL) SELECT i, CASE WHEN i % 97 = 0 THEN NULL "
                                                 "WHEN i % 89 = 0 THEN '' ELSE %1 || substr(%2 || %3, 1, i % 3 * 2) END, "
                                                 "'False' FROM n")
                                      .arg(letter.arg(QStringLiteral("i")), letter.arg(QStringLiteral("i / 5")),
                                           letter.arg(QStringLiteral("i / 25"))),
                                  // The last name of the list, its letter among the storage's last bytes.
                                  QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL) VALUES (6001, 'ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ А', 'False')")}));
        Database db(path, Database::Access::ReadOnly);
        const auto d = FirmDirectory::load(db);
        for (const QString& text : {QStringLiteral("АА"), QStringLiteral("ХА"), QStringLiteral("ЪЪЪ"), QStringLiteral("А_Ъ"),
                                    QStringLiteral("aХ"), QStringLiteral("_Ъ_"), QStringLiteral("ААА"), QStringLiteral("А"),
                                    QStringLiteral("Х_Х"), QStringLiteral("ХaХ"), QStringLiteral("__"), QStringLiteral("%_%_%_"),
                                    QStringLiteral("____"), QStringLiteral("Щ")}) {
            const QList<qint32> expected = idsOfStatement(db, FirmDirectory::nameSearchStatement(), &text);
            QCOMPARE(idsOf(*d, d->nameSearch(text)), expected);
            QVERIFY2(!expected.isEmpty() || text == QStringLiteral("ЪЪЪ") || text == QStringLiteral("ААА") ||
                         text == QStringLiteral("____") || text == QStringLiteral("Щ"),
                     qPrintable(text));
        }
    }

    void namesAreReadToTheirLength()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.dat"));
        QVERIFY(test::writeDatabase(path, test::firmTables() + firmRows()));
        Database db(path, Database::Access::ReadOnly);
        const auto d = FirmDirectory::load(db);
        FirmListModel model;
        model.showAll(d);
        const int row = model.rowOfFirm(11);
        QVERIFY(row >= 0);
        QCOMPARE(model.firmName(row), QString(100, QChar(0x0416)));
        QCOMPARE(d->nameBytes(row).size(), 110); // the search still sees the whole stored name
    }

    void modelShowsTheListAsTheGridNeedsIt()
    {
        const QString path = m_dir.filePath(QStringLiteral("model.dat"));
        QVERIFY(test::writeDatabase(path, test::firmTables() + firmRows()));
        Database db(path, Database::Access::ReadOnly);
        const auto d = FirmDirectory::load(db);
        FirmListModel model;
        model.setPagePicture(QStringLiteral("picture"));
        model.showAll(d);
        QCOMPARE(model.rowCount(), 15);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (15)"));
        QCOMPARE(model.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(250, 247, 228));

        model.showRows(d, d->nameSearch(QStringLiteral("АПТЕКА")));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (5)"));
        // Rows: firm 4 ("TRUE"), 1 ("True"), 3 ("false"): a picture for a page, none without.
        QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).toString(), QStringLiteral("picture"));
        QCOMPARE(model.index(1, 0).data(Qt::DecorationRole).toString(), QStringLiteral("picture"));
        QVERIFY(!model.index(2, 0).data(Qt::DecorationRole).isValid());
        QCOMPARE(model.index(0, FirmListModel::IdColumn).data().toInt(), 4);
        QCOMPARE(model.index(2, FirmListModel::HtmlColumn).data().toString(), QStringLiteral("False"));
    }
};

QTEST_GUILESS_MAIN(TestFirmDirectory)
#include "tst_firmdirectory.moc"
