// The extended search: its statement text, the house split and telephone patterns, the pick lists, and
// the fast route, which must return the rows of the statement as written in the same order.
#include "Fixture.h"
#include "core/Database.h"
#include "core/Like.h"
#include "directory/FirmDirectory.h"
#include "directory/MapQueries.h"
#include "search/FirmSearch.h"
#include "search/SearchLists.h"
#include "search/SearchStatement.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tl;

// Builds small databases in temporary folders and checks the extended search against them at
// several levels: how typed text becomes statement text and bound values, how values are packed,
// and which firms come back in which order. The row tests write tables and rows to a file, load a
// FirmDirectory and a FirmSearch from it, then run the same SearchFields through
// runSearchAsWritten and through search(). The statement's answer is the reference; expected ids
// written by hand are a second check. Test functions share no state, since each one that needs a
// database writes its own. SearchFields is declared a metatype so that it can travel in a QTest
// data column.
Q_DECLARE_METATYPE(tl::SearchFields)

namespace {

// The tables as three kinds of edition may declare them: plain columns without indexes; keys and the
// lookups' indexes as the demo city has them (so the engine may drive the join from the rubric or the
// street); the house number as text, the letter compared without trailing blanks and the office
// without Latin case.
enum class Schema { Plain, Indexed, TextColumns };

// The firm tables are the same for every schema; only the card tables vary. The changes are made
// by matching the fixture's text exactly, so if the fixture words a CREATE TABLE differently, the
// replacement does nothing and that schema silently becomes the plain one. Keep the literals here
// in step with the fixture.
QStringList tables(Schema schema)
{
    QStringList t = test::firmTables();
    if (schema == Schema::Plain)
        return t + test::cardTables();
    QStringList card = test::cardTables();
    for (QString& s : card) {
        // Every card table that opens with this column gets the key, not only ADDRESS. In SQLite
        // an integer primary key is the rowid itself, so such a table is stored in id order and
        // refuses a repeated id.
        if (schema == Schema::Indexed)
            s.replace(QStringLiteral("(ID integer,"), QStringLiteral("(ID integer primary key,"));
        else if (s.startsWith(QStringLiteral("CREATE TABLE ADDRESS ")))
            s = QStringLiteral("CREATE TABLE ADDRESS (ID integer, FIRM_ID integer, STREET_ID integer, BUILDING_NUMBER "
                               "text, BUILDING_CHAR text collate rtrim, OFFICE varchar(4) collate nocase, "
                               "NOTE text, CITY_ID integer)");
    }
    t += card;
    // The indexes come last because the list is run in order and an index needs its table to
    // exist.
    if (schema == Schema::Indexed)
        t << QStringLiteral("CREATE INDEX A_FIRM ON ADDRESS (FIRM_ID)")
          << QStringLiteral("CREATE INDEX P_ADDRESS ON Phone (ADDRESS_ID)")
          << QStringLiteral("CREATE INDEX AA_ADDRESS ON ADDRESS_ACTIVITY (ADDRESS_ID)")
          << QStringLiteral("CREATE INDEX AA_ACTIVITY ON ADDRESS_ACTIVITY (ACTIVITY_ID)");
    return t;
}

// Firms inserted out of id order, so the table order of equal names ("АПТЕКА") is not the id order;
// firms with several addresses in one rubric, notes stored twice under one id, telephones with and
// without an area code, house letters in both cases and alphabets, an address of another city.
QStringList rows()
{
    // Insertion order is part of the test: in a table without a key it sets the order in which
    // rows are read, and so can decide the order of firms with equal names. Some rows exist for
    // one case only: address 110 names firm 99, which is not in FIRM; address 111 is linked to
    // rubric 1 twice; the doubled quote stores firm 8 with a single one. Changing a row can change
    // the id lists expected further down.
    return {
        QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES "
                       "(7, 'АПТЕКА', 'False', 11), (1, 'АПТЕКА', 'True', 10), (2, 'БАНК', 'False', 0), "
                       "(3, 'АПТЕКА', 'false', NULL), (4, 'alfa-trade', 'TRUE', 11), (5, 'ВОСТОК', NULL, 12), "
                       "(6, 'МАГАЗИН', 'False', 13), (8, 'КАФЕ \"Д''АРТАНЬЯН\"', 'False', 0), (9, 'ЗАПАД', 'False', 0), "
                       "(10, 'ALFA', 'False', 0), (11, 'АПТЕКА', 'False', 0)"),
        QStringLiteral("INSERT INTO NOTE (ID, NAME) VALUES (10, 'КРУГЛОСУТОЧНО'), (11, 'Доставка АПТЕКА'), "
                       "(12, 'ТЕЛЕФОН 52-07'), (13, NULL), (11, 'второй БАНК')"),
        QStringLiteral("INSERT INTO CITY (ID, NAME) VALUES (1, 'Город'), (2, 'Посёлок')"),
        QStringLiteral("INSERT INTO STREET (ID, NAME) VALUES (1, 'ул. Ленина'), (2, 'Мира УЛ.'), (3, 'пер. Тихий'), "
                       "(4, 'Ул.Садовая'), (5, 'Пустая')"),
        QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, CITY_ID) VALUES "
                       "(100, 1, 1, 12, 'а', '5', 1), (101, 1, 2, 12, NULL, NULL, 1), (102, 3, 1, 12, '/1', NULL, 1), "
                       "(103, 7, 3, NULL, 'а12', '12б', 2), (104, 2, 1, 7, '', 'оф1', 1), (105, 4, 2, 12, 'a', 'A', 2), "
                       "(106, 5, 4, 3, NULL, '5', 1), (107, 6, 1, 12, 'а', NULL, 1), (108, 8, NULL, 5, NULL, NULL, 1), "
                       "(109, 6, 2, 7, NULL, NULL, 1), (110, 99, 1, 12, NULL, NULL, 1), (111, 11, 1, 12, 'а', '5', 1)"),
        QStringLiteral("INSERT INTO Phone (ADDRESS_ID, NAME) VALUES (100, '(4212) 52-07-39'), (100, '(4212) 52-07-40'), "
                       "(101, '8-924-111-2233'), (102, '52-07-11'), (104, '(4212) 30-52-07'), (105, '(4212) 52-07-77'), "
                       "(106, '(4212) 52-07-00'), (109, NULL), (111, '8-924-520-7000')"),
        QStringLiteral("INSERT INTO ACTIVITY (ID, NAME, PARENT_ID) VALUES (1, 'Аптеки', 0), (2, 'Банки', 0), "
                       "(3, 'Кафе', 0), (4, 'Пусто', 0)"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (100, 1), (101, 1), (102, 2), "
                       "(103, 1), (104, 3), (106, 1), (107, 2), (100, 2), (111, 1), (111, 1)"),
    };
}

