// Writes the seed inputs of every harness into OUTDIR/<harness>/: small valid layers of each shape type
// written with shapelib, MIF/MID texts with every object kind, LIKE patterns with their texts, and
// update archives written with libzip (accepted ones and ones each rule refuses), and a directory
// snapshot's figures and sections.
//   fuzz_seeds OUTDIR
#include "FuzzInput.h"

#include "core/Text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>

#include <shapefil.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <vector>

namespace {

// Set once by main before any seed function runs; seed resolves each path against it, so nothing
// may call seed earlier.
QDir g_out;

// Being noreturn, it lets callers use a handle straight after its null test without an else
// branch. Any failure ends the whole run with status 1, and seeds written before it stay in the
// output folder.
[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", what);
    std::exit(1);
}

// Opening with WriteOnly truncates, so a rerun replaces a seed of the same name. A short write
// counts as a failure, because a cut-off seed would look like a valid input.
void seed(const QString& harness, const QString& name, const QByteArray& bytes)
{
    // The result needs no test: if the folder cannot be made, the open below fails and reports it.
    g_out.mkpath(harness);
    QFile file(g_out.filePath(harness + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        die("cannot write a seed");
}

// The library that wrote the file must have closed it first, or the bytes read may be incomplete.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        die("cannot read a file it wrote");
    return file.readAll();
}

// A point is one part with one vertex, a multipoint one part with all its points, and a polygon
// one part per ring. A null shape has no parts.
struct Shape {
    int type;
    std::vector<std::vector<QPointF>> parts;
};

// One layer of the given file type with a text and a number field, Cyrillic names included.
QByteArray shapefile(const QString& folder, int fileType, const std::vector<Shape>& shapes)
{
    // The base path carries no extension; SHPCreate makes the .shp and .shx from it. Every layer
    // in a folder uses this same name, so the files must be read back before the next call
    // overwrites them.
    const QByteArray base = QFile::encodeName(folder + QStringLiteral("/layer"));
    SHPHandle shp = SHPCreate(base.constData(), fileType);
    DBFHandle dbf = DBFCreateEx((base + ".dbf").constData(), "LDID/201");
    // The order of these calls fixes the field indexes used below: NAME is 0, NUM is 1, H is 2.
    if (shp == nullptr || dbf == nullptr || DBFAddField(dbf, "NAME", FTString, 24, 0) < 0 ||
        DBFAddField(dbf, "NUM", FTInteger, 6, 0) < 0 || DBFAddField(dbf, "H", FTDouble, 10, 3) < 0)
        die("shapelib cannot create a layer");
    int record = 0;
    for (const Shape& s : shapes) {
        // Index of each part's first vertex in the flat coordinate arrays. For a polygon of ring
        // and hole with five vertices each, starts is {0, 5}.
        std::vector<int> starts;
        std::vector<double> x, y, z;
        for (const auto& part : s.parts) {
            starts.push_back(int(x.size()));
            for (const QPointF& p : part) {
                x.push_back(p.x());
                y.push_back(p.y());
                // The third coordinate is derived from the other two, so (10, 10) gets 20. The
                // same array also serves as the measures; shapelib ignores both for types that
                // have neither.
                z.push_back(p.x() + p.y());
            }
        }
        // A null record has no vertices to pass, so it takes the simple constructor with null
        // arrays.
        SHPObject* object = s.type == SHPT_NULL
                                ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                : SHPCreateObject(s.type, -1, int(starts.size()), starts.data(), nullptr,
                                                  int(x.size()), x.data(), y.data(), z.data(), z.data());
        // Index -1 appends the shape. Together with one attribute row per shape, null ones
        // included, this keeps shape n and row n paired.
        if (object == nullptr || SHPWriteObject(shp, -1, object) < 0)
            die("shapelib cannot write a shape");
        SHPDestroyObject(object);
        // One byte per character keeps "Улица Ленина 0" at 14 bytes, within the 24 of NAME; in
        // UTF-8 it would need 25.
        const QByteArray name = tl::toCp1251(QStringLiteral("Улица Ленина %1").arg(record));
        DBFWriteStringAttribute(dbf, record, 0, name.constData());
        DBFWriteIntegerAttribute(dbf, record, 1, record * 7);
        DBFWriteDoubleAttribute(dbf, record, 2, record * 1.25);
        ++record;
    }
    // Both files must be closed before they are read: closing writes the final headers and any
    // record still buffered.
    SHPClose(shp);
    DBFClose(dbf);
    return tl::fuzz::joinParts({readAll(base + ".shp"), readAll(base + ".shx"), readAll(base + ".dbf")});
}

void shapefileSeeds()
{
    QTemporaryDir dir;
    // Both rings repeat their first vertex at the end to close. The hole lies inside the ring and
    // turns the opposite way.
    const std::vector<QPointF> ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::vector<QPointF> hole{{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
    const std::vector<QPointF> line{{0, 0}, {5, 5}, {9, 2}};
    // Null records stand between two points and after an arc, so readers meet them in the middle
    // and at the end. The "empty" layer has headers and fields but no records.
    const struct {
        const char* name;
        int fileType;
        std::vector<Shape> shapes;
    } layers[] = {
        {"point", SHPT_POINT, {{SHPT_POINT, {{{1, 2}}}}, {SHPT_NULL, {}}, {SHPT_POINT, {{{3, 4}}}}}},
        {"pointz", SHPT_POINTZ, {{SHPT_POINTZ, {{{1, 2}}}}}},
        {"multipoint", SHPT_MULTIPOINT, {{SHPT_MULTIPOINT, {{{1, 2}, {3, 4}, {5, 6}}}}}},
        {"multipointz", SHPT_MULTIPOINTZ, {{SHPT_MULTIPOINTZ, {{{1, 2}, {3, 4}}}}}},
        {"arc", SHPT_ARC, {{SHPT_ARC, {line, {{20, 20}, {30, 30}}}}, {SHPT_NULL, {}}}},
        {"arcm", SHPT_ARCM, {{SHPT_ARCM, {line}}}},
        {"arcz", SHPT_ARCZ, {{SHPT_ARCZ, {line}}}},
        {"polygon", SHPT_POLYGON, {{SHPT_POLYGON, {ring, hole}}, {SHPT_POLYGON, {ring}}}},
        {"polygonz", SHPT_POLYGONZ, {{SHPT_POLYGONZ, {ring, hole}}}},
        {"empty", SHPT_POLYGON, {}},
    };
    for (const auto& l : layers)
        seed(QStringLiteral("shapefile"), QString::fromLatin1(l.name), shapefile(dir.path(), l.fileType, l.shapes));
}

void mifSeeds()
{
    const QByteArray header = "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
                              "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 1000)\r\n";
    const QByteArray columns = "Columns 2\r\n  NAME Char(40)\r\n  NUM Integer\r\nData\r\n\r\n";
    // In "objects" the twelve MIF objects pair with twelve MID rows, the last object being None,
    // which has attributes but no geometry. "transform" switches to LF line ends and a tab
    // delimiter, and "nocolumns" has an empty MID and a region written on a single line.
    const struct {
        const char* name;
        QByteArray mif;
        QByteArray mid;
    } seeds[] = {
        {"objects",
         header + columns +
             "Point 1 2\r\n    Symbol (35,0,12)\r\nLine 0 0 10 10\r\n    Pen (1,2,0)\r\n"
             "Pline 3\r\n0 0\r\n1 1\r\n2 0\r\nPline Multiple 2\r\n  2\r\n0 0\r\n1 1\r\n  2\r\n3 3 4 4\r\n"
             "Region 2\r\n  5\r\n0 0\r\n10 0\r\n10 10\r\n0 10\r\n0 0\r\n  4\r\n2 2\r\n3 2\r\n3 3\r\n2 2\r\n"
             "    Brush (2,16777215,0)\r\n    Center 5 5\r\nMultipoint 2\r\n 1 1\r\n 2 2\r\n"
             "Rect 0 0 4 4\r\nRoundRect 0 0 4 4 1\r\nEllipse 0 0 8 4\r\nArc 0 0 8 8 0 90\r\n"
             "Text \"Надпись\"\r\n 0 0 5 1\r\n    Font (\"Arial\",0,0,0)\r\nNone\r\n",
         tl::toCp1251(QStringLiteral("\"улица Мира\",1\r\n\"Садовая \"\"А\"\"\",2\r\n3,3\r\n4,4\r\n5,5\r\n"
                                     "6,6\r\n7,7\r\n8,8\r\n9,9\r\n10,10\r\n11,11\r\n12,12\r\n"))},
        {"transform",
         "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \"\t\"\n"
         "CoordSys Earth Projection 1, 104\nTransform 2, 3, 10, -10\nColumns 1\n  ID Integer\nData\n"
         "Point 1.5 -2e3\nLine -1 -1 +1 +1\n",
         "1\n2\n"},
        {"nocolumns", "Version 300\nColumns 0\nData\nPoint 1 1\nRegion 1 3 0 0 1 0 0 1\n", ""},
    };
    for (const auto& s : seeds)
        seed(QStringLiteral("mif"), QString::fromLatin1(s.name), tl::fuzz::joinParts({s.mif, s.mid}));
}

void likeSeeds()
{
    // flags (bit 0: escape used), escape byte, pattern length, pattern, text
    const auto like = [](bool useEscape, char escape, const QByteArray& pattern, const QByteArray& text) {
        // The pattern length takes one byte, so a pattern must stay under 256 bytes; the text has
        // no length and runs to the end. The "escape" seed starts with 1, the backslash and 6,
        // then the six bytes of 100\%%.
        return QByteArray(1, useEscape ? 1 : 0) + escape + char(pattern.size()) + pattern + text;
    };
    const QByteArray cyrillic = tl::toCp1251(QStringLiteral("%АБВ%"));
    const QByteArray firm = tl::toCp1251(QStringLiteral("ООО АБВ-Сервис"));
    seed(QStringLiteral("like"), QStringLiteral("substring"), like(false, 0, cyrillic, firm));
    // The mixed case matches "Service" only when letter case is ignored.
    seed(QStringLiteral("like"), QStringLiteral("latin"), like(false, 0, "%sErV%", "Auto Service"));
    seed(QStringLiteral("like"), QStringLiteral("one"), like(false, 0, "_a_%b", "xaybbb"));
    // The escaped percent is a literal and the one after it a wildcard, so the pattern means
    // "100%" followed by anything.
    seed(QStringLiteral("like"), QStringLiteral("escape"), like(true, '\\', "100\\%%", "100% fine"));
    // The escape is the pattern's last byte, with nothing after it to escape.
    seed(QStringLiteral("like"), QStringLiteral("escape-end"), like(true, '!', "ab!", "ab!"));
    // The text has no b, so a backtracking matcher tries many ways to share out the a's before it
    // can fail.
    seed(QStringLiteral("like"), QStringLiteral("stars"), like(false, 0, "%a%a%a%a%b", "aaaaaaaaaaaaaaaaaaaa"));
}

// An archive written by libzip; `setUp` adds the entries.
template <typename F>
QByteArray archive(const QString& folder, F setUp)
{
    const QString path = folder + QStringLiteral("/update.zip");
    // All archives of a folder share one path, so the previous one is removed first.
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        die("libzip cannot create an archive");
    // This only queues entries; libzip writes the file in zip_close, so the archive can be read
    // back only after that.
    setUp(zip);
    if (zip_close(zip) != 0)
        die("libzip cannot write an archive");
    return readAll(path);
}

// Returns the entry's index, which callers need to change its compression, attributes or
// encryption before the archive is closed.
zip_int64_t addFile(zip_t* zip, const char* name, const QByteArray& bytes)
{
    // libzip reads the bytes only when the archive is closed: it gets a copy of its own to free.
    void* copy = std::malloc(size_t(bytes.size()) + 1);
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    // The final 1 hands the copy to libzip, which releases it with free; that is why it comes from
    // malloc.
    zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
    // ZIP_FL_ENC_RAW keeps the name's bytes as given.
    const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_RAW) : -1;
    if (index < 0)
        die("libzip cannot add an entry");
    return index;
}

void archiveSeeds()
{
    QTemporaryDir dir;
    // The explicit length keeps the zero that ends the signature; padding brings it to 100 bytes,
    // the size of an SQLite file header. Being static, it can be used by the lambdas without a
    // capture.
    static const QByteArray database = QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0');
    static const QByteArray picture = "GIF89a" + QByteArray(20, '\x01');
    const auto accepted = [](zip_t* zip) {
        addFile(zip, "Data_Update.dat", database);
        zip_dir_add(zip, "Banners", 0);
        addFile(zip, "Banners/b1.gif", picture);
        addFile(zip, "Html\\page.htm", "<html>страница</html>");
        addFile(zip, "map/Roads.dat", "Version 300\nData\n");
    };
    seed(QStringLiteral("updatearchive"), QStringLiteral("accepted"), archive(dir.path(), accepted));
    seed(QStringLiteral("updatearchive"), QStringLiteral("stored"), archive(dir.path(), [](zip_t* zip) {
             const zip_int64_t i = addFile(zip, "Banners/a.gif", picture);
             zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_STORE, 0);
         }));
    // The name goes into Map, back out, and then one level above the unpacking folder.
    seed(QStringLiteral("updatearchive"), QStringLiteral("dotdot"), archive(dir.path(), [](zip_t* zip) {
             addFile(zip, "Map/../../evil.dat", picture);
         }));
    seed(QStringLiteral("updatearchive"), QStringLiteral("other-name"), archive(dir.path(), [](zip_t* zip) {
             addFile(zip, "telmaris", picture);
             addFile(zip, "/etc/x", picture);
         }));
    seed(QStringLiteral("updatearchive"), QStringLiteral("symlink"), archive(dir.path(), [](zip_t* zip) {
             const zip_int64_t i = addFile(zip, "Map/link", "/etc/passwd");
             // A zip entry is a symbolic link by its Unix mode, held in the upper 16 bits of the
             // external attributes; the entry's bytes are the link's target.
             zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                              zip_uint32_t(S_IFLNK | 0777) << 16);
         }));
    seed(QStringLiteral("updatearchive"), QStringLiteral("encrypted"), archive(dir.path(), [](zip_t* zip) {
             // The name and content are those of an accepted entry, so encryption is what sets
             // this archive apart.
             const zip_int64_t i = addFile(zip, "Data_Update.dat", database);
             zip_file_set_encryption(zip, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "secret");
         }));
    // Five entries exceed the harness's small limit of three, while their 5 × 26 = 130 bytes stay
    // far below its 4096, so the entry count is the limit reached.
    seed(QStringLiteral("updatearchive"), QStringLiteral("many"), archive(dir.path(), [](zip_t* zip) {
             static const QByteArray names[] = {"Map/a", "Map/b", "Map/c", "Map/d", "Map/e"};
             for (const QByteArray& name : names)
                 addFile(zip, name.constData(), picture);
         }));
}

// A QByteArray of the 32-bit words.
QByteArray words(std::initializer_list<qint32> values)
{
    QByteArray out;
    // Each word is copied as four bytes in the machine's own byte order.
    for (const qint32 v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// Two firms, "a" and "bc", the first with a note, ids 1 and 2 in table order: what fuzz_snapshot
// takes as a directory.
void snapshotSeeds()
{
    const QByteArray figures = words({2, 1}) + QByteArray(1, char(1)) + words({1});
    // Offset lists hold one entry more than the strings they cut: {0, 1, 3} splits "abc" into "a"
    // and "bc", and {0, 4} bounds "note". In {0, -1} the first firm points to note 0 and the
    // second has none. Sections with zero bytes need explicit lengths, or they would end at the
    // first zero.
    seed(QStringLiteral("snapshot"), QStringLiteral("two-firms"),
         tl::fuzz::joinParts({figures, words({1, 2}), words({0, 1, 3}), QByteArray("\0\1", 2), words({0, -1}),
                              QByteArray("abc"), words({0, 4}), QByteArray(1, '\0'), QByteArray("note"), words({0, 1}),
                              QByteArray()}));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        die("usage: fuzz_seeds OUTDIR");
    g_out.setPath(QFile::decodeName(argv[1]));
    // Making "." creates the output folder itself with any missing parents, and succeeds if it
    // already exists.
    if (!g_out.mkpath(QStringLiteral(".")))
        die("cannot make the output folder");
    shapefileSeeds();
    mifSeeds();
    likeSeeds();
    archiveSeeds();
    snapshotSeeds();
    return 0;
}
