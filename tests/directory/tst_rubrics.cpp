// The rubric list with its search, the firms of a rubric, and the item model both lists are shown
// through: header with the count, row colours, the type-ahead finder.
#include "Fixture.h"
#include "core/Database.h"
#include "directory/ListRowsModel.h"
#include "directory/RubricList.h"

#include <QColor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tl;

namespace {

// One letter over the limit, so a read that did not cut would give 81 letters and fail both the
// list comparison and the length check of rubric 13.
const QString kLongRubric = QString(81, QChar(0x0416)); // "Ж" x 81: NAME is read to 80 characters
const QString kLongFirm = QString(105, QChar(0x0429));  // "Щ" x 105: NAME is read to 100 characters

// Rubrics inserted out of order, with names that tell byte order from alphabetical or Unicode order
// (digits, Latin, "ё", capitals before small letters), blanks that count, a quote, and a NULL parent.
// Firms: one with two addresses under rubric 20, two distinct firms of one name, links to an address or
// a firm that does not exist, a rubric whose every address belongs to one firm, and a rubric without
// firms.
QStringList rubricFixture()
{
    // The table statements come first because the inserts below need their tables. Rubric 20 links
    // eight addresses: 10 and 11 lead to firm 1, then 20, 30, 40 and 50 to firms 2 to 5, 90 to the
    // absent firm 99, and 999 is no address, which leaves five firms.
    return test::firmTables() + test::cardTables() + QStringList{
        QStringLiteral("INSERT INTO ACTIVITY VALUES (1, 'Кафе', 0), (2, 'КАФЕ И БАРЫ', 1), (3, 'БАРЫ,  КАФЕ', NULL), "
                       "(4, 'БАРЫ, КАФЕ', 3), (5, 'КОФЕЙНИ', 0), (6, 'Spa-салоны', 0), (7, 'САЛОН Д''АРТ', 0), "
                       "(8, '1С: бухгалтерия', 0), (9, 'ёлочные базары', 0), (10, 'Аптеки', 0), "
                       "(11, 'аптечные пункты', 10), (12, 'Юристы', 0), (13, '%1', 0), "
                       "(20, 'ЯХТЫ', 0), (21, 'ЯХТЫ И КАТЕРА', 0), (22, 'ЯХТЕННЫЕ ВЕРФИ', 0), (23, 'ЯХТСМЕНЫ', 0)")
            .arg(kLongRubric),
        QStringLiteral("INSERT INTO FIRM (ID, NAME) VALUES (1, 'ЯХТ-КЛУБ'), (2, 'АВРОРА'), (3, 'Бета'), (4, 'АВРОРА'), "
                       "(5, '%1'), (6, 'ОДИНОКАЯ'), (7, 'ВНЕ РУБРИК')")
            .arg(kLongFirm),
        QStringLiteral("INSERT INTO ADDRESS (ID, FIRM_ID) VALUES (10, 1), (11, 1), (20, 2), (30, 3), (40, 4), (50, 5), "
                       "(60, 6), (61, 6), (62, 6), (70, 7), (90, 99)"),
        QStringLiteral("INSERT INTO ADDRESS_ACTIVITY (ADDRESS_ID, ACTIVITY_ID) VALUES (10, 20), (50, 20), (11, 20), "
                       "(20, 20), (30, 20), (40, 20), (90, 20), (999, 20), (60, 21), (61, 21), (62, 21), (30, 23), "
                       "(70, 1)"),
    };
}

// Keeps the order and the repeats of the rows, so a comparison of the result checks the sort as
// well as the content, and a firm listed twice shows as an extra name.
QStringList namesOf(const std::vector<ListRow>& rows)
{
    QStringList names;
    for (const ListRow& r : rows)
        names << r.name;
    return names;
}

// Every rubric in byte order of the stored names.
const QStringList kAllRubrics = {
    QStringLiteral("1С: бухгалтерия"), QStringLiteral("Spa-салоны"), QStringLiteral("ёлочные базары"),
    QStringLiteral("Аптеки"), QStringLiteral("БАРЫ,  КАФЕ"), QStringLiteral("БАРЫ, КАФЕ"), kLongRubric.left(80),
    QStringLiteral("КАФЕ И БАРЫ"), QStringLiteral("КОФЕЙНИ"), QStringLiteral("Кафе"), QStringLiteral("САЛОН Д'АРТ"),
    QStringLiteral("Юристы"), QStringLiteral("ЯХТЕННЫЕ ВЕРФИ"), QStringLiteral("ЯХТСМЕНЫ"), QStringLiteral("ЯХТЫ"),
    QStringLiteral("ЯХТЫ И КАТЕРА"), QStringLiteral("аптечные пункты"),
};

} // namespace