// Chained setters for one search; fields not set keep the defaults of SearchFields. Name and
// telephone search anywhere unless false is passed. The data rows convert with SearchFields(...)
// explicitly, because the << of a test row takes the type it is given and would otherwise pass
// Fields, which is not the type of the column.
struct Fields {
    SearchFields f;
    Fields& name(const QString& n, bool anywhere = true) { f.name = n; f.nameAnywhere = anywhere; return *this; }
    Fields& street(qint64 s) { f.street = s; return *this; }
    Fields& house(const QString& h) { f.house = h; return *this; }
    Fields& office(const QString& o) { f.office = o; return *this; }
    Fields& phone(const QString& p, bool anywhere = true) { f.phone = p; f.phoneAnywhere = anywhere; return *this; }
    Fields& rubric(qint64 r) { f.rubric = r; return *this; }
    operator SearchFields() const { return f; }
};

// Search results are row positions in the directory, so they are turned into firm ids before
// comparing. Order and repeats are kept, which lets the comparison catch a wrong order or a firm
// listed twice as well as a missing one.
QList<qint32> idsOf(const FirmDirectory& d, const std::vector<quint32>& rows)
{
    QList<qint32> ids;
    for (quint32 r : rows)
        ids << d.id(static_cast<int>(r));
    return ids;
}

QString joined(const QList<qint32>& ids)
{
    QStringList texts;
    for (const qint32 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

QString schemaName(Schema s)
{
    return s == Schema::Plain ? QStringLiteral("plain") : s == Schema::Indexed ? QStringLiteral("indexed")
                                                                                : QStringLiteral("text columns");
}

} // namespace

// QTest runs the private slots in the order declared, and calls a slot once for each row added by
// the slot of the same name ending in _data. A new data function must keep that ending, or it is
// run as a test of its own.
class TestFirmSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void houseSplit_data();
    void houseSplit();
    void phonePatterns_data();
    void phonePatterns();
    void statementShapes();
    void sameRowsAsTheStatement_data();
    void sameRowsAsTheStatement();
    void sameRowsWithSparseKeys_data();
    void sameRowsWithSparseKeys();
    void packedValues();
    void packedTelephonesMatchAsLike_data();
    void packedTelephonesMatchAsLike();
    void pickLists();
};

