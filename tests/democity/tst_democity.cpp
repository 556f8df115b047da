// The demo city: the same bytes for the same seed, a program folder that passes the start-up checks,
// Windows-1251 text throughout, the unusual firms other tests look for, the map link tables in which
// the firm card finds a firm's buildings and the map finds a street, and the map layers they point into.
#include "CityLayout.h"
#include "core/Database.h"
#include "core/Text.h"
#include "DemoCity.h"
#include "directory/MapQueries.h"
#include "directory/StreetKey.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

using namespace tl;

namespace {

// A missing file and an empty one both give an empty array, so two absent files would compare
// equal; callers check for emptiness before they rely on a comparison.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the first column of the first row, or -1 when there is no row, which lies below the lowest
// bound a caller sets (0) and so fails the check instead of passing as "none".
qint64 count(Database& db, const QString& sql, const QString& parameter = {})
{
    auto st = db.prepare(sql);
    // The test is isNull, not isEmpty: a default QString() means the statement has no placeholder,
    // while an empty but non-null string would still be bound.
    if (!parameter.isNull())
        st.bind(1, parameter);
    return st.next() ? st.integer(0) : -1;
}

// Every byte above ASCII is a Cyrillic letter or "№" of Windows-1251.
bool cp1251Cyrillic(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        // Without the cast a signed char makes every byte above ASCII negative and the range test
        // never fires. Text left in UTF-8 is caught here too: "А" is D0 90 there, and 90 falls in
        // the refused range.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c < 0xC0 && c != 0xA8 && c != 0xB8 && c != 0xB9)
            return false;
    }
    return true;
}

// Pure ASCII counts as valid UTF-8, so a negative answer means something only for text with
// Cyrillic in it. "ул" in Windows-1251 is F3 EB: F3 opens a four-byte sequence and EB cannot
// continue it, hence an error.
bool validUtf8(QByteArrayView bytes)
{
    // Stateless makes an incomplete sequence at the end an error at once, instead of being kept
    // for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object; turning it into a QString is what runs the decoder. The text
    // itself is not needed, but without this conversion hasError would have nothing to report.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// The code stays -1 unless the process finished, so a tool that did not start or ran too long
// matches none of the exit codes 0, 1 and 2 that the tests expect.
struct Run {
    int code = -1;
    QByteArray out;
};

Run runTool(const QStringList& arguments)
{
    // Standard output is read apart from standard error, so messages written to the latter do not
    // disturb the check that a failed run prints nothing. After a timeout the QProcess destructor
    // ends the process.
    QProcess p;
    p.start(QStringLiteral(TELMARIS_DEMO_CITY), arguments);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput()};
}

// The firm card's house lookup.
const char* const kHouseLookup =
    "SELECT MAP_LINK_TAB.ID, MAP_LINK_TAB.X, MAP_LINK_TAB.Y FROM MAP_LINK_TAB "
    "INNER JOIN MAP_STREET_PREFIX_LINKS ON MAP_LINK_TAB.prefix_id = MAP_STREET_PREFIX_LINKS.ID "
    "INNER JOIN MAP_STREET_LINKS ON MAP_LINK_TAB.street_id = MAP_STREET_LINKS.ID "
    "WHERE MAP_STREET_LINKS.NAME = :NAME AND MAP_LINK_TAB.NUMBER = :NUMBER";

// One address joined with its street's name. Both keys come from the program's own key functions,
// so a lookup here asks with the same strings as the link tables are meant to hold. The tl::
// prefix is needed because the member streetKey hides the free function of that name.
struct AddressRow {
    int cityId = 0, streetId = 0;
    QString street;
    qint64 number = 0;
    QString letter;
    QString streetKey() const { return tl::streetKey(street); }
    QString houseKey() const { return tl::houseNumberKey(number, letter); }
};

// Addresses that name a street.
std::vector<AddressRow> addressRows(Database& db)
{
    // The inner join drops addresses without a street row. The columns are selected in the order
    // of AddressRow's fields, since each row is filled by position.
    std::vector<AddressRow> rows;
    for (auto st =
             db.prepare(QStringLiteral("SELECT a.CITY_ID, a.STREET_ID, s.NAME, a.BUILDING_NUMBER, "
                                       "a.BUILDING_CHAR FROM ADDRESS a JOIN STREET s ON s.ID = a.STREET_ID"));
         st.next();)
        rows.push_back({int(st.integer(0)), int(st.integer(1)), st.text(2), st.integer(3), st.text(4)});
    return rows;
}

// The caller prepares the statement once from kHouseLookup and passes it in for each house. Empty
// means no row passed both joins: no such street key and number, or a link row whose kind has no
// prefix row.
std::optional<QPointF> lookUpHouse(Statement& lookup, const QString& streetKey, const QString& houseKey)
{
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this must
    // come before bind on each reuse.
    lookup.reset();
    lookup.bind(":NAME", streetKey).bind(":NUMBER", houseKey);
    if (!lookup.next())
        return std::nullopt;
    // Column 0 is the link row's ID; X and Y are columns 1 and 2.
    return QPointF(lookup.real(1), lookup.real(2));
}

// The plan tests rebuild m_city's layout from these two values and compare it with the generated
// files, so they must equal what initTestCase passes to makeDemoCity; the firm count is written
// there as a plain 200.
constexpr quint32 kSeed = 5; // of m_city
constexpr int kFirms = 200;  // of m_city

