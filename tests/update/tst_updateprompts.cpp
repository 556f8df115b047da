// The update announcements: reading Set as a date, when a row is due, what the first showing shows
// for each combination of the two rows, the REMEMBER writes (into SETTINGS, or into the user's choices
// file where the database cannot be written), and the two web addresses.
#include "Fixture.h"

#include "core/Database.h"
#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "update/UpdatePrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include <unistd.h>

using namespace tl;

namespace {

// Every due check below is given this fixed moment, so the results do not depend on the day the
// tests run. 01.03.2009 and 10.03.2009 lie before it, 31.12.2099 after it.
const QDateTime kNow(QDate(2009, 3, 15), QTime(12, 30, 0));

// A SETTINGS row: its NAME, REMEMBER and Set; a null name leaves the row out.
struct Row {
    const char* name;
    const char* remember;
    const char* set;
};

// Returns the statements that make the table, one INSERT for each row; an empty list gives a table
// with no rows. Values go between single quotes unescaped, so none may hold a quote. NAME and
// REMEMBER are read as Latin-1 and Set as UTF-8, so of the three only Set may hold letters beyond
// Latin-1.
QStringList settingsTable(const QList<Row>& rows)
{
    // Set is an SQL keyword, so the column name has to stand in double quotes.
    QStringList sql{QStringLiteral("CREATE TABLE SETTINGS (NAME text, REMEMBER text, \"Set\" text)")};
    for (const Row& r : rows)
        sql << QStringLiteral("INSERT INTO SETTINGS VALUES ('%1', '%2', '%3')")
                   .arg(QLatin1String(r.name), QLatin1String(r.remember), QString::fromUtf8(r.set));
    return sql;
}

// Reads REMEMBER over a separate read-only connection, so it sees what has been committed to the
// file, not what another connection still holds open. The raw bytes are returned, which lets a
// test tell "True" from "true", and "<no row>" tells a missing row from an empty value.
QByteArray storedRemember(const QString& path, const char* name)
{
    Database db(path, Database::Access::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT REMEMBER FROM SETTINGS WHERE NAME = :N"));
    st.bind(":N", QLatin1String(name));
    return st.next() ? st.bytes(0).toByteArray() : QByteArray("<no row>");
}

// How the directory database is reached: written as usual, opened read-only by the engine (an installed
// edition), or on a read-write connection whose writes are refused as read-only (a file or folder the
// user cannot write; a query-only connection gives the same refusal, for root too).
enum class Access { Writable, OpenedReadOnly, WritesRefused };

// Opens the database in one of the three ways. The caller owns the connection and keeps it alive
// for as long as it uses the UpdateSettings made from it.
std::unique_ptr<Database> open(const QString& path, Access access)
{
    auto data = std::make_unique<Database>(
        path, access == Access::OpenedReadOnly ? Database::Access::ReadOnly : Database::Access::ReadWrite);
    if (access == Access::WritesRefused)
        data->execute(QStringLiteral("PRAGMA query_only = ON"));
    return data;
}

// Replaces the file's contents. The folder must exist already, as QFile does not make it; false
// means that the file did not open or that not all bytes were taken.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array, so a caller that must
// tell them apart needs a check of its own.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QTest calls each private slot as a test, and a slot named with _data supplies the rows for the
// slot of the same name without it. The tests share the temporary folder and the counter but no
// database: each takes fresh paths, so none depends on what another has written.
class TestUpdatePrompts : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts database paths and choices paths together and is raised before use, so no number
    // comes twice. A test that first calls announcingDatabase and then choicesFile gets, on a
    // fresh object, Data1.dat and user2/choices.json.
    int m_files = 0;

    // A folder of the user's own that does not exist yet, and the choices file in it.
    QString choicesFile() { return m_dir.filePath(QStringLiteral("user%1/choices.json").arg(++m_files)); }

    // Base_Update due at kNow and not remembered; Prg_Update not due.
    QString announcingDatabase(const char* baseSet = "01.03.2009")
    {
        // Only the Set of Base_Update varies between callers. Prg_Update has to stay in the far
        // future, because a due program row would hide the database prompt these tests look for.
        return database(
            settingsTable({{"Prg_Update", "False", "31.12.2099"}, {"Base_Update", "False", baseSet}}));
    }

    // Writes a new database from the statements and returns its path, or an empty string when that
    // fails. QVERIFY leaves a function with a plain return, so it cannot stand in a helper that
    // returns a value; the check is left to the tests.
    QString database(const QStringList& statements)
    {
        const QString path = m_dir.filePath(QStringLiteral("Data%1.dat").arg(++m_files));
        if (!test::writeDatabase(path, statements))
            return {};
        return path;
    }

private Q_SLOTS:
    // Two written forms are taken, day.month.year and ISO, each with or without a time. The year
    // has four digits and lies from 1900 to 9999; the rows on both sides of 1900 fix the lower
    // end.
    void readsSetAsADate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date

        // A Set without a time means the start of that day, so four different spellings must give
        // this one value.
        const QDateTime march1(QDate(2009, 3, 1), QTime(0, 0));
        QTest::newRow("short date") << "01.03.2009" << march1;
        QTest::newRow("short date with one-digit day and month") << "1.3.2009" << march1;
        QTest::newRow("ISO date") << "2009-03-01" << march1;
        QTest::newRow("blanks around") << " 01.03.2009 " << march1;
        QTest::newRow("short date with hours and minutes")
            << "01.03.2009 13:45" << QDateTime(QDate(2009, 3, 1), QTime(13, 45));
        QTest::newRow("ISO date and time with seconds")
            << "2009-03-01T13:45:10" << QDateTime(QDate(2009, 3, 1), QTime(13, 45, 10));
        QTest::newRow("empty") << "" << QDateTime();
        // A day that does not exist is refused, not carried over into March.
        QTest::newRow("no such day") << "31.02.2009" << QDateTime();
        QTest::newRow("words") << "с марта" << QDateTime();
        QTest::newRow("slashes") << "2009/03/01" << QDateTime();
        // Two digits could mean 1909 or 2009, so the text counts as no date.
        QTest::newRow("two-digit year") << "01.03.09" << QDateTime();
        QTest::newRow("no such hour") << "01.03.2009 25:00" << QDateTime();
        // The whole text must be read: a good date at its start does not make up for what follows
        // it.
        QTest::newRow("date and rubbish") << "01.03.2009 x" << QDateTime();
        QTest::newRow("first year taken") << "01.01.1900" << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        QTest::newRow("last year taken") << "31.12.9999" << QDateTime(QDate(9999, 12, 31), QTime(0, 0));
        QTest::newRow("a year before 1900") << "31.12.1899" << QDateTime();
        QTest::newRow("a negative year") << "01.01.-5000" << QDateTime();
        QTest::newRow("a negative year in ISO form") << "-5000-01-01" << QDateTime();
        QTest::newRow("year zero") << "01.01.0000" << QDateTime();
    }

