// The firm card: its nodes, address lines, telephone notes, site addresses, rubrics, map entries, and
// the clipboard text.
#include "Fixture.h"
#include "core/Database.h"
#include "directory/FirmCard.h"
#include "directory/StreetKey.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Gives the SQL that builds the shared test file: the tables first, since the inserts need them,
// then the lookup rows. Several rows exist only for an edge: street 3 has an empty name, ownership
// form 2 and telephone note 2 are empty, note 2 is blank. Street 5 and telephone note 3 are long
// enough to meet the length limits.
QStringList cardFixture()
{
    return test::firmTables() + test::cardTables() + QStringList{
        QStringLiteral("INSERT INTO CITY VALUES (1, 'Лазурьевск'), (2, 'Ясноморье')"),
        QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Светланская'), (2, 'Лесной пер.'), (3, ''), (4, 'Морское шоссе'), "
                       "(5, '%1')").arg(QString(50, QChar(0x0421))),
        QStringLiteral("INSERT INTO PRIVATE VALUES (1, 'ООО'), (2, '')"),
        QStringLiteral("INSERT INTO NOTE VALUES (1, 'Круглосуточно'), (2, '   ')"),
        QStringLiteral("INSERT INTO Phone_Note VALUES (1, 'факс'), (2, ''), (3, '%1')").arg(QString(140, QChar(0x0444))),
        QStringLiteral("INSERT INTO ACTIVITY VALUES (1, 'Кафе', 0), (2, 'АВТОСЕРВИС', 0), (3, 'Бары', 0)"),
        QStringLiteral("INSERT INTO MAP_STREET_LINKS VALUES (1, 'светланская'), (2, 'лесной')"),
        QStringLiteral("INSERT INTO MAP_STREET_PREFIX_LINKS VALUES (1)"),
        QStringLiteral("INSERT INTO MAP_LINK_TAB VALUES (1, 1, 1, '12 а', 100.5, 200.25), (2, 1, 2, '7', 300, 400), "
                       "(3, 9, 1, '5', 1, 1)"),
    };
}

} // namespace

