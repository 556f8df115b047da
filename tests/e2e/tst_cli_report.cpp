// telmaris-cli's report commands on a demo city: a firm's record with its CR LF, report files in the
// four formats from each source with the save dialog's ending, the reference reports, and a failed
// write that names the system's reason.
#include "CliRun.h"
#include "changes/ChangeLogStore.h"
#include "core/Database.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tl;

namespace {

using test::cli;
using test::Run;

// Runs the report, record and bookmark commands of telmaris-cli against generated cities, then
// checks the JSON replies and the bytes of the files written. The first slot makes the shared city
// and reads one firm straight from its database, which gives later tests an id and a name that did
// not come through the program under test. The data slots feed their test one row at a time,
// formats in one table and sources in another. The test that deletes firms makes a city of its
// own, so the shared one stays whole.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCliReport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_city;
    qint32 m_firm = 0;
    QString m_firmName;

private Q_SLOTS:
    void initTestCase()
    {
        m_city = m_dir.filePath(QStringLiteral("city"));
        QVERIFY(tl::test::makeCity(m_city, 300, 3));
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // The join keeps to firms with an address, and the order makes the choice steady: the
        // lowest such id.
        auto st = db.prepare(
            QStringLiteral("SELECT FIRM.ID, FIRM.NAME FROM FIRM JOIN ADDRESS ON ADDRESS.FIRM_ID = FIRM.ID "
                           "ORDER BY FIRM.ID LIMIT 1"));
        QVERIFY(st.next());
        m_firm = static_cast<qint32>(st.integer(0));
        m_firmName = st.text(1, 100);
    }

