// telmaris-cli's extended search on a demo city: the pick lists, the search with its fields as the
// dialog passes them, the rows of the statement as written, and the usage errors.
#include "CliRun.h"
#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "search/FirmSearch.h"
#include "search/SearchStatement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

// Runs telmaris-cli on a generated city and compares its JSON with what the same search gives when
// the library is called directly in this process. Each data row of the search carries the
// arguments beside the SearchFields they stand for, and the metatype declared here lets such a
// value travel through addColumn() and QFETCH. The slots run in declaration order and depend on
// it: initTestCase() makes the city, then lists() stores a street and a rubric that search() puts
// in place of the letters S and R. The error rows need only the city.
Q_DECLARE_METATYPE(tl::SearchFields)

namespace {

using test::cli;
using test::Run;

// Keeps the order of the answer, so comparing the result also checks how the firms are sorted. An
// answer without the array gives an empty list.
QList<qint64> idsOf(const QJsonObject& result)
{
    QList<qint64> ids;
    for (const QJsonValue& v : result.value(QStringLiteral("firms")).toArray())
        ids << v.toObject().value(QStringLiteral("id")).toInteger();
    return ids;
}

} // namespace

class TestCliSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lists();
    void search_data();
    void search();
    void errors_data();
    void errors();

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_street, m_rubric; // values from the lists
};

void TestCliSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("city"));
    QVERIFY(tl::test::makeCity(m_folder, 2000, 3));
}

void TestCliSearch::lists()
{
    const Run r = cli(m_folder, {QStringLiteral("search-lists")});
    QCOMPARE(r.code, 0);
    for (const char* key : {"streets", "rubrics", "mapStreets"}) {
        const QJsonArray list = r.json.value(QLatin1String(key)).toArray();
        // More than one entry means at least one real value behind the empty one, which the reads
        // of at(1) below rely on.
        QVERIFY2(list.size() > 1, key);
        // The empty first entry means "any".
        QCOMPARE(list.first().toObject(), (QJsonObject{{"text", ""}, {"value", ""}}));
    }
    // The map's entries are the dialog's entries of the own city: each is in the dialog's list, named alike.
    QSet<QString> dialog;
    // Text and value are joined into one string, so a single lookup in the set checks both; a
    // known label with another value is not found.
    for (const QJsonValue& v : r.json.value(QStringLiteral("streets")).toArray())
        dialog << v.toObject().value("text").toString() + QLatin1Char('=') +
                      v.toObject().value("value").toString();
    for (const QJsonValue& v : r.json.value(QStringLiteral("mapStreets")).toArray()) {
        const QString e =
            v.toObject().value("text").toString() + QLatin1Char('=') + v.toObject().value("value").toString();
        QVERIFY2(dialog.contains(e), qPrintable(e));
        QVERIFY2(!e.contains(QStringLiteral("ул."), Qt::CaseInsensitive), qPrintable(e));
    }
    // Index 1 passes over the empty first entry.
    m_street = r.json.value("mapStreets").toArray().at(1).toObject().value("value").toString();
    m_rubric = r.json.value("rubrics").toArray().at(1).toObject().value("value").toString();
}

void TestCliSearch::search_data()
{
    // The arguments, and the fields they stand for ("S" and "R" become the lists' first values).
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<SearchFields>("fields");
    // Covers the name and telephone only. Street, rubric and house stay at their defaults here,
    // and search() fills them from the arguments.
    const auto fields = [](const QString& name, bool anywhere, const QString& phone, bool phoneAnywhere) {
        SearchFields f;
        f.name = name;
        f.nameAnywhere = anywhere;
        f.phone = phone;
        f.phoneAnywhere = phoneAnywhere;
        return f;
    };
    // The argument stays in lower case while the fields hold capitals, so the command must find
    // for "аптека" what the library finds for "АПТЕКА".
    QTest::newRow("name in lower case gets capitals")
        << QStringList{"--name", "аптека"} << fields("АПТЕКА", true, {}, true);
    QTest::newRow("name by first letters")
        << QStringList{"--name", "ав", "--first-letters"} << fields("АВ", false, {}, true);
    QTest::newRow("name and telephone anywhere")
        << QStringList{"--name", "о", "--phone", "2-3"} << fields("О", true, "2-3", true);
    QTest::newRow("telephone first digits")
        << QStringList{"--phone", "52", "--phone-first-digits"} << fields({}, true, "52", false);
    QTest::newRow("street S") << QStringList{"--street", "S"} << SearchFields{};
    QTest::newRow("rubric R with house") << QStringList{"--rubric", "R", "--house", "1"} << SearchFields{};
    QTest::newRow("unknown street is an empty result")
        << QStringList{"--street", "999999999"} << SearchFields{};
}

void TestCliSearch::search()
{
    QFETCH(QStringList, args);
    QFETCH(SearchFields, fields);
    // Steps by one, not by pairs, because switches such as --first-letters take no value. The
    // bound keeps args[i + 1] inside the list.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--street"))
            fields.street = (args[i + 1] == QLatin1String("S") ? m_street : args[i + 1]).toLongLong();
        if (args[i] == QLatin1String("--rubric"))
            fields.rubric = m_rubric.toLongLong();
        if (args[i] == QLatin1String("--house"))
            fields.house = args[i + 1];
    }
    // The anchors limit the replacement to an argument that is the letter as a whole.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^S$")), m_street);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^R$")), m_rubric);

    const Run r = cli(m_folder, QStringList{QStringLiteral("search")} + args);
    QCOMPARE(r.code, 0);
    Database db(m_folder + QStringLiteral("/Data.dat"));
    const auto directory = FirmDirectory::load(db);
    QList<qint64> expected;
    // The search returns rows of the directory, while the command prints ids, so each row is
    // translated first.
    for (const quint32 row : runSearchAsWritten(db, *directory, fields))
        expected << directory->id(static_cast<int>(row));
    QCOMPARE(idsOf(r.json), expected);
    QCOMPARE(r.json.value("count").toInt(), expected.size());
    // The title repeats the number found: with 12 firms it ends in "(12)".
    QCOMPARE(r.json.value("header").toString(),
             QStringLiteral("Наименование предприятия (%1)").arg(expected.size()));
    // Two empty lists would also compare equal, so every row but the unknown street must find at
    // least one firm.
    if (QByteArray(QTest::currentDataTag()).startsWith("unknown"))
        QCOMPARE(expected.size(), 0);
    else
        QVERIFY2(!expected.isEmpty(), "the row should find something on the demo city");
}

void TestCliSearch::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("a rubric that is no number") << QStringList{"search", "--rubric", "12a"};
    QTest::newRow("a street with blanks") << QStringList{"search", "--street", " 12"};
    QTest::newRow("no field") << QStringList{"search"};
    QTest::newRow("blanks only") << QStringList{"search", "--name", "   "};
    QTest::newRow("an option without its value") << QStringList{"search", "--name"};
    // The name is valid by itself, which leaves --city as the reason for the refusal.
    QTest::newRow("an unknown option") << QStringList{"search", "--name", "А", "--city", "1"};
    QTest::newRow("lists take no arguments") << QStringList{"search-lists", "x"};
}

void TestCliSearch::errors()
{
    QFETCH(QStringList, args);
    const Run r = cli(m_folder, args);
    // Exit code 2 marks a usage error, and the answer is still JSON with an error entry.
    QCOMPARE(r.code, 2);
    QVERIFY(r.json.contains(QStringLiteral("error")));
}

QTEST_GUILESS_MAIN(TestCliSearch)
#include "tst_cli_search.moc"
