// The map layer readers: shapefiles under a .dat name, MIF/MID layers, and the loading of the eight
// layers from the program folder. Every fixture file is written by the test.
#include "map/io/CityMap.h"
#include "map/io/MifReader.h"
#include "map/io/ShapefileReader.h"

#include "core/ProgramFolder.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QTest>

#include <shapefil.h>

#include <limits>

using namespace tl;
using namespace tl::map;

// Writes small shapefiles and MIF/MID pairs into temporary folders, reads them back, and checks
// either the resulting layer or the text of the refusal. The damage tests start from a sound file
// and then cut, patch or remove part of it, or write MIF text that is wrong from the outset.
// Helpers in the unnamed namespace make the files and turn a reader's exception into a string, so
// one comparison serves both outcomes. Methods ending in _data supply the rows for the test of the
// same stem. The last tests build a whole program folder and load it through loadCityMap.
Q_DECLARE_METATYPE(tl::map::ShapeType)

namespace {

using Parts = QList<QPolygonF>;

// One record to write. The default is a null shape without parts, and a type other than null
// should match the file type given to writeShapefile.
struct Shape {
    int type = SHPT_NULL;
    Parts parts;
};

// A column of the attribute table, handed to DBFAddField as it stands. The name is a plain pointer
// that is not owned, so it must outlive the call, as the string literals used here do.
struct Field {
    const char* name;
    DBFFieldType type;
    int width;
    int decimals;
};

// Writes base.dat (the main file, renamed from .shp), base.shx and base.dbf. Values are written as
// Windows-1251 text, numbers as numbers.
void writeShapefile(const QString& base, int fileType, const std::vector<Shape>& shapes,
                    const std::vector<Field>& fields = {}, const std::vector<QStringList>& rows = {})
{
    // Shapelib takes a narrow path, so the name goes through Qt's file name encoding rather than
    // through UTF-8 or Windows-1251.
    const QByteArray name = QFile::encodeName(base);
    SHPHandle shp = SHPCreate(name.constData(), fileType);
    QVERIFY(shp != nullptr);
    for (const Shape& shape : shapes) {
        // Shapelib wants all vertices of a record in one run, with the index at which each part
        // begins. Two rings of five vertices give starts 0 and 5 and ten entries in x and y.
        std::vector<int> starts;
        std::vector<double> x, y;
        for (const QPolygonF& part : shape.parts) {
            starts.push_back(static_cast<int>(x.size()));
            for (const QPointF& p : part) {
                x.push_back(p.x());
                y.push_back(p.y());
            }
        }
        // Points and multipoints have no part table in the format, so they are created with a part
        // count of 0 even though their vertices came in as one part.
        const bool partless =
            fileType == SHPT_POINT || fileType == SHPT_POINTZ || fileType == SHPT_MULTIPOINT;
        SHPObject* object =
            shape.type == SHPT_NULL
                ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                : SHPCreateObject(shape.type, -1, partless ? 0 : static_cast<int>(starts.size()),
                                  starts.data(), nullptr, static_cast<int>(x.size()), x.data(), y.data(),
                                  nullptr, nullptr);
        // Record number -1 appends, so the records stand in the file in the order of the shapes
        // vector.
        QVERIFY(SHPWriteObject(shp, -1, object) >= 0);
        SHPDestroyObject(object);
    }
    // Closing writes out the headers of the main file and the index, so it has to come before the
    // rename below and before any reader opens them.
    SHPClose(shp);

    DBFHandle dbf = DBFCreate((name + ".dbf").constData());
    QVERIFY(dbf != nullptr);
    for (const Field& f : fields)
        QVERIFY(DBFAddField(dbf, f.name, f.type, f.width, f.decimals) >= 0);
    // Without given fields the table gets one Id column, filled further down with the record
    // number counted from 1. Tests that name no fields rely on reading "1" for the first shape.
    if (fields.empty())
        QVERIFY(DBFAddField(dbf, "Id", FTInteger, 6, 0) >= 0);
    // The longer of the two lists sets the number of table rows. Three rows with two shapes give a
    // table that disagrees with the index, which the "extra row" case needs, while missing rows
    // are written as empty values.
    const size_t records = std::max(shapes.size(), rows.size());
    for (size_t r = 0; r < records; ++r) {
        for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
            const QString value = r < rows.size() ? rows[r].value(f) : QString();
            // Only text columns pass through Windows-1251. The others are converted to a double,
            // where an empty value becomes 0, and shapelib lays them out by the column's width and
            // decimals.
            if (fields[static_cast<size_t>(f)].type == FTString)
                DBFWriteStringAttribute(dbf, static_cast<int>(r), f, toCp1251(value).constData());
            else
                DBFWriteDoubleAttribute(dbf, static_cast<int>(r), f, value.toDouble());
        }
        if (fields.empty())
            DBFWriteIntegerAttribute(dbf, static_cast<int>(r), 0, static_cast<int>(r + 1));
    }
    DBFClose(dbf);
    // Only the main file changes its suffix. The index and the table keep the base name, since the
    // readers are to find them from the .dat path.
    QVERIFY(QFile::rename(base + QStringLiteral(".shp"), base + QStringLiteral(".dat")));
}

