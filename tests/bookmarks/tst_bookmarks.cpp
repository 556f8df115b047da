// The bookmark store: the lists with their names and ids, removal and clearing, the adds of one firm, a
// search result and a rubric with their status texts, the firms of a list read from the directory, a
// bulk add interrupted by an error, and a bulk add killed with SIGKILL.
#include "Fixture.h"
#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"
#include "directory/RubricList.h"
#include "texts/BookmarkTexts.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

using namespace tl;

namespace tl {
// A failed comparison of outcomes prints the status panel's words.
char* toString(BookmarkStatus status)
{
    return QTest::toString(BookmarkTexts::status(status));
}
} // namespace tl

namespace {

const QString kDefault = QStringLiteral("По умолчанию");
const QString kSuppliers = QStringLiteral("Поставщики");

// User.dat as the program is delivered with it, plus the demo's second list.
QStringList userTables()
{
    return {
        QStringLiteral("CREATE TABLE Favore_tab (ID INTEGER, NAME TEXT)"),
        QStringLiteral("CREATE TABLE Favore_firms (FIRM_ID INTEGER, Favore_ID INTEGER)"),
        QStringLiteral("INSERT INTO Favore_tab VALUES (0, 'По умолчанию'), (1, 'Поставщики')"),
    };
}

QList<qint32> stored(Database& user, qint32 list)
{
    QList<qint32> out;
    auto st = user.prepare(QStringLiteral("SELECT FIRM_ID FROM Favore_firms WHERE Favore_ID = :L ORDER BY FIRM_ID"));
    for (st.bind(":L", list); st.next();)
        out << static_cast<qint32>(st.integer(0));
    return out;
}

qint64 scalar(Database& db, const QString& sql)
{
    auto st = db.prepare(sql);
    return st.next() ? st.integer(0) : -1;
}

QStringList namesOf(const std::vector<BookmarkList>& lists)
{
    QStringList out;
    for (const BookmarkList& l : lists)
        out << l.name;
    return out;
}

QList<qint32> idsOf(const std::vector<ListRow>& rows)
{
    QList<qint32> out;
    for (const ListRow& r : rows)
        out << r.id;
    return out;
}

QList<qint32> range(qint32 first, qint32 last)
{
    QList<qint32> out;
    for (qint32 i = first; i <= last; ++i)
        out << i;
    return out;
}

std::vector<qint32> vec(const QList<qint32>& list) { return {list.begin(), list.end()}; }

int countCommits(void* count)
{
    ++*static_cast<int*>(count);
    return 0;
}

} // namespace

class TestBookmarks : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_user;
    std::unique_ptr<BookmarkStore> m_store;

    QString userPath() const { return m_dir->filePath(QStringLiteral("User.dat")); }

    // A fresh User.dat with the two lists and the given further statements.
    bool open(const QStringList& extra = {})
    {
        m_store.reset();
        m_user.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        if (!test::writeDatabase(userPath(), userTables() + extra))
            return false;
        m_user = std::make_unique<Database>(userPath());
        m_store = std::make_unique<BookmarkStore>(*m_user);
        return true;
    }

