#include "ShapefileReader.h"

#include "CityMap.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <shapefil.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tl::map {

QString companionFile(const QString& path, QStringView extension, const QString& missing)
{
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName().append(extension);
    const QString found = ProgramFolder(info.path()).file(wanted);
    if (!QFileInfo(found).isFile())
        throw MapFileError((info.dir().filePath(wanted) + QStringLiteral(": ") + missing).toStdString());
    return found;
}

namespace {

[[noreturn]] void fail(const QString& file, const QString& fault)
{
    throw MapFileError((file + QStringLiteral(": ") + fault).toStdString());
}

// The bytes of one file, mapped into memory (read into it where mapping is refused). Every read of
// shapelib goes through these bytes, so no read can reach past the end of a file, and the checks below
// look at the very bytes shapelib parses.
class FileBytes {
public:
    explicit FileBytes(QString path) : m_path(std::move(path)) {}
    bool open()
    {
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_size = m_file.size();
        if (m_size == 0)
            return true;
        m_data = m_file.map(0, m_size);
        if (m_data == nullptr) {
            m_copy = m_file.readAll();
            if (m_copy.size() != m_size)
                return false;
            m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        }
        return true;
    }
    const QString& path() const { return m_path; }
    const uchar* data() const { return m_data; }
    qint64 size() const { return m_size; }
    quint32 bigEndian32(qint64 at) const { return qFromBigEndian<quint32>(m_data + at); }
    quint32 littleEndian32(qint64 at) const { return qFromLittleEndian<quint32>(m_data + at); }

private:
    QString m_path;
    QFile m_file;
    QByteArray m_copy;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
};

// shapelib's file hooks carry no user data, and the layers are read on several threads at once: the
// files of the reader running on this thread are handed over in thread-local storage, and shapelib's
// messages are gathered the same way.
struct HookFiles {
    const FileBytes* shp = nullptr;
    const FileBytes* shx = nullptr;
    const FileBytes* dbf = nullptr;
};
thread_local const HookFiles* tHookFiles = nullptr;
thread_local QString tMessages;

struct Cursor {
    const FileBytes* file;
    qint64 position;
};

Cursor* cursorOf(SAFile file)
{
    return reinterpret_cast<Cursor*>(file);
}

// shapelib asks for the base name it was given plus ".shp", ".shx" or ".dbf" (and the upper-case
// spellings, and ".cpg"); the real files are the ones found beside the .dat file.
SAFile hookOpen(const char* name, const char* access)
{
    if (tHookFiles == nullptr || std::strpbrk(access, "wa+") != nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    if (length < 4)
        return nullptr;
    const QByteArray extension = QByteArray(name + length - 4, 4).toLower();
    const FileBytes* file = nullptr;
    if (extension == ".shp")
        file = tHookFiles->shp;
    else if (extension == ".shx")
        file = tHookFiles->shx;
    else if (extension == ".dbf")
        file = tHookFiles->dbf;
    if (file == nullptr)
        return nullptr;
    return reinterpret_cast<SAFile>(new Cursor{file, 0});
}

SAOffset hookRead(void* buffer, SAOffset size, SAOffset count, SAFile handle)
{
    Cursor* c = cursorOf(handle);
    if (size == 0 || c->position >= c->file->size())
        return 0;
    const SAOffset available = static_cast<SAOffset>(c->file->size() - c->position) / size;
    const SAOffset items = std::min(count, available);
    std::memcpy(buffer, c->file->data() + c->position, items * size);
    c->position += static_cast<qint64>(items * size);
    return items;
}

SAOffset hookWrite(void*, SAOffset, SAOffset, SAFile)
{
    return 0;
}

SAOffset hookSeek(SAFile handle, SAOffset offset, int whence)
{
    Cursor* c = cursorOf(handle);
    const qint64 delta = static_cast<qint64>(static_cast<long>(offset));
    qint64 target = delta;
    if (whence == SEEK_CUR)
        target = c->position + delta;
    else if (whence == SEEK_END)
        target = c->file->size() + delta;
    if (target < 0)
        return static_cast<SAOffset>(-1);
    c->position = target;
    return 0;
}

SAOffset hookTell(SAFile handle)
{
    return static_cast<SAOffset>(cursorOf(handle)->position);
}
int hookFlush(SAFile)
{
    return 0;
}
int hookClose(SAFile handle)
{
    delete cursorOf(handle);
    return 0;
}
int hookRemove(const char*)
{
    return -1;
}
void hookError(const char* message)
{
    if (!tMessages.isEmpty())
        tMessages += QStringLiteral("; ");
    tMessages += QString::fromUtf8(message);
}

class HookScope {
public:
    explicit HookScope(const HookFiles* files)
    {
        tHookFiles = files;
        tMessages.clear();
    }
    ~HookScope()
    {
        tHookFiles = nullptr;
        tMessages.clear();
    }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
};

QString shapelibSays()
{
    return tMessages.isEmpty() ? QString() : QStringLiteral(" (") + tMessages + QLatin1Char(')');
}

struct ShpCloser {
    void operator()(SHPHandle h) const { SHPClose(h); }
};
struct ObjectCloser {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
struct DbfCloser {
    void operator()(DBFHandle h) const { DBFClose(h); }
};

// The 100-byte header shared by the main file and the index: file code 9994 and the file length in
// 16-bit words. Returns that length in bytes, which the file must hold.
qint64 checkHeader(const FileBytes& file)
{
    if (file.size() < 100)
        fail(file.path(),
             QStringLiteral("is truncated: %1 bytes, shorter than the 100-byte header").arg(file.size()));
    if (file.bigEndian32(0) != 9994)
        fail(file.path(), QStringLiteral("is not a shapefile (file code %1)").arg(file.bigEndian32(0)));
    const qint64 length = static_cast<qint64>(file.bigEndian32(24)) * 2;
    if (length < 100)
        fail(file.path(), QStringLiteral("gives an impossible file length of %1 bytes").arg(length));
    if (length > file.size())
        fail(file.path(), QStringLiteral("is truncated: the header gives %1 bytes, the file has %2")
                              .arg(length)
                              .arg(file.size()));
    return length;
}

bool isZType(int type)
{
    return type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ;
}

struct RecordShape {
    int type = SHPT_NULL;
    quint32 parts = 0;
    quint32 points = 0;
};

// Checks one record of the main file before shapelib parses it: the record lies inside the file, its
// own length agrees with the index, and its part and vertex counts fit in its length.
[[noreturn]] void failRecord(const FileBytes& shp, int record, const QString& fault)
{
    fail(shp.path(), QStringLiteral("record %1 ").arg(record + 1) + fault);
}

RecordShape checkRecord(const FileBytes& shp, qint64 shpLength, int record, qint64 offset, qint64 length)
{
    const auto bad = [&](const QString& fault) { failRecord(shp, record, fault); };
    if (offset < 100 || length < 0 || offset + 8 + length > shpLength)
        bad(QStringLiteral(
                "lies outside the file: the index gives offset %1 and length %2, the file has %3 bytes")
                .arg(offset)
                .arg(length)
                .arg(shpLength));
    const qint64 ownLength = static_cast<qint64>(shp.bigEndian32(offset + 4)) * 2;
    if (ownLength != length)
        bad(QStringLiteral("is %1 bytes long, the index says %2").arg(ownLength).arg(length));
    if (length < 4)
        bad(QStringLiteral("is too short for its shape type"));
    const qint64 at = offset + 8; // the record content
    RecordShape shape;
    shape.type = static_cast<int>(shp.littleEndian32(at));
    qint64 needed = 4;
    switch (shape.type) {
    case SHPT_NULL:
        return shape;
    case SHPT_POINT:
    case SHPT_POINTM:
    case SHPT_POINTZ:
        shape.points = 1;
        needed = shape.type == SHPT_POINTZ ? 28 : 20;
        break;
    case SHPT_MULTIPOINT:
    case SHPT_MULTIPOINTM:
    case SHPT_MULTIPOINTZ:
        if (length < 40)
            bad(QStringLiteral("is too short for a multipoint"));
        shape.points = shp.littleEndian32(at + 36);
        needed = 40 + 16 * qint64(shape.points);
        break;
    case SHPT_ARC:
    case SHPT_ARCM:
    case SHPT_ARCZ:
    case SHPT_POLYGON:
    case SHPT_POLYGONM:
    case SHPT_POLYGONZ:
        if (length < 44)
            bad(QStringLiteral("is too short for a polyline or polygon"));
        shape.parts = shp.littleEndian32(at + 36);
        shape.points = shp.littleEndian32(at + 40);
        needed = 44 + 4 * qint64(shape.parts) + 16 * qint64(shape.points);
        break;
    case SHPT_MULTIPATCH:
        failRecord(shp, record, QStringLiteral("is a multipatch, which the map does not draw"));
    default:
        failRecord(shp, record, QStringLiteral("has the unknown shape type %1").arg(shape.type));
    }
    // Z values are required in a Z record (M values are optional in every record).
    if (isZType(shape.type) && shape.type != SHPT_POINTZ)
        needed += 16 + 8 * qint64(shape.points);
    if (needed > length)
        bad(QStringLiteral(
                "is truncated or corrupt: %1 parts and %2 vertices need %3 bytes, the record has %4")
                .arg(shape.parts)
                .arg(shape.points)
                .arg(needed)
                .arg(length));
    if (shape.parts > 0) {
        quint32 previous = 0;
        for (quint32 p = 0; p < shape.parts; ++p) {
            const quint32 start = shp.littleEndian32(at + 44 + 4 * qint64(p));
            if ((p == 0 && start != 0) || start < previous || (start >= shape.points && shape.points > 0))
                bad(QStringLiteral("is corrupt: part %1 starts at vertex %2 of %3")
                        .arg(p + 1)
                        .arg(start)
                        .arg(shape.points));
            previous = start;
        }
    }
    return shape;
}

// The fault of a vertex that is no map coordinate (`index` counts from 0).
QString farVertex(int index, QPointF vertex)
{
    return QStringLiteral("has vertex %1 at (%2, %3), which is not a number within ±%4 map units")
        .arg(index + 1)
        .arg(vertex.x())
        .arg(vertex.y())
        .arg(kMapCoordinateLimit);
}

ShapeType layerType(int shpType)
{
    switch (shpType) {
    case SHPT_ARC:
    case SHPT_ARCM:
    case SHPT_ARCZ:
        return ShapeType::Line;
    case SHPT_POLYGON:
    case SHPT_POLYGONM:
    case SHPT_POLYGONZ:
        return ShapeType::Area;
    default:
        return ShapeType::Point;
    }
}

// The three files of a layer opened, and the headers of the main file and the index checked. Returns the
// lengths the headers give.
struct LayerFileLengths {
    qint64 shp = 0, shx = 0;
};
LayerFileLengths openLayerFiles(FileBytes& shp, FileBytes& shx, FileBytes& dbf)
{
    for (FileBytes* file : {&shp, &shx, &dbf})
        if (!file->open())
            fail(file->path(), QStringLiteral("cannot be read"));
    const LayerFileLengths lengths{checkHeader(shp), checkHeader(shx)};
    if ((lengths.shx - 100) % 8 != 0)
        fail(shx.path(),
             QStringLiteral("is corrupt: %1 bytes of records is not a whole number of 8-byte entries")
                 .arg(lengths.shx - 100));
    return lengths;
}

// The main file, its index and its attribute table, as found beside `datPath`.
std::array<QString, 3> layerFilePaths(const QString& datPath)
{
    if (!QFileInfo(datPath).isFile())
        fail(datPath, QStringLiteral("the map layer file is missing"));
    return {datPath, companionFile(datPath, u".shx", QStringLiteral("the index of the map layer is missing")),
            companionFile(datPath, u".dbf", QStringLiteral("the attribute table of the map layer is missing"))};
}

} // namespace

void checkShapefileFiles(const QString& datPath)
{
    const std::array<QString, 3> paths = layerFilePaths(datPath);
    FileBytes shp(paths[0]), shx(paths[1]), dbf(paths[2]);
    openLayerFiles(shp, shx, dbf);
}

MapLayer readShapefile(const QString& datPath, const QString& layerName)
{
    const std::array<QString, 3> paths = layerFilePaths(datPath);
    // Declared before the handles, so the handles close first.
    FileBytes shp(paths[0]), shx(paths[1]), dbf(paths[2]);
    const LayerFileLengths lengths = openLayerFiles(shp, shx, dbf);
    const qint64 shpLength = lengths.shp;
    const qint64 shxLength = lengths.shx;

    const HookFiles files{&shp, &shx, &dbf};
    const HookScope scope(&files);
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = hookOpen;
    hooks.FRead = hookRead;
    hooks.FWrite = hookWrite;
    hooks.FSeek = hookSeek;
    hooks.FTell = hookTell;
    hooks.FFlush = hookFlush;
    hooks.FClose = hookClose;
    hooks.Remove = hookRemove;
    hooks.Error = hookError;

    // The name only gives shapelib a base to append its extensions to; the hooks pick the files.
    const std::unique_ptr<SHPInfo, ShpCloser> shape(SHPOpenLL("layer", "rb", &hooks));
    if (!shape)
        fail(shp.path(),
             QStringLiteral("cannot be read as a shapefile with its index ") + shx.path() + shapelibSays());
    const std::unique_ptr<DBFInfo, DbfCloser> table(DBFOpenLL("layer", "rb", &hooks));
    if (!table)
        fail(dbf.path(), QStringLiteral("cannot be read as an attribute table") + shapelibSays());

    const int records = shape->nRecords;
    if (records != (shxLength - 100) / 8)
        fail(shx.path(),
             QStringLiteral("holds %1 records, shapelib read %2").arg((shxLength - 100) / 8).arg(records));
    if (table->nRecords != records)
        fail(dbf.path(), QStringLiteral("holds %1 records, the index %2 holds %3")
                             .arg(table->nRecords)
                             .arg(shx.path())
                             .arg(records));
    const qint64 tableLength = qint64(table->nHeaderLength) + qint64(table->nRecords) * table->nRecordLength;
    if (tableLength > dbf.size())
        fail(dbf.path(), QStringLiteral("is truncated: %1 records of %2 bytes need %3 bytes, the file has %4")
                             .arg(table->nRecords)
                             .arg(table->nRecordLength)
                             .arg(tableLength)
                             .arg(dbf.size()));

    const int fieldCount = DBFGetFieldCount(table.get());
    QStringList names;
    std::vector<bool> numeric;
    for (int f = 0; f < fieldCount; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(table.get(), f, name, &width, &decimals);
        if (table->panFieldOffset[f] < 0 ||
            table->panFieldOffset[f] + table->panFieldSize[f] > table->nRecordLength)
            fail(dbf.path(), QStringLiteral("is corrupt: field %1 does not fit in the record").arg(f + 1));
        names.append(fromCp1251(QByteArrayView(name)));
        numeric.push_back(type == FTInteger || type == FTDouble);
    }

    MapLayer layer;
    layer.name = layerName;
    layer.setFields(names);
    SHPSetFastModeReadObject(shape.get(), 1);
    std::vector<std::vector<QPointF>> parts;
    for (int i = 0; i < records; ++i) {
        const RecordShape expected =
            checkRecord(shp, shpLength, i, shape->panRecOffset[i], shape->panRecSize[i]);
        if (expected.type == SHPT_NULL || expected.points == 0)
            continue;
        // In fast mode the handle owns the object; destroying it hands it back for the next read.
        const std::unique_ptr<SHPObject, ObjectCloser> object(SHPReadObject(shape.get(), i));
        if (!object)
            fail(shp.path(), QStringLiteral("record %1 cannot be read").arg(i + 1) + shapelibSays());
        if (object->nSHPType != expected.type || object->nVertices != static_cast<int>(expected.points) ||
            object->nParts != static_cast<int>(expected.parts))
            fail(shp.path(), QStringLiteral("record %1 was read differently from its bytes").arg(i + 1));

        const ShapeType type = layerType(object->nSHPType);
        const int vertices = object->nVertices;
        // A point shape has one part per vertex; a polyline or polygon without parts, all vertices in one.
        const bool points = type == ShapeType::Point;
        const int partCount = points ? vertices : std::max(object->nParts, 1);
        parts.resize(static_cast<size_t>(partCount)); // the parts' buffers are kept from shape to shape
        for (int p = 0; p < partCount; ++p) {
            const int begin = points ? p : object->nParts > 0 ? object->panPartStart[p] : 0;
            const int end = points ? p + 1 : p + 1 < object->nParts ? object->panPartStart[p + 1] : vertices;
            std::vector<QPointF>& part = parts[static_cast<size_t>(p)];
            part.clear();
            for (int v = begin; v < end; ++v) {
                const QPointF vertex(object->padfX[v], object->padfY[v]);
                if (!isMapCoordinate(vertex))
                    failRecord(shp, i, farVertex(v, vertex));
                part.push_back(vertex);
            }
        }

        QStringList values;
        values.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f) {
            const char* text = DBFReadStringAttribute(table.get(), i, f);
            if (text == nullptr)
                fail(dbf.path(), QStringLiteral("record %1 cannot be read").arg(i + 1) + shapelibSays());
            QString value = fromCp1251(QByteArrayView(text));
            values.append(numeric[static_cast<size_t>(f)] ? trimBlanks(value) : value);
        }
        layer.addShape(type, parts, std::move(values));
    }
    layer.squeeze();
    return layer;
}

} // namespace tl::map