// The folder is made first, so a path into a subfolder works. The file is not opened in text mode,
// so line ends reach the disk exactly as written in the test, and the CRLF pairs in the fixtures
// stay as they are.
void writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toCp1251(text));
}

// Opening for reading and writing keeps the present content, where write-only would empty the
// file. The bytes replace those at the given position, so the file keeps its size as long as they
// lie within it.
void patch(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(at));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The shapefile format keeps record headers and index entries in this order, high byte first: 20
// becomes 00 00 00 14.
QByteArray bigEndian(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}
// The record contents of a shapefile have the low byte first: 1000, which is 0x3E8, becomes E8 03
// 00 00.
QByteArray littleEndian(quint32 v)
{
    return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
}

// The points are taken as given and no closing vertex is added. It therefore serves for open lines
// and single points too, and a polygon has to repeat its first point itself.
QPolygonF ring(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// Copies the layer's vertices into Qt polygons, so that a whole shape can be compared with a
// literal in one QCOMPARE. The order of parts and vertices is kept and counts in the comparison.
Parts partsOf(const MapLayer& layer, int shape)
{
    Parts parts;
    for (int p = 0; p < layer.partCount(shape); ++p) {
        const PartPoints part = layer.part(shape, p);
        parts.append(QPolygonF(QList<QPointF>(part.begin(), part.end())));
    }
    return parts;
}

// What a reader refused with, or empty when it read the layer.
template <typename Read> QString refusal(Read read)
{
    // Only MapFileError is turned into text. An exception of another type passes through and fails
    // the test, so a reader cannot meet a refusal case by throwing something else.
    try {
        read();
    } catch (const MapFileError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

const QString kMifHeader = QStringLiteral("Version 300\n"
                                          "Charset \"WindowsCyrillic\"\n"
                                          "Delimiter \",\"\n"
                                          "Columns 2\n"
                                          "  A Char(10)\n"
                                          "  B Integer\n"
                                          "Data\n");

} // namespace

class TestMapReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shapeTypes_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<Parts>("written");
        QTest::addColumn<ShapeType>("type");
        QTest::addColumn<Parts>("read");
        // The square runs clockwise and the hole counter-clockwise, as the format asks of outer
        // and inner rings. The reader is expected to return both in the order and direction
        // written.
        const QPolygonF square = ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
        const QPolygonF hole = ring({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}});
        const QPolygonF path = ring({{0, 0}, {5, 5}, {10, 0}});
        const QPolygonF spur = ring({{20, 20}, {25, 30}});
        QTest::newRow("point") << SHPT_POINT << Parts{ring({{1.5, -2}})} << ShapeType::Point
                               << Parts{ring({{1.5, -2}})};
        QTest::newRow("point with Z")
            << SHPT_POINTZ << Parts{ring({{3, 4}})} << ShapeType::Point << Parts{ring({{3, 4}})};
        // Three points in one record become one shape with three parts of one vertex each, not
        // three shapes, so the attribute row still belongs to a single shape.
        QTest::newRow("multipoint, one part per point")
            << SHPT_MULTIPOINT << Parts{ring({{1, 2}, {3, 4}, {5, 6}})} << ShapeType::Point
            << Parts{ring({{1, 2}}), ring({{3, 4}}), ring({{5, 6}})};
        QTest::newRow("polyline") << SHPT_ARC << Parts{path} << ShapeType::Line << Parts{path};
        QTest::newRow("polyline with M") << SHPT_ARCM << Parts{path} << ShapeType::Line << Parts{path};
        QTest::newRow("multi-part polyline")
            << SHPT_ARC << Parts{path, spur} << ShapeType::Line << Parts{path, spur};
        // No Z values are passed to shapelib, and the comparison covers x and y only. What counts
        // is that the Z variant of the type maps to the same kind of shape as the plain one.
        QTest::newRow("polygon with Z") << SHPT_POLYGONZ << Parts{square} << ShapeType::Area << Parts{square};
        QTest::newRow("polygon with a hole keeps both rings")
            << SHPT_POLYGON << Parts{square, hole} << ShapeType::Area << Parts{square, hole};
    }
    void shapeTypes()
    {
        QFETCH(int, fileType);
        QFETCH(Parts, written);
        QFETCH(ShapeType, type);
        QFETCH(Parts, read);
        QTemporaryDir dir;
        writeShapefile(dir.filePath(QStringLiteral("layer")), fileType, {{fileType, written}});
        const MapLayer layer =
            readShapefile(dir.filePath(QStringLiteral("layer.dat")), QStringLiteral("Forest"));
        QCOMPARE(layer.name, QStringLiteral("Forest"));
        QCOMPARE(layer.shapeCount(), 1);
        QCOMPARE(layer.shape(0).type, type);
        QCOMPARE(partsOf(layer, 0), read);
        // The column was written as "Id" and is asked for as "id", so this also checks that field
        // names are matched without regard to case.
        QCOMPARE(layer.attribute(0, u"id"), QStringLiteral("1"));
    }

    void companionsAreFoundWithoutRegardToCase()
    {
        QTemporaryDir dir;
        writeShapefile(dir.filePath(QStringLiteral("Rivers")), SHPT_POINT, {{SHPT_POINT, {ring({{1, 1}})}}});
        // The index changes only its suffix, while the table below also changes the first letter
        // of its base name. The reader has to ignore case in both places.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("Rivers.shx")),
                              dir.filePath(QStringLiteral("Rivers.SHX"))));
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("Rivers.dbf")),
                              dir.filePath(QStringLiteral("rivers.Dbf"))));
        const MapLayer layer =
            readShapefile(dir.filePath(QStringLiteral("Rivers.dat")), QStringLiteral("Rivers"));
        QCOMPARE(layer.shapeCount(), 1);
        QCOMPARE(layer.attribute(0, u"Id"), QStringLiteral("1"));
    }

    void attributesAreWindows1251AndNumbersTheirText()
    {
        QTemporaryDir dir;
        // Cyrillic letters, Ё and the № sign lie outside ASCII, so they come back right only if
        // the bytes are decoded as Windows-1251.
        writeShapefile(
            dir.filePath(QStringLiteral("names")), SHPT_POINT,
            {{SHPT_POINT, {ring({{1, 1}})}}, {SHPT_POINT, {ring({{2, 2}})}}},
            {{"Tab_label", FTString, 40, 0},
             {"ROTATION", FTDouble, 10, 1},
             {"Number", FTString, 10, 0},
             {"Floors", FTInteger, 4, 0}},
            {{QStringLiteral("Ленина"), QStringLiteral("250.1"), QStringLiteral("12 а"), QStringLiteral("5")},
             {QStringLiteral("Ёлочная"), QStringLiteral("-90"), QStringLiteral("№1"), QStringLiteral("0")}});
        const MapLayer layer =
            readShapefile(dir.filePath(QStringLiteral("names.dat")), QStringLiteral("Street_Names"));
        QCOMPARE(layer.fields(), (QStringList{QStringLiteral("Tab_label"), QStringLiteral("ROTATION"),
                                              QStringLiteral("Number"), QStringLiteral("Floors")}));
        QCOMPARE(layer.attribute(0, u"TAB_LABEL"), QStringLiteral("Ленина"));
        QCOMPARE(layer.attribute(0, u"ROTATION"), QStringLiteral("250.1"));
        QCOMPARE(layer.attribute(0, u"Number"), QStringLiteral("12 а"));
        QCOMPARE(layer.attribute(0, u"Floors"), QStringLiteral("5"));
        QCOMPARE(layer.attribute(1, u"Tab_label"), QStringLiteral("Ёлочная"));
        // The column has one decimal, so -90 is stored as "-90.0" and must be returned in that
        // form. The blanks that fill the ten-character column are not part of the value.
        QCOMPARE(layer.attribute(1, u"ROTATION"), QStringLiteral("-90.0"));
        QCOMPARE(layer.attribute(1, u"Number"), QStringLiteral("№1"));
    }

    void nullShapesAreLeftOutAndAttributesStayAligned()
    {
        QTemporaryDir dir;
        // The null shape stands between two polygons, so a reader that counted kept shapes instead
        // of records would give the last polygon the number 2 instead of 3.
        writeShapefile(dir.filePath(QStringLiteral("b")), SHPT_POLYGON,
                       {{SHPT_POLYGON, {ring({{0, 0}, {0, 1}, {1, 1}, {0, 0}})}},
                        {SHPT_NULL, {}},
                        {SHPT_POLYGON, {ring({{5, 5}, {5, 6}, {6, 6}, {5, 5}})}}},
                       {{"Number", FTString, 10, 0}},
                       {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}});
        const MapLayer layer =
            readShapefile(dir.filePath(QStringLiteral("b.dat")), QStringLiteral("buildings"));
        QCOMPARE(layer.shapeCount(), 2);
        QCOMPARE(layer.attribute(0, u"Number"), QStringLiteral("1"));
        QCOMPARE(layer.attribute(1, u"Number"), QStringLiteral("3"));
        // Shape 1 has the vertices of the third record as well as its attributes, so geometry and
        // table row are shown to come from the same record.
        QCOMPARE(layer.part(1, 0).front(), QPointF(5, 5));
    }

    void damagedShapefilesAreRefused_data()
    {
        // The damage text selects the branch to run in the test, so it has to match there letter
        // for letter. The other columns are the file that the message must name and a fragment of
        // the fault it must give.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fault");
        QTest::newRow("main file truncated") << "cut .dat"
                                             << "d.dat"
                                             << "is truncated: the header gives";
        // The file is cut to 60 bytes, which does not even hold the fixed header, so the fault has
        // to be found before any length in that header is trusted.
        QTest::newRow("main file shorter than its header") << "cut .dat header"
                                                           << "d.dat"
                                                           << "shorter than the 100-byte";
        QTest::newRow("index truncated") << "cut .shx"
                                         << "d.shx"
                                         << "is truncated";
        QTest::newRow("attribute table truncated") << "cut .dbf"
                                                   << "d.dbf"
                                                   << "is truncated";
        // With one column the table header takes 32 bytes, 32 more for the column and a closing
        // byte, 65 in all. A cut at 40 falls inside the column's description.
        QTest::newRow("attribute table cut inside its header") << "cut .dbf header"
                                                               << "d.dbf"
                                                               << "cannot be read";
        // Index entries take 8 bytes after a 100-byte header, so the patch at byte 108 hits the
        // offset of the second record. The message counts records from 1.
        QTest::newRow("index entry beyond the main file") << "offset"
                                                          << "d.dat"
                                                          << "record 2 lies outside the file";
        // Byte 104 holds the first record's content length in 16-bit words. With two parts and ten
        // vertices it is 44 + 8 + 160 = 212 bytes, or 106 words, and the patch makes it 20 while
        // the index keeps 106.
        QTest::newRow("record length differs from the index") << "length"
                                                              << "d.dat"
                                                              << "the index says";
        QTest::newRow("part index beyond the vertices") << "part"
                                                        << "d.dat"
                                                        << "part 2 starts at vertex 1000 of 10";
        // At 16 bytes a vertex, 100000 of them need 1600000 bytes, far more than the record has.
        // The count must be checked against the record length before vertices are read.
        QTest::newRow("vertex count beyond the record") << "vertices"
                                                        << "d.dat"
                                                        << "100000 vertices need";
        QTest::newRow("index and table disagree on the records") << "extra row"
                                                                 << "d.dbf"
                                                                 << "holds 3 records";
        QTest::newRow("index missing") << "no .shx"
                                       << "d.shx"
                                       << "missing";
        QTest::newRow("attribute table missing") << "no .dbf"
                                                 << "d.dbf"
                                                 << "missing";
    }
    void damagedShapefilesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, file);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("d"));
        const Parts polygon{ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
                            ring({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}})};
        const std::vector<Shape> shapes{{SHPT_POLYGON, polygon}, {SHPT_POLYGON, {polygon[0]}}};
        // Only the "extra row" case passes rows, three for two shapes. Otherwise the table takes
        // its two rows from the shapes and their values stay empty, which these cases do not look
        // at.
        writeShapefile(base, SHPT_POLYGON, shapes, {{"Number", FTString, 10, 0}},
                       damage == QLatin1String("extra row") ? std::vector<QStringList>{{QStringLiteral("1")},
                                                                                       {QStringLiteral("2")},
                                                                                       {QStringLiteral("3")}}
                                                            : std::vector<QStringList>{});
        // The undamaged file must be readable, or the refusal checked later could come from a bad
        // fixture rather than from the damage. The "extra row" file is wrong from the start, so it
        // is let through here and has no branch below.
        QVERIFY(refusal([&] {
                    readShapefile(base + QStringLiteral(".dat"), QStringLiteral("buildings"));
                }).isEmpty() ||
                damage == QLatin1String("extra row"));

        const auto cut = [](const QString& path, qint64 size) { QVERIFY(QFile::resize(path, size)); };
        const QString dat = base + QStringLiteral(".dat"), shx = base + QStringLiteral(".shx"),
                      dbf = base + QStringLiteral(".dbf");
        // The first record's content begins at byte 108: type, bounds, part count (144), vertex count
        // (148), part starts (152, 156).
        if (damage == QLatin1String("cut .dat"))
            cut(dat, QFileInfo(dat).size() - 10);
        else if (damage == QLatin1String("cut .dat header"))
            cut(dat, 60);
        else if (damage == QLatin1String("cut .shx"))
            cut(shx, QFileInfo(shx).size() - 4);
        else if (damage == QLatin1String("cut .dbf"))
            cut(dbf, QFileInfo(dbf).size() - 5);
        else if (damage == QLatin1String("cut .dbf header"))
            cut(dbf, 40);
        else if (damage == QLatin1String("offset"))
            patch(shx, 108, bigEndian(0x00FFFFFF));
        else if (damage == QLatin1String("length"))
            patch(dat, 104, bigEndian(20));
        else if (damage == QLatin1String("part"))
            patch(dat, 156, littleEndian(1000));
        else if (damage == QLatin1String("vertices"))
            patch(dat, 148, littleEndian(100000));
        else if (damage == QLatin1String("no .shx"))
            QVERIFY(QFile::remove(shx));
        else if (damage == QLatin1String("no .dbf"))
            QVERIFY(QFile::remove(dbf));

        const QString message = refusal([&] { readShapefile(dat, QStringLiteral("buildings")); });
        // The message must hold the full path of the file at fault, which may be the index or the
        // table although the reader was given the .dat path.
        QVERIFY2(message.contains(QDir(dir.path()).filePath(file)), qPrintable(message));
        QVERIFY2(message.contains(fault), qPrintable(message));
    }

    void readsMifObjectsAndQuotedRows()
    {
        QTemporaryDir dir;
        // The text mixes the forms a reader has to accept: keywords in different cases, a blank
        // line after Data, two vertices on one line, CRLF among plain line ends, signed and
        // exponent numbers, and style clauses after objects.
        writeText(dir.filePath(QStringLiteral("Roads.dat")),
                  QStringLiteral(
                      "VERSION 300\n"
                      "Charset \"WindowsCyrillic\"\n"
                      "Delimiter \",\"\n"
                      "Unique 1\n"
                      "Index 1\n"
                      "CoordSys Earth Projection 8, 1001, \"m\", 39, 0, 1, 500000, 0 Bounds (-7745844.3, "
                      "-9997964.9) (8745844.3, 9997964.9)\n"
                      "Columns 3\n"
                      "  Name Char(40)\n"
                      "  Kind SmallInt\n"
                      "  Width Decimal(6,2)\n"
                      "Data\n"
                      "\n"
                      "Region  2\n"
                      "  5\n"
                      "0 0\n10 0\n10 10\n0 10\n0 0\n"
                      "  4\n"
                      "2 2 4 2\r\n4 4 2 4\r\n"
                      "    Pen (1,2,0)\n"
                      "    Brush (2,16777215,16777215)\n"
                      "    Center 5 5\n"
                      "PLINE MULTIPLE 2\n"
                      "  2\n"
                      "-1.5e1 20\n"
                      "+30 2.0E1\n"
                      "  3\n"
                      "30 20\n40 25\n50 20\n"
                      "    Pen (2,2,255)\n"
                      "    Smooth\n"
                      "line 1 2 3 4\n"
                      "    Pen (1,2,0)\n"
                      "None\n"
                      "Pline 2\n"
                      "7 8\n9 10\n"
                      "Point 7 8\n"
                      "    Symbol (35,0,12)\n"));
        // There are six rows for six objects, though only five become shapes. The rows cover a
        // comma inside quotes, doubled quotes, an empty last value and blanks around a number, and
        // the suffix is in capitals.
        writeText(dir.filePath(QStringLiteral("Roads.MID")), QStringLiteral("\"улица Ленина, 12\",1,2.50\n"
                                                                            "\"the \"\"big\"\" road\",2,\n"
                                                                            "\"\",3, 0.5 \n"
                                                                            "\"нет\",4,1\n"
                                                                            "\"\",5,\n"
                                                                            "\"точка\",6,\n"));
        // The header is an optional result, filled through the pointer. The other tests leave it
        // out and check the layer alone.
        MifHeader header;
        const MapLayer layer =
            readMif(dir.filePath(QStringLiteral("Roads.dat")), QStringLiteral("Roads"), &header);
        QCOMPARE(header.charset, QStringLiteral("WindowsCyrillic"));
        QCOMPARE(header.delimiter, ',');
        QVERIFY(header.coordSys.startsWith(QStringLiteral("Earth Projection 8")));
        // Column types keep their widths and decimals as written in the file, while the layer
        // itself receives only the column names.
        QCOMPARE(header.columnTypes, (QStringList{QStringLiteral("Char(40)"), QStringLiteral("SmallInt"),
                                                  QStringLiteral("Decimal(6,2)")}));
        QCOMPARE(layer.fields(),
                 (QStringList{QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Width")}));

        QCOMPARE(layer.shapeCount(), 5);
        QCOMPARE(layer.shape(0).type, ShapeType::Area);
        // The second ring was written with four vertices and no repeat of the first, and it must
        // come back just so: the reader does not close rings.
        QCOMPARE(partsOf(layer, 0), (Parts{ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
                                           ring({{2, 2}, {4, 2}, {4, 4}, {2, 4}})}));
        QCOMPARE(layer.shape(1).type, ShapeType::Line);
        // The numbers -1.5e1, +30 and 2.0E1 are read as -15, 30 and 20. Each section of a multiple
        // line becomes a part of its own, even where one ends at the point the next begins at.
        QCOMPARE(partsOf(layer, 1),
                 (Parts{ring({{-15, 20}, {30, 20}}), ring({{30, 20}, {40, 25}, {50, 20}})}));
        QCOMPARE(layer.shape(2).type, ShapeType::Line);
        QCOMPARE(partsOf(layer, 2), (Parts{ring({{1, 2}, {3, 4}})}));
        QCOMPARE(layer.shape(4).type, ShapeType::Point);
        QCOMPARE(partsOf(layer, 4), (Parts{ring({{7, 8}})}));

        QCOMPARE(layer.attribute(0, u"name"), QStringLiteral("улица Ленина, 12"));
        QCOMPARE(layer.attribute(1, u"Name"), QStringLiteral("the \"big\" road"));
        QCOMPARE(layer.attribute(1, u"Width"), QString());
        QCOMPARE(layer.attribute(2, u"Width"), QStringLiteral("0.5"));
        // The None object took row 4: the Pline after it has row 5, the point row 6.
        QCOMPARE(layer.attribute(3, u"Kind"), QStringLiteral("5"));
        QCOMPARE(layer.attribute(4, u"Name"), QStringLiteral("точка"));
    }

    void otherMifObjectsAndTransform()
    {
        QTemporaryDir dir;
        // The transform maps x to 2x + 10. The y multiplier of 0 counts as 1, so y becomes y + 5,
        // and the corner (2, 1) lands on (14, 6). No delimiter is named, and the rows are then
        // split at tabs.
        writeText(dir.filePath(QStringLiteral("o.mif")), QStringLiteral("Version 300\n"
                                                                        "Charset \"WindowsCyrillic\"\n"
                                                                        "Transform 2, 0, 10, 5\n"
                                                                        "Columns 2\n"
                                                                        "  Id Integer\n"
                                                                        "  Note Char(20)\n"
                                                                        "Data\n"
                                                                        "Rect 0 0 2 1\n"
                                                                        "RoundRect 0 0 2 1 0.5\n"
                                                                        "Ellipse 0 0 2 2\n"
                                                                        "Arc 0 0 2 2 0 90\n"
                                                                        "Text\n  \"Подпись\"\n  0 0 1 1\n"
                                                                        "    Font (\"Arial\",0,12,0)\n"
                                                                        "    Angle 45\n"
                                                                        "Multipoint 2 1 1 2 2\n"));
        writeText(dir.filePath(QStringLiteral("o.mid")),
                  QStringLiteral("1\ta\n2\tb\n3\tc\n4\td\n5\te\n6\t\"x\ty\"\n"));
        const MapLayer layer = readMif(dir.filePath(QStringLiteral("o.mif")), QStringLiteral("Roads"));
        QCOMPARE(layer.shapeCount(), 5);
        QCOMPARE(layer.shape(0).type, ShapeType::Area);
        QCOMPARE(partsOf(layer, 0), (Parts{ring({{10, 5}, {14, 5}, {14, 6}, {10, 6}})}));
        // The rounded rectangle gives the same four corners as the plain one, so its corner size
        // leaves no trace in the vertices.
        QCOMPARE(partsOf(layer, 1), partsOf(layer, 0));
        QCOMPARE(layer.shape(2).type, ShapeType::Area);
        // An ellipse becomes a polygon of 72 vertices, one every 5 degrees. Its box from (0, 0) to
        // (2, 2) turns into x 10 to 14 and y 5 to 7, the bounds checked below.
        QCOMPARE(layer.part(2, 0).size(), size_t(72));
        QCOMPARE(layer.shape(2).bounds, QRectF(10, 5, 4, 2));
        QCOMPARE(layer.shape(3).type, ShapeType::Line);
        // The arc runs from 0 to 90 degrees about (1, 1) with radius 1. It starts at (2, 1) and
        // ends at (1, 2), which the transform takes to (14, 6) and (12, 7).
        QCOMPARE(layer.part(3, 0).front(), QPointF(14, 6));
        QCOMPARE(layer.part(3, 0).back(), QPointF(12, 7));
        // The text took row 5.
        QCOMPARE(layer.shape(4).type, ShapeType::Point);
        QCOMPARE(partsOf(layer, 4), (Parts{ring({{12, 6}}), ring({{14, 7}})}));
        QCOMPARE(layer.attribute(4, u"Id"), QStringLiteral("6"));
        // The tab inside the quotes belongs to the value and does not split the row, though tabs
        // separate the values.
        QCOMPARE(layer.attribute(4, u"Note"), QStringLiteral("x\ty"));
    }

    void damagedMifIsRefused_data()
    {
        QTest::addColumn<QString>("mif");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("fault");
        QTest::newRow("too few vertices at the end of the file")
            << kMifHeader + QStringLiteral("Pline 4\n0 0\n1 1\n2 2\n") << "\"a\",1\n"
            << "m.dat, line 12"
            << "the file ends where an X coordinate was expected";
        QTest::newRow("too few vertices before a style clause")
            << kMifHeader + QStringLiteral("Pline 4\n0 0\n1 1\n2 2\n  Pen (1,2,0)\nPoint 1 1\n")
            << "\"a\",1\n\"b\",2\n"
            << "m.dat, line 12"
            << "expected an X coordinate, found \"Pen\"";
        QTest::newRow("too few polygon vertices before the next object")
            << kMifHeader + QStringLiteral("Region 1\n 4\n0 0\n1 1\n2 2\nPoint 1 1\n") << "\"a\",1\n\"b\",2\n"
            << "m.dat, line 13"
            << "expected an X coordinate, found \"Point\"";
        QTest::newRow("bad number") << kMifHeader + QStringLiteral("Point 1.5x 2\n") << "\"a\",1\n"
                                    << "m.dat, line 8"
                                    << "expected an X coordinate, found \"1.5x\"";
        // The count is refused as a whole and not cut down to 2, although two vertices follow and
        // would fit.
        QTest::newRow("count that is no whole number")
            << kMifHeader + QStringLiteral("Pline 2.5\n0 0\n1 1\n") << "\"a\",1\n"
            << "m.dat, line 8"
            << "must be a whole number";
        QTest::newRow("fewer rows than objects")
            << kMifHeader + QStringLiteral("Point 1 1\nPoint 2 2\nPoint 3 3\n") << "\"a\",1\n\"b\",2\n"
            << "m.mid, line 3"
            << "has 2 rows, fewer than the objects";
        QTest::newRow("more rows than objects")
            << kMifHeader + QStringLiteral("Point 1 1\n") << "\"a\",1\n\"b\",2\n"
            << "m.mid, line 2"
            << "more rows";
        QTest::newRow("row with too few values") << kMifHeader + QStringLiteral("Point 1 1\n") << "\"a\"\n"
                                                 << "m.mid, line 1"
                                                 << "does not have the 2 values";
        QTest::newRow("unclosed quote") << kMifHeader + QStringLiteral("Point 1 1\n") << "\"a,1\n"
                                        << "m.mid, line 1"
                                        << "no closing quote";
        QTest::newRow("no Data section") << QStringLiteral("Version 300\nColumns 1\n  A Char(1)\n") << ""
                                         << "m.dat, line 4"
                                         << "before its Data section";
        // Unlike None and Text, which only use up a row, a collection stops the reading of the
        // layer.
        QTest::newRow("collection") << kMifHeader + QStringLiteral("Collection 1\n") << "\"a\",1\n"
                                    << "m.dat, line 8"
                                    << "not supported";
        QTest::newRow("attribute rows missing")
            << kMifHeader + QStringLiteral("Point 1 1\n") << QString() << "m.mid"
            << "missing";
    }
    void damagedMifIsRefused()
    {
        QFETCH(QString, mif);
        QFETCH(QString, mid);
        QFETCH(QString, where);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        writeText(dir.filePath(QStringLiteral("m.dat")), mif);
        // A null text means that no rows file is written at all, as the "attribute rows missing"
        // case needs. An empty text that is not null would still create the file.
        if (!mid.isNull())
            writeText(dir.filePath(QStringLiteral("m.mid")), mid);
        const QString message =
            refusal([&] { readMif(dir.filePath(QStringLiteral("m.dat")), QStringLiteral("Roads")); });
        QVERIFY2(message.contains(QDir(dir.path()).filePath(where)), qPrintable(message));
        QVERIFY2(message.contains(fault), qPrintable(message));
    }

    // A vertex that is no number, or so far out that the extent would shrink the map to nothing, is
    // refused naming the file and the shape; one at the limit is read. The first shape is sound, so that
    // the message must name the second.
    void farOrNonFiniteShapefileVertices_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QPolygonF>("part");
        QTest::addColumn<QString>("fault"); // empty: read
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("point at NaN")
            << SHPT_POINT << ring({{nan, 5}}) << "record 2 has vertex 1 at (nan, 5)";
        // Vertices are counted from 1 within the record, so the infinite one, second in the list,
        // is vertex 2.
        QTest::newRow("line through infinity")
            << SHPT_ARC << ring({{0, 0}, {-inf, 1}, {2, 2}}) << "record 2 has vertex 2 at (-inf, 1)";
        QTest::newRow("area with a vertex at 1e308")
            << SHPT_POLYGON << ring({{0, 0}, {0, 1}, {1, 1e308}, {0, 0}})
            << "record 2 has vertex 3 at (1, 1e+308)";
        // The fault stops before the coordinates, and the test compares only the beginning of the
        // message, so this row does not fix how 1.01e15 is printed.
        QTest::newRow("area just beyond the limit")
            << SHPT_POLYGON << ring({{0, 0}, {0, 1}, {1.01e15, 1}, {0, 0}}) << "record 2 has vertex 3";
        QTest::newRow("area reaching the limit is read")
            << SHPT_POLYGON << ring({{0, 0}, {0, 1}, {1e15, -1e15}, {0, 0}}) << QString();
    }
    void farOrNonFiniteShapefileVertices()
    {
        QFETCH(int, fileType);
        QFETCH(QPolygonF, part);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        // The sound record has to be of the file's own type, so a point file gets a point and the
        // others a closed ring, which is a valid line as well.
        const QPolygonF sound =
            fileType == SHPT_POINT ? ring({{1, 1}}) : ring({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
        writeShapefile(dir.filePath(QStringLiteral("f")), fileType,
                       {{fileType, {sound}}, {fileType, {part}}});
        const QString dat = dir.filePath(QStringLiteral("f.dat"));
        const QString message = refusal([&] { readShapefile(dat, QStringLiteral("buildings")); });
        if (fault.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            const MapLayer layer = readShapefile(dat, QStringLiteral("buildings"));
            // The sound ring covers 0 to 1 both ways, and the other reaches x 1e15 and y -1e15.
            // Together they span x 0 to 1e15 and y -1e15 to 1.
            QCOMPARE(layer.extent(), QRectF(QPointF(0, -1e15), QPointF(1e15, 1)));
            return;
        }
        // The path must open the message, with the record and vertex directly after it. Either
        // coordinate can be at fault, so the limit is looked for separately.
        QVERIFY2(message.startsWith(dat + QStringLiteral(": ") + fault), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("not a number within ±1e+15 map units")),
                 qPrintable(message));
    }

    void farOrNonFiniteMifVertices_data()
    {
        QTest::addColumn<QString>("header"); // between the header's first line and its columns
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("fault"); // after "m.dat, line N: "; empty: read
        QTest::newRow("point at NaN")
            << ""
            << "Point nan 5"
            << "line 9: object 2 has \"nan\" for an X coordinate, which is not a finite number";
        QTest::newRow("line through infinity")
            << ""
            << "Line 0 0 1 -inf"
            << "line 9: object 2 has \"-inf\" for a Y coordinate, which is not a finite number";
        // 1e400 is written with ordinary digits but has no finite double. The message quotes the
        // text from the file, whereas a vertex that is merely too far out is shown by its value.
        QTest::newRow("beyond the range of a double")
            << ""
            << "Pline 2\n0 0\n1e400 1"
            << "line 11: object 2 has \"1e400\" for an X coordinate, which is not a finite number";
        QTest::newRow("area with a vertex at 1e308")
            << ""
            << "Region 1\n 4\n0 0\n0 1\n1e308 1\n0 0"
            << "line 13: object 2 has a vertex at (1e+308, 1), which is not a number within ±1e+15 map units";
        QTest::newRow("rectangle beyond the limit")
            << ""
            << "Rect 0 0 2e15 1"
            << "line 9: object 2 has a vertex at (2e+15, 0), which is not a number within ±1e+15 map units";
        QTest::newRow("transform that carries a vertex beyond the limit")
            << "Transform 1e10, 1, 0, 0\n"
            << "Point 1e6 1"
            << "line 10: object 2 has a vertex at (1e+16, 1), which is not a number within ±1e+15 map units";
        QTest::newRow("point at the limit is read") << ""
                                                    << "Point 1e15 -1e15" << QString();
    }
    void farOrNonFiniteMifVertices()
    {
        QFETCH(QString, header);
        QFETCH(QString, object);
        QFETCH(QString, fault);
        QTemporaryDir dir;
        QString mif = kMifHeader;
        // The extra header goes right after the first line break, so the Version line stays first.
        // An empty one leaves the text unchanged.
        mif.insert(mif.indexOf(QLatin1Char('\n')) + 1, header);
        writeText(dir.filePath(QStringLiteral("m.dat")),
                  mif + QStringLiteral("Point 1 1\n") + object + u'\n');
        // Both objects have a row, so the count of rows can never be the reason for a refusal
        // here.
        writeText(dir.filePath(QStringLiteral("m.mid")), QStringLiteral("\"a\",1\n\"b\",2\n"));
        const QString dat = dir.filePath(QStringLiteral("m.dat"));
        const QString message = refusal([&] { readMif(dat, QStringLiteral("Roads")); });
        if (fault.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(readMif(dat, QStringLiteral("Roads")).extent(),
                     QRectF(QPointF(1, -1e15), QPointF(1e15, 1)));
            return;
        }
        // The whole message is compared, not a fragment, so any change of the reader's wording has
        // to be made in the rows above too.
        QCOMPARE(message, dat + QStringLiteral(", ") + fault);
    }

    void loadsTheEightLayersInOrder()
    {
        QTemporaryDir dir;
        writeCity(dir.path());
        const std::vector<MapLayer> layers = loadCityMap(ProgramFolder(dir.path()));
        // Layers come back in the order of the file table. The enumerators Roads and Buildings
        // used below work as indices only as long as they follow that order.
        QCOMPARE(layers.size(), kLayerFiles.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            QCOMPARE(layers[i].name, QString::fromUtf16(kLayerFiles[i].name));
            QCOMPARE(layers[i].shapeCount(), 1);
        }
        QCOMPARE(layers[Roads].shape(0).type, ShapeType::Line);
        QCOMPARE(layers[Buildings].shape(0).type, ShapeType::Area);
    }

    void aMissingLayerFileIsNamed()
    {
        QTemporaryDir dir;
        writeCity(dir.path());
        // The file is removed under the name it has on disk, while the message is expected to give
        // the spelling of the layer table, so the two differ in case.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("map/BUILDINGS.DAT"))));
        const QString message = refusal([&] { loadCityMap(ProgramFolder(dir.path())); });
        QVERIFY2(message.startsWith(QStringLiteral("Map/buildings.dat: the map layer file is missing")),
                 qPrintable(message));
    }

    void aDamagedLayerStopsTheLoad()
    {
        QTemporaryDir dir;
        writeCity(dir.path());
        // Ten bytes are less than the fixed start of a table header. The fault of one layer must
        // end the whole load with a message naming that file, and no shorter list of layers is
        // returned.
        QVERIFY(QFile::resize(dir.filePath(QStringLiteral("map/Railways.dbf")), 10));
        const QString message = refusal([&] { loadCityMap(ProgramFolder(dir.path())); });
        QVERIFY2(message.contains(QStringLiteral("Railways.dbf")), qPrintable(message));
    }

private:
    // A program folder with all eight layers, in a folder and under names spelt in other cases than
    // the layer table's.
    static void writeCity(const QString& root)
    {
        const QString map = root + QStringLiteral("/map/");
        QDir().mkpath(map);
        for (const LayerFile& entry : kLayerFiles) {
            // The layer in MIF format cannot come from the shapefile writer. It is written by hand
            // after the loop.
            if (entry.format == LayerFormat::MapInfoMif)
                continue;
            QString name = QString::fromUtf16(entry.name);
            if (name == QLatin1String("buildings"))
                name = QStringLiteral("BUILDINGS");
            const bool area = name == QLatin1String("BUILDINGS");
            // Buildings get a closed ring and the other shapefile layers a single point, so each
            // layer has one shape and the type check on Buildings has an area to find.
            writeShapefile(map + name, area ? SHPT_POLYGON : SHPT_POINT,
                           {{area ? SHPT_POLYGON : SHPT_POINT,
                             {area ? ring({{0, 0}, {0, 1}, {1, 1}, {0, 0}}) : ring({{1, 1}})}}});
            // The writer ends with a .dat name in small letters, so the suffix can be put in
            // capitals only after it has returned.
            if (area)
                QVERIFY(
                    QFile::rename(map + name + QStringLiteral(".dat"), map + name + QStringLiteral(".DAT")));
        }
        // One line object with one row of two values matches the shared header, and it gives Roads
        // the line type that the load test checks.
        writeText(map + QStringLiteral("roads.dat"), kMifHeader + QStringLiteral("Line 0 0 5 5\n"));
        writeText(map + QStringLiteral("roads.mid"), QStringLiteral("\"a\",1\n"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMapReaders)
#include "tst_mapreaders.moc"
