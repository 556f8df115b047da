// The comparison of two editions, the bookmarks it touches, the stored log, the window's filter, and the
// comparison run by the update apply (a damaged old database must not stop the update).
#include "changes/ChangeLogStore.h"
#include "changes/EditionChanges.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"

#include "Fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace tl;

namespace {

// Two firms that stay as they are, in every edition of these tests.
const QStringList kBase = {
    QStringLiteral("INSERT INTO CITY VALUES (1, 'Телмар'), (2, 'Пригород')"),
    QStringLiteral("INSERT INTO STREET VALUES (1, 'ул. Ленина'), (2, 'пр. Мира')"),
    QStringLiteral("INSERT INTO ACTIVITY VALUES (10, 'Аптеки', 0), (11, 'Клиники', 0)"),
    QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'Аптека Здоровье'), (2, 'Клиника Мед')"),
    QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, CITY_ID) "
                   "VALUES (100, 1, 1, 5, '', '', 1), (200, 2, 2, 12, 'а', '3', 1)"),
    QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (100, 10, 'False'), (200, 11, 'False')"),
    QStringLiteral("INSERT INTO Phone VALUES (100, '22-33-44', 0), (200, '55-66-77', 0), (200, '55-66-78', 0)"),
    QStringLiteral("INSERT INTO EMAIL VALUES (2, 'med@clinic.ru')"),
    QStringLiteral("INSERT INTO WWW VALUES (2, 'clinic.ru')"),
};

// Firm 3 as the old edition has it.
const QStringList kFirm3 = {
    QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (3, 'Бюро Переводов')"),
    QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, BUILDING_CHAR, OFFICE, CITY_ID) "
                   "VALUES (300, 3, 1, 7, 'б', '', 1)"),
    QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (300, 10, 'False')"),
    QStringLiteral("INSERT INTO Phone VALUES (300, '11-11-11', 0)"),
    QStringLiteral("INSERT INTO EMAIL VALUES (3, 'buro@mail.ru')"),
    QStringLiteral("INSERT INTO WWW VALUES (3, 'buro.ru')"),
};

// Joins the parts of one edition in the order they must run: the CREATE statements, then the two
// firms of kBase, then the test's own rows.
QStringList directory(const QStringList& rows)
{
    QStringList all = test::firmTables() + test::cardTables();
    // No test in this file puts a row into the two banner tables; they exist empty in both
    // editions.
    all << QStringLiteral("CREATE TABLE Banners_Tab (BANNER_NAME integer, ADDRESS_ID integer, ACTIVITY_ID integer, "
                          "BANNER_PRIORITY integer, COUNTER integer, COUNTER1 integer, COUNTER2 integer)")
        << QStringLiteral("CREATE TABLE Banners_Main_Tab (ID integer, Image blob, Last text)");
    // The test's rows come last, so an UPDATE or DELETE among them can reach rows of kBase, such
    // as the telephones of address 200.
    return all + kBase + rows;
}

// Firm 3 with one statement of its rows replaced (matched by its first words) or removed.
QStringList firm3With(const QString& startingWith, const QString& replacement)
{
    // Works on a copy of kFirm3 and keeps its order, so statements a test appends afterwards find
    // firm 3's rows already inserted.
    QStringList rows;
    for (const QString& row : kFirm3)
        rows << (row.startsWith(startingWith) ? replacement : row);
    // An empty replacement leaves an empty string in the list, and that compares equal to
    // QString(), so the row is dropped here and never reaches the database as a statement.
    rows.removeAll(QString());
    return rows;
}

// Joins the keys in the order the comparison lists them, so an expected "address,phone" checks the
// order of the changes as well as their presence.
QString fields(const FirmChange& firm)
{
    QStringList keys;
    for (const FieldChange& c : firm.changes)
        keys << fieldKey(c.field);
    return keys.join(QLatin1Char(','));
}