// The number is the leading run of digits and everything after it is the letter part, each cut to
// 7 characters. In "12345678АБВГДЕЖЗ" the run has 8 digits: the number keeps 1234567 and the 8 is
// dropped, not moved to the letters, which keep АБВГДЕЖ. Case is left as typed here; the lower
// case appears only in the bound value of the statement.
void TestFirmSearch::houseSplit_data()
{
    QTest::addColumn<QString>("house");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("letters");
    QTest::newRow("12А splits into 12 and А") << "12А" << "12" << "А";
    QTest::newRow("12/1 splits into 12 and /1: a slash is no digit") << "12/1" << "12" << "/1";
    QTest::newRow("А12 has no number part") << "А12" << "" << "А12";
    QTest::newRow("digits alone") << "125" << "125" << "";
    QTest::newRow("digits after a letter stay in the letter part") << "1А2Б" << "1" << "А2Б";
    QTest::newRow("each part keeps 7 characters") << "12345678АБВГДЕЖЗ" << "1234567" << "АБВГДЕЖ";
    // QChar::isDigit would accept this character, so the split has to compare with '0' to '9'.
    // Otherwise the number part would hold a digit that no stored house number is written with.
    QTest::newRow("Arabic-Indic digits are not decimal digits here") << QString::fromUtf8("\u0663") << ""
                                                                     << QString::fromUtf8("\u0663");
}

void TestFirmSearch::houseSplit()
{
    QFETCH(QString, house);
    QFETCH(QString, number);
    QFETCH(QString, letters);
    const HouseSplit s = splitHouse(house);
    QCOMPARE(s.number, number);
    QCOMPARE(s.letters, letters);
}

// Three shapes are possible: "%text%" anywhere, "text%" for a mobile number, and "%) text%" for a
// city number, where the bracket and blank are the end of an area code such as "(4212) ".
void TestFirmSearch::phonePatterns_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("anywhere");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("first digits follow an area code") << "52-07" << false << "%) 52-07%";
    QTest::newRow("a dash second makes a mobile number") << "8-924" << false << "8-924%";
    QTest::newRow("anywhere, a city number") << "52-07" << true << "%52-07%";
    QTest::newRow("anywhere, a mobile number") << "8-924" << true << "%8-924%";
    // The second character of the text as typed decides, before the blanks are trimmed.
    QTest::newRow("a leading blank hides the mobile dash") << " 8-924" << false << "%) 8-924%";
    // Here the second typed character is the dash itself, so the mobile shape is chosen, and
    // trimming then leaves "-5". In the row above, the second character is the 8, so the same
    // leading blank leads to the other shape.
    QTest::newRow("a dash second after a blank makes it mobile") << " -5" << false << "-5%";
    // There is no second character to look at, so the choice must cope with a text of length one
    // and fall to the city shape.
    QTest::newRow("one character") << "5" << false << "%) 5%";
    // An empty pattern stands for no telephone condition. A bare "%%" would instead demand that a
    // telephone be stored, dropping firms without one.
    QTest::newRow("blanks only give no condition") << "   " << false << "";
    QTest::newRow("wildcards stay wildcards") << "5_%7" << true << "%5_%7%";
}

void TestFirmSearch::phonePatterns()
{
    QFETCH(QString, typed);
    QFETCH(bool, anywhere);
    QFETCH(QString, pattern);
    QCOMPARE(phonePattern(typed, anywhere), pattern);
}

