// Benchmark of reading the city map: writes a synthetic program folder whose "buildings" layer has
// 200,000 polygons of 5 to 8 vertices with three text fields and whose "Roads" MIF layer has 50,000
// objects (the other six layers small), then times reading the buildings shapefile alone, the roads MIF
// alone, and the whole start-up load of the eight layers.
//   bench_mapload [--buildings N] [--roads N] [--runs N] [--folder DIR]
// Without --folder the files go into a temporary folder that is removed afterwards. Prints one JSON
// document with the figures in milliseconds (median and maximum over the runs).
#include "BenchStats.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"
#include "map/io/CityMap.h"
#include "map/io/MifReader.h"
#include "map/io/ShapefileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using tl::bench::stats;

namespace {

// A small deterministic generator, so every run writes the same files.
class Random {
public:
    // Steps a 64-bit linear congruential generator; the multiplication wraps modulo 2^64, which
    // unsigned arithmetic permits. The high bits are returned because the low bits of such a state
    // repeat with short periods.
    quint32 next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(m_state >> 33);
    }
    // Gives 0 to n - 1 by remainder, so n must be positive: zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<quint32>(n)); }
    double unit() { return next() / 4294967296.0; }

private:
    // The fixed seed decides the contents of the files; another value makes figures incomparable
    // with earlier runs.
    quint64 m_state = 20090101;
};

// The writers pick from this table with below(7) and from the next with below(4), so a change in
// length must be carried into those calls.
const char* const kStreetNames[] = {"Ленина",  "Советская", "Гагарина", "Лесной",
                                    "Морское", "Мира",      "Садовая"};
const char* const kStreetTypes[] = {"ул.", "пер.", "шоссе", "проспект"};

QByteArray cp1251(const char* utf8)
{
    return tl::toCp1251(QString::fromUtf8(utf8));
}