// The streets of a city's Data.dat, by id - 1, which its plan is made from.
QStringList streetNames(const QString& city)
{
    // The position in the list stands for the id, so an id that does not fit its position gives an
    // empty name rather than a shifted one. With ids 1, 2, 4, 5 the list would be two names and
    // then two empty strings.
    Database db(city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
    QStringList names;
    for (auto st = db.prepare(QStringLiteral("SELECT ID, NAME FROM STREET ORDER BY ID")); st.next();)
        names << (st.integer(0) == names.size() + 1 ? st.text(1) : QString());
    return names;
}

// A shapefile layer read with shapelib, its main file opened under the .dat name.
struct Layer {
    // One record of the layer: its rings, lines or single point, with the attributes of the .dbf
    // row of the same index. text and numbers hold the same fields in the same order, each read
    // both ways, so field 1 is text[1] and numbers[1].
    struct Shape {
        std::vector<QPolygonF> parts;
        QRectF bounds;
        QStringList text; // by field
        std::vector<double> numbers;
    };
    std::vector<Shape> shapes;
    // A SHPT_ constant of shapelib, taken from the main file's header.
    int type = 0;
    // Stays false unless both the main file and the .dbf opened and hold equally many records;
    // tests check it before they trust shapes.
    bool ok = false;
};

SAFile openDatForShp(const char* filename, const char* access)
{
    QByteArray name(filename);
    if (name.endsWith(".shp"))
        name = name.chopped(4) + ".dat";
    // The other hooks stay shapelib's defaults, which work on stdio files, so the handle returned
    // must be a FILE pointer.
    return reinterpret_cast<SAFile>(std::fopen(name.constData(), access));
}

// Reads geometry and attributes side by side, record i of the main file with row i of the .dbf,
// and copies everything out, so no shapelib handle outlives the call. If either file does not
// open, the layer comes back empty with ok false.
Layer readLayer(const QString& city, const char* name)
{
    Layer layer;
    const QByteArray base = QFile::encodeName(city + QStringLiteral("/Map/") + QLatin1String(name));
    SAHooks hooks;
    // The defaults come first and the own FOpen after them; in the other order the defaults would
    // overwrite it and the .dat name would not be tried.
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openDatForShp;
    SHPHandle shp = SHPOpenLL(base.constData(), "rb", &hooks);
    DBFHandle dbf = DBFOpen((base + ".dbf").constData(), "rb");
    if (shp && dbf) {
        int count = 0;
        SHPGetInfo(shp, &count, &layer.type, nullptr, nullptr);
        // Unequal counts would pair shapes with other shapes' attributes.
        layer.ok = count == DBFGetRecordCount(dbf);
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(shp, i);
            Layer::Shape s;
            // A point has no part table (nParts is 0), so it is read as one part holding all its
            // vertices. With parts starting at 0 and 5 and nine vertices, part 0 takes vertices 0
            // to 4 and part 1, the last, runs to the end: 5 to 8.
            for (int p = 0; p < std::max(1, o->nParts); ++p) {
                const int from = o->nParts ? o->panPartStart[p] : 0;
                const int to = o->nParts && p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
                QPolygonF part;
                for (int k = from; k < to; ++k)
                    part << QPointF(o->padfX[k], o->padfY[k]);
                s.parts.push_back(part);
            }
            s.bounds = QRectF(QPointF(o->dfXMin, o->dfYMin), QPointF(o->dfXMax, o->dfYMax));
            // The object owns the vertex arrays, so it is released only after the parts and bounds
            // have been copied.
            SHPDestroyObject(o);
            for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
                // shapelib may reuse the buffer of the returned string on its next read, so the
                // text is converted before the number is fetched.
                s.text << trimBlanks(fromCp1251(QByteArrayView(DBFReadStringAttribute(dbf, i, f))));
                s.numbers.push_back(DBFReadDoubleAttribute(dbf, i, f));
            }
            layer.shapes.push_back(std::move(s));
        }
    }
    // Each handle is closed on its own, since one may have opened when the other did not.
    if (shp)
        SHPClose(shp);
    if (dbf)
        DBFClose(dbf);
    return layer;
}

// By the odd-even rule over all rings, as the map fills them.
bool insideShape(const Layer::Shape& s, QPointF p)
{
    // Each ring that contains the point flips the answer: inside the outer ring only gives true,
    // inside the outer ring and a hole gives true and then false again.
    bool inside = false;
    for (const QPolygonF& ring : s.parts)
        inside ^= ring.containsPoint(p, Qt::OddEvenFill);
    return inside;
}

// Twice the area, positive counter-clockwise; the ring is closed.
double twiceArea(const QPolygonF& ring)
{
    // The shoelace sum. For the unit square (0,0) (1,0) (1,1) (0,1) (0,0) the terms are 0, 1, 1,
    // 0, so it gives 2: area 1, counter-clockwise. No edge from last point back to first is added,
    // which is why the ring must repeat its first point.
    double twice = 0;
    for (qsizetype i = 0; i + 1 < ring.size(); ++i)
        twice += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return twice;
}

// A street name the building's type and name stand for; its street key is the key of the street.
QString nameOf(const QString& type, const QString& name)
{
    // The buildings layer keeps type and name in separate fields and spells two types out in full;
    // here they are shortened to the endings that the street names use. The type "проспект" with
    // the name "Мира" becomes "Мира пр.", while "ул." goes in front and "шоссе" is simply
    // appended.
    if (type == QStringLiteral("ул."))
        return QStringLiteral("ул. ") + name;
    if (type == QStringLiteral("проспект"))
        return name + QStringLiteral(" пр.");
    if (type == QStringLiteral("бульвар"))
        return name + QStringLiteral(" б-р");
    return name + QLatin1Char(' ') + type;
}

// Degrees between two directions of a line, whichever way each runs.
double angleBetween(double a, double b)
{
    // Directions 180 degrees apart are the same line, so the difference is folded at 180 and the
    // smaller side taken. For 89 and -89 the difference is 178, and min(178, 2) gives 2.
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180 - d);
}

} // namespace