void TestFirmSearch::statementShapes()
{
    // The statement is compared as exact text, blanks included. Conditions end with a blank and
    // the tail begins with one, so two blanks before ORDER BY are expected.
    const QString head = QStringLiteral("SELECT DISTINCT (FIRM.ID),FIRM.NAME, FIRM.HTML_BOOL FROM FIRM LEFT OUTER JOIN "
                                        "ADDRESS ON (FIRM.ID = ADDRESS.FIRM_ID) ");
    // Only the name is ordered, so the statement leaves the order of firms with equal names to the
    // way the engine reads the tables. That is why the row tests compare order under different
    // keys and indexes.
    const QString tail = QStringLiteral(" ORDER BY FIRM.NAME ASC");

    // A rubric alone: the rubric joins, the id condition, the rubric bound as an integer.
    SearchStatement s = buildSearchStatement(Fields().rubric(7));
    // With no name given, WHERE opens with (FIRM.ID <> 0), which gives the rubric's AND something
    // to follow. The rubric joins are inner ones, so firms without an address in a rubric drop
    // out, unlike with the outer joins used for street and telephone.
    QCOMPARE(s.sql, head +
                        "INNER JOIN ADDRESS_ACTIVITY ON (Address.ID=ADDRESS_ACTIVITY.address_id) INNER JOIN ACTIVITY ON "
                        "(ADDRESS_ACTIVITY.activity_id=ACTIVITY.id) WHERE (FIRM.ID <> 0) AND (ACTIVITY.id = :ACTIVITY_ID) " +
                        tail);
    QCOMPARE(s.parameters.size(), size_t(1));
    QCOMPARE(std::get<qint64>(s.parameters[0].second), qint64(7));

    // Name anywhere: every other condition applies to the name branch and to the note branch.
    s = buildSearchStatement(Fields().name(QStringLiteral(" аб'в ")).street(3).house(QStringLiteral(" 12А ")).office(
        QStringLiteral("ОФ")).phone(QStringLiteral("52"), false));
    // AND binds tighter than OR, so the conditions must be written out in both branches; given
    // once at the end they would restrict the note branch alone. The placeholders are named, so
    // although each of them stands twice in the text it is bound once.
    const QString conds = QStringLiteral("AND (Street.id = :STREET_ID) AND (Address.BUILDING_NUMBER = :BUILDING_NUMBER) "
                                         "AND (Address.BUILDING_CHAR = :BUILDING_CHAR) AND (Address.Office = :OFFICE) "
                                         "AND (Phone.name like :PHONE) ");
    QCOMPARE(s.sql, head +
                        "LEFT OUTER JOIN NOTE ON (FIRM.NOTE_ID=NOTE.ID) LEFT OUTER JOIN Street ON (Address.Street_ID=Street.id) "
                        "LEFT OUTER JOIN Phone ON (Address.ID=Phone.address_id) WHERE (FIRM.NAME LIKE :FIRM_NAME) " +
                        conds + "OR (NOTE.NAME LIKE :FIRM_NOTE) " + conds + tail);
    // Names, values and their order are flattened into one list for a single comparison. The
    // alternative is tested first because std::get throws when the variant holds the other type.
    QStringList bound;
    for (const auto& [name, value] : s.parameters)
        bound << name + QLatin1Char('=') +
                     (std::holds_alternative<qint64>(value) ? QString::number(std::get<qint64>(value)) : std::get<QString>(value));
    // Upper-cased name with the quote as typed; house letter and office in lower case, Cyrillic included.
    QCOMPARE(bound, QStringList({"FIRM_NAME=%АБ'В%", "FIRM_NOTE=%АБ'В%", "STREET_ID=3", "BUILDING_NUMBER=12",
                                 "BUILDING_CHAR=а", "OFFICE=оф", "PHONE=%) 52%"}));

    // By first letters: the name branch alone, the name followed by "%".
    s = buildSearchStatement(Fields().name(QStringLiteral("ab"), false));
    // The NOTE join stays although no condition reads it now. A note id stored twice, such as 11,
    // then yields two joined rows for one firm, and DISTINCT folds them back into one.
    QCOMPARE(s.sql, head + "LEFT OUTER JOIN NOTE ON (FIRM.NOTE_ID=NOTE.ID) WHERE (FIRM.NAME LIKE :FIRM_NAME) " + tail);
    QCOMPARE(std::get<QString>(s.parameters.at(0).second), QStringLiteral("AB%"));
}