// Polygons of 5 to 8 vertices on a grid, like blocks of houses, with Number, TypeStreet, NameStreet.
void writeBuildings(const QString& base, int count, Random& random)
{
    const QByteArray name = QFile::encodeName(base);
    SHPHandle shp = SHPCreate(name.constData(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate((name + ".dbf").constData());
    DBFAddField(dbf, "Number", FTString, 10, 0);
    DBFAddField(dbf, "TypeStreet", FTString, 20, 0);
    DBFAddField(dbf, "NameStreet", FTString, 100, 0);
    // Side of the smallest square grid that holds count cells: 200,000 gives 448, so polygon 1000
    // lies in column 104, row 2, centred at (3120, 60). With a count of 0 the side is 0, but the
    // loop that divides by it never runs.
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    double x[8], y[8];
    for (int i = 0; i < count; ++i) {
        const double cx = (i % side) * 30.0, cy = (i / side) * 30.0;
        // n is 5 to 8 including the closing vertex, so there are 4 to 7 distinct corners and the
        // arrays of 8 are never overrun.
        const int n = 5 + random.below(4); // the ring closes on its first vertex
        for (int v = 0; v < n - 1; ++v) {
            const double a = 2 * 3.14159265358979 * v / (n - 1);
            // The factor stays below 1.2, so a corner lies within 12 units of its centre on either
            // axis, and polygons on centres 30 apart cannot touch.
            x[v] = cx + 10 * std::cos(a) * (0.8 + 0.4 * random.unit());
            y[v] = cy + 10 * std::sin(a) * (0.8 + 0.4 * random.unit());
        }
        x[n - 1] = x[0];
        y[n - 1] = y[0];
        SHPObject* o = SHPCreateSimpleObject(SHPT_POLYGON, n, x, y, nullptr);
        // Index -1 appends, so shape i and attribute row i describe the same building.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, i, 0, QByteArray::number(1 + random.below(150)).constData());
        DBFWriteStringAttribute(dbf, i, 1, cp1251(kStreetTypes[random.below(4)]).constData());
        DBFWriteStringAttribute(dbf, i, 2, cp1251(kStreetNames[random.below(7)]).constData());
    }
    // Closing completes the headers on disk, so it must come before the rename. Only the .shp is
    // renamed; the .shx and .dbf keep their endings beside it.
    SHPClose(shp);
    DBFClose(dbf);
    QFile::rename(base + QStringLiteral(".shp"), base + QStringLiteral(".dat"));
}

// A few shapes of one kind, for the small layers.
void writeSmallLayer(const QString& base, int type, int count, Random& random)
{
    const QByteArray name = QFile::encodeName(base);
    SHPHandle shp = SHPCreate(name.constData(), type);
    DBFHandle dbf = DBFCreate((name + ".dbf").constData());
    DBFAddField(dbf, "Tab_label", FTString, 40, 0);
    DBFAddField(dbf, "ROTATION", FTDouble, 10, 1);
    for (int i = 0; i < count; ++i) {
        double x[4], y[4];
        // Three vertices are drawn whatever the type, so each shape takes eight numbers from the
        // generator and a layer's type does not alter the layers written after it.
        for (int v = 0; v < 3; ++v) {
            x[v] = random.unit() * 10000;
            y[v] = random.unit() * 10000;
        }
        x[3] = x[0];
        y[3] = y[0];
        // A point uses only the first vertex, an arc the three open ones, and a polygon all four,
        // the last repeating the first.
        const int n = type == SHPT_POINT ? 1 : type == SHPT_ARC ? 3 : 4;
        SHPObject* o = SHPCreateSimpleObject(type, n, x, y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, i, 0, cp1251(kStreetNames[random.below(7)]).constData());
        // Gives 0.0 to 359.9 in tenths, which fits the field's single decimal.
        DBFWriteDoubleAttribute(dbf, i, 1, random.below(3600) / 10.0);
    }
    SHPClose(shp);
    DBFClose(dbf);
    QFile::rename(base + QStringLiteral(".shp"), base + QStringLiteral(".dat"));
}

// Roads: polylines of 2 to 6 vertices, every tenth a two-section polyline, every twentieth a region.
void writeRoads(const QString& base, int count, Random& random)
{
    // The delimiter, character set and column order declared here must agree with the .mid rows
    // built below.
    QByteArray mif = "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\n"
                     "CoordSys NonEarth Units \"m\" Bounds (0, 0) (20000, 20000)\n"
                     "Columns 3\n  Name Char(40)\n  Kind SmallInt\n  Width Decimal(6,2)\nData\n\n";
    QByteArray mid;
    const auto vertex = [&] {
        mif += QByteArray::number(random.unit() * 15000, 'f', 2) + ' ' +
               QByteArray::number(random.unit() * 15000, 'f', 2) + '\n';
    };
    for (int i = 0; i < count; ++i) {
        // Tested before the tenth-object case, because 19, 39 and so on satisfy both. Among
        // objects 0 to 19, number 9 is a two-section polyline, 19 a region and the other 18 plain
        // polylines.
        if (i % 20 == 19) {
            mif += "Region 1\n  5\n";
            for (int v = 0; v < 5; ++v)
                vertex();
            mif += "    Pen (1,2,0)\n    Brush (2,16777215,16777215)\n";
        } else if (i % 10 == 9) {
            // The section sizes, 3 and 2, must match the number of vertex lines that follow each
            // of them.
            mif += "Pline Multiple 2\n  3\n";
            for (int v = 0; v < 3; ++v)
                vertex();
            mif += "  2\n";
            vertex();
            vertex();
            mif += "    Pen (2,2,0)\n";
        } else {
            const int n = 2 + random.below(5);
            mif += "Pline " + QByteArray::number(n) + '\n';
            for (int v = 0; v < n; ++v)
                vertex();
            mif += "    Pen (1,2,15526912)\n";
        }
        // One row for each object, in the same order, since MIF and MID are paired by position.
        // Kind is 0 to 8 and width 0.00 to 19.99.
        mid += '"' + cp1251(kStreetNames[random.below(7)]) + "\"," + QByteArray::number(random.below(9)) +
               ',' + QByteArray::number(random.below(2000) / 100.0, 'f', 2) + '\n';
    }
    // The geometry takes the .dat ending while the attributes keep .mid. Both files are flushed
    // and closed when they go out of scope on return, before anything is read back.
    QFile f(base + QStringLiteral(".dat"));
    f.open(QIODevice::WriteOnly);
    f.write(mif);
    QFile m(base + QStringLiteral(".mid"));
    m.open(QIODevice::WriteOnly);
    m.write(mid);
}

// Calls work once per run and returns the times in run order, in milliseconds: 2,500,000 ns
// becomes 2.5. The first run counts like the others.
std::vector<double> measure(int runs, const std::function<void()>& work)
{
    std::vector<double> figures;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        figures.push_back(t.nsecsElapsed() / 1e6);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Falls back when the name is absent or is the last argument. A value that is not a number
    // becomes 0, not the fallback.
    const auto option = [&](const QString& name, int fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int buildings = option(QStringLiteral("--buildings"), 200000);
    const int roads = option(QStringLiteral("--roads"), 50000);
    // At least one run, so the statistics have a figure to work on.
    const int runs = std::max(1, option(QStringLiteral("--runs"), 5));
    // Must outlive the measurements, as its destructor deletes the folder. It is created even when
    // --folder is given, and then stays empty.
    QTemporaryDir temporary;
    const qsizetype folderAt = args.indexOf(QStringLiteral("--folder"));
    const QString root = folderAt >= 0 && folderAt + 1 < args.size() ? args[folderAt + 1] : temporary.path();
    const QString map = root + QStringLiteral("/Map/");
    // Must precede the writers, which do not create folders themselves.
    QDir().mkpath(map);

    QElapsedTimer writing;
    writing.start();
    // One generator serves all the writers in turn, so reordering these calls or changing
    // --buildings also changes the contents of the later layers.
    Random random;
    writeBuildings(map + QStringLiteral("buildings"), buildings, random);
    writeRoads(map + QStringLiteral("Roads"), roads, random);
    writeSmallLayer(map + QStringLiteral("Forest"), SHPT_POLYGON, 500, random);
    writeSmallLayer(map + QStringLiteral("Rivers"), SHPT_POLYGON, 100, random);
    writeSmallLayer(map + QStringLiteral("Ostrova"), SHPT_POLYGON, 50, random);
    writeSmallLayer(map + QStringLiteral("Yellow_mask"), SHPT_POLYGON, 2000, random);
    writeSmallLayer(map + QStringLiteral("Street_Names"), SHPT_POINT, 5000, random);
    writeSmallLayer(map + QStringLiteral("Railways"), SHPT_ARC, 300, random);
    const double writeMs = writing.nsecsElapsed() / 1e6;

    // Overwritten on each run, so the report shows the shape counts of the last one.
    int buildingShapes = 0, roadShapes = 0;
    const auto shapefile = measure(runs, [&] {
        buildingShapes =
            tl::map::readShapefile(map + QStringLiteral("buildings.dat"), QStringLiteral("buildings"))
                .shapeCount();
    });
    const auto mif = measure(runs, [&] {
        roadShapes =
            tl::map::readMif(map + QStringLiteral("Roads.dat"), QStringLiteral("Roads")).shapeCount();
    });
    const tl::ProgramFolder folder(root);
    // Takes the root, not the Map folder, and discards the result inside the timed call.
    const auto all = measure(runs, [&] { tl::map::loadCityMap(folder); });

    // Writing happens once and gives a single rounded figure; the three reads go through stats.
    // QJsonObject sorts its keys, so the printed order differs from this one.
    const QJsonObject result{
        {QStringLiteral("buildings"), buildingShapes},
        {QStringLiteral("roads"), roadShapes},
        {QStringLiteral("writeFilesMs"), std::round(writeMs)},
        {QStringLiteral("readBuildingsShapefileMs"), stats(shapefile)},
        {QStringLiteral("readRoadsMifMs"), stats(mif)},
        {QStringLiteral("loadCityMapMs"), stats(all)},
    };
    QTextStream(stdout) << QJsonDocument(result).toJson();
    return 0;
}