// Puts a whole section of the log into one string that a data row can spell out. A firm with
// changes gives "3:address,phone", one without gives just "9", and two firms give "3:phone
// 4:phone", in the section's own order.
QString ids(const std::vector<FirmChange>& firms)
{
    QStringList out;
    for (const FirmChange& firm : firms)
        out << QString::number(firm.id) + (firm.changes.empty() ? QString() : QLatin1Char(':') + fields(firm));
    return out.join(QLatin1Char(' '));
}

// Packs a database file as the single entry Data_Update.dat, the form in which the apply tests
// hand over an update. An archive already at that path is replaced, and false means that no
// complete archive was written.
bool writeArchive(const QString& zipPath, const QString& databasePath)
{
    QFile db(databasePath);
    if (!db.open(QIODevice::ReadOnly))
        return false;
    // The zip source below points into these bytes without copying them (its last argument is 0).
    // libzip reads them as late as zip_close, so they have to live until the function returns.
    const QByteArray bytes = db.readAll();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), bytes.size(), 0);
    // After a successful add the archive owns the source and frees it. Only when the add fails
    // does the source still belong to this function, hence the zip_source_free in this branch
    // alone.
    if (zip_file_add(archive, "Data_Update.dat", source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    // Nothing is written to disk before zip_close, so its result is the one that tells whether the
    // archive exists.
    return zip_close(archive) == 0;
}

} // namespace

// Builds each edition as a real database file, lets compareEditions or the update apply work on
// the files, and checks the resulting log in the short notation of ids(). Qt Test runs all methods
// and data rows on one object, so m_dir and m_files are shared by them; the apply tests add a
// program folder of their own.
class TestEditionChanges : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the files made in m_dir and is never reset, so no test meets a file left by an
    // earlier one. The User files of the bookmark test draw from the same counter.
    int m_files = 0;

    // A new database file made of the rows.
    QString database(const QStringList& rows)
    {
        // The counter goes up before it is used: the first file is db1.dat, the next db2.dat. A
        // failed write still uses up its number, and the caller gets an empty path.
        const QString path = m_dir.filePath(QStringLiteral("db%1.dat").arg(++m_files));
        if (!test::writeDatabase(path, directory(rows)))
            return {};
        return path;
    }