void TestFirmSearch::sameRowsAsTheStatement_data()
{
    QTest::addColumn<SearchFields>("fields");
    QTest::addColumn<QList<qint32>>("expected"); // on every schema; {-1}: only compared with the statement
    // No firm has the id -1, so this list cannot be mistaken for a real result. An empty list
    // could not serve as the mark, because several rows expect exactly that.
    const QList<qint32> any{-1};
    QTest::newRow("name anywhere, firm names and notes") << SearchFields(Fields().name("АПТЕКА")) << any;
    QTest::newRow("name typed in lower case") << SearchFields(Fields().name("аптека")) << any;
    QTest::newRow("name only in a note") << SearchFields(Fields().name("КРУГЛ")) << QList<qint32>{1};
    QTest::newRow("name in the second note row of an id") << SearchFields(Fields().name("второй")) << any;
    QTest::newRow("name by first letters") << SearchFields(Fields().name("АП", false)) << any;
    QTest::newRow("first letters ignore the notes") << SearchFields(Fields().name("ДОСТАВКА", false)) << any;
    // The quote reaches the database in a bound value, so it needs no doubling here, unlike in the
    // INSERT text. It matches the single quote stored in the name of firm 8.
    QTest::newRow("name with a quote") << SearchFields(Fields().name("Д'АР")) << QList<qint32>{8};
    QTest::newRow("name with a wildcard") << SearchFields(Fields().name("А_ТЕКА")) << any;
    QTest::newRow("one Latin letter anywhere") << SearchFields(Fields().name("a")) << any;
    QTest::newRow("street of city 1") << SearchFields(Fields().street(1)) << any;
    QTest::newRow("street in two cities") << SearchFields(Fields().street(2)) << any;
    QTest::newRow("street no address names") << SearchFields(Fields().street(5)) << QList<qint32>{};
    QTest::newRow("street that does not exist") << SearchFields(Fields().street(77)) << QList<qint32>{};
    QTest::newRow("house number") << SearchFields(Fields().house("12")) << any;
    QTest::newRow("house number with leading zero") << SearchFields(Fields().house("012")) << any;
    QTest::newRow("house 12А finds the lower-case letter") << SearchFields(Fields().house("12А")) << any;
    QTest::newRow("house 12a with a Latin letter") << SearchFields(Fields().house("12a")) << any;
    QTest::newRow("house 12/1") << SearchFields(Fields().house("12/1")) << QList<qint32>{3};
    // The split gives no number and the letters "А12", bound as "а12". Address 103 of firm 7 has
    // that letter part and a NULL number, so it is found only if an empty number part adds no
    // condition; comparing NULL with anything would lose it.
    QTest::newRow("house А12") << SearchFields(Fields().house("А12")) << QList<qint32>{7};
    QTest::newRow("office") << SearchFields(Fields().office("5")) << any;
    QTest::newRow("office with Cyrillic letters") << SearchFields(Fields().office("ОФ1")) << QList<qint32>{2};
    QTest::newRow("office with a Latin letter") << SearchFields(Fields().office("a")) << any;
    QTest::newRow("telephone by first digits after an area code") << SearchFields(Fields().phone("52-07", false)) << any;
    QTest::newRow("telephone mobile by first digits") << SearchFields(Fields().phone("8-924", false)) << any;
    QTest::newRow("telephone anywhere") << SearchFields(Fields().phone("52-07")) << any;
    QTest::newRow("telephone with a wildcard") << SearchFields(Fields().phone("52_07")) << any;
    // The text as typed decides the pattern; the blanks are trimmed only from the digits searched.
    QTest::newRow("telephone with a leading blank hides the mobile dash")
        << SearchFields(Fields().phone(" 8-924", false)) << QList<qint32>{};
    QTest::newRow("telephone with a leading blank after an area code")
        << SearchFields(Fields().phone(" 52-07", false)) << any;
    QTest::newRow("telephone with a leading blank anywhere") << SearchFields(Fields().phone(" 52-07")) << any;
    // Firm 1 is reached through addresses 100 and 101, and firm 11 through address 111 linked
    // twice. The fast route therefore has to drop repeats both across addresses and within the
    // links of one address.
    QTest::newRow("rubric: a firm with two addresses in it once") << SearchFields(Fields().rubric(1)) << any;
    QTest::newRow("rubric without firms") << SearchFields(Fields().rubric(4)) << QList<qint32>{};
    QTest::newRow("rubric that does not exist") << SearchFields(Fields().rubric(77)) << QList<qint32>{};
    QTest::newRow("name and telephone anywhere: name or note branch")
        << SearchFields(Fields().name("АПТЕКА").phone("52-07")) << any;
    // The name matches only note 12, which belongs to firm 5, whose address 106 has the telephone
    // "(4212) 52-07-00". A match here shows that the telephone condition is applied in the note
    // branch too.
    QTest::newRow("note branch with the telephone condition")
        << SearchFields(Fields().name("ТЕЛЕФОН").phone("52-07")) << QList<qint32>{5};
    QTest::newRow("name and telephone by first letters and digits")
        << SearchFields(Fields().name("АП", false).phone("52", false)) << any;
    QTest::newRow("street and house on one address") << SearchFields(Fields().street(1).house("12а")) << any;
    // All conditions must hold for one and the same address. House 12/1 is address 102 on street
    // 1, and the addresses on street 2 have other letters, so nothing may be returned.
    QTest::newRow("street and house on different addresses")
        << SearchFields(Fields().street(2).house("12/1")) << QList<qint32>{};
    QTest::newRow("name, street, house, rubric")
        << SearchFields(Fields().name("АПТ").street(1).house("12").rubric(1)) << any;
    QTest::newRow("every field") << SearchFields(Fields().name("АПТЕКА").street(1).house("12А").office("5").phone(
                                                       "52-07", false).rubric(1))
                                 << any;
    QTest::newRow("rubric and telephone") << SearchFields(Fields().rubric(2).phone("52")) << any;
}

