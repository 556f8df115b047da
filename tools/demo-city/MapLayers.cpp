/*
 * Writes a city plan and its buildings as a folder of map layers. writeMapLayers() makes the
 * folder and then produces one layer after another, most of them through ShapeFile and the roads
 * as MIF/MID text. A ShapeFile is used in a fixed order: add the fields, write a shape, fill in
 * attributes under the record number the shape returned, and call finish() at the end. Coordinates
 * pass through cm() on the way out, in both formats.
 */
#include "MapLayers.h"

#include "Buildings.h"
#include "CityLayout.h"
#include "core/Text.h"
#include "Files.h"

#include <QFile>

#include <shapefil.h>

#include <cmath>
#include <vector>

namespace tl::demo {

namespace {

// Centimetres are all the map needs, and round figures keep the files tidy.
double cm(double v)
{
    return std::round(v * 100) / 100;
}

// One shapefile being written: `name`.shp with its .shx and .dbf; the .shp becomes `name`.dat when
// finished.
class ShapeFile {
public:
    ShapeFile(const QString& folder, const char* name, int type)
        : m_base(folder + QLatin1Char('/') + QLatin1String(name))
    {
        // The library takes narrow file names, so the path is converted to the system's encoding.
        // SHPCreate makes the .shp and .shx from the bare name, whereas the .dbf is created
        // separately with its extension spelled out.
        const QByteArray base = QFile::encodeName(m_base);
        m_shp = SHPCreate(base.constData(), type);
        if (!m_shp)
            failOn(m_base + QStringLiteral(".shp"), QStringLiteral("cannot create the file"));
        // Language driver 201: Windows-1251.
        m_dbf = DBFCreateEx((base + ".dbf").constData(), "LDID/201");
        if (!m_dbf)
            failOn(m_base + QStringLiteral(".dbf"), QStringLiteral("cannot create the file"));
        // The table's header holds a modification date that would otherwise follow the clock. The
        // year argument counts from 1900.
        DBFSetLastModifiedDate(m_dbf, 109, 1, 1); // the same bytes on every run
    }
    // Releases the handles when finish() wasn't reached; the main file then keeps its .shp name.
    // After finish() both are null and nothing is left to do.
    ~ShapeFile()
    {
        if (m_shp)
            SHPClose(m_shp);
        if (m_dbf)
            DBFClose(m_dbf);
    }
    // A copy would hold the same handles and close them a second time.
    ShapeFile(const ShapeFile&) = delete;
    ShapeFile& operator=(const ShapeFile&) = delete;

    // Returns the column's index, which text(), number() and integer() expect as their field
    // argument.
    int field(const char* name, DBFFieldType type, int width, int decimals = 0)
    {
        const int f = DBFAddField(m_dbf, name, type, width, decimals);
        if (f < 0)
            failOn(m_base + QStringLiteral(".dbf"),
                   QStringLiteral("cannot add the field %1").arg(QLatin1String(name)));
        return f;
    }

    // Rings counter-clockwise for outer ones, clockwise for holes; written the shapefile's way round
    // (outer rings clockwise) and closed.
    int polygon(const std::vector<QPolygonF>& rings)
    {
        std::vector<int> starts;
        std::vector<double> x, y;
        for (const QPolygonF& ring : rings) {
            // Each ring's first point within the shared arrays. After a ring of 4 corners the next
            // starts at 5, because the closing point counts as well.
            starts.push_back(static_cast<int>(x.size()));
            // Walking backwards reverses both kinds of ring at once: outer ones become clockwise
            // and holes counter-clockwise.
            for (qsizetype i = ring.size() - 1; i >= 0; --i) {
                x.push_back(cm(ring[i].x()));
                y.push_back(cm(ring[i].y()));
            }
            // Closes the ring with the values already rounded, so first and last point are exactly
            // equal. A ring must have at least one point for this.
            x.push_back(x[static_cast<size_t>(starts.back())]);
            y.push_back(y[static_cast<size_t>(starts.back())]);
        }
        return write(SHPT_POLYGON, starts, x, y);
    }

    int line(const QPolygonF& points)
    {
        std::vector<double> x, y;
        for (const QPointF& p : points) {
            x.push_back(cm(p.x()));
            y.push_back(cm(p.y()));
        }
        // A polyline of a single part that starts at point 0.
        return write(SHPT_ARC, {0}, x, y);
    }

    int point(QPointF p)
    {
        std::vector<double> x{cm(p.x())}, y{cm(p.y())};
        // A point shape has no parts, so write() gets an empty list and hands the library a null
        // pointer.
        return write(SHPT_POINT, {}, x, y);
    }