private Q_SLOTS:
    // Each row gives only the new edition; the old one is always kBase with firm 3. The three
    // other columns are the sections of the log as ids() writes them, with an empty string for a
    // section without firms.
    void compare_data()
    {
        QTest::addColumn<QStringList>("newRows");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("changed");

        // The opening bracket belongs to the prefix: without it firm3With would also match the
        // INSERT INTO ADDRESS_ACTIVITY row and replace both.
        const QString address = QStringLiteral("INSERT INTO ADDRESS (");
        QTest::newRow("same edition twice: nothing changed") << kFirm3 << "" << "" << "";
        // Firm 3 also had an e-mail and a site in the old edition, yet a closed firm is expected
        // to carry its address and telephone only.
        QTest::newRow("closed firm, its last address and telephone kept") << QStringList() << "" << "3:address,phone" << "";
        // A new firm is listed without field changes, so it appears as a bare "9" even though it
        // has an address and a rubric.
        QTest::newRow("new firm beside firm 3")
            << kFirm3 + QStringList{QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (9, 'Новая Фирма')"),
                                    QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, CITY_ID) VALUES (900, 9, 2, 1)"),
                                    QStringLiteral("INSERT INTO ADDRESS_ACTIVITY VALUES (900, 11, 'False')")}
            << "9" << "" << "";
        // The UPDATE runs after firm 3's telephone was inserted under 300 and takes it along to
        // 301. Without it the firm would lose its telephone and the row would expect
        // "3:address,phone".
        QTest::newRow("moved to another street; its telephone stays on the address")
            << firm3With(address, QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, "
                                                 "BUILDING_CHAR, OFFICE, CITY_ID) VALUES (301, 3, 2, 7, 'б', '', 1)"))
                   + QStringList{QStringLiteral("UPDATE Phone SET ADDRESS_ID = 301 WHERE ADDRESS_ID = 300")}
            << "" << "" << "3:address";
        // Street 7 has the same name as street 1, and address 555 repeats the text of address 300.
        // Telephone and rubric follow to the new id, so only ids differ, and ids alone must not
        // count as a change.
        QTest::newRow("new address id and street id, same address text: unchanged")
            << QStringList{QStringLiteral("INSERT INTO STREET VALUES (7, 'ул. Ленина')")}
                   + firm3With(address, QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, "
                                                       "BUILDING_CHAR, OFFICE, CITY_ID) VALUES (555, 3, 7, 7, 'б', '', 1)"))
                   + QStringList{QStringLiteral("UPDATE Phone SET ADDRESS_ID = 555 WHERE ADDRESS_ID = 300"),
                                 QStringLiteral("UPDATE ADDRESS_ACTIVITY SET ADDRESS_ID = 555 WHERE ADDRESS_ID = 300")}
            << "" << "" << "";
        QTest::newRow("re-numbered telephone")
            << firm3With(QStringLiteral("INSERT INTO Phone"), QStringLiteral("INSERT INTO Phone VALUES (300, '51-11-11', 0)"))
            << "" << "" << "3:phone";
        QTest::newRow("renamed, same id")
            << firm3With(QStringLiteral("INSERT INTO FIRM"), QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (3, 'Бюро Лингва')"))
            << "" << "" << "3:name";
        // The site's value is matched with its SQL quotes, so just the WWW row is rewritten.
        // replaceInStrings changes the list in place and returns it.
        QTest::newRow("e-mail and site changed")
            << firm3With(QStringLiteral("INSERT INTO EMAIL"), QStringLiteral("INSERT INTO EMAIL VALUES (3, 'lingva@mail.ru')"))
                   .replaceInStrings(QStringLiteral("'buro.ru'"), QStringLiteral("'lingva.ru'"))
            << "" << "" << "3:email,site";
        // The telephones of address 200 come from kBase, so they are deleted and inserted again
        // the other way round. The stored order differs while the set of numbers is the same.
        QTest::newRow("telephones stored in another order: unchanged")
            << QStringList{QStringLiteral("DELETE FROM Phone WHERE ADDRESS_ID = 200"),
                           QStringLiteral("INSERT INTO Phone VALUES (200, '55-66-78', 0), (200, '55-66-77', 0)")}
                   + kFirm3
            << "" << "" << "";
        // The old edition holds 11-11-11 once and the new one twice. Comparing sets of distinct
        // numbers would miss this, so repeats have to be kept.
        QTest::newRow("a second telephone of the same number counts")
            << kFirm3 + QStringList{QStringLiteral("INSERT INTO Phone VALUES (300, '11-11-11', 0)")} << "" << "" << "3:phone";
    }

    // Writes both editions as separate files, compares them, and checks all three sections, so a
    // change filed under the wrong heading fails too.
    void compare()
    {
        QFETCH(QStringList, newRows);
        QFETCH(QString, added);
        QFETCH(QString, closed);
        QFETCH(QString, changed);
        const QString before = database(kFirm3);
        const QString after = database(newRows);
        QVERIFY(!before.isEmpty() && !after.isEmpty());
        const ChangeLog log = compareEditions(before, after);
        QCOMPARE(ids(log.added), added);
        QCOMPARE(ids(log.closed), closed);
        QCOMPARE(ids(log.changed), changed);
        // The digests must be equal exactly when all three sections are empty. The row with new
        // address and street ids thus also proves that the digest does not depend on ids, and
        // every row with a change proves that it notices that change.
        QCOMPARE(log.oldDigest == log.newDigest, added.isEmpty() && closed.isEmpty() && changed.isEmpty());
    }

    void telephoneOfAnAddressIdTwoFirmsShare()
    {
        // Address id 300 is firm 3's and firm 4's: its telephone is both firms', in each edition.
        const QStringList shared = {
            QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (4, 'Фирма Четыре')"),
            QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, CITY_ID) VALUES (300, 4, 2, 2, 1)")};
        const QString before = database(kFirm3 + shared);
        const QString after = database(
            firm3With(QStringLiteral("INSERT INTO Phone"), QStringLiteral("INSERT INTO Phone VALUES (300, '51-11-11', 0)"))
            + shared);
        const ChangeLog log = compareEditions(before, after);
        // Only one Phone row differs between the editions, but it hangs on the shared id 300, so
        // the change has to be reported for both firms.
        QCOMPARE(ids(log.changed), QStringLiteral("3:phone 4:phone"));
        // The last entry is firm 4, which has no telephone row inserted for it alone; its old and
        // new values can only come from the shared address.
        QCOMPARE(log.changed.back().changes.front().oldValue, QStringLiteral("11-11-11"));
        QCOMPARE(log.changed.back().changes.front().newValue, QStringLiteral("51-11-11"));
    }

    void changedValuesAreReadable()
    {
        QStringList rows = firm3With(QStringLiteral("INSERT INTO FIRM"),
                                     QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (3, 'Бюро Лингва')"));
        // Address 301 is added beside 300, which stays, so the new value has to list two
        // addresses. It lies in city 2, unlike the other addresses of these tests.
        rows << QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, OFFICE, CITY_ID) "
                               "VALUES (301, 3, 2, 1, '12', 2)");
        const ChangeLog log = compareEditions(database(kFirm3), database(rows));
        QCOMPARE(log.changed.size(), size_t(1));
        const FirmChange& firm = log.changed.front();
        // The log names the firm as the new edition does; the former name is found only in the old
        // value of the name change.
        QCOMPARE(firm.name, QStringLiteral("Бюро Лингва"));
        QCOMPARE(firm.rubric, QStringLiteral("Аптеки"));
        QCOMPARE(firm.changes.size(), size_t(2));
        QCOMPARE(firm.changes[0].oldValue, QStringLiteral("Бюро Переводов"));
        QCOMPARE(firm.changes[1].oldValue, QStringLiteral("ул. Ленина 7б"));
        // The city is written for "Пригород" but not for "Телмар", building number 7 and letter
        // "б" join to "7б", and several addresses are separated by "; ". Address 301 stands before
        // 300, so the order is not that of the ids.
        QCOMPARE(firm.changes[1].newValue, QStringLiteral("Пригород, пр. Мира 1, оф. 12; ул. Ленина 7б"));
    }

    void bookmarkedFirmsInEveryState()
    {
        // Firm 1 closes, 2 changes a telephone, 3 moves and is renamed, 4 only opens a second address.
        const QString before = database(kFirm3 + QStringList{
            QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (4, 'Фирма Четыре')"),
            QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, CITY_ID) VALUES (400, 4, 1, 1, 1)")});
        // The bookmark lists below hold all four firms, so each kind of outcome, including no
        // message at all, can be seen in one comparison.
        QStringList rows = firm3With(QStringLiteral("INSERT INTO FIRM"),
                                     QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (3, 'Бюро Лингва')"));
        // The fragment is the start of firm 3's address values, where 7 is the building number. It
        // becomes 9 under the same address id, so a move must be found from the text.
        rows.replaceInStrings(QStringLiteral("(300, 3, 1, 7,"), QStringLiteral("(300, 3, 1, 9,"));
        // Only the FIRM row of firm 1 is deleted; its address and telephone rows stay behind in
        // the new edition. The missing FIRM row is enough to make it a closed firm.
        rows << QStringLiteral("DELETE FROM FIRM WHERE ID = 1")
             << QStringLiteral("UPDATE Phone SET NAME = '95-66-77' WHERE NAME = '55-66-77'")
             << QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (4, 'Фирма Четыре')")
             << QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID, STREET_ID, BUILDING_NUMBER, CITY_ID) VALUES "
                               "(400, 4, 1, 1, 1), (401, 4, 2, 2, 1)");
        const ChangeLog log = compareEditions(before, database(rows));

        const QString user = m_dir.filePath(QStringLiteral("User%1.dat").arg(++m_files));
        QVERIFY(test::writeDatabase(user, {
            QStringLiteral("CREATE TABLE Favore_tab (ID integer, NAME text)"),
            QStringLiteral("CREATE TABLE Favore_firms (FIRM_ID integer, Favore_ID integer)"),
            QStringLiteral("INSERT INTO Favore_tab VALUES (0, 'По умолчанию'), (1, 'Поставщики')"),
            QStringLiteral("INSERT INTO Favore_firms VALUES (1, 0), (2, 0), (3, 1), (4, 1), (1, 1), (3, 1)"),
        }));
        Database userDb(user);
        QStringList seen;
        // Flattens each change to list/firm/kind/name/old>new, so one comparison checks the
        // values, the order and the number of messages.
        for (const BookmarkChange& c : bookmarkChanges(log, userDb))
            seen << QStringLiteral("%1/%2/%3/%4/%5>%6").arg(c.list).arg(c.id).arg(changeKindKey(c.kind), c.name,
                                                                                c.oldValue, c.newValue);
        // Firm 1 is in both lists and is reported in each; firm 3 is stored twice in list 1, yet
        // each of its two changes appears once. Firm 4 gives nothing, because it kept its old
        // address. The changed telephone 95-66-77 follows 55-66-78, so numbers are listed sorted
        // and not as stored.
        const QStringList expected = {
            QStringLiteral("По умолчанию/1/closed/Аптека Здоровье/ул. Ленина 5; 22-33-44>"),
            QStringLiteral("По умолчанию/2/phone/Клиника Мед/55-66-77; 55-66-78>55-66-78; 95-66-77"),
            QStringLiteral("Поставщики/1/closed/Аптека Здоровье/ул. Ленина 5; 22-33-44>"),
            QStringLiteral("Поставщики/3/name/Бюро Лингва/Бюро Переводов>Бюро Лингва"),
            QStringLiteral("Поставщики/3/moved/Бюро Лингва/ул. Ленина 7б>ул. Ленина 9б"),
        };
        QCOMPARE(seen, expected);
    }

    void storedLogReadsBack()
    {
        // An edition made from no further rows holds just the firms of kBase, so firm 3 is the one
        // closed firm.
        ChangeLog log = compareEditions(database(kFirm3), database({}));
        log.edition = QStringLiteral("2026-12-24");
        // Quotes, backslashes and control characters survive the hand-written JSON.
        const QString awkward = QStringLiteral("Кафе \"Д'Артаньян\" \\ \t\x01 конец");
        // The text is put in after the comparison, so the test concerns only writing and reading,
        // whatever the comparison does with such characters.
        log.closed.front().rubric = awkward;
        const QString path = m_dir.filePath(QStringLiteral("ChangeLog.json"));
        // An empty result means the log was written; a failure would return a value.
        QVERIFY(!ChangeLogStore::write(path, log));
        const auto back = ChangeLogStore::read(path);
        QVERIFY(back);
        QCOMPARE(back->edition, log.edition);
        QCOMPARE(ids(back->closed), QStringLiteral("3:address,phone"));
        QCOMPARE(back->closed.front().changes.front().oldValue, QStringLiteral("ул. Ленина 7б"));
        QCOMPARE(back->newDigest, log.newDigest);
        QCOMPARE(back->closed.front().rubric, awkward);
    }

    void malformedLogIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ChangeLogProblem>("problem");
        QTest::newRow("not JSON") << QByteArray("{\"new\": [") << ChangeLogProblem::NotJson;
        // This is valid JSON, so it gets past the parser and is refused because the top level is
        // not an object.
        QTest::newRow("an array") << QByteArray("[]") << ChangeLogProblem::NotObject;
        // 1e12 is a proper JSON number but exceeds 2147483647, the largest 32-bit integer. It has
        // to be refused, since cutting it down could yield the id of another firm.
        QTest::newRow("id out of range") << QByteArray(R"({"new":[{"id":1e12,"name":"x"}],"closed":[],"changed":[]})")
                                         << ChangeLogProblem::Malformed;
        QTest::newRow("unknown field")
            << QByteArray(R"({"new":[],"closed":[],"changed":[{"id":1,"changes":[{"field":"x"}]}]})")
            << ChangeLogProblem::Malformed;
    }

    void malformedLogIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ChangeLogProblem, problem);
        Problem<ChangeLogProblem> why;
        QVERIFY(!ChangeLogStore::fromJson(bytes, &why));
        QCOMPARE(int(why.kind), int(problem));
        // The parser's reason is kept for the message.
        QCOMPARE(why.detail.isEmpty(), problem != ChangeLogProblem::NotJson);
    }

    void anUnreadableLogSaysWhy()
    {
        Problem<ChangeLogProblem> why;
        // A missing file is reported as Unreadable and not as bad JSON. The reason only has to be
        // present; its wording is not compared.
        QVERIFY(!ChangeLogStore::read(m_dir.filePath(QStringLiteral("no such log.json")), &why));
        QCOMPARE(int(why.kind), int(ChangeLogProblem::Unreadable));
        QVERIFY(!why.detail.isEmpty());
    }

    // The cases follow SQLite's LIKE with the typed text between two percent signs: Latin letters
    // match in either case, Cyrillic ones only as typed, and "_" stands for any one character, so
    // "А_тека" finds "Аптека".
    void filterMatchesAsTheNameSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty text: every name") << "" << "Аптека" << true;
        QTest::newRow("blank text: every name") << "  " << "Аптека" << true;
        QTest::newRow("part of the name") << "тек" << "Аптека" << true;
        QTest::newRow("Cyrillic letter case counts") << "АПТ" << "Аптека" << false;
        QTest::newRow("Latin letter case folded") << "med" << "MEDIC" << true;
        QTest::newRow("typed underscore stays a wildcard") << "А_тека" << "Аптека" << true;
        QTest::newRow("not in the name") << "клиника" << "Аптека" << false;
    }

    void filterMatchesAsTheNameSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(ChangeFilter(typed).matches(name), matches);
    }

    void applyRecordsTheChanges_data()
    {
        QTest::addColumn<bool>("damagedOld");
        QTest::newRow("sound old database: the log lists the closed firm") << false;
        QTest::newRow("damaged old database: the update still applies, the log says why") << true;
    }

    // Runs the real apply in a folder of its own, going from an edition with firm 3 to one
    // without, and then checks the result, the archive and the stored log.
    void applyRecordsTheChanges()
    {
        QFETCH(bool, damagedOld);
        QTemporaryDir folderDir;
        const ProgramFolder folder(folderDir.path());
        // The file name is appended directly, so folder.path() has to end with a separator.
        const QString data = folder.path() + QStringLiteral("Data.dat");
        QVERIFY(QFile::copy(database(kFirm3), data));
        if (damagedOld) {
            // The schema page stays sound, so the file still opens and can be replaced; every table's
            // pages after it are overwritten, so reading any firm fails.
            QFile file(data);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            // More than 8192 bytes guarantees that over 4096 bytes follow the first page and get
            // damaged.
            QVERIFY(size > 8192);
            QVERIFY(file.seek(4096));
            // The filler has exactly the length of what it replaces, so the file keeps its size
            // and fails by its content, not by being cut short.
            file.write(QByteArray(size - 4096, '\x5a'));
        }
        QVERIFY(QFile::copy(database({}), folder.path() + QStringLiteral("User.dat")));
        const QString update = database({});
        QVERIFY(writeArchive(folder.path() + QStringLiteral("Data_Update.zip"), update));

        const UpdateApplyResult result = applyPendingUpdate(folder, {}, updateComparisonFor(folder));
        // The message may be evaluated even when the check passes, so it looks into the problem
        // only if there is one.
        QVERIFY2(!result.problem, qPrintable(result.problem ? result.problem->detail : QString()));
        QVERIFY(result.databaseReplaced);
        // A failed comparison is reported in its own list, apart from result.problem, which stays
        // empty because the update itself succeeded.
        QCOMPARE(result.comparisonProblems.isEmpty(), !damagedOld);
        if (damagedOld) {
            QCOMPARE(result.comparisonProblems.size(), 1);
            QCOMPARE(result.comparisonProblems.first().kind, ComparisonProblem::NotCompared);
        }
        // The archive must be gone after a successful apply, or the next start would apply it
        // again.
        QVERIFY(!QFile::exists(folder.path() + QStringLiteral("Data_Update.zip")));

        // A log is written in both cases. After a failed comparison it carries the reason in its
        // problem text and lists no closed firm, so a reader can tell "not compared" from "nothing
        // changed".
        const auto log = ChangeLogStore::read(ChangeLogStore::pathFor(folder));
        QVERIFY(log);
        QCOMPARE(log->edition, QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(log->problem.isEmpty(), !damagedOld);
        QCOMPARE(ids(log->closed), damagedOld ? QString() : QStringLiteral("3:address,phone"));
    }

    void applyRunAgainAfterAKillKeepsTheLog()
    {
        // A start killed after the rename and before the archive is removed applies the archive again,
        // over a Data.dat that is already the new edition.
        QTemporaryDir folderDir;
        const ProgramFolder folder(folderDir.path());
        QVERIFY(QFile::copy(database(kFirm3), folder.path() + QStringLiteral("Data.dat")));
        QVERIFY(QFile::copy(database({}), folder.path() + QStringLiteral("User.dat")));
        const QString update = database({});
        const QString archive = folder.path() + QStringLiteral("Data_Update.zip");
        QVERIFY(writeArchive(archive, update));
        QVERIFY(applyPendingUpdate(folder, {}, updateComparisonFor(folder)).databaseReplaced);
        // The first apply removed the archive, so it is written again to recreate the state after
        // such a kill: new Data.dat in place, archive still there.
        QVERIFY(writeArchive(archive, update));
        // This time the new edition is compared with itself and no difference can be found.
        // Storing that result would wipe out the log of the first run, which the last check
        // expects to find intact.
        const UpdateApplyResult again = applyPendingUpdate(folder, {}, updateComparisonFor(folder));
        QVERIFY(again.databaseReplaced);
        QCOMPARE(again.comparisonProblems, QList<Problem<ComparisonProblem>>());
        const auto log = ChangeLogStore::read(ChangeLogStore::pathFor(folder));
        QVERIFY(log);
        QCOMPARE(ids(log->closed), QStringLiteral("3:address,phone"));
    }

    void aThrowingComparisonDoesNotStopTheApply()
    {
        QTemporaryDir folderDir;
        const ProgramFolder folder(folderDir.path());
        QVERIFY(QFile::copy(database(kFirm3), folder.path() + QStringLiteral("Data.dat")));
        QVERIFY(writeArchive(folder.path() + QStringLiteral("Data_Update.zip"), database({})));
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void and not fit the comparison callback. This folder has no User.dat either.
        const UpdateApplyResult result = applyPendingUpdate(
            folder, {}, [](const QString&, const QString&) -> QList<Problem<ComparisonProblem>> {
                throw std::runtime_error("boom");
            });
        QVERIFY(result.databaseReplaced);
        // The exception is turned into a problem of kind Failed with its what() text as the
        // detail, distinct from NotCompared, which the damaged database gives.
        QCOMPARE(result.comparisonProblems,
                 (QList<Problem<ComparisonProblem>>{{ComparisonProblem::Failed, QStringLiteral("boom")}}));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEditionChanges)
#include "tst_editionchanges.moc"