void TestFirmSearch::sameRowsAsTheStatement()
{
    QFETCH(SearchFields, fields);
    QFETCH(QList<qint32>, expected);
    for (const Schema schema : {Schema::Plain, Schema::Indexed, Schema::TextColumns}) {
        // Declared first in the loop so that it is destroyed last: the search, the directory and
        // the database go before the folder is deleted with the file in it. Each schema gets a
        // fresh folder and file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Data.dat"));
        QVERIFY(test::writeDatabase(path, tables(schema) + rows()));
        Database db(path);
        const auto directory = FirmDirectory::load(db);
        const auto search = FirmSearch::load(path, directory);
        QVERIFY(search->exact());
        const std::vector<quint32> writtenRows = runSearchAsWritten(db, *directory, fields);
        const std::vector<quint32> fastRows = search->search(fields, db);
        const QList<qint32> written = idsOf(*directory, writtenRows), fast = idsOf(*directory, fastRows);
        // The whole of both lists and the schema go into the message, since a comparison of lists
        // by QCOMPARE would report just the first difference, which says little when the order is
        // wrong.
        QVERIFY2(fast == written, qPrintable(schemaName(schema) + QStringLiteral(": fast ") + joined(fast) +
                                             QStringLiteral(", as written ") + joined(written)));
        if (expected != QList<qint32>{-1})
            QCOMPARE(fast, expected);
    }
}

// Address ids with gaps and a repeated id (where the table's key allows one), addresses without a firm
// or of a firm the list lacks, telephones with letters, longer than a packed one, of an address that does
// not exist or holding '%', links to no address.
QStringList sparseRows()
{
    // Address 10 belongs to firm 2 and address 40 to firm 1, so reading by address and reading by
    // firm give the two АПТЕКА firms in opposite orders. Telephone and link rows for address 55
    // have no address to lead to, and address 90 leads to firm 77, which does not exist; both must
    // vanish without disturbing their neighbours.
    return {
        QStringLiteral("INSERT INTO FIRM (ID, NAME, HTML_BOOL, NOTE_ID) VALUES "
                       "(1, 'АПТЕКА', 'False', 0), (2, 'АПТЕКА', 'False', 0), (3, 'БАНК', 'False', 0), "
                       "(4, 'ВОСТОК', 'False', 0), (5, 'ЗАПАД', 'False', 0)"),
        QStringLiteral("INSERT INTO STREET (ID, NAME) VALUES (1, 'Ленина'), (2, 'Мира')"),
        QStringLiteral("INSERT INTO ACTIVITY (ID, NAME, PARENT_ID) VALUES (1, 'Аптеки', 0), (2, 'Банки', 0)"),
        QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, CITY_ID) VALUES "
                       "(10, 2, 1, 12, NULL, NULL, 1), (40, 1, 2, 12, NULL, '5', 1), (41, NULL, 1, 12, NULL, NULL, 1), "
                       "(70, 3, 1, 7, NULL, NULL, 1), (90, 77, 1, 12, NULL, NULL, 1), (1000, 4, 2, 3, NULL, NULL, 1), "
                       "(1001, 5, 1, 12, NULL, NULL, 1)"),
        QStringLiteral("INSERT INTO Phone (ADDRESS_ID, NAME) VALUES (10, '(4212) 52-07-39'), (40, 'доб. 52-07'), "
                       "(70, '(4212) 52-07-40, 52-07-41'), (1000, '52%07'), (1000, '8-924-111-2233'), "
                       "(55, '(4212) 52-07-00'), (1001, '+7 924 520 7000'), (90, '(4212) 52-07-39')"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (1001, 1), (10, 1), (55, 1), "
                       "(40, 1), (70, 2), (1000, 2), (90, 2), (41, 1)"),
    };
}

void TestFirmSearch::sameRowsWithSparseKeys_data()
{
    QTest::addColumn<SearchFields>("fields");
    QTest::addColumn<QList<qint32>>("expected");
    // The firms named АПТЕКА come as 1, 2 here, in firm order, although their addresses 40 and 10
    // stand the other way round in the table.
    QTest::newRow("telephone anywhere") << SearchFields(Fields().phone("52-07")) << QList<qint32>{1, 2, 3};
    QTest::newRow("telephone by first digits") << SearchFields(Fields().phone("52", false)) << QList<qint32>{2, 3};
    QTest::newRow("mobile by first digits") << SearchFields(Fields().phone("8-924", false)) << QList<qint32>{4};
    QTest::newRow("telephone with a wildcard inside") << SearchFields(Fields().phone("52%41")) << QList<qint32>{3};
    QTest::newRow("telephone with a blank and a plus") << SearchFields(Fields().phone("924 520")) << QList<qint32>{5};
    QTest::newRow("telephone with a letter") << SearchFields(Fields().phone("доб")) << QList<qint32>{1};
    // The links name addresses 1001, 10, 55, 40, that is firms 5, 2, none, 1. Ordering by name
    // moves ЗАПАД (5) to the end and leaves the two АПТЕКА in link order, 2 before 1, the reverse
    // of the telephone search above.
    QTest::newRow("rubric in link order") << SearchFields(Fields().rubric(1)) << QList<qint32>{2, 1, 5};
    QTest::newRow("rubric and street") << SearchFields(Fields().rubric(1).street(1)) << QList<qint32>{2, 5};
    QTest::newRow("rubric and telephone") << SearchFields(Fields().rubric(2).phone("52")) << QList<qint32>{3, 4};
    QTest::newRow("street and house") << SearchFields(Fields().street(1).house("12")) << QList<qint32>{2, 5};
    QTest::newRow("office") << SearchFields(Fields().office("5")) << QList<qint32>{1};
}