    void recordKeepsItsLineBreaks()
    {
        const Run r = cli(m_city, {QStringLiteral("record"), QString::number(m_firm)});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("name")).toString(), m_firmName);
        const QString text = r.json.value(QStringLiteral("text")).toString();
        QVERIFY(text.endsWith(QStringLiteral("\r\n\r\n\r\n")));
        // Finds a line feed that follows anything but a carriage return: "a\nb" would match,
        // "a\r\nb" does not.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));

        QCOMPARE(cli(m_city, {QStringLiteral("record"), QStringLiteral("999999")}).code, 1);
        QCOMPARE(cli(m_city, {QStringLiteral("record"), QStringLiteral("x")}).code, 2);
    }

    void reportFiles_data()
    {
        // out is the name asked for, file the one expected on disk, starts the first bytes of its
        // content.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("txt gets its ending") << "txt"
                                             << "all"
                                             << "all.txt" << toCp1251(u"Телмарис\r\n");
        // Another format's ending counts as part of the name: a.pdf becomes a.pdf.rtf, not a.rtf.
        // The next row shows that the format's own ending is known in capitals too and not added
        // twice.
        QTest::newRow("rtf after .pdf") << "rtf"
                                        << "a.pdf"
                                        << "a.pdf.rtf" << QByteArray("{\\rtf1\\ansi\\ansicpg1251");
        QTest::newRow("capital .PDF kept") << "pdf"
                                           << "R.PDF"
                                           << "R.PDF" << QByteArray("%PDF-");
        QTest::newRow("csv with a byte-order mark") << "csv"
                                                    << "t"
                                                    << "t.csv" << QByteArray("\xEF\xBB\xBF");
    }

    void reportFiles()
    {
        QFETCH(QString, format);
        QFETCH(QString, out);
        QFETCH(QString, file);
        QFETCH(QByteArray, starts);
        const QString path = m_dir.filePath(out);
        // An older file in its place, with a second name: the report replaces the file the name leads
        // to, and the older one stays whole under its other name.
        const QString target = m_dir.filePath(file);
        const QString older = target + QStringLiteral(".older");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the older report");
        }
        // A hard link gives one file two names. Written in place, the report would show under
        // both; put there as a new file, it leaves the old bytes under this name, which the last
        // check reads.
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(older).constData()), 0);
        const Run all =
            cli(m_city, {QStringLiteral("firms"), QStringLiteral("--search"), QStringLiteral("%")});
        const Run r =
            cli(m_city, {QStringLiteral("report"), QStringLiteral("--format"), format,
                         QStringLiteral("--out"), path, QStringLiteral("--search"), QStringLiteral("%")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json.value(QStringLiteral("file")).toString(), m_dir.filePath(file));
        QCOMPARE(r.json.value(QStringLiteral("records")).toInt(),
                 all.json.value(QStringLiteral("count")).toInt());
        // The rtf and pdf reports of the whole city must fill more than one page; txt and csv must
        // not report above 1, and a missing key reads as 0.
        QCOMPARE(r.json.value(QStringLiteral("pages")).toInt() > 1, format == "rtf" || format == "pdf");
        QVERIFY(readAll(m_dir.filePath(file)).startsWith(starts));
        QCOMPARE(readAll(older), QByteArray("the older report"));
    }

    void sources_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pages");
        QTest::newRow("one firm") << QStringList{"--firm", "FIRM"} << 1 << 1;
        QTest::newRow("a rubric without firms is still a report")
            << QStringList{"--rubric", "999999"} << 0 << 1;
        // -1 means the number is not fixed here; the test asks the bookmarks command for it.
        QTest::newRow("the default bookmark list, every firm it shows")
            << QStringList{"--bookmarks", "0"} << -1 << 1;
        QTest::newRow("government bodies: two fixed pages")
            << QStringList{"--reference", "government"} << 0 << 2;
        QTest::newRow("reference services: two fixed pages")
            << QStringList{"--reference", "services"} << 0 << 2;
    }

    void sources()
    {
        QFETCH(QStringList, source);
        QFETCH(int, records);
        QFETCH(int, pages);
        // The match is case-sensitive, so the option --firm stays as it is and just the
        // placeholder FIRM becomes the id found in initTestCase.
        source.replaceInStrings(QStringLiteral("FIRM"), QString::number(m_firm));
        const QString path = m_dir.filePath(QStringLiteral("source.pdf"));
        const Run r = cli(m_city, QStringList{QStringLiteral("report"), QStringLiteral("--format"),
                                              QStringLiteral("pdf"), QStringLiteral("--out"), path} +
                                      source);
        QCOMPARE(r.code, 0);
        if (records < 0) // as many as the bookmarks tab shows
            records = cli(m_city, {QStringLiteral("bookmarks"), QStringLiteral("show"), QStringLiteral("0")})
                          .json.value(QStringLiteral("count"))
                          .toInt();
        QCOMPARE(r.json.value(QStringLiteral("records")).toInt(), records);
        QCOMPARE(r.json.value(QStringLiteral("pages")).toInt(), pages);
    }

    // A bookmark whose firm closed stays in the list the command line shows and reports, as the tab
    // shows it: after the directory's firms, marked, under the change log's name for it.
    void bookmarksOfAClosedFirm()
    {
        const QString city = m_dir.filePath(QStringLiteral("closed"));
        QVERIFY(tl::test::makeCity(city, 300, 5));
        const QString list = cli(city, {QStringLiteral("bookmarks"), QStringLiteral("create"), QStringLiteral("Закрытые")})
                                 .json.value(QStringLiteral("id"))
                                 .toVariant()
                                 .toString();
        const QJsonArray firms = cli(city, {QStringLiteral("firms")}).json.value(QStringLiteral("firms")).toArray();
        QVERIFY(firms.size() > 3);
        const auto idOf = [&](int i) { return firms[i].toObject().value(QStringLiteral("id")).toInt(); };
        for (const int i : {0, 1, 2, 3})
            QCOMPARE(cli(city, {QStringLiteral("bookmarks"), QStringLiteral("add"), list, QString::number(idOf(i))}).code, 0);
        // Both firms will be deleted, but just one gets an entry in the log, which gives the two
        // ways of naming a closed firm.
        const qint32 renamed = idOf(1), unnamed = idOf(2);
        {
            // The block closes the database before the program opens the same file. The statement
            // deletes the FIRM rows alone; the bookmarks stay and now point to ids the directory
            // lacks.
            Database data(city + QStringLiteral("/Data.dat"));
            data.execute(QStringLiteral("DELETE FROM FIRM WHERE ID IN (%1, %2)").arg(renamed).arg(unnamed));
        }
        ChangeLog log;
        log.closed = {{renamed, QStringLiteral("Аптека Закрытая"), {}, {}}};
        // The log must lie beside User.dat, where the program looks for it. write returns a value
        // that tests false on success, hence the negation.
        QVERIFY(!ChangeLogStore::write(ChangeLogStore::pathBeside(city + QStringLiteral("/User.dat")), log));

        const Run shown = cli(city, {QStringLiteral("bookmarks"), QStringLiteral("show"), list});
        QCOMPARE(shown.code, 0);
        QCOMPARE(shown.json.value(QStringLiteral("header")).toString(), QStringLiteral("Наименование предприятия (4)"));
        const QJsonArray rows = shown.json.value(QStringLiteral("firms")).toArray();
        QCOMPARE(rows.size(), 4);
        // The closed ones last, by id.
        const QList<qint32> closedIds{std::min(renamed, unnamed), std::max(renamed, unnamed)};
        QStringList names;
        for (int r = 0; r < 4; ++r) {
            const QJsonObject row = rows[r].toObject();
            names << row.value(QStringLiteral("name")).toString();
            // Four bookmarks, two of them deleted: rows 0 and 1 are open, rows 2 and 3 closed, and
            // row 2 has the smaller id.
            QCOMPARE(row.value(QStringLiteral("closed")).toBool(), r >= 2);
            if (r >= 2)
                QCOMPARE(row.value(QStringLiteral("id")).toInt(), closedIds[r - 2]);
        }
        QVERIFY(names.contains(QStringLiteral("Аптека Закрытая (нет в справочнике)")));
        // Neither the directory nor the log names this firm, so its id makes up the name.
        QVERIFY(names.contains(QStringLiteral("Фирма №%1 (нет в справочнике)").arg(unnamed)));

        // The report has the same rows in the same order.
        const QString path = m_dir.filePath(QStringLiteral("closed.txt"));
        const Run report = cli(city, {QStringLiteral("report"), QStringLiteral("--format"), QStringLiteral("txt"),
                                      QStringLiteral("--out"), path, QStringLiteral("--bookmarks"), list});
        QCOMPARE(report.code, 0);
        QCOMPARE(report.json.value(QStringLiteral("records")).toInt(), 4);
        const QByteArray text = readAll(path);
        qsizetype at = 0;
        for (const QString& name : std::as_const(names)) {
            // Each search starts where the last match began, so a name standing only earlier in
            // the file gives -1 and fails: that is how the order is checked. Starting at the match
            // rather than past it matters, because the line break that ends one name may be the
            // one that opens the next.
            at = text.indexOf("\r\n" + toCp1251(name) + "\r\n", at);
            QVERIFY2(at >= 0, qPrintable(name));
        }
    }

    void refusals()
    {
        // The folder "gone" is not made, so the arguments are well formed but the file cannot be
        // written: code 1, not 2, with the system's text as the cause.
        const QString gone = m_dir.filePath(QStringLiteral("gone/r"));
        const Run r =
            cli(m_city, {QStringLiteral("report"), QStringLiteral("--format"), QStringLiteral("txt"),
                         QStringLiteral("--out"), gone, QStringLiteral("--search"), QStringLiteral("а")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json.value(QStringLiteral("cause")).toString(),
                 QStringLiteral("No such file or directory"));
        QVERIFY(!QFile::exists(gone + QStringLiteral(".txt")));

        const QString out = m_dir.filePath(QStringLiteral("u"));
        // In turn: an unknown format, no source, two sources, a format the reference reports do
        // not come in, and an unknown reference.
        const QList<QStringList> usage = {
            {"report", "--format", "doc", "--out", out, "--search", "а"},
            {"report", "--format", "txt", "--out", out},
            {"report", "--format", "txt", "--out", out, "--search", "а", "--firm", "1"},
            {"report", "--format", "csv", "--out", out, "--reference", "services"},
            {"report", "--format", "txt", "--out", out, "--reference", "other"},
        };
        for (const QStringList& args : usage)
            QVERIFY2(cli(m_city, args).code == 2, qPrintable(args.join(QLatin1Char(' '))));
        // A list id of the right form that names no list is refused with 1, unlike the usage
        // errors above.
        QCOMPARE(cli(m_city, {"report", "--format", "txt", "--out", out, "--bookmarks", "77"}).code, 1);
    }
};

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