// The cities are generated once, in initTestCase, and then only read, so the other tests do not
// depend on each other's order. m_city is the city under test, m_twin has its seed and size,
// m_other has its size but another seed. Tests that generate more write to folders of their own
// under m_dir, which is removed with the object.
class TestDemoCity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_city, m_twin, m_other;

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them all if it fails, so they may take
    // the three folders for granted.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_city = m_dir.filePath(QStringLiteral("city"));
        m_twin = m_dir.filePath(QStringLiteral("twin"));
        m_other = m_dir.filePath(QStringLiteral("other"));
        // The fields are the folder, the number of firms and the seed. The summary's lower bounds
        // make sure the city is rich enough for the tests that follow.
        const demo::DemoCitySummary s = demo::makeDemoCity({m_city, 200, kSeed});
        QCOMPARE(s.firms, 200);
        QVERIFY(s.addresses >= 200);
        QVERIFY(s.rubrics >= 100);
        QVERIFY(s.banners >= 40);
        QVERIFY(s.toolbarBanners >= 12);
        // Same size as m_city, so any difference between the two comes from the seed alone.
        demo::makeDemoCity({m_other, 200, 6});
        // The twin is first another city, then regenerated over it with the first city's seed.
        demo::makeDemoCity({m_twin, 200, 6});
        // Placed between the two generations of the twin; regeneratingKeepsOtherFiles later looks
        // for it, so it must be written before the second makeDemoCity.
        QFile keep(m_twin + QStringLiteral("/notes.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        demo::makeDemoCity({m_twin, 200, kSeed});
    }

    void sameSeedGivesTheSameFiles_data()
    {
        // Only files that depend on the seed belong in this list, because the test also demands
        // that m_other's copy differs. The cursors are the same in both cities and are compared in
        // cursorsLoadWithQt instead.
        QTest::addColumn<QString>("file");
        QTest::newRow("directory database") << "Data.dat";
        QTest::newRow("bookmark database") << "User.dat";
        QTest::newRow("reference page") << "Html/Slujbi/Gosorgany.html";
        QTest::newRow("forest") << "Map/Forest.dat";
        QTest::newRow("rivers") << "Map/Rivers.dat";
        QTest::newRow("islands") << "Map/Ostrova.dat";
        QTest::newRow("blocks") << "Map/Yellow_mask.dat";
        QTest::newRow("roads") << "Map/Roads.dat";
        QTest::newRow("road names") << "Map/Roads.mid";
        QTest::newRow("street labels") << "Map/Street_Names.dat";
        QTest::newRow("street label texts") << "Map/Street_Names.dbf";
        QTest::newRow("buildings") << "Map/buildings.dat";
        QTest::newRow("building index") << "Map/buildings.shx";
        QTest::newRow("house numbers") << "Map/buildings.dbf";
        QTest::newRow("railways") << "Map/Railways.dat";
    }
    // The twin was generated over another city, so equal bytes also show that nothing of the
    // earlier content remains in the file.
    void sameSeedGivesTheSameFiles()
    {
        QFETCH(QString, file);
        const QByteArray first = fileBytes(m_city + QLatin1Char('/') + file);
        // Without this check a file missing from both folders would pass as equal.
        QVERIFY(!first.isEmpty());
        QVERIFY(first == fileBytes(m_twin + QLatin1Char('/') + file));
        // Guards against a generator that ignores its seed, for which the comparison above would
        // hold trivially.
        QVERIFY(first != fileBytes(m_other + QLatin1Char('/') + file));
    }

    void regeneratingKeepsOtherFiles()
    {
        QCOMPARE(fileBytes(m_twin + QStringLiteral("/notes.txt")), QByteArray("mine"));
        // No Data.dat.part may remain beside the finished database.
        QVERIFY(!QFile::exists(m_twin + QStringLiteral("/Data.dat.part")));
    }

    // Goes from rows to files: BANNER_NAME is a number, and row 17 would need Banners/17.jpg.
    // Pictures that no row names are not looked at.
    void everyBannerRowHasItsPicture()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab ORDER BY BANNER_NAME"));
        int rows = 0;
        QSet<int> hues;
        while (st.next()) {
            ++rows;
            const QString path = QStringLiteral("%1/Banners/%2.jpg").arg(m_city).arg(st.integer(0));
            const QImage picture(path, "JPG");
            QVERIFY2(!picture.isNull(), qPrintable(path));
            QCOMPARE(picture.size(), QSize(454, 208));
            // Drawn, not blank: the corner and the middle differ, and so do the banners' colours.
            QVERIFY(picture.pixel(20, 20) != picture.pixel(227, 180));
            // Thirty-degree steps sort the hues into twelve groups, 0 to 11, so small shifts from
            // JPEG compression hardly count as new colours: hue 215 gives group 7. At least four
            // groups must occur.
            hues << picture.pixelColor(12, 12).hsvHue() / 30;
        }
        QVERIFY(rows >= 33);
        QVERIFY(hues.size() >= 4);
        // Each placement is on a rubric link of its address that says the address has banners.
        QCOMPARE(
            count(db, QStringLiteral("SELECT count(*) FROM Banners_Tab b WHERE NOT EXISTS (SELECT 1 FROM "
                                     "ADDRESS_ACTIVITY a WHERE a.ADDRESS_ID = b.ADDRESS_ID AND "
                                     "a.ACTIVITY_ID = b.ACTIVITY_ID AND a.BANNER_BOOL = 'True')")),
            0);
    }

    // An update archive may carry Data.dat alone: the banner numbers are one catalogue for every seed and
    // size.
    void picturesServeAnotherDemoCity()
    {
        // The rows come from cities of another seed and of another size, yet the pictures are
        // looked up in m_city. The test fails as soon as banner numbers depend on either.
        const QString bigger = m_dir.filePath(QStringLiteral("bigger"));
        demo::makeDemoCity({bigger, 1500, 77});
        for (const QString& city : {m_other, bigger}) {
            Database db(city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
            for (auto st = db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab")); st.next();)
                QVERIFY(QFile::exists(QStringLiteral("%1/Banners/%2.jpg").arg(m_city).arg(st.integer(0))));
        }
    }

    void toolbarBannersAreStoredPictures()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto st = db.prepare(QStringLiteral("SELECT ID, Image, Last FROM Banners_Main_Tab"));
        int rows = 0, last = 0;
        while (st.next()) {
            ++rows;
            // The picture is decoded from the database column itself, with no file involved. Bytes
            // that are not a picture give a null image of size 0 by 0, so the size comparison
            // catches them too.
            const QImage picture = QImage::fromData(st.blob(1), "JPG");
            QCOMPARE(picture.size(), QSize(450, 60));
            // Flags are stored as the text 'True', not as numbers. The comparison adds 1 for each
            // flagged row, and exactly one row may carry the flag.
            last += st.text(2) == QLatin1String("True");
        }
        QVERIFY(rows >= 10);
        QCOMPARE(last, 1);
    }

    void textIsWindows1251_data()
    {
        // Each row names a database and a statement whose first column is the text to examine.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sql");
        QTest::newRow("firm names") << "Data.dat"
                                    << "SELECT NAME FROM FIRM";
        QTest::newRow("firm notes") << "Data.dat"
                                    << "SELECT NOTE FROM FIRM";
        QTest::newRow("full names") << "Data.dat"
                                    << "SELECT FULL_NAME FROM FIRM_FULL_NAME";
        QTest::newRow("streets") << "Data.dat"
                                 << "SELECT NAME FROM STREET";
        QTest::newRow("rubrics") << "Data.dat"
                                 << "SELECT NAME FROM ACTIVITY";
        QTest::newRow("telephone notes") << "Data.dat"
                                         << "SELECT NAME FROM Phone_Note";
        QTest::newRow("street kinds") << "Data.dat"
                                      << "SELECT NAME FROM MAP_STREET_PREFIX_LINKS";
        QTest::newRow("street keys") << "Data.dat"
                                     << "SELECT NAME FROM MAP_STREET_LINKS";
        QTest::newRow("street labels") << "Data.dat"
                                       << "SELECT NAME FROM MAP_STREET_NAMES";
        QTest::newRow("bookmark lists") << "User.dat"
                                        << "SELECT NAME FROM Favore_tab";
    }
    // Two checks work together: no byte may fall outside the Cyrillic set, and a text with
    // Cyrillic letters must not also read as UTF-8.
    void textIsWindows1251()
    {
        QFETCH(QString, file);
        QFETCH(QString, sql);
        Database db(m_city + QLatin1Char('/') + file, Database::Access::ReadOnly);
        auto st = db.prepare(sql);
        int cyrillic = 0;
        while (st.next()) {
            // The raw stored bytes are needed here; text() hands over a decoded string, in which
            // the encoding can no longer be seen.
            const QByteArrayView bytes = st.bytes(0);
            QVERIFY2(cp1251Cyrillic(bytes), bytes.toByteArray().constData());
            // Rows of plain ASCII are left out of the UTF-8 check, since they are valid in both
            // encodings and would fail it without being wrong.
            if (std::any_of(bytes.begin(), bytes.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0xC0; })) {
                ++cyrillic;
                QVERIFY2(!validUtf8(bytes), qPrintable(fromCp1251(bytes)));
            }
        }
        // Keeps an empty or purely Latin column from passing without any Cyrillic text having been
        // checked.
        QVERIFY(cyrillic > 0);
    }

    // Each row counts something in Data.dat that must lie between low and high.
    void directoryHasWhatTheProgramMeets_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // Stands for "no upper bound"; the column type is int, which it still fits.
        const int any = 1 << 30;
        // The name is bound to the placeholder, so its quote needs no escaping in the statement.
        QTest::newRow("a firm name with a single quote")
            << "SELECT count(*) FROM FIRM WHERE NAME = ?" << QStringLiteral("КАФЕ \"Д'АРТАНЬЯН\"") << 1 << 1;
        // The cast makes length count bytes, one per character in Windows-1251. On a text value
        // SQLite counts characters by UTF-8 rules, which these bytes do not follow.
        QTest::newRow("a firm name of more than 100 characters")
            << "SELECT count(*) FROM FIRM WHERE length(CAST(NAME AS BLOB)) > 100" << QString() << 1 << any;
        QTest::newRow("a Latin firm name") << "SELECT count(*) FROM FIRM WHERE NAME = ?"
                                           << "ALFA-TRADE" << 1 << any;
        QTest::newRow("names shared by several firms")
            << "SELECT count(*) FROM (SELECT NAME FROM FIRM GROUP BY NAME HAVING count(*) > 1)" << QString()
            << 1 << any;
        // Compares each firm with the one of the next rowid; a table stored in name order would
        // count 0. Readers that want sorted firms therefore cannot rely on the storage order.
        QTest::newRow("firms stored out of name order")
            << "SELECT count(*) FROM FIRM a JOIN FIRM b ON b.rowid = a.rowid + 1 WHERE a.NAME > b.NAME"
            << QString() << 50 << any;
        // A third of the 200 firms is about 67; the range leaves room for chance.
        QTest::newRow("a third of firms with a note")
            << "SELECT count(*) FROM FIRM JOIN NOTE ON NOTE.ID = FIRM.NOTE_ID" << QString() << 40 << 100;
        // Counts the firms whose two copies of the note differ, so the expected count is 0. A NULL
        // on either side makes the comparison NULL and is not counted.
        QTest::newRow("the note repeated in FIRM.NOTE")
            << "SELECT count(*) FROM FIRM JOIN NOTE ON NOTE.ID = FIRM.NOTE_ID WHERE FIRM.NOTE <> NOTE.NAME"
            << QString() << 0 << 0;
        QTest::newRow("a note id without its note")
            << "SELECT count(*) FROM FIRM WHERE NOTE_ID <> 0 AND NOTE_ID NOT IN (SELECT ID FROM NOTE)"
            << QString() << 1 << any;
        // The left join keeps an address without rubrics, and counting l.ACTIVITY_ID gives it n =
        // 0, so it is reported. An inner join would drop exactly the addresses this row is looking
        // for.
        QTest::newRow("every address has one to three rubrics")
            << "SELECT count(*) FROM (SELECT count(l.ACTIVITY_ID) n FROM ADDRESS a LEFT JOIN "
               "ADDRESS_ACTIVITY l "
               "ON l.ADDRESS_ID = a.ID GROUP BY a.ID HAVING n < 1 OR n > 3)"
            << QString() << 0 << 0;
        QTest::newRow("addresses in neighbouring cities")
            << "SELECT count(*) FROM ADDRESS WHERE CITY_ID <> 1" << QString() << 1 << any;
        QTest::newRow("rubrics under a parent rubric")
            << "SELECT count(*) FROM ACTIVITY c JOIN ACTIVITY p ON p.ID = c.PARENT_ID" << QString() << 100
            << any;
        QTest::newRow("both update announcements, not yet remembered")
            << "SELECT count(*) FROM SETTINGS WHERE NAME IN ('Prg_Update', 'Base_Update') AND REMEMBER = "
               "'False'"
            << QString() << 2 << 2;
        QTest::newRow("no index on firm names")
            << "SELECT count(*) FROM pragma_index_list('FIRM')" << QString() << 0 << 0;
        // An exact count over the whole database, automatic indexes included: adding or dropping
        // an index in the schema means changing this number.
        QTest::newRow("the card's lookups indexed")
            << "SELECT count(*) FROM sqlite_master WHERE type = 'index'" << QString() << 9 << 9;
        QTest::newRow("one street link per key")
            << "SELECT count(*) FROM (SELECT NAME FROM MAP_STREET_LINKS GROUP BY NAME HAVING count(*) > 1)"
            << QString() << 0 << 0;
        // Grouped by the first two selected columns, street and house number. The house lookup
        // reads only its first row, so a duplicate would make the point found depend on row order.
        QTest::newRow("one link row per street key and house")
            << "SELECT count(*) FROM (SELECT street_id, NUMBER FROM MAP_LINK_TAB GROUP BY 1, 2 HAVING "
               "count(*) > 1)"
            << QString() << 0 << 0;
        QTest::newRow("every link row has its street link")
            << "SELECT count(*) FROM MAP_LINK_TAB WHERE street_id NOT IN (SELECT ID FROM MAP_STREET_LINKS)"
            << QString() << 0 << 0;
        // The second pattern catches "0 б" and the like; a blank must follow the zero.
        QTest::newRow("no link row for house 0")
            << "SELECT count(*) FROM MAP_LINK_TAB WHERE NUMBER = '0' OR NUMBER LIKE '0 %'" << QString() << 0
            << 0;
    }
    void directoryHasWhatTheProgramMeets()
    {
        QFETCH(QString, sql);
        QFETCH(QString, parameter);
        QFETCH(int, low);
        QFETCH(int, high);
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // A statement that returns no row yields -1 and fails even the rows whose lower bound is
        // 0.
        const qint64 n = count(db, sql, parameter);
        QVERIFY2(n >= low && n <= high, qPrintable(QString::number(n)));
    }

    void streetsOfEveryKind()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        QMap<QString, int> kinds;
        for (auto st = db.prepare(QStringLiteral("SELECT NAME FROM STREET")); st.next();) {
            // For "ул. Мира" the last word is a name, not a kind, so "ул." has to be looked for
            // among all the words first.
            const QStringList words = st.text(0).split(QLatin1Char(' '));
            // "ул." may stand anywhere; every other kind ends the name.
            if (words.contains(QStringLiteral("ул.")))
                ++kinds[QStringLiteral("ул.")];
            else
                ++kinds[words.last()];
        }
        const QStringList expected = {"ул.", "пер.", "пр.", "шоссе", "б-р", "пл."};
        // Equal sizes together with the loop below mean exactly these kinds: an unknown last word
        // would add a seventh key, and a missing kind would have the value 0.
        QCOMPARE(QStringList(kinds.keys()).size(), expected.size());
        for (const QString& kind : expected)
            QVERIFY2(kinds.value(kind) > 0, qPrintable(kind));
    }

    // The card finds most own-city houses and leaves some unmapped.
    void houseLookupFindsMostOwnCityAddresses()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int asked = 0, found = 0;
        for (const AddressRow& a : addressRows(db)) {
            // House number 0 has no link rows by design, so such addresses would only lower the
            // share found.
            if (a.cityId != 1 || a.number == 0)
                continue;
            ++asked;
            // has_value adds 1 for a house with a point and 0 for one without.
            found += lookUpHouse(lookup, a.streetKey(), a.houseKey()).has_value();
        }
        QVERIFY(asked > 150);
        // With 171 houses asked at least 153 must be found (1539 / 10, rounded down), and at least
        // one must be missing, so that the card's case of an unmapped house occurs.
        QVERIFY2(found >= asked * 9 / 10 && found < asked,
                 qPrintable(QStringLiteral("%1 of %2").arg(found).arg(asked)));
    }

    // Every house point of the link tables lies inside a building of the map with that number on a
    // street of that key: the firm card's marker lands on the house that a click on it names.
    void housePointsLieInTheirBuildings()
    {
        // The two sides come from different files: the points from Data.dat, the outlines from the
        // shapefile. The test joins them only through the street key and the house number.
        const Layer buildings = readLayer(m_city, "buildings");
        QVERIFY(buildings.ok);
        // Several buildings may share a street and number, so all candidates are kept and one that
        // contains the point is enough.
        QMultiHash<QString, int> byHouse; // street key + "|" + number -> shapes
        for (int i = 0; i < static_cast<int>(buildings.shapes.size()); ++i) {
            const Layer::Shape& s = buildings.shapes[static_cast<size_t>(i)];
            // The layer's fields are number, type and name. Type and name are first put back into
            // a street name, because the link tables hold the key of the whole name.
            byHouse.insert(streetKey(nameOf(s.text[1], s.text[2])) + QLatin1Char('|') + s.text[0], i);
        }
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        int rows = 0;
        for (auto st = db.prepare(QStringLiteral("SELECT s.NAME, l.NUMBER, l.X, l.Y FROM MAP_LINK_TAB l "
                                                 "JOIN MAP_STREET_LINKS s ON s.ID = l.street_id"));
             st.next();) {
            ++rows;
            const QPointF p(st.real(2), st.real(3));
            bool inside = false;
            for (const int i : byHouse.values(st.text(0) + QLatin1Char('|') + st.text(1)))
                inside |= insideShape(buildings.shapes[static_cast<size_t>(i)], p);
            QVERIFY2(inside, qPrintable(st.text(0) + QLatin1Char(' ') + st.text(1)));
        }
        // Without a floor an empty link table would pass, the loop having checked nothing.
        QVERIFY(rows > 150);
    }

    // Only own-city addresses have points: another city's address finds none unless an own-city
    // address has the same street and house keys.
    void otherCitiesHaveNoPoints()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        const std::vector<AddressRow> rows = addressRows(db);
        // Collected in a pass of its own, since the own-city address with the same keys may come
        // later in the rows.
        QSet<QString> ownKeys;
        for (const AddressRow& a : rows)
            if (a.cityId == 1)
                ownKeys << a.streetKey() + QLatin1Char('|') + a.houseKey();
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int elsewhere = 0;
        for (const AddressRow& a : rows) {
            // The lookup has no city in its conditions. An address elsewhere whose keys equal an
            // own-city one may therefore rightly get that house's point, and is left out.
            if (a.cityId == 1 || a.number == 0 ||
                ownKeys.contains(a.streetKey() + QLatin1Char('|') + a.houseKey()))
                continue;
            ++elsewhere;
            QVERIFY2(!lookUpHouse(lookup, a.streetKey(), a.houseKey()), qPrintable(a.street));
        }
        // Makes sure enough foreign addresses were really tried after the exclusions above.
        QVERIFY(elsewhere >= 5);
    }

    // A link row whose kind has no row in the prefix table is there, but the lookup does not find it.
    void kindlessLinkRowsAreNotFound()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto lookup = db.prepare(QString::fromLatin1(kHouseLookup));
        int kindless = 0;
        for (auto st = db.prepare(QStringLiteral(
                 "SELECT s.NAME, l.NUMBER FROM MAP_LINK_TAB l JOIN MAP_STREET_LINKS s ON s.ID = l.street_id "
                 "WHERE l.prefix_id NOT IN (SELECT ID FROM MAP_STREET_PREFIX_LINKS)"));
             st.next();) {
            ++kindless;
            QVERIFY(!lookUpHouse(lookup, st.text(0), st.text(1)));
        }
        // The upper bound keeps these rows an exception, the lower one makes sure the case occurs
        // at all.
        QVERIFY(kindless >= 1 && kindless <= 12);
    }

    // The street search finds every mapped street, with the statement it runs, at a point of that
    // street's centre line; the labels use all three forms the search tries.
    void streetSearchFindsEveryMappedStreet()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // Keyed by street id, so a street with many addresses is searched once.
        QMap<int, QString> streets;
        for (const AddressRow& a : addressRows(db))
            if (a.cityId == 1 && !a.streetKey().isEmpty())
                streets.insert(a.streetId, a.street);
        QVERIFY(streets.size() > 100);
        // The plan is computed again from the names stored in the database. The same names, firm
        // count and seed give the same layout, which is what makes comparing its centre lines with
        // the stored points meaningful.
        const demo::layout::CityPlan plan = demo::layout::planCity(streetNames(m_city), kFirms, kSeed);
        int forms[3] = {};
        for (auto it = streets.cbegin(); it != streets.cend(); ++it) {
            QString s = it.value();
            // Only "ул." is taken out, wherever it stands; the other kinds stay in the searched
            // text.
            s.remove(QStringLiteral("ул."), Qt::CaseInsensitive);
            tl::StreetMarkerState marker;
            QVERIFY2(searchStreet(db, s, marker), qPrintable(it.value()));
            const QPointF p(marker.X, marker.Y);
            QVERIFY(plan.extent.contains(p));
            // Within 2 cm: the point is stored to the centimetre, and the marker keeps it as a 32-bit float.
            QVERIFY2(demo::geo::project(plan.street(it.key()).line, p).distance < 0.02,
                     qPrintable(it.value()));
            // The label is stored as the name alone, as name and type or as type and name, for
            // instance "Мира", "Мира пр." or "пр. Мира". The query accepts all three, and the row
            // found tells which one was used.
            const QString& name = marker.StreetName;
            const QString& type = marker.StreetType;
            const QString texts[3] = {name, name + QLatin1Char(' ') + type, type + QLatin1Char(' ') + name};
            auto stored =
                db.prepare(QStringLiteral("SELECT NAME FROM MAP_STREET_NAMES WHERE Name IN (?, ?, ?)"));
            // Placeholders are numbered from 1, the array from 0.
            for (int k = 0; k < 3; ++k)
                stored.bind(k + 1, texts[k]);
            QVERIFY(stored.next());
            // The position in texts, 0 to 2, picks the counter of that form. Each counter must end
            // above zero, otherwise one branch of the search would go untested.
            ++forms[std::find(texts, texts + 3, stored.text(0)) - texts];
        }
        for (const int n : forms)
            QVERIFY(n > 0);
    }

    // The plan the map is drawn from: every street on the map, crossing others but never running along
    // one, its houses numbered along it from 1 and 2 without gaps, odd ones on its left.
    void layoutKeepsStreetsInTheCity_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("firms");
        QTest::newRow("the test city") << kSeed << kFirms;
        QTest::newRow("a town of another seed") << 1u << 3000;
        // The largest 32-bit seed. The last check of the test adds 1 to it, which wraps to 0 as
        // unsigned arithmetic does, so it is still a different seed.
        QTest::newRow("a city of the last seed") << 4294967295u << 100000;
    }
    void layoutKeepsStreetsInTheCity()
    {
        QFETCH(quint32, seed);
        QFETCH(int, firms);
        using namespace demo::layout;
        const QStringList names = streetNames(m_city);
        const CityPlan plan = planCity(names, firms, seed);
        QCOMPARE(plan.streets.size(), size_t(names.size()));
        // One centimetre of slack for points that lie on the edge of the extent and are off by
        // rounding.
        const QRectF map = plan.extent.adjusted(-0.01, -0.01, 0.01, 0.01);
        for (size_t i = 0; i < plan.streets.size(); ++i) {
            const Street& a = plan.streets[i];
            QCOMPARE(a.id, int(i) + 1);
            QCOMPARE(a.name, names[qsizetype(i)]);
            QVERIFY2(a.line.size() >= 2 && a.length > 20, qPrintable(a.name));
            for (const QPointF& p : a.line)
                QVERIFY2(map.contains(p), qPrintable(a.name));
            // No 30 m of it within 2 m of another street.
            const QRectF box = a.line.boundingRect().adjusted(-3, -3, 3, 3);
            for (const Street& b : plan.streets) {
                if (&b == &a || !box.intersects(b.line.boundingRect()))
                    continue;
                // Counts successive samples, 10 m apart, that lie within 2 m of the other street,
                // and starts again at the first that does not. Four in a row span 30 m and fail. A
                // street crossed at a right angle is that near for about 4 m only, so it catches
                // one sample at most.
                int run = 0;
                for (double s = 0; s <= a.length; s += 10) {
                    run =
                        demo::geo::project(b.line, demo::geo::pointAt(a.line, s)).distance < 2 ? run + 1 : 0;
                    QVERIFY2(run < 4, qPrintable(a.name + QStringLiteral(" along ") + b.name));
                }
            }
        }
        // Two lists per street, odd houses first: list 2 * (id - 1) holds the odd numbers, the
        // next one the even ones. House 8 on street 3 goes to list 2 * 2 + 1 = 5.
        std::vector<std::vector<const Lot*>> sides(2 * plan.streets.size());
        for (const Lot& lot : plan.lots)
            sides[2 * size_t(lot.street - 1) + size_t(lot.number % 2 == 0)].push_back(&lot);
        int houses = 0;
        for (size_t k = 0; k < sides.size(); ++k) {
            const Street& street = plan.streets[k / 2];
            std::vector<const Lot*>& lots = sides[k];
            // The numbering check below goes by position, so the lots must be in number order; the
            // plan's own order is not relied on.
            std::sort(lots.begin(), lots.end(),
                      [](const Lot* x, const Lot* y) { return x->number < y->number; });
            QCOMPARE(int(lots.size()), k % 2 == 0 ? street.oddHouses : street.evenHouses);
            for (size_t n = 0; n < lots.size(); ++n) {
                // Position n must hold number 2n + 1 on the odd side and 2n + 2 on the even one:
                // the fourth even house (n = 3) is number 8. A gap or a duplicate shifts the rest
                // and fails here.
                QCOMPARE(lots[n]->number, int(2 * n + 1 + k % 2));
                const double side = demo::geo::project(street.line, lots[n]->building.centre).side;
                // A positive side is the left of the centre line as it runs, so reversing a
                // street's line would swap its odd and even houses.
                QVERIFY2(k % 2 == 0 ? side > 0 : side < 0, qPrintable(street.name));
                // Numbers must rise along the street; equal positions are allowed.
                if (n > 0)
                    QVERIFY(lots[n]->along >= lots[n - 1]->along);
            }
            houses += int(lots.size());
        }
        QVERIFY(houses > 10 * int(plan.streets.size()));
        // One street, that of id 7, is enough to show that the seed reaches the layout.
        QVERIFY(planCity(names, firms, seed + 1).streets[6].line != plan.streets[6].line);
    }

    void cityGrowsWithItsFirms()
    {
        // Names and seed are the same for both plans, so only the number of firms can account for
        // the difference. Only plans are made, no files, which keeps a million firms affordable
        // here.
        const QStringList names = streetNames(m_city);
        const QRectF town = demo::layout::planCity(names, 3000, kSeed).extent;
        const QRectF city = demo::layout::planCity(names, 1000000, kSeed).extent;
        QVERIFY(city.width() * city.height() > 10 * town.width() * town.height());
    }

    // The eight layers with the files beside them; the main files of the shapefiles are named .dat.
    void mapLayers_data()
    {
        // Seven of the layers are shapefiles and listed here; the eighth, Roads, is MapInfo text
        // and has its own test, roadsAreMapInfoText.
        QTest::addColumn<QString>("layer");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("fewest");
        QTest::newRow("forest") << "Forest" << SHPT_POLYGON << 2;
        QTest::newRow("rivers") << "Rivers" << SHPT_POLYGON << 1;
        QTest::newRow("islands") << "Ostrova" << SHPT_POLYGON << 2;
        QTest::newRow("blocks") << "Yellow_mask" << SHPT_POLYGON << 100;
        QTest::newRow("street labels") << "Street_Names" << SHPT_POINT << 300;
        QTest::newRow("buildings") << "buildings" << SHPT_POLYGON << 2000;
        QTest::newRow("railways") << "Railways" << SHPT_ARC << 2;
    }
    void mapLayers()
    {
        QFETCH(QString, layer);
        QFETCH(int, type);
        QFETCH(int, fewest);
        const QString base = m_city + QStringLiteral("/Map/") + layer;
        for (const char* ext : {".dat", ".shx", ".dbf"})
            QVERIFY2(QFile::exists(base + QLatin1String(ext)), ext);
        // A leftover .shp would mean that the layer was written under shapelib's usual name and
        // not renamed.
        QVERIFY(!QFile::exists(base + QStringLiteral(".shp")));
        const Layer l = readLayer(m_city, qPrintable(layer));
        QVERIFY(l.ok);
        QCOMPARE(l.type, type);
        QVERIFY(int(l.shapes.size()) >= fewest);
        // The ring rules below apply to polygons only; points and lines are done here.
        if (type != SHPT_POLYGON)
            return;
        // Outer rings clockwise, holes counter-clockwise, every ring closed.
        for (const Layer::Shape& s : l.shapes)
            for (size_t p = 0; p < s.parts.size(); ++p) {
                QCOMPARE(s.parts[p].front(), s.parts[p].back());
                // Part 0 is taken as the only outer ring and each further part as a hole, so a
                // shape with two separate outlines would fail. insideShape does not need this
                // order, but readers that go by ring direction do.
                QVERIFY(p == 0 ? twiceArea(s.parts[p]) < 0 : twiceArea(s.parts[p]) > 0);
            }
    }

    // Houses numbered as the link tables have them; a few unnumbered ones in each of the three ways.
    void buildingNumbers()
    {
        const Layer buildings = readLayer(m_city, "buildings");
        QMap<QString, int> unnumbered;
        // A number without a leading zero, then optionally one blank and a suffix of lower-case
        // Cyrillic letters, digits and slashes: "12", "12 а", "12 а/2".
        const QRegularExpression house(QStringLiteral("^[1-9][0-9]*( [а-я/0-9]+)?$"));
        for (const Layer::Shape& s : buildings.shapes) {
            if (s.text[0].startsWith(QLatin1Char('0'))) {
                // Counted by the exact text, inner blanks included, because the three ways differ
                // only in what follows the zero.
                ++unnumbered[s.text[0]];
                continue;
            }
            QVERIFY2(house.match(s.text[0]).hasMatch(), qPrintable(s.text[0]));
            QVERIFY(!s.text[1].isEmpty() && !s.text[2].isEmpty());
        }
        // QMap returns its keys sorted by code, and a blank sorts before a letter, so the expected
        // list has to keep this order: "0", then the one with two blanks, then "0 б/".
        QCOMPARE(QStringList(unnumbered.keys()), (QStringList{"0", "0  у", "0 б/"}));
    }

    // Each label at a point of its street's centre line, turned along it and readable left to right;
    // the street search's points are label points.
    void streetLabelsLieOnTheirStreets()
    {
        const demo::layout::CityPlan plan = demo::layout::planCity(streetNames(m_city), kFirms, kSeed);
        // The pointers lead into plan.streets, so the plan must outlive this table and stay
        // unchanged.
        QHash<QString, const demo::layout::Street*> byName;
        for (const demo::layout::Street& s : plan.streets)
            byName.insert(s.name, &s);
        const Layer labels = readLayer(m_city, "Street_Names");
        QSet<QPair<double, double>> points;
        for (const Layer::Shape& s : labels.shapes) {
            // An unknown name gives a null pointer, which the next check reports before it is
            // used.
            const demo::layout::Street* street = byName.value(s.text[0]);
            QVERIFY2(street, qPrintable(s.text[0]));
            // A point layer has one part with one vertex per shape, as readLayer builds it.
            const QPointF p = s.parts[0][0];
            QVERIFY2(demo::geo::project(street->line, p).distance < 0.05, qPrintable(s.text[0]));
            const double rotation = s.numbers[1];
            // The half-open range gives each line direction one angle only and keeps the text from
            // standing on its head; a vertical label is 90, not -90.
            QVERIFY(rotation > -90 && rotation <= 90);
            QPointF tangent;
            // The label's point is projected onto the line first, and the tangent is then taken at
            // that distance along it.
            demo::geo::pointAt(street->line, demo::geo::project(street->line, p).along, &tangent);
            // The line may run against the reading direction: with a tangent at 170 degrees the
            // label is turned by -10, and angleBetween makes that 0.
            QVERIFY2(angleBetween(rotation, std::atan2(tangent.y(), tangent.x()) * 180 / std::numbers::pi) <
                         1,
                     qPrintable(s.text[0]));
            points.insert({p.x(), p.y()});
        }
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // Looked up by exact value with no tolerance: the database and the layer must hold the
        // very same coordinates.
        for (auto st = db.prepare(QStringLiteral("SELECT X, Y FROM MAP_STREET_NAMES")); st.next();)
            QVERIFY(points.contains({st.real(0), st.real(1)}));
    }

    // MapInfo text: the header the readers expect, and for each street its surface and its centre line,
    // each with its row of attributes.
    void roadsAreMapInfoText()
    {
        const QByteArray mif = fileBytes(m_city + QStringLiteral("/Map/Roads.dat"));
        const QByteArray mid = fileBytes(m_city + QStringLiteral("/Map/Roads.mid"));
        // Compared byte for byte, line ends included, so a change in the writer's header needs the
        // same change here.
        QVERIFY(mif.startsWith("Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nCoordSys NonEarth "
                               "Units \"m\" Bounds ("));
        QVERIFY(mif.contains("\nColumns 2\n  Name Char(60)\n  Kind Char(12)\nData\n"));
        // Objects are counted by the keyword at the start of a line; "Region 1" also requires each
        // street surface to be a single polygon.
        const int regions = int(mif.count("\nRegion 1\n")), lines = int(mif.count("\nPline "));
        QCOMPARE(regions, int(streetNames(m_city).size()));
        QCOMPARE(lines, regions);
        // MapInfo pairs the attribute rows with the objects by order alone, so there must be
        // exactly one row for each region and each line.
        QCOMPARE(int(mid.count('\n')), regions + lines);
        QVERIFY(mid.startsWith('"'));
        QVERIFY(cp1251Cyrillic(mid) && !validUtf8(mid));
    }

    void cursorsLoadWithQt_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QPoint>("hotspot");
        QTest::newRow("zoom: the magnifier's lens") << "zoom.cur" << QPoint(12, 12);
        QTest::newRow("move: the middle of the arrows") << "move.cur" << QPoint(16, 16);
    }
    void cursorsLoadWithQt()
    {
        QFETCH(QString, file);
        QFETCH(QPoint, hotspot);
        const QString path = m_city + QStringLiteral("/Cursors/") + file;
        const QByteArray bytes = fileBytes(path);
        // The length is given because the bytes contain zeros; without it the array would end at
        // the first one and be empty.
        QCOMPARE(bytes.left(6), QByteArray("\0\0\2\0\1\0", 6)); // a cursor file of one picture
        // The hotspot is stored as two little-endian 16-bit numbers, x at byte 10 and y at byte
        // 12. The cast to quint8 keeps a byte above 127 from turning negative.
        QCOMPARE(int(quint8(bytes[10])) | int(quint8(bytes[11])) << 8, hotspot.x());
        QCOMPARE(int(quint8(bytes[12])) | int(quint8(bytes[13])) << 8, hotspot.y());
        QImageReader reader(path, "cur");
        const QImage picture = reader.read();
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(picture.size(), QSize(32, 32));
        // A transparent corner shows that the cursor's transparency was read and that the picture
        // is not a filled square.
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        // Counts the nearly opaque pixels among the 1024. The bounds rule out both an empty
        // picture and one that is mostly filled.
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 200;
        QVERIFY(drawn > 60 && drawn < 600);
        QVERIFY(qAlpha(picture.pixel(hotspot)) > 0); // the hotspot is on the picture, not beside it
        // The cursors do not depend on the seed, so two different cities must have identical ones.
        QCOMPARE(bytes, fileBytes(m_other + QStringLiteral("/Cursors/") + file));
    }

    void telephonesInBothStyles()
    {
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // The area code in brackets, then five or six digits in groups, as in (1234) 5-67-89.
        // Mobile numbers start with 8-9 instead, so no number can match both patterns.
        const QRegularExpression city(QStringLiteral("^\\(\\d{4,5}\\) \\d{1,2}-\\d\\d-\\d\\d$"));
        const QRegularExpression mobile(QStringLiteral("^8-9\\d\\d-\\d{3}-\\d{4}$"));
        int cityNumbers = 0, mobiles = 0;
        for (auto st = db.prepare(QStringLiteral("SELECT NAME FROM Phone")); st.next();) {
            const QString phone = st.text(0);
            cityNumbers += city.match(phone).hasMatch();
            mobiles += mobile.match(phone).hasMatch();
            QVERIFY2(city.match(phone).hasMatch() || mobile.match(phone).hasMatch(), qPrintable(phone));
        }
        QVERIFY(cityNumbers > 0);
        QVERIFY(mobiles > 0);
    }

    void pagesAreWindows1251WithTheirCharset()
    {
        const QByteArray meta =
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
        Database db(m_city + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        int present = 0, missing = 0;
        for (auto st =
                 db.prepare(QStringLiteral("SELECT NAME, HTML_PATH FROM FIRM WHERE HTML_BOOL = 'True'"));
             st.next();) {
            const QByteArray page = fileBytes(m_city + QStringLiteral("/Html/") + st.text(1));
            // A page file that exists but is empty counts as missing too, since fileBytes does not
            // tell the two apart.
            if (page.isEmpty()) {
                ++missing;
                continue;
            }
            ++present;
            // The declaration must stand within the first 200 bytes, early enough for a reader to
            // learn the charset before the Russian text.
            QVERIFY(page.left(200).contains(meta));
            // The name is escaped before it is encoded, as it stands in the page: a name with
            // quotation marks would not be found in its raw form.
            QVERIFY(page.contains(toCp1251(st.text(0).toHtmlEscaped())));
        }
        QVERIFY(present > 0);
        QCOMPARE(missing, 1); // one firm names a page the edition forgot to ship
        for (const char* name : {"Spravka.html", "Gosorgany.html"}) {
            const QByteArray page = fileBytes(m_city + QStringLiteral("/Html/Slujbi/") + QLatin1String(name));
            QVERIFY(page.left(200).contains(meta));
            QVERIFY(cp1251Cyrillic(page));
        }
    }

    void bookmarkListsWithTheDefaultOne()
    {
        Database user(m_city + QStringLiteral("/User.dat"), Database::Access::ReadOnly);
        // The default list is known by ID 0 as well as by its name, so both are asked for in one
        // row.
        QCOMPARE(count(user, QStringLiteral("SELECT count(*) FROM Favore_tab WHERE ID = 0 AND NAME = ?"),
                       QStringLiteral("По умолчанию")),
                 1);
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_tab")) >= 2);
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_firms WHERE Favore_ID = 0")) >= 3);
        // The second list holds firms too, so that switching between lists has something to show.
        QVERIFY(count(user, QStringLiteral("SELECT count(*) FROM Favore_firms WHERE Favore_ID = 1")) >= 3);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        const QString out = m_dir.filePath(QStringLiteral("cli"));
        // Opening the file creates it. The last row then asks for a folder beneath this plain
        // file, which cannot be made on any system, so that the tool fails after accepting its
        // arguments.
        QFile plain(m_dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // Exit code 0 is success, 2 stands for arguments the tool refuses and 1 for a city it
        // could not write.
        QTest::newRow("a small city") << QStringList{"--out", out, "--firms", "100", "--seed", "9"} << 0;
        QTest::newRow("no folder") << QStringList{"--firms", "100"} << 2;
        QTest::newRow("firms not a number") << QStringList{"--out", out, "--firms", "many"} << 2;
        QTest::newRow("too few firms") << QStringList{"--out", out, "--firms", "10"} << 2;
        QTest::newRow("negative seed") << QStringList{"--out", out, "--seed", "-1"} << 2;
        QTest::newRow("unknown option") << QStringList{"--out", out, "--colour", "red"} << 2;
        QTest::newRow("stray argument") << QStringList{"--out", out, "extra"} << 2;
        QTest::newRow("folder under a plain file")
            << QStringList{"--out", plain.fileName() + QStringLiteral("/city"), "--firms", "100"} << 1;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const Run r = runTool(arguments);
        QCOMPARE(r.code, exitCode);
        if (exitCode != 0) {
            // On failure standard output must stay empty, so that a caller reading the summary
            // never gets half of one.
            QVERIFY(r.out.isEmpty());
            return;
        }
        // Output that is not JSON gives an empty object, whose "firms" reads as 0 and fails the
        // next check.
        const QJsonObject summary = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(summary.value(QStringLiteral("firms")).toInt(), 100);
        for (const char* key :
             {"addresses", "rubrics", "banners", "toolbarBanners", "mapHouses", "buildings", "seconds"})
            QVERIFY2(summary.contains(QLatin1String(key)), key);
        // The summary is exactly one line: a single newline, and that at the very end.
        QVERIFY(r.out.endsWith('\n') && r.out.count('\n') == 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it; otherwise its meta-object code is missing at link time.
QTEST_MAIN(TestDemoCity)
#include "tst_democity.moc"