void TestFirmSearch::sameRowsWithSparseKeys()
{
    QFETCH(SearchFields, fields);
    QFETCH(QList<qint32>, expected);
    for (const Schema schema : {Schema::Plain, Schema::Indexed}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Data.dat"));
        QStringList data = sparseRows();
        // Without the table's key an id may name two addresses: one of firm 5 on another street.
        if (schema == Schema::Plain)
            data << QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, CITY_ID) VALUES "
                                   "(1001, 3, 2, 12, 1)");
        QVERIFY(test::writeDatabase(path, tables(schema) + data));
        Database db(path);
        const auto directory = FirmDirectory::load(db);
        const auto search = FirmSearch::load(path, directory);
        QVERIFY(search->exact());
        const QList<qint32> written = idsOf(*directory, runSearchAsWritten(db, *directory, fields));
        const QList<qint32> fast = idsOf(*directory, search->search(fields, db));
        QVERIFY2(fast == written, qPrintable(schemaName(schema) + QStringLiteral(": fast ") + joined(fast) +
                                             QStringLiteral(", as written ") + joined(written)));
        // The plain tables hold a second address 1001, of firm 3, so the link from 1001 to rubric
        // 1 reaches firm 3 as well and the list {2, 1, 5} no longer fits. The hand-written ids
        // therefore apply only where the key keeps ids unique; the plain schema is checked against
        // the statement alone.
        if (schema == Schema::Indexed)
            QVERIFY2(fast == expected, qPrintable(joined(fast)));
    }
}

void TestFirmSearch::packedValues()
{
    // Widths that make values straddle two words, and one that widens as larger values come.
    for (const int width : {1, 3, 7, 13, 31, 33, 63, 64}) {
        search::PackedInts packed(width);
        std::vector<quint64> values;
        for (quint64 i = 0; i < 200; ++i) {
            // Shifting a 64-bit value by 64 is undefined in C++, so the full width needs its own
            // mask.
            const quint64 max = width == 64 ? ~quint64(0) : (quint64(1) << width) - 1;
            // The unsigned product wraps around, which is well defined, and gives values that use
            // high and low bits alike. Small consecutive numbers would leave the upper bits of the
            // wide widths untested.
            values.push_back((i * 0x9E3779B97F4A7C15ull) & max);
            packed.push_back(values.back());
        }
        // Reading starts only after all 200 values are in, so a later push that spoils the bits of
        // an earlier value is noticed.
        for (size_t i = 0; i < values.size(); ++i)
            QCOMPARE(packed[i], values[i]);
    }
    // Built without a width, this one must widen as it is filled: 5 needs 3 bits, 300 needs 9,
    // 70000 needs 17 and 1 << 40 needs 41, the final width. The values read back below were stored
    // before or at a widening, so they show that repacking keeps earlier entries.
    search::PackedInts growing;
    for (quint64 v : {0ull, 1ull, 5ull, 300ull, 2ull, 70000ull, 1ull << 40})
        growing.append(v);
    QCOMPARE(growing.width(), 41);
    QCOMPARE(growing.size(), size_t(7));
    QCOMPARE(growing[3], quint64(300));
    QCOMPARE(growing[5], quint64(70000));
    QCOMPARE(growing[6], quint64(1) << 40);
}

// Patterns are bytes in Windows-1251, like the telephones they are tried on. They cover a run tied
// to the start, to the end, to both or to neither, the edge lengths, and letters, whose case rules
// must be those of likeMatch whatever they are.
void TestFirmSearch::packedTelephonesMatchAsLike_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("anywhere") << QByteArray("%52-07%");
    QTest::newRow("after an area code") << QByteArray("%) 52%");
    QTest::newRow("from the start") << QByteArray("8-9%");
    QTest::newRow("whole text") << QByteArray("52-07-39");
    QTest::newRow("at the end") << QByteArray("%39");
    QTest::newRow("one digit anywhere") << QByteArray("%2%");
    QTest::newRow("one wildcard") << QByteArray("%5_-0%");
    QTest::newRow("wildcards at both ends of the run") << QByteArray("%_2-0_%");
    QTest::newRow("only wildcards") << QByteArray("%___%");
    QTest::newRow("exactly three characters") << QByteArray("___");
    QTest::newRow("anything") << QByteArray("%");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("a Latin letter in another case") << QByteArray("%EXT%");
    QTest::newRow("Cyrillic letters as stored") << QByteArray("%\xe4\xee\xe1%");
    QTest::newRow("Cyrillic letters in another case") << QByteArray("%\xc4\xce\xc1%");
    QTest::newRow("a '%' inside") << QByteArray("%52%39%");
    QTest::newRow("longer than any telephone") << QByteArray("%+7(924)111-22-334-5%");
}