    void text(int record, int field, const QString& value)
    {
        // Windows-1251 uses one byte per character, so a text column's width is also its limit in
        // characters.
        const QByteArray bytes = toCp1251(value);
        // A failure is ignored for an empty value, since there is nothing to lose; buildings
        // without a street rely on such empty texts.
        if (!DBFWriteStringAttribute(m_dbf, record, field, bytes.constData()) && !bytes.isEmpty())
            failOn(m_base + QStringLiteral(".dbf"), QStringLiteral("cannot write a record"));
    }
    void number(int record, int field, double value)
    {
        if (!DBFWriteDoubleAttribute(m_dbf, record, field, value))
            failOn(m_base + QStringLiteral(".dbf"), QStringLiteral("cannot write a record"));
    }
    void integer(int record, int field, int value)
    {
        if (!DBFWriteIntegerAttribute(m_dbf, record, field, value))
            failOn(m_base + QStringLiteral(".dbf"), QStringLiteral("cannot write a record"));
    }

    // Closes the files and gives the main file its .dat name.
    void finish()
    {
        // Closing comes before renaming because it writes out the headers and lets go of the file.
        // The handles are nulled so the destructor doesn't close them again, and nothing more can
        // be written afterwards. The .shx and .dbf keep their names.
        SHPClose(m_shp);
        m_shp = nullptr;
        DBFClose(m_dbf);
        m_dbf = nullptr;
        replaceFile(m_base + QStringLiteral(".shp"), m_base + QStringLiteral(".dat"));
    }

private:
    int write(int type, const std::vector<int>& starts, std::vector<double>& x, std::vector<double>& y)
    {
        // The -1 here and in SHPWriteObject stands for a new shape, appended at the end. The two
        // null pointers at the end are the unused Z and M values.
        SHPObject* object = SHPCreateObject(type, -1, static_cast<int>(starts.size()),
                                            starts.empty() ? nullptr : starts.data(), nullptr,
                                            static_cast<int>(x.size()), x.data(), y.data(), nullptr, nullptr);
        // A shape that couldn't be created also becomes -1, so one check below covers both
        // failures. The object is destroyed before that check so it is released either way.
        const int record = object ? SHPWriteObject(m_shp, -1, object) : -1;
        SHPDestroyObject(object);
        if (record < 0)
            failOn(m_base + QStringLiteral(".shp"), QStringLiteral("cannot write a shape"));
        // The shape's index doubles as the row of its attributes in the .dbf; the two files are
        // matched by position alone.
        return record;
    }