// One read-only database serves the query tests, so they may run in any order once initTestCase
// has filled it. The lists are read both through the kept RubricQueries and through the free
// functions, which must agree. The model tests set their own rows, except the one for header and
// colours, which shows rows read from the database.
class TestRubrics : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after the directory and before the queries: members are destroyed in reverse, so
    // the queries go first, then the database, and the directory with its file last.
    std::unique_ptr<Database> m_db;
    // Built on *m_db, so it must not outlive it; kept for the whole run, so one object answers
    // full lists, searches and firm lists in turn.
    std::unique_ptr<RubricQueries> m_queries;

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if a check here fails, so they
    // can use both pointers without testing them.
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("Data.dat"));
        QVERIFY(test::writeDatabase(path, rubricFixture()));
        m_db = std::make_unique<Database>(path, Database::Access::ReadOnly);
        m_queries = std::make_unique<RubricQueries>(*m_db);
    }

    // A null pointer for the text asks for the whole list without a search.
    void fullListInByteOrder()
    {
        const std::vector<ListRow> rows = m_queries->readRubrics(nullptr);
        // The expected order puts "ё" before "А", which neither Unicode order nor UTF-8 bytes
        // would do; single-byte Windows-1251 does (0xB8 before 0xC0). Two blanks after "БАРЫ,"
        // come before one, as a blank sorts below "К".
        QCOMPARE(namesOf(rows), kAllRubrics);
        QCOMPARE(namesOf(readRubrics(*m_db, nullptr)), kAllRubrics);
        // PARENT_ID comes with every row; NULL reads 0.
        const auto row = [&](qint32 id) { return *std::find_if(rows.begin(), rows.end(), [&](const ListRow& r) { return r.id == id; }); };
        // row() dereferences what find_if returns, so it may be asked only for ids the list holds.
        QCOMPARE(row(4).extra, 3);
        QCOMPARE(row(11).extra, 10);
        QCOMPARE(row(3).extra, 0);
        // Stored with 81 letters, read with 80.
        QCOMPARE(row(13).name.size(), 80);
    }

    // Each text is searched for anywhere in the name, with % and _ as wildcards and only Latin
    // letters folded. The expected names stand in list order, since the comparison is by position.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Rubric 1, "Кафе", is the name that must stay out.
        QTest::newRow("capitals do not find small Cyrillic letters")
            << "КАФЕ" << QStringList{"БАРЫ,  КАФЕ", "БАРЫ, КАФЕ", "КАФЕ И БАРЫ"};
        // Blanks must reach the pattern untrimmed: a trimmed text would find all three names with
        // "КАФЕ".
        QTest::newRow("two leading blanks match only two blanks") << "  КАФЕ" << QStringList{"БАРЫ,  КАФЕ"};
        QTest::newRow("one leading blank matches inside two") << " КАФЕ" << QStringList{"БАРЫ,  КАФЕ", "БАРЫ, КАФЕ"};
        // Both "БАРЫ" names end right after "КАФЕ", so no blank follows there and they drop out.
        QTest::newRow("a trailing blank is part of the pattern") << "КАФЕ " << QStringList{"КАФЕ И БАРЫ"};
        QTest::newRow("percent matches every rubric") << "%" << kAllRubrics;
        QTest::newRow("underscore alone matches every non-empty name") << "_" << kAllRubrics;
        // The one letter may be "А" or "О", which brings in "КОФЕЙНИ" beside the three names with
        // "КАФЕ".
        QTest::newRow("underscore is one letter")
            << "К_ФЕ" << QStringList{"БАРЫ,  КАФЕ", "БАРЫ, КАФЕ", "КАФЕ И БАРЫ", "КОФЕЙНИ"};
        // "ЯХТ" and a later "А" must both occur, in that order; the other names starting with
        // "ЯХТ" have no "А".
        QTest::newRow("percent inside joins two pieces") << "ЯХТ%А" << QStringList{"ЯХТЫ И КАТЕРА"};
        QTest::newRow("Latin letters fold") << "SPA" << QStringList{"Spa-салоны"};
        QTest::newRow("Latin small letters fold too") << "sPa" << QStringList{"Spa-салоны"};
        // "Spa-салоны" holds the same word in small letters and is not found, though its Latin
        // part would fold.
        QTest::newRow("Cyrillic capitals miss the small-letter word") << "САЛОН" << QStringList{"САЛОН Д'АРТ"};
        QTest::newRow("a quote is an ordinary character") << "Д'А" << QStringList{"САЛОН Д'АРТ"};
        QTest::newRow("a lone quote") << "'" << QStringList{"САЛОН Д'АРТ"};
        QTest::newRow("digits and punctuation") << "1С:" << QStringList{"1С: бухгалтерия"};
        // "ёлочные базары" is the only name with this letter, so folding it would give one row
        // instead of none.
        QTest::newRow("small ё is not Ё") << "Ё" << QStringList{};
        QTest::newRow("nothing found") << "ЯЯЯ" << QStringList{};
    }
    // The same text goes through the kept queries and the free function, so the two ways of
    // reading cannot drift apart.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(namesOf(m_queries->readRubrics(&text)), names);
        QCOMPARE(namesOf(readRubrics(*m_db, &text)), names);
        // The prepared search and the full list share nothing: the full list is whole afterwards.
        QCOMPARE(m_queries->readRubrics(nullptr).size(), size_t(kAllRubrics.size()));
    }

    // Names are expected in list order, ids in ascending order, because the test sorts the ids it
    // got before comparing.
    void rubricFirms_data()
    {
        QTest::addColumn<qint32>("rubric");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint32>>("ids"); // in any order: firms of one name may come either way
        // Firms 2 and 4 share the name "АВРОРА" and must stay two rows, so repeats are dropped by
        // firm and not by name. The name of firm 5 is cut from 105 letters to 100.
        QTest::newRow("a firm with two addresses in the rubric is listed once, missing rows skipped")
            << 20 << QStringList{"АВРОРА", "АВРОРА", "Бета", kLongFirm.left(100), "ЯХТ-КЛУБ"} << QList<qint32>{1, 2, 3, 4, 5};
        QTest::newRow("every address of the rubric belongs to one firm") << 21 << QStringList{"ОДИНОКАЯ"} << QList<qint32>{6};
        QTest::newRow("one address, also filed under another rubric") << 23 << QStringList{"Бета"} << QList<qint32>{3};
        // Rubric 22 exists but has no links, while 777 in the next row is no rubric at all; both
        // give an empty list, not an error.
        QTest::newRow("a rubric without firms") << 22 << QStringList{} << QList<qint32>{};
        QTest::newRow("an id without a rubric") << 777 << QStringList{} << QList<qint32>{};
    }
    void rubricFirms()
    {
        QFETCH(qint32, rubric);
        QFETCH(QStringList, names);
        QFETCH(QList<qint32>, ids);
        const std::vector<ListRow> rows = m_queries->readRubricFirms(rubric);
        QCOMPARE(namesOf(rows), names);
        QList<qint32> got;
        for (const ListRow& r : rows) {
            got << r.id;
            // Firm rows have no parent to carry, so the field that holds PARENT_ID for rubrics
            // stays 0.
            QCOMPARE(r.extra, 0);
        }
        // Sorting removes the one freedom left by the name order: ids 2 and 4 may come either way
        // round.
        std::sort(got.begin(), got.end());
        QCOMPARE(got, ids);
        QCOMPARE(namesOf(readRubricFirms(*m_db, rubric)), names);
    }

    // The second constructor argument decides whether the extra column is shown: three columns
    // with true, two with false.
    void modelHeaderColumnsAndColours()
    {
        ListRowsModel rubrics(RubricQueries::rubricHeaderPrefix(), true);
        // The spy must exist before setRows, or the reset it counts would be missed.
        QSignalSpy reset(&rubrics, &QAbstractItemModel::modelReset);
        QCOMPARE(rubrics.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Виды деятельности (0)"));
        rubrics.setRows(m_queries->readRubrics(nullptr));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(rubrics.rowCount(), kAllRubrics.size());
        QCOMPARE(rubrics.columnCount(), 3);
        QCOMPARE(rubrics.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Виды деятельности (%1)").arg(kAllRubrics.size()));
        QCOMPARE(rubrics.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // Row 5, counted from 0, is rubric 4 with parent 3, so the three columns hold different
        // values and a mix-up of columns would show.
        QCOMPARE(rubrics.index(5, ListRowsModel::NameColumn).data().toString(), QStringLiteral("БАРЫ, КАФЕ"));
        QCOMPARE(rubrics.index(5, ListRowsModel::IdColumn).data().toInt(), 4);
        QCOMPARE(rubrics.index(5, ListRowsModel::ExtraColumn).data().toLongLong(), 3);
        QCOMPARE(rubrics.id(5), 4);
        QCOMPARE(rubrics.name(5), QStringLiteral("БАРЫ, КАФЕ"));
        // The first row is odd, white; the second even, cream; in every column.
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(rubrics.index(0, column).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
            QCOMPARE(rubrics.index(1, column).data(Qt::BackgroundRole).value<QColor>(), QColor(250, 247, 228));
            QCOMPARE(rubrics.index(2, column).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        }

        ListRowsModel firms(RubricQueries::rubricFirmsHeaderPrefix(), false);
        firms.setRows(m_queries->readRubricFirms(20));
        QCOMPARE(firms.columnCount(), 2);
        // With two columns the extra one lies outside the model, so asking for it must give an
        // invalid index.
        QVERIFY(!firms.index(0, ListRowsModel::ExtraColumn).isValid());
        QCOMPARE(firms.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (5)"));
        // An empty list replaces the five firms, and the count in the header must fall back to 0.
        firms.setRows(m_queries->readRubricFirms(22));
        QCOMPARE(firms.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (0)"));
    }

    // Rows count from 0 and -1 means not found. All prefixes are in capitals while most names are
    // not, so the finder has to fold Cyrillic too, unlike the database search above.
    void findNamePrefix_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("row");
        QTest::newRow("small Cyrillic letters found by capitals") << 0 << "АПТ" << 0;
        // Row 0, "аптека", would match as well; starting at 1 passes over it, and the start row
        // itself is included.
        QTest::newRow("the search starts at from") << 1 << "АПТ" << 1;
        QTest::newRow("ё is found by Ё") << 0 << "ЁЛ" << 2;
        QTest::newRow("Latin letters") << 0 << "SP" << 3;
        QTest::newRow("mixed case name") << 0 << "КАФЕ" << 4;
        // Rows 0 and 1 match but lie before the start: the search does not wrap round to the top.
        QTest::newRow("no row after the last hit") << 2 << "АПТ" << -1;
        // "аптека" agrees with the first six letters and then ends, which is not a match.
        QTest::newRow("a prefix longer than every name") << 0 << "АПТЕКАРЬ" << -1;
        QTest::newRow("a negative start is the first row") << -5 << "А" << 0;
        // The list has six rows, so 6 is the first start beyond it.
        QTest::newRow("a start past the end") << 6 << "К" << -1;
        // Row 4, "Кафе", ends before the blank, so the first match is row 5, "кафе на углу".
        QTest::newRow("a blank inside the prefix counts") << 0 << "КАФЕ Н" << 5;
    }
    void findNamePrefix()
    {
        QFETCH(int, from);
        QFETCH(QString, prefix);
        QFETCH(int, row);
        ListRowsModel model(RubricQueries::rubricFirmsHeaderPrefix(), false);
        model.setRows({{1, QStringLiteral("аптека"), 0}, {2, QStringLiteral("АПТЕКИ"), 0}, {3, QStringLiteral("ёлки"), 0},
                       {4, QStringLiteral("spa"), 0}, {5, QStringLiteral("Кафе"), 0}, {6, QStringLiteral("кафе на углу"), 0}});
        QCOMPARE(model.findNamePrefix(from, prefix), row);
    }

    // Each search follows a change of rows, so anything the finder keeps from the earlier rows
    // would give a wrong answer: "БА" is at row 0, then at row 1, then nowhere once the list is
    // cleared.
    void finderFollowsNewRows()
    {
        ListRowsModel model(RubricQueries::rubricHeaderPrefix(), true);
        model.setRows({{1, QStringLiteral("Бары"), 0}});
        QCOMPARE(model.findNamePrefix(0, QStringLiteral("БА")), 0);
        model.setRows({{2, QStringLiteral("Аптеки"), 0}, {3, QStringLiteral("Банки"), 0}});
        QCOMPARE(model.findNamePrefix(0, QStringLiteral("БА")), 1);
        model.clear();
        QCOMPARE(model.findNamePrefix(0, QStringLiteral("БА")), -1);
    }

    // A removal keeps the other rows in their order, counts them in the header and is one rowsRemoved
    // for the views, never a reset; a range outside the list changes nothing.
    void removeRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("left"); // the names left, by their first letters
        QTest::newRow("the first row") << 0 << 1 << "БВГД";
        QTest::newRow("a middle row") << 2 << 1 << "АБГД";
        QTest::newRow("the last row") << 4 << 1 << "АБВГ";
        QTest::newRow("two rows") << 1 << 2 << "АГД";
        QTest::newRow("every row") << 0 << 5 << "";
        // Row 4 exists but row 5 does not; the whole request is refused rather than cut down to
        // the one row that could go.
        QTest::newRow("past the end: refused") << 4 << 2 << "АБВГД";
        QTest::newRow("a negative row: refused") << -1 << 1 << "АБВГД";
        QTest::newRow("no rows: refused") << 1 << 0 << "АБВГД";
    }
    void removeRows()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(QString, left);
        ListRowsModel model(RubricQueries::rubricFirmsHeaderPrefix(), false);
        model.setRows({{1, QStringLiteral("Аптека"), 0}, {2, QStringLiteral("Банк"), 0}, {3, QStringLiteral("Весна"), 0},
                       {4, QStringLiteral("Галс"), 0}, {5, QStringLiteral("Дом"), 0}});
        QCOMPARE(model.findNamePrefix(0, QStringLiteral("Г")), 3); // the finder is made before the removal
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        // Fewer than the five starting letters means the removal was to happen; the refused cases
        // keep all five, so the expected result needs no column of its own.
        const bool done = left.size() < 5;
        QCOMPARE(model.removeRows(row, count), done);

        QString names;
        for (int r = 0; r < model.rowCount(); ++r) {
            names += model.name(r).front();
            // Ids 1 to 5 follow the letters АБВГД, so each letter gives its id. With row 2
            // removed, row 2 is "Галс": "Г" is at 3 in that string, and the id must be 4. This
            // catches names and ids shifting apart.
            QCOMPARE(model.index(r, ListRowsModel::IdColumn).data().toInt(), QStringLiteral("АБВГД").indexOf(names.back()) + 1);
        }
        QCOMPARE(names, left);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Наименование предприятия (%1)").arg(left.size()));
        QCOMPARE(reset.count(), 0);
        // A refused removal must stay silent for the views, so neither the rows nor the header may
        // signal a change.
        QCOMPARE(removed.count(), done ? 1 : 0);
        QCOMPARE(header.count(), done ? 1 : 0);
        // The finder answers from the rows now held.
        QCOMPARE(model.findNamePrefix(0, QStringLiteral("Г")), static_cast<int>(left.indexOf(QStringLiteral("Г"))));
    }
};

// Runs the tests under a QCoreApplication, without a display; the model and its QColor values need
// no window.
QTEST_GUILESS_MAIN(TestRubrics)
#include "tst_rubrics.moc"