    void readsSetAsADate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // An invalid expected value stands for an empty optional. The failure message looks into
        // found only when it holds something, since reading an empty optional is undefined.
        const std::optional<QDateTime> found = parseUpdateDate(text);
        if (!expected.isValid()) {
            QVERIFY2(!found, qPrintable(found ? found->toString(Qt::ISODate) : QString()));
            return;
        }
        // Must come before the comparison: on failure it leaves the test, so the line below does
        // not read an empty optional.
        QVERIFY(found);
        QCOMPARE(*found, expected);
    }

    // A row is due when its Set is not later than now, equality included. A missing row or an
    // unreadable Set is not due and also reports a problem, which a row that is merely early does
    // not.
    void dueFromItsMomentOn_data()
    {
        // The problem column: -1 when there is none, else a DueProblem.
        const int none = -1;
        // The column is an int because it has to hold both the enum's values and -1 for no
        // problem.
        const int notADate = int(DueProblem::NotADate);
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("due");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("detail");

        QTest::newRow("equal to now") << true << "15.03.2009 12:30" << true << none << "";
        QTest::newRow("a minute before now") << true << "15.03.2009 12:29" << true << none << "";
        QTest::newRow("a minute after now") << true << "15.03.2009 12:31" << false << none << "";
        // Read as 15.03.2009 00:00, which is twelve and a half hours before kNow, hence due.
        QTest::newRow("today's date: from midnight on") << true << "15.03.2009" << true << none << "";
        QTest::newRow("tomorrow") << true << "16.03.2009" << false << none << "";
        QTest::newRow("the demo city's far future") << true << "31.12.2099" << false << none << "";
        QTest::newRow("no date") << true << "скоро" << false << notADate << "скоро";
        QTest::newRow("empty Set") << true << "" << false << notADate << "";
        // The year limit of parseUpdateDate shows here as NotADate, and the detail carries the Set
        // text unchanged.
        QTest::newRow("a year before any edition")
            << true << "01.01.-5000" << false << notADate << "01.01.-5000";
        QTest::newRow("no row") << false << "" << false << int(DueProblem::NoRow) << "";
    }

    void dueFromItsMomentOn()
    {
        QFETCH(bool, found);
        QFETCH(QString, set);
        QFETCH(bool, due);
        QFETCH(int, problem);
        QFETCH(QString, detail);
        // REMEMBER is false in every row here, because this test is about the date and not about
        // the dialog.
        const DueCheck check = checkDue(UpdateRow{found, set, false}, kNow);
        QCOMPARE(check.due, due);
        // Turns the optional problem into the column's number, with -1 when there is none; the
        // detail is compared only when a problem exists.
        QCOMPARE(check.problem ? int(check.problem->kind) : -1, problem);
        if (check.problem)
            QCOMPARE(check.problem->detail, detail);
    }

    // The program row is judged first. When it is due, its button shows and the database row is
    // not looked at, whether or not the program row is remembered. Otherwise the database row
    // decides. A due row always gives its button here; its dialog comes only when it is not
    // remembered.
    void firstShowingShows_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QList<bool>>("expected"); // buttons and dialogs: program, database
        QTest::addColumn<bool>("databaseLookedAt");

        using L = QList<bool>;
        QTest::newRow("nothing due") << settingsTable({{"Prg_Update", "False", "31.12.2099"},
                                                       {"Base_Update", "False", "31.12.2099"}})
                                     << L{false, false, false, false} << true;
        QTest::newRow("database due: its button and dialog")
            << settingsTable({{"Prg_Update", "False", "31.12.2099"}, {"Base_Update", "False", "01.03.2009"}})
            << L{false, true, false, true} << true;
        QTest::newRow("program due hides the database prompt, due too")
            << settingsTable({{"Prg_Update", "False", "01.03.2009"}, {"Base_Update", "False", "01.03.2009"}})
            << L{true, false, true, false} << false;
        // A remembered program update silences its own dialog but does not let the database prompt
        // through: the button stays, so the program still has precedence.
        QTest::newRow("program due and remembered: button, no dialog, database still not looked at")
            << settingsTable({{"Prg_Update", "True", "01.03.2009"}, {"Base_Update", "False", "01.03.2009"}})
            << L{true, false, false, false} << false;
        // Also shows that REMEMBER is read without regard to letter case and that an ISO date
        // works in the table.
        QTest::newRow("database due and remembered: button, no dialog")
            << settingsTable({{"Prg_Update", "False", "31.12.2099"}, {"Base_Update", "true", "2009-03-01"}})
            << L{false, true, false, false} << true;
        QTest::newRow("program row missing: the database row decides")
            << settingsTable({{"Base_Update", "False", "01.03.2009"}}) << L{false, true, false, true} << true;
        QTest::newRow("program Set no date: the database row decides")
            << settingsTable({{"Prg_Update", "False", "--"}, {"Base_Update", "False", "01.03.2009"}})
            << L{false, true, false, true} << true;
        QTest::newRow("empty table") << settingsTable({}) << L{false, false, false, false} << true;
        // Planning over a database without the table must give an empty plan; an exception would
        // fail the row.
        QTest::newRow("no SETTINGS table") << test::firmTables() << L{false, false, false, false} << true;
    }

    void firstShowingShows()
    {
        QFETCH(QStringList, statements);
        QFETCH(QList<bool>, expected);
        QFETCH(bool, databaseLookedAt);
        const QString path = database(statements);
        QVERIFY(!path.isEmpty());
        Database data(path);
        // Without a choices path the plan rests on SETTINGS alone.
        UpdateSettings settings(data);
        const UpdatePlan plan = planUpdatePrompts(settings, kNow);
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments. The order of the four values must match that of the
        // expected column.
        QCOMPARE(
            (QList<bool>{plan.programButton, plan.databaseButton, plan.programDialog, plan.databaseDialog}),
            expected);
        QCOMPARE(plan.databaseLookedAt, databaseLookedAt);
    }

    void rememberIsWrittenAtOnceAsStoredText()
    {
        const QString path = database(
            settingsTable({{"Prg_Update", "False", "01.03.2009"}, {"Base_Update", "False", "01.03.2009"}}));
        QVERIFY(!path.isEmpty());
        Database data(path);
        UpdateSettings settings(data);

        // Ticks one row and then looks at both, so a write without the NAME condition would show
        // up in Prg_Update.
        settings.setRemember(UpdateKind::Database, true);
        // storedRemember uses a second connection while data is still open, so the write must be
        // committed by the time setRemember returns.
        QCOMPARE(storedRemember(path, "Base_Update"), QByteArray("True"));
        QCOMPARE(storedRemember(path, "Prg_Update"), QByteArray("False"));
        QVERIFY(settings.read(UpdateKind::Database).remember);

        // The row starts as False, so an untick alone would change nothing that could be seen; the
        // tick before it gives the untick something to undo.
        settings.setRemember(UpdateKind::Program, true);
        settings.setRemember(UpdateKind::Program, false);
        QCOMPARE(storedRemember(path, "Prg_Update"), QByteArray("False"));
        QVERIFY(!settings.read(UpdateKind::Program).remember);
    }

    // Both kinds of refusal must end in the same place: the choice goes to the file and SETTINGS
    // keeps its False. Only the writable case changes the table.
    void rememberGoesWhereTheDatabaseAllows_data()
    {
        QTest::addColumn<Access>("access");
        QTest::addColumn<RememberStore>("store");
        QTest::addColumn<QByteArray>("storedAfterTick"); // REMEMBER in SETTINGS once ticked
        QTest::newRow("writable: into SETTINGS, no file")
            << Access::Writable << RememberStore::Settings << QByteArray("True");
        QTest::newRow("opened read-only: into the file, SETTINGS unchanged")
            << Access::OpenedReadOnly << RememberStore::ChoicesFile << QByteArray("False");
        QTest::newRow("read-write connection refused: into the file, SETTINGS unchanged")
            << Access::WritesRefused << RememberStore::ChoicesFile << QByteArray("False");
    }

    void rememberGoesWhereTheDatabaseAllows()
    {
        QFETCH(Access, access);
        QFETCH(RememberStore, store);
        QFETCH(QByteArray, storedAfterTick);
        const QString path = announcingDatabase();
        const QString choices = choicesFile();
        auto data = open(path, access);
        UpdateSettings settings(*data, choices);
        // The dialog must show before the tick, or its absence afterwards would prove nothing.
        QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);

        // setRemember returns the place where it kept the choice, and the next two lines check
        // that answer against the database and the disk.
        QCOMPARE(settings.setRemember(UpdateKind::Database, true), store);
        QCOMPARE(storedRemember(path, "Base_Update"), storedAfterTick);
        // The folder did not exist either, so in the file cases setRemember has to make it, and in
        // the writable case no file may appear.
        QCOMPARE(QFile::exists(choices), store == RememberStore::ChoicesFile);
        {
            // The next start: the button without the dialog.
            auto next = open(path, access);
            // A new connection and a new UpdateSettings stand for a restart: the choice has to
            // come from storage, not from the memory of the first object.
            UpdateSettings again(*next, choices);
            const UpdatePlan plan = planUpdatePrompts(again, kNow);
            QVERIFY(plan.databaseButton);
            QVERIFY(plan.databaseRemember);
            QVERIFY(!plan.databaseDialog);
            QVERIFY(!plan.programRemember);
        }

        // Unticked: the kept choice is "show", not merely absent, so a stored True would not win either.
        QCOMPARE(settings.setRemember(UpdateKind::Database, false), store);
        // In the writable case the stored True has gone back to False; in the other two the table
        // was not changed at any point.
        QCOMPARE(storedRemember(path, "Base_Update"), QByteArray("False"));
        QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);
    }

    void keptChoiceHoldsForItsEditionsSetOnly()
    {
        const QString first = announcingDatabase("01.03.2009");
        const QString choices = choicesFile();
        auto data = open(first, Access::OpenedReadOnly);
        UpdateSettings settings(*data, choices);
        QCOMPARE(settings.setRemember(UpdateKind::Database, true), RememberStore::ChoicesFile);
        // The file is replaced whole, never written in place: a link to the old one keeps the old text.
        const QString link = choices + QStringLiteral(".old");
        // Two hard links share one file. Writing in place would change the text seen through both,
        // while renaming a new file over the choices path leaves this link on the old one. The
        // leading colons are needed because the local variable link hides the function of that
        // name.
        QVERIFY(::link(QFile::encodeName(choices).constData(), QFile::encodeName(link).constData()) == 0);
        const QByteArray before = readFile(link);
        // This second write must carry over the entry already in the file, which the check on the
        // database choice below confirms.
        QCOMPARE(settings.setRemember(UpdateKind::Program, true), RememberStore::ChoicesFile);
        QCOMPARE(readFile(link), before);
        QVERIFY(settings.read(UpdateKind::Program).remember);
        QVERIFY(settings.read(UpdateKind::Database).remember);

        // A new edition announces a new database update (a new Set): shown again; the program row kept
        // its Set, and so its choice.
        const QString second = announcingDatabase("10.03.2009");
        // Base_Update moves from 01.03.2009 to 10.03.2009, both before kNow, so it is due in
        // either edition. What brings the dialog back is that the kept choice names the old Set.
        auto newEdition = open(second, Access::OpenedReadOnly);
        UpdateSettings next(*newEdition, choices);
        const UpdatePlan plan = planUpdatePrompts(next, kNow);
        QVERIFY(plan.databaseDialog);
        QVERIFY(!plan.databaseRemember);
        // The remember flag is filled in even though the program row, set to 31.12.2099, is not
        // due.
        QVERIFY(plan.programRemember);
    }

    void writableDatabaseOverridesAKeptChoice()
    {
        // Data.dat could not be written once and can now (its file mode was changed back).
        const QString path = announcingDatabase();
        const QString choices = choicesFile();
        {
            // The block closes this connection before the writable one is opened, so the two do
            // not overlap.
            auto locked = open(path, Access::WritesRefused);
            UpdateSettings settings(*locked, choices);
            QCOMPARE(settings.setRemember(UpdateKind::Database, true), RememberStore::ChoicesFile);
        }
        auto data = open(path, Access::Writable);
        UpdateSettings settings(*data, choices);
        // SETTINGS still says False here, so the tick can only come from the file: a kept choice
        // counts for a writable database too, as long as nothing newer replaces it.
        QVERIFY(settings.read(UpdateKind::Database).remember);
        // Now the write goes to SETTINGS. The table already held False, so the dialog returning
        // below shows that the older tick in the file no longer counts.
        QCOMPARE(settings.setRemember(UpdateKind::Database, false), RememberStore::Settings);
        QCOMPARE(storedRemember(path, "Base_Update"), QByteArray("False"));
        QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);
    }

    void keptUntickOutweighsAStoredTick()
    {
        // The edition came with REMEMBER True; the user opens the dialog by its button and unticks.
        const QString path = database(
            settingsTable({{"Prg_Update", "False", "31.12.2099"}, {"Base_Update", "True", "01.03.2009"}}));
        auto data = open(path, Access::OpenedReadOnly);
        UpdateSettings settings(*data, choicesFile());
        // Here the stored True hides the dialog, since no choices file exists yet.
        QVERIFY(!planUpdatePrompts(settings, kNow).databaseDialog);
        QCOMPARE(settings.setRemember(UpdateKind::Database, false), RememberStore::ChoicesFile);
        // The table still says True and cannot be changed, so the kept untick has to win over it.
        QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);
    }

    // Each row is something that may stand at the choices path and must be read as no choice at
    // all, not as an error. An entry counts only as an object with Set as text, equal to the row's
    // Set, and REMEMBER as a JSON boolean.
    void damagedOrForeignChoicesFileIsNoChoice_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("Base_Update=True\n");
        // The length is given because the text starts with a zero byte, at which the plain
        // constructor would stop and leave an empty array. It is 3 raw bytes, the brace, and 13
        // for the quoted name: 17.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"Base_Update\"", 17);
        QTest::newRow("cut short") << QByteArray(R"({"Base_Update": {"Set": "01.03.2009", "REMEMBER": tr)");
        QTest::newRow("an array") << QByteArray(R"([{"Set": "01.03.2009", "REMEMBER": true}])");
        QTest::newRow("another program's settings") << QByteArray(R"({"theme": "dark", "remember": true})");
        QTest::newRow("entry not an object") << QByteArray(R"({"Base_Update": true})");
        // REMEMBER is text in SETTINGS but must be a boolean here, so the table's spelling is not
        // accepted.
        QTest::newRow("REMEMBER as text")
            << QByteArray(R"({"Base_Update": {"Set": "01.03.2009", "REMEMBER": "True"}})");
        QTest::newRow("Set as a number")
            << QByteArray(R"({"Base_Update": {"Set": 1032009, "REMEMBER": true}})");
        QTest::newRow("no Set") << QByteArray(R"({"Base_Update": {"REMEMBER": true}})");
        // Well formed throughout; it fails only because the row's Set is 01.03.2009 and the entry
        // names 2008.
        QTest::newRow("kept for another Set")
            << QByteArray(R"({"Base_Update": {"Set": "01.03.2008", "REMEMBER": true}})");
    }

    void damagedOrForeignChoicesFileIsNoChoice()
    {
        QFETCH(QByteArray, contents);
        const QString path = announcingDatabase();
        const QString choices = choicesFile();
        // choicesFile gives a path and makes nothing, so the folder has to be made before the file
        // can be written.
        QVERIFY(QDir().mkpath(QFileInfo(choices).absolutePath()));
        QVERIFY(writeFile(choices, contents));
        auto data = open(path, Access::OpenedReadOnly);
        UpdateSettings settings(*data, choices);
        UpdatePlan plan = planUpdatePrompts(settings, kNow);
        QVERIFY(plan.databaseDialog);
        QVERIFY(!plan.databaseRemember);

        // Ticking replaces it with a file that holds the choice.
        QCOMPARE(settings.setRemember(UpdateKind::Database, true), RememberStore::ChoicesFile);
        // An unreadable file would give a null document, so this also shows that the damaged text
        // is gone and was not added to.
        QVERIFY(QJsonDocument::fromJson(readFile(choices)).isObject());
        plan = planUpdatePrompts(settings, kNow);
        QVERIFY(!plan.databaseDialog);
    }

    // Only a read-only refusal may send the choice to the file, and only when a path was given and
    // the file can be written. In the other cases setRemember throws, so that the user's choice is
    // not lost in silence.
    void refusalsOtherThanReadOnlyAreErrors()
    {
        const QString path = announcingDatabase();

        // Another process's write lock is waited for and then fails: busy is not read-only, and the
        // choice stays the database's.
        {
            const QString choices = choicesFile();
            Database writer(path);
            // IMMEDIATE takes the write lock at once, without a change to the data, so the other
            // connection can still read but not write.
            writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
            Database data(path);
            // Keeps the wait for the lock short; the lock is not released during the call, so the
            // wait must run out.
            data.setBusyTimeout(std::chrono::milliseconds(50));
            UpdateSettings settings(data, choices);
            // The exception is caught by hand because its kind matters too: Busy here, ReadOnly in
            // the next block.
            try {
                settings.setRemember(UpdateKind::Database, true);
                QFAIL("a busy database took the choice");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.kind(), DatabaseError::Kind::Busy);
            }
            // Frees the lock. The missing file checked next shows that the choice was not diverted
            // because of a passing lock.
            writer.execute(QStringLiteral("ROLLBACK"));
            QVERIFY(!QFile::exists(choices));
        }

        // No choices file given: the refusal is the database's, as for any other write.
        {
            Database data(path, Database::Access::ReadOnly);
            UpdateSettings settings(data);
            try {
                settings.setRemember(UpdateKind::Database, true);
                QFAIL("a read-only database took the choice");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.kind(), DatabaseError::Kind::ReadOnly);
            }
        }

        // The choices file cannot be made (a file stands where its folder would be): an error, not a
        // choice that seems kept and is lost.
        {
            const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
            QVERIFY(writeFile(blocker, "x"));
            // The path runs through a regular file, so the folder for it cannot be made.
            const QString choices = blocker + QStringLiteral("/choices.json");
            Database data(path, Database::Access::ReadOnly);
            UpdateSettings settings(data, choices);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.setRemember(UpdateKind::Database, true));
            // After the failed write the plan must be as before: a dialog that stayed away would
            // mean the object took the choice as kept.
            QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);
        }
        // A folder stands where the file goes: the new file cannot take its name.
        {
            const QString choices = choicesFile();
            // Makes a folder named choices.json, so the parent exists and only the last step,
            // giving the new file its name, can fail.
            QVERIFY(QDir().mkpath(choices));
            Database data(path, Database::Access::ReadOnly);
            UpdateSettings settings(data, choices);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.setRemember(UpdateKind::Database, true));
            QVERIFY(planUpdatePrompts(settings, kNow).databaseDialog);
        }
        // Covers all the blocks above, which share this one database.
        QCOMPARE(storedRemember(path, "Base_Update"), QByteArray("False"));
    }

    // An accepted host appears unchanged in the address, apart from bare IPv6, which gains
    // brackets. A refused one gives an empty address rather than a repaired one.
    void publisherHostIsAHostAndAPortOnly_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("archive"); // empty: refused
        const QString path = QStringLiteral("/download/base/rp/Data_Update.zip");
        // Builds the expected address from the part between the scheme and the path, so each
        // accepted row states only how its host should look there.
        const auto at = [&](const char* authority) {
            return QStringLiteral("https://%1%2").arg(QString::fromUtf8(authority), path);
        };
        QTest::newRow("host name") << "www.telmaris.ru" << at("www.telmaris.ru");
        QTest::newRow("host name and port") << "update.telmaris.ru:8443" << at("update.telmaris.ru:8443");
        QTest::newRow("one label") << "mirror" << at("mirror");
        QTest::newRow("IPv4") << "127.0.0.1" << at("127.0.0.1");
        QTest::newRow("IPv4 and port") << "127.0.0.1:18601" << at("127.0.0.1:18601");
        // An address needs brackets around IPv6, as its colons could otherwise be taken for the
        // start of a port.
        QTest::newRow("IPv6") << "::1" << at("[::1]");
        QTest::newRow("IPv6 in brackets and port") << "[2001:db8::7]:8080" << at("[2001:db8::7]:8080");
        QTest::newRow("internationalised name") << "телмарис.рф" << at("телмарис.рф");
        QTest::newRow("user info before the host") << "evil.example@127.0.0.1:18601"
                                                   << "";
        QTest::newRow("a path after the host") << "host/other/path?x="
                                               << "";
        QTest::newRow("a query after the host") << "host?x="
                                                << "";
        QTest::newRow("a fragment after the host") << "host#x"
                                                   << "";
        QTest::newRow("a blank inside") << "www.telmaris .ru"
                                        << "";
        QTest::newRow("CR LF and a header") << "www.telmaris.ru\r\nX-Evil: 1"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("empty port") << "www.telmaris.ru:"
                                    << "";
        QTest::newRow("port 0") << "www.telmaris.ru:0"
                                << "";
        // Ports are 16 bits wide, so 65535 is the last one; port 0 is refused at the other end.
        QTest::newRow("port over 65535") << "www.telmaris.ru:65536"
                                         << "";
        QTest::newRow("port with a sign") << "www.telmaris.ru:+80"
                                          << "";
        QTest::newRow("two ports") << "www.telmaris.ru:80:81"
                                   << "";
        QTest::newRow("a scheme") << "http://www.telmaris.ru"
                                  << "";
        QTest::newRow("short IPv4 form") << "127.1"
                                         << "";
        QTest::newRow("IPv4 part over 255") << "127.0.0.256"
                                            << "";
        // A leading zero is read as octal by some parsers, which makes 010 either 8 or 10.
        QTest::newRow("IPv4 with leading zeros") << "010.0.0.1"
                                                 << "";
        QTest::newRow("IPv6 with a zone") << "[fe80::1%25eth0]"
                                          << "";
        // The last group could be meant as a port, but the text is a valid IPv6 address as it
        // stands, so it is bracketed whole and no port is split off.
        QTest::newRow("IPv6 and port without brackets is one address")
            << "2001:db8::7:8080" << at("[2001:db8::7:8080]");
        QTest::newRow("unclosed bracket") << "[::1:8080"
                                          << "";
        QTest::newRow("a hyphen at a label's end") << "www-.telmaris.ru"
                                                   << "";
        QTest::newRow("an empty label") << "www..telmaris.ru"
                                        << "";
        QTest::newRow("an underscore") << "www_1.telmaris.ru"
                                       << "";
    }

    // What would send the request elsewhere, or make an address that does not parse, is refused
    // whole; the page of a newer program follows the same rule.
    void publisherHostIsAHostAndAPortOnly()
    {
        QFETCH(QString, host);
        QFETCH(QString, archive);
        EditionSettings e = EditionSettings::defaults();
        e.publisherHost = host;
        // The two addresses and publisherHostProblem must agree on each host: either both
        // addresses exist and no problem is told, or both are empty and there is a text saying
        // why.
        QCOMPARE(updateArchiveUrl(e), archive);
        QCOMPARE(programPageUrl(e).isEmpty(), archive.isEmpty());
        QCOMPARE(publisherHostProblem(host).isEmpty(), !archive.isEmpty());
        // The problem text has to stay on one line even for the host that itself contains a line
        // break.
        if (archive.isEmpty())
            QVERIFY2(!publisherHostProblem(host).contains(QLatin1Char('\n')),
                     qPrintable(publisherHostProblem(host)));
    }

    void addressesOnTheEditionsHostAndScheme()
    {
        EditionSettings e = EditionSettings::defaults();
        // The table above expects https without setting it, so the default is pinned here.
        QCOMPARE(e.publisherScheme, QStringLiteral("https"));
        e.publisherHost = QStringLiteral("127.0.0.1:8080");
        QCOMPARE(updateArchiveUrl(e),
                 QStringLiteral("https://127.0.0.1:8080/download/base/rp/Data_Update.zip"));
        // Changing the scheme must leave the host and port as they are; only the front of the
        // address differs.
        e.publisherScheme = QStringLiteral("http");
        QCOMPARE(programPageUrl(e), QStringLiteral("http://127.0.0.1:8080/index.cfm?Part=7"));
    }

    // Only http and https are taken, with blanks and letter case ignored; another value or no key
    // leaves https.
    void editionChoosesTheScheme_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("no key: https") << ""
                                       << "https";
        QTest::newRow("http as the edition says") << "publisherScheme=http\n"
                                                  << "http";
        QTest::newRow("letter case and blanks") << "publisherScheme= HTTPS \n"
                                                << "https";
        QTest::newRow("another scheme keeps https") << "publisherScheme=file\n"
                                                    << "https";
    }

    void editionChoosesTheScheme()
    {
        QFETCH(QString, ini);
        QFETCH(QString, scheme);
        // Each row gets its own folder, removed at the end of the row, so no Edition.ini is left
        // for the next one.
        QTemporaryDir folder;
        QFile f(folder.filePath(QStringLiteral("Edition.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Edition]\n" + ini.toUtf8());
        // Has to come before load: QFile buffers what is written, and closing puts it on disk for
        // the second reader.
        f.close();
        QCOMPARE(EditionSettings::load(ProgramFolder(folder.path())).publisherScheme, scheme);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdatePrompts)
#include "tst_updateprompts.moc"