private Q_SLOTS:
    void init() { QVERIFY(open()); }

    void newListNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("storedName");

        const int created = NewListResult::Created, duplicate = NewListResult::Duplicate, empty = NewListResult::Empty;
        QTest::newRow("an existing name is refused") << kSuppliers << duplicate << QString();
        QTest::newRow("the existing name with a letter typed after is new") << kSuppliers + QStringLiteral("й") << created
                                                                            << kSuppliers + QStringLiteral("й");
        QTest::newRow("the default list's name is refused") << kDefault << duplicate << QString();
        QTest::newRow("blanks around a new name are dropped") << QStringLiteral("  Кафе \t ") << created << QStringLiteral("Кафе");
        QTest::newRow("blanks around an existing name are refused") << QStringLiteral("   Поставщики  ") << duplicate << QString();
        QTest::newRow("capitals make a different name") << QStringLiteral("ПОСТАВЩИКИ") << created << QStringLiteral("ПОСТАВЩИКИ");
        QTest::newRow("small letters make a different name") << QStringLiteral("поставщики") << created << QStringLiteral("поставщики");
        QTest::newRow("a single quote is stored as typed") << QStringLiteral("Д'Артаньян и 'К'") << created
                                                           << QStringLiteral("Д'Артаньян и 'К'");
        QTest::newRow("the field holds 25 characters") << QString(30, QChar(0x0416)) << created << QString(25, QChar(0x0416));
        QTest::newRow("a blank at the 25th character is dropped")
            << QString(24, QLatin1Char('a')) + QStringLiteral(" bcd") << created << QString(24, QLatin1Char('a'));
        QTest::newRow("only blanks cannot be submitted") << QStringLiteral("   ") << empty << QString();
        QTest::newRow("nothing cannot be submitted") << QString() << empty << QString();
    }

    void newListNames()
    {
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        QFETCH(QString, storedName);

        const NewListResult r = m_store->createList(typed);
        QCOMPARE(int(r.outcome), outcome);
        const QStringList names = namesOf(m_store->lists());
        if (outcome == NewListResult::Created) {
            QCOMPARE(r.id, 2);
            QCOMPARE(r.name, storedName);
            QCOMPARE(names.size(), 3);
            QVERIFY(names.contains(storedName));
            // The same name typed again is now the existing name.
            const NewListResult again = m_store->createList(typed);
            QCOMPARE(int(again.outcome), int(NewListResult::Duplicate));
        } else {
            QCOMPARE(names, (QStringList{kDefault, kSuppliers}));
        }
        QCOMPARE(scalar(*m_user, QStringLiteral("SELECT count(*) FROM Favore_tab")), names.size());
    }

    // The words the window and the command line show for each outcome and refusal of the store.
    void wordsOfTheOutcomes_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        using S = BookmarkStatus;
        const auto status = [](S s) { return BookmarkTexts::status(s); };
        QTest::newRow("one firm added") << status(S::FirmAdded) << QStringLiteral("Фирма добавлена");
        QTest::newRow("one firm there already") << status(S::FirmAlreadyThere) << QStringLiteral("Фирма в избранном уже есть!");
        QTest::newRow("firms added") << status(S::FirmsAdded) << QStringLiteral("Фирмы добавлены");
        QTest::newRow("firms there already") << status(S::FirmsAlreadyThere) << QStringLiteral("Фирмы в избранном уже есть!");
        QTest::newRow("a rubric added") << status(S::RubricAdded) << QStringLiteral("Рубрика добавлена");
        QTest::newRow("a rubric there already") << status(S::RubricAlreadyThere) << QStringLiteral("Рубрика в избранном уже есть!");
        QTest::newRow("an empty rubric") << status(S::RubricEmpty) << QStringLiteral("Рубрика пустая!");
        QTest::newRow("a firm deleted") << status(S::FirmDeleted) << QStringLiteral("Фирма удалена из избранного");
        QTest::newRow("nothing saved") << status(S::NotSaved) << QStringLiteral("Не удалось сохранить избранное");
        QTest::newRow("the dialog's warning")
            << BookmarkTexts::problem({BookmarkProblem::DuplicateName, {}})
            << QStringLiteral("Такое название списка уже существует, введите пожалуйста другое название!");
        QTest::newRow("nothing saved, with the engine's reason")
            << BookmarkTexts::problem({BookmarkProblem::NotSaved, QStringLiteral("disk I/O error")})
            << QStringLiteral("Не удалось сохранить избранное: disk I/O error");
        QTest::newRow("the progress count") << BookmarkTexts::progressText(7, 300) << QStringLiteral("Добавлено фирм: 7 из 300");
    }
    void wordsOfTheOutcomes()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // Byte order of Windows-1251: Latin capitals, Latin small letters, "ё" (0xB8), Cyrillic capitals,
    // Cyrillic small letters. In Unicode order "ёлки" would come last.
    void listsInTheSelectorsOrder()
    {
        for (const QString& name : {QStringLiteral("Яхты"), QStringLiteral("аптеки"), QStringLiteral("alpha"),
                                    QStringLiteral("ёлки"), QStringLiteral("Alpha"), QStringLiteral("Бета")})
            QVERIFY(m_store->createList(name).ok());
        QCOMPARE(namesOf(m_store->lists()),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("ёлки"), QStringLiteral("Бета"),
                              kDefault, kSuppliers, QStringLiteral("Яхты"), QStringLiteral("аптеки")}));
        const auto lists = m_store->lists();
        QCOMPARE(lists[4].id, 0);
        QCOMPARE(lists[5].id, 1);
    }

    void newIdIsTheLargestPlusOne()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_tab VALUES (7, 'Семь')")}));
        // Ids 2 to 6 are free, yet the new list follows the largest.
        QCOMPARE(m_store->createList(QStringLiteral("Восемь")).id, 8);
        QVERIFY(m_store->removeList(8));
        QCOMPARE(m_store->createList(QStringLiteral("Снова восемь")).id, 8);
        // Removing a list below the largest frees nothing for the next one.
        QVERIFY(m_store->removeList(7));
        QCOMPARE(m_store->createList(QStringLiteral("Девять")).id, 9);

        m_user->execute(QStringLiteral("DELETE FROM Favore_tab"));
        QCOMPARE(m_store->createList(QStringLiteral("Первый")).id, 1);
    }

    void removingAListTakesItsBookmarks()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (10, 0), (10, 1), (11, 1), (12, 1)")}));
        QVERIFY(m_store->removeList(1));
        QCOMPARE(namesOf(m_store->lists()), QStringList{kDefault});
        QCOMPARE(stored(*m_user, 1), QList<qint32>{});
        QCOMPARE(stored(*m_user, 0), QList<qint32>{10});
        // A new list that gets the removed id starts empty.
        QCOMPARE(m_store->createList(QStringLiteral("Новый")).id, 1);
        QCOMPARE(m_store->firmIds(1), std::vector<qint32>{});

        // The default list is never removed.
        QVERIFY(!m_store->removeList(0));
        QVERIFY(namesOf(m_store->lists()).contains(kDefault));
        QCOMPARE(stored(*m_user, 0), QList<qint32>{10});
    }

    // The list and its bookmarks go in one transaction: when deleting the bookmarks fails, the list row
    // is still there, so no orphan bookmarks can reappear under a later list of the same id.
    void removalIsAllOrNothing()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (10, 1), (11, 1)"),
                      QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Favore_firms BEGIN SELECT RAISE(ABORT, 'refused'); END")}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_store->removeList(1));
        QCOMPARE(namesOf(m_store->lists()), (QStringList{kDefault, kSuppliers}));
        QCOMPARE(stored(*m_user, 1), (QList<qint32>{10, 11}));
        QVERIFY(sqlite3_get_autocommit(m_user->handle()));
    }

    void clearingKeepsTheList()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (10, 0), (11, 0), (10, 1)")}));
        m_store->clearList(1);
        QCOMPARE(stored(*m_user, 1), QList<qint32>{});
        QCOMPARE(stored(*m_user, 0), (QList<qint32>{10, 11}));
        QCOMPARE(namesOf(m_store->lists()), (QStringList{kDefault, kSuppliers}));
        // The default list can be cleared too.
        m_store->clearList(0);
        QCOMPARE(stored(*m_user, 0), QList<qint32>{});
        QCOMPARE(namesOf(m_store->lists()), (QStringList{kDefault, kSuppliers}));
    }

    void oneFirmTwiceAndInTwoLists()
    {
        QCOMPARE(m_store->addFirm(0, 42), BookmarkStatus::FirmAdded);
        QCOMPARE(m_store->addFirm(0, 42), BookmarkStatus::FirmAlreadyThere);
        QCOMPARE(scalar(*m_user, QStringLiteral("SELECT count(*) FROM Favore_firms")), 1);
        QCOMPARE(m_store->addFirm(1, 42), BookmarkStatus::FirmAdded);
        QCOMPARE(stored(*m_user, 0), QList<qint32>{42});
        QCOMPARE(stored(*m_user, 1), QList<qint32>{42});
        QVERIFY(m_store->contains(0, 42));
        QVERIFY(!m_store->contains(0, 43));
    }

    void deletingOneBookmark()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (10, 0), (11, 0), (10, 1)")}));
        QCOMPARE(m_store->deleteBookmark(0, 10), BookmarkStatus::FirmDeleted);
        QCOMPARE(stored(*m_user, 0), QList<qint32>{11});
        QCOMPARE(stored(*m_user, 1), QList<qint32>{10});
    }

    // "Добавить всё в избранное": a search result can name a firm twice (once per note row); it is
    // inserted once. Run again, nothing is added.
    void addingASearchResultTwice()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (5, 1), (3, 0)")}));
        QList<int> walked;
        const BulkAddResult first = m_store->addFirms(0, {5, 3, 8, 5, 9}, [&](int i, int total) {
            QCOMPARE(total, 5);
            walked << i;
        });
        QCOMPARE(first.status, BookmarkStatus::FirmsAdded);
        QCOMPARE(first.added, 3);
        QCOMPARE(first.walked, 5);
        QVERIFY(!first.problem);
        QCOMPARE(walked, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(stored(*m_user, 0), (QList<qint32>{3, 5, 8, 9}));
        QCOMPARE(stored(*m_user, 1), QList<qint32>{5});

        const BulkAddResult again = m_store->addFirms(0, {5, 3, 8, 5, 9});
        QCOMPARE(again.status, BookmarkStatus::FirmsAlreadyThere);
        QCOMPARE(again.added, 0);
        QCOMPARE(scalar(*m_user, QStringLiteral("SELECT count(*) FROM Favore_firms")), 5);
    }

    // Thousands of adds in one transaction: one commit, not one per insert.
    void aBulkAddCommitsOnce()
    {
        int commits = 0;
        sqlite3_commit_hook(m_user->handle(), countCommits, &commits);
        const BulkAddResult r = m_store->addFirms(1, vec(range(1, 3000)));
        sqlite3_commit_hook(m_user->handle(), nullptr, nullptr);
        QCOMPARE(r.added, 3000);
        QCOMPARE(commits, 1);
        QCOMPARE(stored(*m_user, 1), range(1, 3000));
    }

    void addingARubric_data()
    {
        QTest::addColumn<QList<qint32>>("alreadyInList");
        QTest::addColumn<qint32>("rubric");
        QTest::addColumn<BookmarkStatus>("status");
        QTest::addColumn<int>("added");

        QTest::newRow("a rubric none of whose firms is in the list") << QList<qint32>{} << 20 << BookmarkStatus::RubricAdded << 3;
        QTest::newRow("a partly bookmarked rubric adds the missing firms") << QList<qint32>{2} << 20 << BookmarkStatus::RubricAdded << 2;
        QTest::newRow("a fully bookmarked rubric") << QList<qint32>{1, 2, 3} << 20 << BookmarkStatus::RubricAlreadyThere << 0;
        QTest::newRow("a rubric without firms") << QList<qint32>{1} << 30 << BookmarkStatus::RubricEmpty << 0;
    }

    void addingARubric()
    {
        QFETCH(QList<qint32>, alreadyInList);
        QFETCH(qint32, rubric);
        QFETCH(BookmarkStatus, status);
        QFETCH(int, added);

        // Firm 1 has two addresses under rubric 20 and is walked once, as the rubric tab lists it.
        QVERIFY(test::writeDatabase(m_dir->filePath(QStringLiteral("Data.dat")),
                                    test::firmTables() + test::cardTables() + QStringList{
            QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'АЛЬФА'), (2, 'БЕТА'), (3, 'ГАММА')"),
            QStringLiteral("INSERT INTO ACTIVITY VALUES (20, 'Кафе', 0), (30, 'Пусто', 0)"),
            QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID) VALUES (10, 1), (11, 1), (20, 2), (30, 3)"),
            QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (10, 20), (11, 20), (20, 20), (30, 20)"),
        }));
        Database data(m_dir->filePath(QStringLiteral("Data.dat")), Database::Access::ReadOnly);
        for (const qint32 firm : alreadyInList)
            m_store->insert(1, firm);

        std::vector<qint32> firms;
        for (const ListRow& row : readRubricFirms(data, rubric))
            firms.push_back(row.id);
        const BulkAddResult r = m_store->addRubricFirms(1, firms);
        QCOMPARE(r.status, status);
        QCOMPARE(r.added, added);
        QList<qint32> expected = alreadyInList;
        if (rubric == 20)
            expected = {1, 2, 3};
        QCOMPARE(stored(*m_user, 1), expected);
    }

    // A failing insert ends the walk; what was inserted before it stays committed and counted, the
    // status is chosen from it, and the connection is left outside any transaction.
    void anInterruptedBulkAdd_data()
    {
        QTest::addColumn<QString>("raise");
        QTest::addColumn<qint32>("failingFirm");
        QTest::addColumn<QList<qint32>>("kept");
        QTest::addColumn<BookmarkStatus>("status");

        QTest::newRow("failing at the third firm keeps the first two")
            << QStringLiteral("ABORT") << 30 << QList<qint32>{10, 20} << BookmarkStatus::FirmsAdded;
        QTest::newRow("failing at the first firm keeps none and says they were not saved")
            << QStringLiteral("ABORT") << 10 << QList<qint32>{} << BookmarkStatus::NotSaved;
        QTest::newRow("a failure that undoes the transaction is reported as nothing saved")
            << QStringLiteral("ROLLBACK") << 30 << QList<qint32>{} << BookmarkStatus::NotSaved;
    }

    void anInterruptedBulkAdd()
    {
        QFETCH(QString, raise);
        QFETCH(qint32, failingFirm);
        QFETCH(QList<qint32>, kept);
        QFETCH(BookmarkStatus, status);

        QVERIFY(open({QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON Favore_firms WHEN NEW.FIRM_ID = %1 "
                                     "BEGIN SELECT RAISE(%2, 'disk is full'); END")
                          .arg(failingFirm)
                          .arg(raise)}));
        const BulkAddResult r = m_store->addFirms(1, {10, 20, 30, 40});
        QVERIFY(r.problem);
        QCOMPARE(int(r.problem->kind), int(BookmarkProblem::NotSaved));
        QCOMPARE(r.problem->detail, QStringLiteral("disk is full"));
        QCOMPARE(r.added, kept.size());
        QCOMPARE(r.status, status);
        QVERIFY(sqlite3_get_autocommit(m_user->handle()));
        // Another connection sees exactly what is kept: it was committed.
        Database other(userPath(), Database::Access::ReadOnly);
        QCOMPARE(stored(other, 1), kept);
    }

    // Another process's write lock on User.dat: a bulk add and a new list wait for it; held past the
    // busy time-out, they keep nothing, and the bulk add says the bookmarks were not saved.
    void aLockedFile_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a lock released within the time-out is waited for") << 300 << 5000 << true;
        QTest::newRow("a lock held past the time-out keeps nothing") << 1000 << 100 << false;
    }
    void aLockedFile()
    {
        QFETCH(int, heldMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, saved);
        m_user->setBusyTimeout(std::chrono::milliseconds(timeoutMs));
        for (const bool bulk : {true, false}) {
            Database other(userPath());
            other.execute(QStringLiteral("BEGIN IMMEDIATE"));
            other.execute(QStringLiteral("INSERT INTO Favore_firms VALUES (%1, 0)").arg(bulk ? 90 : 91));
            std::thread release([&] {
                QThread::msleep(static_cast<unsigned long>(heldMs));
                other.execute(QStringLiteral("COMMIT"));
            });
            if (bulk) {
                const BulkAddResult r = m_store->addFirms(1, {1, 2});
                release.join();
                QCOMPARE(!r.problem, saved);
                QCOMPARE(r.added, saved ? 2 : 0);
                QCOMPARE(r.status, saved ? BookmarkStatus::FirmsAdded : BookmarkStatus::NotSaved);
                QCOMPARE(stored(*m_user, 1), saved ? (QList<qint32>{1, 2}) : QList<qint32>{});
            } else {
                std::optional<NewListResult> created;
                try {
                    created = m_store->createList(QStringLiteral("Новый"));
                } catch (const DatabaseError& e) {
                    QVERIFY(e.busy());
                }
                release.join();
                QCOMPARE(created.has_value(), saved);
                if (created)
                    QCOMPARE(created->id, 2);
            }
            QVERIFY(sqlite3_get_autocommit(m_user->handle()));
        }
        // The other writer's rows are there either way: nothing of it was lost.
        QCOMPARE(stored(*m_user, 0), (QList<qint32>{90, 91}));
    }

    // Another window adds the same firm while this one does: its add is waited for and seen, so the
    // firm is stored once.
    void oneFirmAddedByTwoWindowsAtOnce()
    {
        Database other(userPath());
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        other.execute(QStringLiteral("INSERT INTO Favore_firms VALUES (5, 1)"));
        std::thread commit([&] {
            QThread::msleep(300);
            other.execute(QStringLiteral("COMMIT"));
        });
        const BookmarkStatus status = m_store->addFirm(1, 5);
        commit.join();
        QCOMPARE(status, BookmarkStatus::FirmAlreadyThere);
        QCOMPARE(stored(*m_user, 1), QList<qint32>{5});
    }

    // The firms of a list come from Data.dat by name bytes; bookmarks of firms the directory no longer
    // holds give no row and stay stored. The rows the tab shows add those bookmarks after the others,
    // by id, each once, marked, under the name the change log gives them or their number.
    void theFirmsOfAList()
    {
        QVERIFY(open({QStringLiteral("INSERT INTO Favore_firms VALUES (1, 1), (77, 1), (2, 1), (4, 1), (5, 1), (3, 0), "
                                     "(99, 2), (88, 2), (99, 2)"),
                      QStringLiteral("INSERT INTO Favore_tab VALUES (2, 'Пропавшие')")}));
        const QString dataPath = m_dir->filePath(QStringLiteral("Data.dat"));
        QVERIFY(test::writeDatabase(dataPath, test::firmTables() + QStringList{
            QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'Ясли'), (2, 'АПТЕКА'), (3, 'alpha'), (4, 'Д''АРТ'), "
                           "(5, '%1')").arg(QString(104, QChar(0x0429))),
        }));
        Database data(dataPath, Database::Access::ReadOnly);

        const std::vector<ListRow> rows = m_store->listFirms(data, 1);
        QCOMPARE(idsOf(rows), (QList<qint32>{2, 4, 5, 1}));
        QCOMPARE(rows[1].name, QStringLiteral("Д'АРТ"));
        QCOMPARE(rows[2].name, QString(100, QChar(0x0429)));
        QCOMPARE(m_store->firmIds(1), (std::vector<qint32>{1, 77, 2, 4, 5}));

        // Every firm of list 2 has vanished: an empty list, its bookmarks kept.
        QCOMPARE(idsOf(m_store->listFirms(data, 2)), QList<qint32>{});
        QCOMPARE(stored(*m_user, 2), (QList<qint32>{88, 99, 99}));
        QCOMPARE(idsOf(m_store->listFirms(data, 3)), QList<qint32>{});

        BookmarkRows shown = m_store->shownRows(data, 1, BookmarkTexts::missingFirmNames());
        QCOMPARE(idsOf(shown.rows), (QList<qint32>{2, 4, 5, 1, 77}));
        QCOMPARE(shown.rows[4].name, QStringLiteral("Фирма №77 (нет в справочнике)"));
        QCOMPARE(shown.missing, QSet<qint32>{77});
        shown = m_store->shownRows(data, 2, BookmarkTexts::missingFirmNames([](qint32 id) {
                                       return id == 99 ? QStringLiteral("Аптека") : QString();
                                   }));
        QCOMPARE(idsOf(shown.rows), (QList<qint32>{88, 99}));
        QCOMPARE(shown.rows[1].name, QStringLiteral("Аптека (нет в справочнике)"));
        QCOMPARE(shown.missing, (QSet<qint32>{88, 99}));
        QVERIFY(m_store->shownRows(data, 3, BookmarkTexts::missingFirmNames()).rows.empty());

        // Read again, and inside a transaction of the directory's connection, the ids do not pile up.
        QCOMPARE(idsOf(m_store->listFirms(data, 0)), QList<qint32>{3});
        data.execute(QStringLiteral("BEGIN"));
        QCOMPARE(idsOf(m_store->listFirms(data, 1)), (QList<qint32>{2, 4, 5, 1}));
        data.execute(QStringLiteral("COMMIT"));
    }

    // A bulk add killed while its transaction is open, its inserts partly written into the file: the
    // file is sound, every batch committed before is whole, the interrupted one left no trace.
    void killedInTheMiddleOfABulkAdd()
    {
        constexpr int batch = 4000;
        QProcess writer;
        writer.start(QStringLiteral(BOOKMARK_WRITER), {userPath(), QString::number(batch), QStringLiteral("2")});
        m_store.reset();
        m_user.reset();
        QVERIFY(writer.waitForStarted());
        QByteArray output;
        while (!output.contains("blocked") && writer.waitForReadyRead(10000))
            output += writer.readAllStandardOutput();
        QVERIFY2(output.contains("committed 1\nblocked"), output.constData());
        // The premise: the file itself already holds some of the uncommitted inserts (a copy read without
        // its journal shows them), so only the journal's rollback can bring it back.
        QVERIFY(QFile::exists(userPath() + QStringLiteral("-journal")));
        const QString bare = m_dir->filePath(QStringLiteral("bare.dat"));
        QVERIFY(QFile::copy(userPath(), bare));
        {
            Database copy(bare, Database::Access::ReadOnly);
            QVERIFY(stored(copy, 1).size() > 2 * batch);
        }
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished(5000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        Database user(userPath());
        auto check = user.prepare(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.next());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        QCOMPARE(stored(user, 1), range(1, 2 * batch));
    }

    // Kills at unplanned moments: whatever the moment, each batch is there whole or not at all, and
    // every batch reported committed is there.
    void killedAtRandomMoments()
    {
        constexpr int batch = 1500;
        for (int round = 0; round < 4; ++round) {
            QVERIFY(open());
            m_store.reset();
            m_user.reset();
            QProcess writer;
            writer.start(QStringLiteral(BOOKMARK_WRITER), {userPath(), QString::number(batch)});
            QVERIFY(writer.waitForStarted());
            QByteArray output;
            while (!output.contains("committed 2") && writer.waitForReadyRead(10000))
                output += writer.readAllStandardOutput();
            QTest::qSleep(QRandomGenerator::global()->bounded(15));
            writer.kill();
            QVERIFY(writer.waitForFinished(5000));
            output += writer.readAllStandardOutput();
            const int reported = static_cast<int>(output.count("committed"));
            QVERIFY2(reported >= 3, output.constData());

            Database user(userPath());
            auto check = user.prepare(QStringLiteral("PRAGMA integrity_check"));
            QVERIFY(check.next());
            QCOMPARE(check.text(0), QStringLiteral("ok"));
            const QList<qint32> kept = stored(user, 1);
            QCOMPARE(kept.size() % batch, 0);
            QVERIFY(kept.size() >= reported * batch);
            QCOMPARE(kept, range(1, static_cast<qint32>(kept.size())));
        }
    }
};

QTEST_GUILESS_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
