// The database layer: byte-wise LIKE, collating sequences, reading rules, parameters, errors, another
// connection's locks, and the journal of a write killed part-way.
#include "Fixture.h"
#include "core/Database.h"
#include "core/Like.h"
#include "core/Text.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

using namespace tl;

namespace {

// Fixtures are written with the engine directly: the program's own layer never creates files.
void makeDatabase(const QString& path, const QStringList& statements)
{
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK);
    for (const QString& sql : statements) {
        char* error = nullptr;
        // The statement goes to the engine as single bytes, so Cyrillic letters in its literals
        // are stored one byte each. Outside a BEGIN in the list, a statement is a transaction of
        // its own; a caller with thousands of inserts puts BEGIN and COMMIT around them.
        const int rc = sqlite3_exec(db, toCp1251(sql).constData(), nullptr, nullptr, &error);
        QVERIFY2(rc == SQLITE_OK, error);
    }
    sqlite3_close(db);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a method with a _data partner
// once for each row of that partner. The tests that write to T or C in the shared file delete the
// old rows first, so none relies on what an earlier one left.
class TestDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The shared database, made once in initTestCase. A test opens its own connections to it; the
    // tests of a killed write, a missing file, garbage and rowid ranges use files of their own.
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("t.dat"));
        makeDatabase(m_path, {QStringLiteral("CREATE TABLE T (ID integer, NAME text, FLAG text)")});
        // A declaration naming the program's collating sequences needs a connection that has them.
        Database(m_path).execute(QStringLiteral("CREATE TABLE C (A text COLLATE system, B text COLLATE systemnocase)"));
    }

    void like_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        // Letter case is folded for Latin letters alone. The rows with АБВ, ЭЮЯ and yo pin the
        // Cyrillic side of the rule, the two ABC rows the Latin side.
        QTest::newRow("Cyrillic capitals do not find small letters") << "%АБВ%" << "абв" << false;
        QTest::newRow("Cyrillic capitals find capitals inside") << "%АБВ%" << "ХАБВХ" << true;
        QTest::newRow("three other Cyrillic letters are no match") << "%АБВ%" << "ЭЮЯ" << false;
        QTest::newRow("yo is not folded either") << "%Ё%" << "ё" << false;
        QTest::newRow("Latin capitals find small letters") << "%ABC%" << "xabcx" << true;
        QTest::newRow("Latin small letters find capitals") << "%abc%" << "ABC" << true;
        QTest::newRow("underscore is one Cyrillic letter") << "А_В" << "АБВ" << true;
        QTest::newRow("underscore is not two letters") << "А_В" << "АББВ" << false;
        // The inner percent has to take the three letters ЖЖЖ, so a percent is a wildcard in the
        // middle of the pattern as well as at its ends.
        QTest::newRow("percent typed inside the text") << "%А%В%" << "АЖЖЖВ" << true;
        QTest::newRow("empty text between percents matches all") << "%%" << "" << true;
        QTest::newRow("first letters only") << "ЛУ%" << "ЛУЧ" << true;
        QTest::newRow("first letters, not inside") << "ЛУ%" << "ПЛУГ" << false;
        QTest::newRow("single quote") << "%Д'А%" << "КАФЕ \"Д'АРТАНЬЯН\"" << true;
        // The pattern asks for a blank before АПТЕКА, and the text starts with the word itself.
        // Trimming the pattern would turn this into a match.
        QTest::newRow("blanks are part of the pattern") << "% АПТЕКА %" << "АПТЕКА №1" << false;
        // From the first letter АА fits and then Б meets the third А. The matcher must go back and
        // try from the second letter, where ААБ fits; going on from the point of failure would
        // miss it.
        QTest::newRow("back-tracking after a partial match") << "%ААБ%" << "АААБ" << true;
        QTest::newRow("only underscores: exactly that many letters") << "__" << "АБ" << true;
        QTest::newRow("only underscores: not fewer") << "__" << "А" << false;
        QTest::newRow("only underscores: not more") << "__" << "АБВ" << false;
        // Each underscore takes one letter and the percents take the rest, none included: АБВ has
        // the two letters needed, А has not.
        QTest::newRow("underscores and percents: at least that many") << "%_%_%" << "АБВ" << true;
        QTest::newRow("underscores and percents: not fewer") << "%_%_%" << "А" << false;
        QTest::newRow("empty pattern matches the empty text") << "" << "" << true;
        QTest::newRow("empty pattern matches nothing else") << "" << "А" << false;
    }

    void runFoundWhereverItLies_data()
    {
        // The patterns have one shape: a percent, a run without a percent inside, a percent.
        // isRun() must hold for them, and findRun is tried on runs from 1 to 19 bytes.
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain bytes") << "%ТОРГ%";
        QTest::newRow("one byte") << "%'%";
        QTest::newRow("underscore between two letters") << "%Т_Р%";
        QTest::newRow("Latin letter between two others") << "%ЪaЪ%";
        QTest::newRow("one letter between Latin ones") << "%x_Жy%";
        QTest::newRow("long run") << "%КАФЕ \"Д'АРТАНЬЯН\" 1%";
    }
    void runFoundWhereverItLies()
    {
        // The run put at every place of texts long and short, among near misses (its first and last
        // letter where they would be, the rest wrong): findRun gives the first start a plain matcher sees.
        QFETCH(QString, pattern);
        const LikePattern like(toCp1251(pattern));
        QVERIFY(like.isRun());
        // Drops the outer percents: "%Т_Р%" leaves the three bytes Т_Р. An underscore stays in the
        // run, where the plain matcher still takes it as a wildcard.
        const QByteArray run = toCp1251(pattern.mid(1, pattern.size() - 2));
        // The plain matcher gets capital A and X while the run put into the text is lowered, so
        // its answer depends on Latin folding just as the run search does.
        const QByteArray runPattern = QByteArray(run).replace('a', 'A').replace('x', 'X');
        // A near miss is as long as the run. For Т_Р it is Т#Р, which the underscore does match,
        // and for a run of one byte it is the run itself. That is why the expected place is worked
        // out by the plain matcher and not taken to be at.
        QByteArray miss = QByteArray(run.size(), '#');
        miss.front() = run.front();
        miss.back() = run.back();
        for (int length = 0; length <= 80; ++length) {
            // An at of -1 stands for the text with no run put in, so near misses alone are
            // searched too. The bound keeps the run inside the text.
            for (int at = -1; at + run.size() <= length; ++at) {
                QByteArray text;
                // A near miss goes in at steps 3, 10, 17 and so on, and q at the others. A miss
                // adds several bytes in one step, so the text outgrows length and is cut back
                // below: with a run of 4 and a length of 10, three q, four bytes of miss and six q
                // make 13 bytes, cut to 10.
                for (int i = 0; i < length; ++i)
                    text.append(i % 7 == 3 ? miss.left(std::min<qsizetype>(miss.size(), length - i)) : QByteArray(1, 'q'));
                text.truncate(length);
                if (at >= 0)
                    text.replace(at, run.size(), run.toLower());
                // The first start at or after from of the run, by the plain matcher.
                const auto firstFrom = [&](qsizetype from) {
                    // The bound lets the matcher see slices of the run's full length only, and a
                    // from too near the end gives -1 without a comparison.
                    for (qsizetype s = from; s + run.size() <= text.size(); ++s) {
                        if (likeMatch(runPattern, text.mid(s, run.size())))
                            return s;
                    }
                    return qsizetype(-1);
                };
                const qsizetype expected = firstFrom(0);
                QCOMPARE(like.findRun(text, 0), expected);
                QCOMPARE(like.matches(text), expected >= 0);
                // The second search starts one byte past the hit, not past the whole run, so a hit
                // overlapping the first is found as well. For a one-byte text that is the run
                // itself, from equals the text's length and the answer must be -1.
                if (expected >= 0)
                    QCOMPARE(like.findRun(text, expected + 1), firstFrom(expected + 1));
            }
        }
    }

    // One row is put to three callers: the prepared LikePattern, the free likeMatch and the SQL
    // operator. They must agree, or a search would give other rows depending on the way it was
    // run.
    void like()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(LikePattern(toCp1251(pattern)).matches(toCp1251(text)), match);
        QCOMPARE(likeMatch(toCp1251(pattern), toCp1251(text)), match);

        // The same through SQL: the connection's like() replaces the engine's UTF-8 one.
        Database db(m_path, Database::Access::ReadOnly);
        // The engine hands the operands of X LIKE Y to like() with the pattern first. Both are
        // bound here, so quotes in a row's text need no doubling.
        auto st = db.prepare(QStringLiteral("SELECT :TEXT LIKE :PATTERN"));
        st.bind(":TEXT", text).bind(":PATTERN", pattern);
        QVERIFY(st.next());
        QCOMPARE(st.integer(0) != 0, match);
    }

    void likeEscapeAndNull()
    {
        Database db(m_path, Database::Access::ReadOnly);
        // With ESCAPE the engine calls like() with a third argument. The percent after ! is then a
        // plain character, so '100!%' fits 100% and not 1000. A NULL on either side must give
        // NULL, not 0.
        auto st = db.prepare(QStringLiteral("SELECT '100%' LIKE '100!%' ESCAPE '!', '1000' LIKE '100!%' ESCAPE '!', "
                                            "NULL LIKE '%', 'x' LIKE NULL"));
        QVERIFY(st.next());
        QCOMPARE(st.integer(0), 1);
        QCOMPARE(st.integer(1), 0);
        QVERIFY(st.isNull(2));
        QVERIFY(st.isNull(3));
    }

    void collatingSequences()
    {
        Database db(m_path);
        db.execute(QStringLiteral("DELETE FROM C"));
        // The column letters differ by alphabet as well as case: the last row has a Latin A in the
        // first column and a Cyrillic А in the second.
        db.execute(QStringLiteral("INSERT INTO C VALUES ('б', 'b'), ('Б', 'B'), ('а', 'а'), ('A', 'А')"));
        // "system": byte order, so all capitals (Latin, then Cyrillic) before small letters.
        QStringList a;
        // Cyrillic capitals have lower byte values than small letters in the code page: A is 0x41,
        // Б 0xC1, а 0xE0 and б 0xE1, which is the order expected below.
        for (auto st = db.prepare(QStringLiteral("SELECT A FROM C ORDER BY A")); st.next();)
            a << st.text(0);
        QCOMPARE(a, (QStringList{"A", "Б", "а", "б"}));
        // "systemnocase": Latin letters folded, Cyrillic ones not.
        auto eq = db.prepare(QStringLiteral("SELECT count(*) FROM C WHERE B = 'b'"));
        QVERIFY(eq.next());
        QCOMPARE(eq.integer(0), 2);
        auto cyr = db.prepare(QStringLiteral("SELECT count(*) FROM C WHERE B = 'а'"));
        QVERIFY(cyr.next());
        QCOMPARE(cyr.integer(0), 1);
    }

    void readingRules_data()
    {
        // The rules the rows pin: text is true if it spells True in any of the letter cases tried,
        // a number if it is not zero. Text that is no number reads as 0, and NULL reads as false,
        // 0 and the empty text.
        QTest::addColumn<QString>("stored"); // SQL literal
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<QString>("text");
        QTest::newRow("True") << "'True'" << true << qint64(0) << "True";
        QTest::newRow("true in small letters") << "'true'" << true << qint64(0) << "true";
        QTest::newRow("FALSE in capitals") << "'FALSE'" << false << qint64(0) << "FALSE";
        QTest::newRow("number one") << "1" << true << qint64(1) << "1";
        QTest::newRow("negative number") << "-3" << true << qint64(-3) << "-3";
        QTest::newRow("zero") << "0" << false << qint64(0) << "0";
        QTest::newRow("empty text") << "''" << false << qint64(0) << "";
        QTest::newRow("NULL") << "NULL" << false << qint64(0) << "";
        QTest::newRow("other text") << "'Да'" << false << qint64(0) << "Да";
    }
    void readingRules()
    {
        QFETCH(QString, stored);
        QFETCH(bool, boolean);
        QFETCH(qint64, integer);
        QFETCH(QString, text);
        Database db(m_path, Database::Access::ReadOnly);
        // The literal is put into the statement instead of being bound, because its SQL type is
        // what is tested: 'True', 1 and NULL must reach the reader as text, number and NULL.
        auto st = db.prepare(QStringLiteral("SELECT %1").arg(stored));
        QVERIFY(st.next());
        QCOMPARE(st.boolean(0), boolean);
        QCOMPARE(st.integer(0), integer);
        QCOMPARE(st.text(0), text);
    }

    void textIsCutToItsLengthAndStoredAsSingleBytes()
    {
        Database db(m_path);
        db.execute(QStringLiteral("DELETE FROM T"));
        const QString longName = QString(110, QChar(0x0416)); // 110 × "Ж"
        auto insert = db.prepare(QStringLiteral("INSERT INTO T (ID, NAME, FLAG) VALUES (:ID_FIRM, :FIRM_NAME, 'True')"));
        insert.bind(":ID_FIRM", 7).bind(":FIRM_NAME", longName);
        QCOMPARE(insert.run(), 1);

        // length() of a text counts characters, of a blob bytes. The cast is what makes the 110
        // below a proof of one byte per letter.
        auto read = db.prepare(QStringLiteral("SELECT NAME, length(CAST(NAME AS BLOB)) FROM T WHERE NAME LIKE 'ЖЖ%'"));
        QVERIFY(read.next());
        // The second argument of text() is the longest length to give back. The cut is made on
        // reading: the row still holds the 110 letters, as the next check shows.
        QCOMPARE(read.text(0, 100), QString(100, QChar(0x0416)));
        QCOMPARE(read.text(0), longName);
        QCOMPARE(read.integer(1), 110); // one byte per letter in the file
    }

    void boundQuoteIsText()
    {
        Database db(m_path);
        db.execute(QStringLiteral("DELETE FROM T"));
        auto insert = db.prepare(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, :FIRM_NAME)"));
        // Pasted into the statement, this value would close the literal and run a second
        // statement. Bound, it is stored as it stands, found again by equality, and the table is
        // still there.
        insert.bind(":FIRM_NAME", QStringLiteral("Д'АРТАНЬЯН'); DROP TABLE T; --"));
        insert.run();
        auto read = db.prepare(QStringLiteral("SELECT NAME FROM T WHERE NAME = :FIRM_NAME"));
        read.bind(":FIRM_NAME", QStringLiteral("Д'АРТАНЬЯН'); DROP TABLE T; --"));
        QVERIFY(read.next());
        // The table was created as T and is asked for as t, so the answer must not depend on
        // letter case.
        QVERIFY(db.tableExists(QStringLiteral("t")));
    }

    // What an error means, beyond its message: busy after the time-out, read-only, or neither.
    void errorKinds()
    {
        Database readOnly(m_path, Database::Access::ReadOnly);
        QVERIFY(readOnly.isReadOnly());
        try {
            readOnly.execute(QStringLiteral("DELETE FROM T"));
            QFAIL("a read-only connection wrote");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ReadOnly);
        }

        Database db(m_path);
        QVERIFY(!db.isReadOnly());
        // Keeps the test short: the lock is held until the ROLLBACK below, so the read waits out
        // the whole time-out before it fails.
        db.setBusyTimeout(std::chrono::milliseconds(100));
        Database other(m_path);
        other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            // Preparing a statement may already read the schema and meet the lock, so both calls
            // stand inside the try.
            db.prepare(QStringLiteral("SELECT count(*) FROM T")).next();
            QFAIL("read through an exclusive lock");
        } catch (const DatabaseError& e) {
            QVERIFY(e.busy());
            // The engine may report an extended code with details in the higher bits; the low byte
            // is the primary one.
            QCOMPARE(e.code() & 0xff, SQLITE_BUSY);
        }
        // The lock has to go first, or the next statement could fail as busy instead of for its
        // missing table.
        other.execute(QStringLiteral("ROLLBACK"));
        try {
            db.prepare(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        } catch (const DatabaseError& e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::Other);
        }
    }

    // A connection waits out another's write lock for the busy time-out: a deferred reader for the
    // writer's commit, and an immediate transaction for the writer's whole transaction.
    void anotherConnectionsLockIsWaitedFor_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("a reader waits for an exclusive lock") << "EXCLUSIVE";
        QTest::newRow("a writer waits for an immediate transaction") << "IMMEDIATE";
    }
    void anotherConnectionsLockIsWaitedFor()
    {
        QFETCH(QString, lock);
        // Sets no busy time-out, so the one a Database starts with must outlast the 300 ms for
        // which the lock is held.
        Database db(m_path);
        db.execute(QStringLiteral("DELETE FROM T"));
        Database other(m_path);
        other.execute(QStringLiteral("BEGIN %1").arg(lock));
        other.execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
        // The thread alone uses the other connection from here until it is joined, while this
        // thread waits for the lock on db.
        std::thread release([&] {
            QThread::msleep(300);
            other.execute(QStringLiteral("COMMIT"));
        });
        qint64 rows = -1;
        QVERIFY_THROWS_NO_EXCEPTION([&] {
            // An immediate transaction still lets others read the old rows. A transaction that
            // began with a read lock would count 0 there; the 1 checked below needs the write lock
            // to be taken before the count.
            Transaction t(db);
            auto count = db.prepare(QStringLiteral("SELECT count(*) FROM T"));
            count.next();
            rows = count.integer(0);
            // The count has been stepped to its row but not to its end. The reset closes the read
            // before the insert and the commit.
            count.reset();
            db.execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
            t.commit();
        }());
        // Joined ahead of the comparisons: a failing one returns from the method, and destroying a
        // thread that is still joinable ends the program.
        release.join();
        QCOMPARE(rows, 1); // read after the other's commit, under this transaction's own lock
        auto count = db.prepare(QStringLiteral("SELECT count(*) FROM T"));
        QVERIFY(count.next());
        QCOMPARE(count.integer(0), 2);
    }

    void aTransactionNotCommittedIsRolledBack()
    {
        Database db(m_path);
        db.execute(QStringLiteral("DELETE FROM T"));
        {
            // The inner block ends without commit(), so leaving it destroys the Transaction, which
            // must undo the insert and leave the connection outside a transaction.
            Transaction t(db);
            db.execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
        }
        QVERIFY(!db.inTransaction());
        auto count = db.prepare(QStringLiteral("SELECT count(*) FROM T"));
        QVERIFY(count.next());
        QCOMPARE(count.integer(0), 0);
    }

    // A write killed part-way leaves a journal: a read-only connection cannot play it back and says
    // so; a read-write one plays it back on opening, and the old rows are read.
    void aKilledWritesJournal()
    {
        const QString path = m_dir.filePath(QStringLiteral("killed.dat"));
        // BEGIN and COMMIT make the 3000 inserts one transaction, which spares a journal and a
        // sync for each row.
        QStringList sql{QStringLiteral("CREATE TABLE T (ID integer, NAME text)"), QStringLiteral("BEGIN")};
        for (int i = 1; i <= 3000; ++i)
            sql << QStringLiteral("INSERT INTO T VALUES (%1, '%2')")
                       .arg(i)
                       .arg(QString(60, QLatin1Char('a')));
        sql << QStringLiteral("COMMIT");
        makeDatabase(path, sql);
        // The update changes both columns, so a row left half-way shows either as an ID above
        // 1000000 or as the new name.
        QVERIFY(test::killMidWrite(path, "UPDATE T SET NAME = 'changed', ID = ID + 1000000"));
        // The read-only attempt has to come first: once a read-write connection has played the
        // journal back, there is nothing left to refuse.
        try {
            Database readOnly(path, Database::Access::ReadOnly);
            QFAIL("a read-only connection read past a hot journal");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::JournalNotRolledBack);
        }
        Database db(path);
        // A comparison gives 1 or 0 in SQL, so the sum counts the changed rows. The count of 3000,
        // the highest ID of 3000 and the sum of 0 together mean the old state is back.
        auto st = db.prepare(QStringLiteral("SELECT count(*), max(ID), sum(NAME = 'changed') FROM T"));
        QVERIFY(st.next());
        QCOMPARE(st.integer(0), 3000);
        QCOMPARE(st.integer(1), 3000);
        QCOMPARE(st.integer(2), 0);
    }

    void failuresAreDatabaseErrors()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing.dat"));
        // The braces matter: Database(missing) as a statement would declare a variable named
        // missing instead of opening the file.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database{missing});
        QVERIFY(!QFile::exists(missing)); // never created

        const QString garbage = m_dir.filePath(QStringLiteral("garbage.dat"));
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        // SQLite puts off reading a file until it is first used. The error is expected from the
        // constructor, so the constructor must touch the contents itself.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database{garbage});

        Database db(m_path);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.prepare(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")));
        auto st = db.prepare(QStringLiteral("SELECT :ID_FIRM"));
        // A parameter name the statement does not have is an error and not passed over, so a
        // misspelt name cannot leave a parameter silently NULL.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, st.bind(":ID_ADDRESS", 1));
    }

    // The range is found at the ends of the table's tree: the engine runs a handful of its steps
    // however many rows the table holds, where a statement taking min() and max() at once visits all.
    void rowidRangeReadsOnlyTheEnds()
    {
        const QString path = m_dir.filePath(QStringLiteral("range.dat"));
        // The rowids run from 1 * 3 - 7 = -4 to 50000 * 3 - 7 = 149993, plus one row just above
        // the lowest 64-bit value. Gaps and negative numbers show that the range is not taken from
        // a row count or from zero.
        makeDatabase(path, {QStringLiteral("CREATE TABLE EMPTY (ID integer)"), QStringLiteral("CREATE TABLE T (ID integer)"),
                            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                                           "INSERT INTO T (rowid, ID) SELECT i * 3 - 7, i FROM n"),
                            QStringLiteral("INSERT INTO T (rowid, ID) VALUES (-9223372036854775807, 0)")});
        Database db(path, Database::Access::ReadOnly);
        QCOMPARE(db.rowidRange(QStringLiteral("EMPTY")), std::nullopt);

        int steps = 0;
        // Called after each instruction of the engine's virtual machine, the handler counts it and
        // returns 0, as another value would interrupt the statement. It is set after the query on
        // EMPTY, so T alone is counted.
        sqlite3_progress_handler(
            db.handle(), 1, [](void* count) { return ++*static_cast<int*>(count), 0; }, &steps);
        const auto range = db.rowidRange(QStringLiteral("T"));
        // Taken off again because it holds the address of a local variable.
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        QVERIFY(range);
        QCOMPARE(range->first, Q_INT64_C(-9223372036854775807));
        QCOMPARE(range->second, Q_INT64_C(149993));
        // Visiting the 50001 rows would take at least one step for each, far beyond this limit.
        QVERIFY2(steps < 1000, qPrintable(QString::number(steps)));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