// Runs each test on one database file and one FirmCardReader, both made in initTestCase. Tests add
// their own firms and never remove them, so a new test needs firm and address ids that no other
// test uses, or its card picks up foreign rows.
class TestFirmCard : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Kept as a member because a later test opens a second connection to the same file.
    QString m_path;
    std::unique_ptr<Database> m_db;
    // Declared after m_db so that it is destroyed first: the reader is built on that connection
    // and must not outlive it.
    std::unique_ptr<FirmCardReader> m_reader;

    // A firm with one address (and what else the row asks for); returns its card on the firms tab.
    FirmCard cardOf(const QString& addressValues, const CardOptions& options = CardOptions::firmsTab())
    {
        // Static, so the ids go on rising through all tests and data rows. Firms start at 101,
        // clear of the literal 7, 8 and 9, and addresses at 1010, clear of 70, 71 and 900 to 991.
        static int next = 100;
        const int firm = ++next;
        m_db->execute(QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (%1, 'F')").arg(firm));
        // The values go into the SQL as written, so they must be six SQL literals in the order of
        // the columns after the address and firm ids. They are filled in last, so a "%1" inside
        // them would stay as it is.
        m_db->execute(QStringLiteral("INSERT INTO ADDRESS VALUES (%1, %2, %3)").arg(firm * 10).arg(firm).arg(addressValues));
        // The 0 stands for the firm located last; it equals no firm here, so the map entries are
        // read afresh.
        return m_reader->read(firm, options, 0);
    }

private Q_SLOTS:
    // Qt Test calls this once before the tests and runs none of them if it fails, so they can use
    // m_db and m_reader unchecked. The file must be complete before the connection opens it, and
    // the connection open before the reader is made.
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("Data.dat"));
        QVERIFY(test::writeDatabase(m_path, cardFixture()));
        m_db = std::make_unique<Database>(m_path);
        m_reader = std::make_unique<FirmCardReader>(*m_db);
    }

    void addressLines_data()
    {
        QTest::addColumn<QString>("values"); // STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, NOTE, CITY_ID
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("houseZeroShown"); // the line on the rubric and bookmark tabs
        // House and letter are joined, the office follows a hyphen, and the note stands in
        // brackets after two blanks: 15, А, 3 gives "15А-3  (вход со двора)".
        QTest::newRow("city, street, house, letter, office, note")
            << "1, 15, 'А', '3', 'вход со двора', 1" << "Лазурьевск, ул. Светланская, 15А-3  (вход со двора)"
            << "Лазурьевск, ул. Светланская, 15А-3  (вход со двора)";
        QTest::newRow("house 0 ends the line, office and note unseen")
            << "1, 0, 'А', '3', 'вход', 1" << "Лазурьевск, ул. Светланская" << "Лазурьевск, ул. Светланская, 0А-3  (вход)";
        // A NULL house number reads as 0: it ends the line on the firms tab and is printed as "0"
        // where house 0 is shown.
        QTest::newRow("no house number") << "1, NULL, '', NULL, NULL, 2" << "Ясноморье, ул. Светланская"
                                         << "Ясноморье, ул. Светланская, 0";
        // The house 5 is dropped with the street, even where house 0 is shown, since a house means
        // nothing without its street.
        QTest::newRow("street without a name ends the line") << "3, 5, '', '', '', 1" << "Лазурьевск" << "Лазурьевск";
        QTest::newRow("street without a row") << "99, 5, '', '', '', 1" << "Лазурьевск" << "Лазурьевск";
        // Unlike a missing street, a missing city does not end the line: its part is empty and the
        // separator stays, so the line begins with a comma.
        QTest::newRow("city without a row") << "2, 7, '', '', '', 77" << ", Лесной пер., 7" << ", Лесной пер., 7";
        // Every part read to its length (street 50, letter 5, office 4, note 60), the line cut to 140.
        const QString full = QStringLiteral("Лазурьевск, ") + QString(50, QChar(0x0421)) + QStringLiteral(", 12345ААААА-1234  (")
                             + QString(60, QLatin1Char('x')) + QLatin1Char(')');
        // City and separator take 12 characters, the street 50, and everything up to the opening
        // bracket 20, which makes 82. The line therefore ends after 58 of the x's, without the
        // closing bracket.
        QTest::newRow("cut to 140 characters") << QStringLiteral("5, 12345, 'ААААА', '1234', '%1', 1").arg(QString(70, QLatin1Char('x')))
                                               << full.left(140) << full.left(140);
    }
    void addressLines()
    {
        QFETCH(QString, values);
        QFETCH(QString, line);
        QFETCH(QString, houseZeroShown);
        const FirmCard card = cardOf(values);
        QCOMPARE(card.nodes.size(), size_t(1));
        QCOMPARE(card.nodes[0].kind, CardNode::Kind::Address);
        QCOMPARE(card.nodes[0].text, line);
        QCOMPARE(card.nodes[0].picture, int(CardNode::AddressPicture));
        // Inserts a second firm with the same values, so only the options differ between the two
        // lines compared.
        QCOMPARE(cardOf(values, CardOptions::bookmarksTab()).nodes[0].text, houseZeroShown);
    }

    // One firm with every kind of entry is read three times: in full, as the firm located last,
    // and with the reduced options of the rubric tab.
    void nodesInTheirOrderWithTheirLinks()
    {
        const int firm = 7;
        for (const QString& sql : {
                 QStringLiteral("INSERT INTO FIRM VALUES (7, 'КАФЕ', 'True', 'kafe.html', 1, 'Круглосуточно', 1)"),
                 QStringLiteral("INSERT INTO FIRM_FULL_NAME VALUES (7, 'Общество \"Кафе\"'), (7, 'second row unused')"),
                 QStringLiteral("INSERT INTO ADDRESS VALUES (70, 7, 1, 12, 'А', '', '', 1), (71, 7, 2, 7, '', '', '', 1)"),
                 QStringLiteral("INSERT INTO Phone VALUES (70, '(4235) 52-07-39', 1), (70, '8-924-123-4567', 0), "
                                "(71, '22-22-22', 5), (71, '33-33-33', 2), (71, '44-44-44', 3)"),
                 QStringLiteral("INSERT INTO EMAIL VALUES (7, 'kafe@mail.ru')"),
                 QStringLiteral("INSERT INTO WWW VALUES (7, 'www.kafe.ru'), (7, 'WWW.KAFE.RU'), (7, 'kafe.ru'), "
                                "(7, 'http://kafe.ru'), (7, 'a.b'), (7, '%1')")
                     .arg(QStringLiteral("www.") + QString(60, QLatin1Char('k'))),
                 QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (70, 1, 'False'), (70, 2, 'True'), (71, 3, 'True')"),
             })
            m_db->execute(sql);
        const FirmCard card = m_reader->read(firm, CardOptions::firmsTab(), 0);

        // Filled side by side, so one index means the same node in all three lists and in
        // card.nodes.
        QStringList texts, kinds, links;
        for (const CardNode& n : card.nodes) {
            texts << n.text;
            kinds << QLatin1String(CardNode::kindName(n.kind));
            links << n.link;
        }
        // Fixes the positions used below: 0 full name, 1 and 2 addresses, 3 e-mail, 4 to 9 sites,
        // 10 ownership, 11 note. The second full name adds no node, and telephones are missing
        // here because they are children of their address.
        QCOMPARE(kinds, (QStringList{"fullName", "address", "address", "email", "site", "site", "site", "site", "site",
                                     "site", "ownership", "note"}));
        QCOMPARE(texts[0], QStringLiteral("Общество \"Кафе\""));
        QCOMPARE(texts[1], QStringLiteral("Лазурьевск, ул. Светланская, 12А"));
        QCOMPARE(card.nodes[1].linkId, 70);
        QCOMPARE(links[3], QStringLiteral("mailto:kafe@mail.ru"));
        // Sites: kept when they begin with "www." or "http" (letter case counts), else "http://" in front, cut to 50.
        QCOMPARE(texts.mid(4, 6), (QStringList{"www.kafe.ru", "http://WWW.KAFE.RU", "http://kafe.ru", "http://kafe.ru",
                                               "http://a.b", (QStringLiteral("www.") + QString(60, QLatin1Char('k'))).left(50)}));
        QCOMPARE(links.mid(4, 6), texts.mid(4, 6));
        QCOMPARE(texts[10], QStringLiteral("Форма собственности: ООО"));
        QCOMPARE(texts[11], QStringLiteral("Круглосуточно"));
        QCOMPARE(card.htmlPath, QStringLiteral("kafe.html"));

        // Telephones: a note when its id has a non-empty row, cut to 130.
        QStringList phones;
        for (const CardNode& n : card.nodes[1].children)
            phones << n.text;
        for (const CardNode& n : card.nodes[2].children)
            phones << n.text;
        // The last value of a Phone row is the note id. Id 1 gives "факс"; 0 and 5 have no row and
        // 2 is empty, so those numbers stand alone. Note 3 has 140 characters and is cut to 130
        // before the closing bracket is added, so the bracket survives.
        QCOMPARE(phones, (QStringList{"(4235) 52-07-39  (факс)", "8-924-123-4567", "22-22-22", "33-33-33",
                                      QStringLiteral("44-44-44  (") + QString(130, QChar(0x0444)) + QStringLiteral(")")}));

        // Rubrics of the first address only, by stored name; the tree shows them in lower case.
        QCOMPARE(FirmCard::rubricTreeTexts(card.rubrics), (QStringList{"автосервис", "кафе"}));
        QCOMPARE(card.bannerAddress, 70);

        // Map entries: the keys of the map tables, looked up; "12 а" is found, "7" on the other street too.
        QVERIFY(card.markers.has_value());
        // One entry for each address, in address order. Address 70 becomes "светланская" and "12
        // а" and takes 100.5, 200.25 from the first map row; address 71 becomes "лесной" and "7"
        // and takes 300, 400 from the second.
        QCOMPARE(card.markers->size(), size_t(2));
        QCOMPARE((*card.markers)[0].streetKey, QStringLiteral("светланская"));
        QCOMPARE((*card.markers)[0].houseNumber, QStringLiteral("12 а"));
        QCOMPARE((*card.markers)[0].x, 100.5f);
        QCOMPARE((*card.markers)[1].y, 400.0f);
        QVERIFY(card.markersShown);

        // Read again as the firm located last: its markers are kept, not emptied.
        QVERIFY(!m_reader->read(firm, CardOptions::firmsTab(), firm).markers.has_value());
        // The rubric tab reads no rubrics, no page and no map.
        const FirmCard reduced = m_reader->read(firm, CardOptions::rubricTab(), 0);
        QVERIFY(reduced.rubrics.empty() && reduced.htmlPath.isEmpty() && !reduced.markers.has_value());
        QCOMPARE(reduced.bannerAddress, 0);

        // The name comes first, then the details with each telephone right after its address,
        // joined by CR LF. Only the first five lines are compared.
        QCOMPARE(cardClipboardText(QStringLiteral("КАФЕ"), cardDetailTexts(card.nodes) + FirmCard::rubricTreeTexts(card.rubrics))
                     .split(QStringLiteral("\r\n"))
                     .mid(0, 5),
                 (QStringList{"КАФЕ", "Общество \"Кафе\"", "Лазурьевск, ул. Светланская, 12А", "(4235) 52-07-39  (факс)",
                              "8-924-123-4567"}));
    }

    void firmWithoutAnythingHasNoNodes()
    {
        m_db->execute(QStringLiteral("INSERT INTO FIRM VALUES (8, 'ПУСТО', 'False', '', 2, '   ', 2)"));
        const FirmCard card = m_reader->read(8, CardOptions::firmsTab(), 0);
        QVERIFY(card.nodes.empty()); // a blank note and an empty form of ownership add no node
        QVERIFY(card.rubrics.empty());
        // An empty list is not the same as no value: this firm was looked up and has no entries,
        // while no value means that the map was not read.
        QVERIFY(card.markers && card.markers->empty());
        // Without details there is no line break after the name.
        QCOMPARE(cardClipboardText(QStringLiteral("ПУСТО"), cardDetailTexts(card.nodes)), QStringLiteral("ПУСТО"));
    }

    void mapEntriesOwnCityOnlyAndAtMost80()
    {
        QString rows;
        // Address ids 900 to 984 get houses 1 to 85. The comma goes before every row but the
        // first, so the text can be continued with ", (990".
        for (int i = 0; i < 85; ++i)
            rows += QStringLiteral("%1(%2, 9, 1, %3, '', '', '', 1)").arg(i ? "," : "").arg(900 + i).arg(i + 1);
        m_db->execute(QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (9, 'СЕТЬ')"));
        m_db->execute(QStringLiteral("INSERT INTO ADDRESS VALUES ") + rows
                      + QStringLiteral(", (990, 9, 1, 3, '', '', '', 2), (991, 9, 1, 0, '', '', '', 1)"));
        const FirmCard card = m_reader->read(9, CardOptions::firmsTab(), 0);
        // The 85 addresses of the loop and the two added ones: the limit of 80 holds for map
        // entries, not for nodes.
        QCOMPARE(card.nodes.size(), size_t(87));
        QCOMPARE(card.markers->size(), size_t(80));
        QCOMPARE(card.markers->back().houseNumber, QStringLiteral("80"));
        // Entries are listed even when none is found on the map. House 5 of street 1 does stand in
        // MAP_LINK_TAB, but with 9 as its second value where the rows found for firm 7 have 1.
        QVERIFY(!card.markersShown); // no link row for these houses
    }

    // The reader's statements are kept between cards; one left on a row would hold the file's read
    // lock, and another window's banner counters or bookmarks could never be written.
    void aReadCardLeavesTheFileFreeForAnotherWriter()
    {
        // House "12 а" on street 1 has a map row, and a full name is added below, so these lookups
        // do find a row, which is the case that could leave a statement open.
        const qint32 firm = cardOf(QStringLiteral("1, 12, 'а', '', '', 1")).firmId;
        m_db->execute(QStringLiteral("INSERT INTO FIRM_FULL_NAME VALUES (%1, 'Полное имя')").arg(firm));
        const FirmCard card = m_reader->read(firm, CardOptions::firmsTab(), 0);
        QVERIFY(card.markersShown);
        QCOMPARE(card.nodes.front().text, QStringLiteral("Полное имя"));

        Database other(m_path);
        // With no waiting, a busy file is an error at once, not a pause in which the lock might go
        // away.
        other.setBusyTimeout(std::chrono::milliseconds(0));
        Transaction write(other);
        other.execute(QStringLiteral("UPDATE FIRM SET NAME = NAME WHERE ID = 1"));
        write.commit(); // needs every reader gone
    }

    // The input is already in lower case. Some short forms are written out, "шос.", "пр." and
    // "б-р", while "пер." and "пл." stay as they are; a text without a type word counts as "ул.".
    void streetTypeSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("лесной пер.") << "лесной пер." << "лесной" << "пер.";
        QTest::newRow("морское шоссе") << "морское шоссе" << "морское" << "шоссе";
        QTest::newRow("морское шос.") << "морское шос." << "морское" << "шоссе";
        QTest::newRow("океанский пр.") << "океанский пр." << "океанский" << "проспект";
        QTest::newRow("ясный б-р") << "ясный б-р" << "ясный" << "бульвар";
        QTest::newRow("ключевая пл.") << "ключевая пл." << "ключевая" << "пл.";
        QTest::newRow("four characters") << "мира" << "мира" << "ул.";
        QTest::newRow("no type word") << "светланская" << "светланская" << "ул.";
        // The 20th character is the blank after "улица"; it is kept, so the name is cut but not
        // trimmed.
        QTest::newRow("name cut to 20") << "очень длинная улица имени" << "очень длинная улица " << "ул.";
    }
    void streetTypeSplit()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, type);
        const StreetTypeSplit s = splitStreetType(text);
        QCOMPARE(s.name, name);
        QCOMPARE(s.type, type);
    }

    void streetAndHouseKeys()
    {
        // The key is in lower case and loses the type word, whether "ул." stands before the name
        // or after it.
        QCOMPARE(streetKey(QStringLiteral("ул. Светланская")), QStringLiteral("светланская"));
        QCOMPARE(streetKey(QStringLiteral("Зелёная УЛ.")), QStringLiteral("зелёная"));
        QCOMPARE(streetKey(QStringLiteral("Лесной пер.")), QStringLiteral("лесной"));
        // Cut to 20 before the split: a type word past the 20th character is not recognised.
        QCOMPARE(streetKey(QStringLiteral("Имени Героев Революции пер.")), QStringLiteral("имени героев революц"));
        // The letter is trimmed and put in lower case after one blank.
        QCOMPARE(houseNumberKey(7, QStringLiteral("Б ")), QStringLiteral("7 б"));
        QCOMPARE(houseNumberKey(12345, QStringLiteral("А")), QStringLiteral("12345 а"));
        // The key holds 7 characters: "12345 а" just fits, while six digits and the blank leave no
        // room for the letter, and the blank stays at the end.
        QCOMPARE(houseNumberKey(123456, QStringLiteral("А")), QStringLiteral("123456 "));
    }
};

// The tests need no window, so the program runs without a display.
QTEST_GUILESS_MAIN(TestFirmCard)
#include "tst_firmcard.moc"