    QString m_base;
    SHPHandle m_shp = nullptr;
    DBFHandle m_dbf = nullptr;
};

// Polygons with an ID, for the layers drawn by their style alone.
void writeAreas(const QString& folder, const char* name, const std::vector<std::vector<QPolygonF>>& areas)
{
    ShapeFile file(folder, name, SHPT_POLYGON);
    const int id = file.field("ID", FTInteger, 9);
    // The shape is written first, as its record number is needed for the attribute. Records count
    // from 0 and IDs from 1, so areas[0] gets ID 1.
    for (size_t i = 0; i < areas.size(); ++i)
        file.integer(file.polygon(areas[i]), id, static_cast<int>(i) + 1);
    file.finish();
}

// Wraps each ring as an area of its own without holes, the form writeAreas() takes.
std::vector<std::vector<QPolygonF>> areas(const std::vector<QPolygonF>& rings)
{
    std::vector<std::vector<QPolygonF>> out;
    for (const QPolygonF& r : rings)
        out.push_back({r});
    return out;
}

void appendPoint(QByteArray& out, QPointF p)
{
    // Fixed notation with two decimals prevents exponents for large coordinates, and the decimal
    // sign is a point whatever the locale.
    out += QByteArray::number(cm(p.x()), 'f', 2);
    out += ' ';
    out += QByteArray::number(cm(p.y()), 'f', 2);
    out += '\n';
}

QByteArray quoted(const QString& text)
{
    QByteArray b = toCp1251(text);
    // Quotes inside a quoted MID value are doubled, so A"B is written as "A""B".
    b.replace('"', "\"\"");
    return '"' + b + '"';
}

// The roads as MapInfo MIF/MID: for each street its surface as a region as wide as the road, then its
// centre line; one MID row for each.
void writeRoads(const QString& folder, const layout::CityPlan& plan)
{
    const QRectF e = plan.extent;
    QByteArray mif = "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\n";
    // Bounds wants the smallest corner first. A QRectF's top is its smaller y, which is the
    // southern edge here, as y grows northwards.
    mif += "CoordSys NonEarth Units \"m\" Bounds (" + QByteArray::number(e.left(), 'f', 0) + ", " +
           QByteArray::number(e.top(), 'f', 0) + ") (" + QByteArray::number(e.right(), 'f', 0) + ", " +
           QByteArray::number(e.bottom(), 'f', 0) + ")\n";
    mif += "Columns 2\n  Name Char(60)\n  Kind Char(12)\nData\n\n";
    QByteArray mid;
    for (const layout::Street& s : plan.streets) {
        // A surface needs a direction, which a single point can't give. Skipping before anything
        // is appended keeps the two files in step.
        if (s.line.size() < 2)
            continue;
        // MID rows belong to MIF objects purely by their order. The row is therefore added twice,
        // once after the region and once after the centre line; an object without its row would
        // shift the names of all that follow.
        const QByteArray row = quoted(s.name) + ',' + quoted(layout::streetTypeWord(s.kind)) + "\r\n";
        const QPolygonF surface = geo::band(s.line, s.width / 2);
        // One more than the ring has, for the first point repeated at the end. A straight street
        // of two points has a surface of 4 corners and a count of 5.
        mif += "Region 1\n  " + QByteArray::number(surface.size() + 1) + '\n';
        for (const QPointF& p : surface)
            appendPoint(mif, p);
        appendPoint(mif, surface.front());
        mif += "    Pen (1,1,0)\n    Brush (2,16508928,16508928)\n";
        mid += row;
        mif += "Pline " + QByteArray::number(s.line.size()) + '\n';
        for (const QPointF& p : s.line)
            appendPoint(mif, p);
        mif += "    Pen (1,2,15523840)\n";
        mid += row;
    }
    writeFile(folder + QStringLiteral("/Roads.dat"), mif);
    writeFile(folder + QStringLiteral("/Roads.mid"), mid);
}

void writeStreetNames(const QString& folder, const layout::CityPlan& plan)
{
    ShapeFile file(folder, "Street_Names", SHPT_POINT);
    const int label = file.field("Tab_label", FTString, 60);
    const int rotation = file.field("ROTATION", FTDouble, 10, 2);
    // One point per label, so a street with three labels appears three times and one without
    // labels not at all.
    for (const layout::Street& s : plan.streets)
        for (const layout::StreetLabel& l : s.labels) {
            const int record = file.point(l.at);
            file.text(record, label, s.name);
            file.number(record, rotation, l.rotation);
        }
    file.finish();
}

void writeBuildings(const QString& folder, const layout::CityPlan& plan, const layout::CityBuildings& city)
{
    ShapeFile file(folder, "buildings", SHPT_POLYGON);
    const int number = file.field("Number", FTString, 10);
    const int type = file.field("TypeStreet", FTString, 20);
    const int name = file.field("NameStreet", FTString, 50);
    // The type word and bare name are worked out once per street, as many buildings can share one.
    std::vector<QString> types(plan.streets.size()), names(plan.streets.size());
    for (size_t i = 0; i < plan.streets.size(); ++i) {
        types[i] = layout::streetTypeWord(plan.streets[i].kind);
        names[i] = layout::streetNameWithoutType(plan.streets[i].name);
    }
    for (const layout::Building& b : city.buildings) {
        // The outer ring goes first, then the holes. polygon() only reverses what it is given, so
        // holes must already run opposite to the outer ring.
        std::vector<QPolygonF> rings{b.outer};
        rings.insert(rings.end(), b.holes.begin(), b.holes.end());
        const int record = file.polygon(rings);
        file.text(record, number, b.number);
        // Street numbers count from 1, so street 3 reads types[2]. Zero or less means no street
        // and leaves both columns empty.
        file.text(record, type, b.street > 0 ? types[static_cast<size_t>(b.street - 1)] : QString());
        file.text(record, name, b.street > 0 ? names[static_cast<size_t>(b.street - 1)] : QString());
    }
    file.finish();
}

} // namespace

void writeMapLayers(const QString& folder, const layout::CityPlan& plan, const layout::CityBuildings& city)
{
    makeFolder(folder);

    std::vector<std::vector<QPolygonF>> forest;
    // Forests can have holes, so their rings are gathered by hand, outer ring first; the other
    // area layers are single rings and go through areas().
    for (const layout::Area& a : plan.forest) {
        std::vector<QPolygonF> rings{a.outer};
        rings.insert(rings.end(), a.holes.begin(), a.holes.end());
        forest.push_back(std::move(rings));
    }
    writeAreas(folder, "Forest", forest);
    writeAreas(folder, "Rivers", areas(plan.water));
    writeAreas(folder, "Ostrova", areas(plan.islands));
    std::vector<QPolygonF> blocks;
    for (const layout::Block& b : plan.blocks)
        blocks.push_back(b.ring);
    writeAreas(folder, "Yellow_mask", areas(blocks));
    writeRoads(folder, plan);
    writeStreetNames(folder, plan);
    writeBuildings(folder, plan, city);
    {
        // Tracks are open lines, which writeAreas() can't write, but they get the same numbering
        // from 1. The block closes the file's scope straight after finish().
        ShapeFile file(folder, "Railways", SHPT_ARC);
        const int id = file.field("ID", FTInteger, 9);
        for (size_t i = 0; i < plan.tracks.size(); ++i)
            file.integer(file.line(plan.tracks[i]), id, static_cast<int>(i) + 1);
        file.finish();
    }
}

} // namespace tl::demo