void TestFirmSearch::packedTelephonesMatchAsLike()
{
    QFETCH(QByteArray, pattern);
    // "доб. 52-07" in Windows-1251.
    const QList<QByteArray> phones{"", "5", "39", "52-07-39", "(4212) 52-07-39", "(4212) 30-52-07", "8-924-111-2233",
                                   "8-902-52-07", "+7(924)111-22-33", "52-07-3", " 52-07", "22-07", "39-52-07", "ext. 12",
                                   "\xe4\xee\xe1. 52-07"};
    // The calls have an order: encode every telephone first, then finish, and only then pack the
    // pairs that encode returned and build matchers. The pairs are kept in the order of the
    // telephones so that index k means the same text in both lists.
    search::PhoneCodes codes;
    std::vector<std::pair<quint32, quint64>> encoded;
    for (const QByteArray& phone : phones) {
        const auto code = codes.encode(phone);
        QVERIFY(code);
        encoded.push_back(*code);
    }
    // This text has 17 characters, while "+7(924)111-22-33" with 16 is accepted. A telephone that
    // does not fit gives no value instead of a shortened one, which could match wrongly.
    QVERIFY(!codes.encode("12345678901234567")); // more digits than a packed value holds
    codes.finish();
    const search::PhoneCodes::Matcher matcher(codes, pattern);
    for (size_t k = 0; k < encoded.size(); ++k) {
        const quint64 packed = codes.pack(encoded[k].first, encoded[k].second);
        QCOMPARE(codes.text(packed), phones[static_cast<int>(k)]);
        if (matcher.usable())
            QVERIFY2(matcher.matches(packed) == likeMatch(pattern, phones[static_cast<int>(k)]),
                     phones[static_cast<int>(k)].constData());
    }
    // A matcher is usable exactly when no '%' stands between the first and last characters:
    // "%52%39%" leaves "52%39" and is refused. For "%" the length passed to mid is -1, which means
    // the rest of the text, here nothing, and for the empty pattern the start lies past the end;
    // both count as usable.
    QCOMPARE(matcher.usable(), !pattern.mid(1, pattern.size() - 2).contains('%'));
}

void TestFirmSearch::pickLists()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.dat"));
    QVERIFY(test::writeDatabase(path, tables(Schema::Plain) + rows()));
    Database db(path);
    const SearchLists lists = readSearchLists(db);

    // The expected list starts with an entry whose text and value are both empty. Street 2 gives
    // two entries with the same value, since addresses 101 and 109 are in city 1 and 105 is in
    // city 2. "пер. Тихий" comes last because the order puts capitals before small letters.
    QStringList streets;
    for (const PickEntry& e : lists.streets)
        streets << e.text + QLatin1Char('=') + e.value;
    // By the name shown: "ул." gone in any case and the blanks it leaves trimmed, so "ул. Ленина" reads and
    // sorts as Ленина; other cities named; street 2 once per city; the street no address names is not offered.
    QCOMPARE(streets, QStringList({"=", "Ленина=1", "Мира=2", "Мира (Посёлок)=2", "Садовая=4", "пер. Тихий (Посёлок)=3"}));

    QStringList map;
    for (const PickEntry& e : lists.mapStreets)
        map << e.text + QLatin1Char('=') + e.value;
    // Street 3, whose only address is in city 2, is absent here, and street 2 appears once without
    // a city name.
    QCOMPARE(map, QStringList({"=", "Ленина=1", "Мира=2", "Садовая=4"}));
    // The same entries as the map's own read of its street list.
    const std::vector<StreetItem> items = mapStreetItems(db);
    // The pick list has the empty entry in front and the map's list does not, hence the +1 here
    // and in the index below. A failed QCOMPARE leaves the function, so the loop cannot run past
    // the shorter list.
    QCOMPARE(items.size() + 1, lists.mapStreets.size());
    for (size_t i = 0; i < items.size(); ++i)
        QCOMPARE(items[i].name, lists.mapStreets[i + 1].text);

    QStringList rubrics;
    for (const PickEntry& e : lists.rubrics)
        rubrics << e.text + QLatin1Char('=') + e.value;
    // "Пусто" is offered although no address is linked to it, unlike a street without addresses,
    // which is left out.
    QCOMPARE(rubrics, QStringList({"=", "Аптеки=1", "Банки=2", "Кафе=3", "Пусто=4"}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFirmSearch)
#include "tst_firmsearch.moc"
