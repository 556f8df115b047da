#include "MifReader.h"

#include "CityMap.h"
#include "core/Text.h"
#include "ShapefileReader.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace tl::map {
namespace {

[[noreturn]] void fail(const QString& file, int line, const QString& fault)
{
    const QString where =
        line > 0 ? file + QStringLiteral(", line %1: ").arg(line) : file + QStringLiteral(": ");
    throw MapFileError((where + fault).toStdString());
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}
// The rest of a value in double quotes, `p` just past its opening quote ("" stands for one quote):
// false when the line or the file ends before the closing quote; `p` ends past that quote.
bool readQuoted(const char*& p, const char* end, QByteArray& value)
{
    for (;;) {
        if (p == end || isLineEnd(*p))
            return false;
        if (*p == '"') {
            if (p + 1 != end && p[1] == '"') {
                value += '"';
                p += 2;
                continue;
            }
            ++p;
            return true;
        }
        value += *p++;
    }
}
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// `keyword` in lower case; MIF keywords are case-insensitive.
bool is(std::string_view word, std::string_view keyword)
{
    if (word.size() != keyword.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != keyword[i])
            return false;
    }
    return true;
}

QString text(std::string_view bytes)
{
    return fromCp1251(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// A cursor over the bytes of the .mif file that keeps the line number for messages. The format is a
// stream of tokens: coordinates may share a line or spread over several, so numbers are read across line
// ends, while header clauses and style clauses end with their line.
class Scanner {
public:
    Scanner(const QByteArray& bytes, const QString& path)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size()), m_path(path)
    {
    }

    int line() const { return m_line; }
    [[noreturn]] void fail(const QString& fault) const { map::fail(m_path, m_line, fault); }
    [[noreturn]] void failAt(int line, const QString& fault) const { map::fail(m_path, line, fault); }

    // Skips blanks and line ends; true when nothing but them is left.
    bool atEnd()
    {
        skipSpace(false);
        return m_p == m_end;
    }

    void skipLine()
    {
        while (m_p != m_end && !isLineEnd(*m_p))
            ++m_p;
        newline();
    }

    // The rest of the current line (without its end), and the cursor on the next line.
    std::string_view restOfLine()
    {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        const char* begin = m_p;
        while (m_p != m_end && !isLineEnd(*m_p))
            ++m_p;
        const char* end = m_p;
        while (end != begin && isBlank(end[-1]))
            --end;
        newline();
        return {begin, size_t(end - begin)};
    }

    // A keyword: letters, digits and '_' starting with a letter; empty when the next token is not one.
    std::string_view word()
    {
        skipSpace(false);
        const char* begin = m_p;
        if (m_p != m_end && isLetter(*m_p))
            while (m_p != m_end && (isLetter(*m_p) || (*m_p >= '0' && *m_p <= '9') || *m_p == '_'))
                ++m_p;
        return {begin, size_t(m_p - begin)};
    }

    // The next keyword, without moving past it.
    std::string_view peekWord()
    {
        const char* p = m_p;
        const int line = m_line;
        const std::string_view w = word();
        m_p = p;
        m_line = line;
        return w;
    }

    // A run of bytes up to the next blank or line end, on the current line.
    std::string_view token()
    {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        const char* begin = m_p;
        while (m_p != m_end && !isBlank(*m_p) && !isLineEnd(*m_p))
            ++m_p;
        return {begin, size_t(m_p - begin)};
    }

    // What stands at the cursor, for a message.
    QString shown()
    {
        skipSpace(false);
        if (m_p == m_end)
            return QStringLiteral("the end of the file");
        const char* end = m_p;
        while (end != m_end && !isBlank(*end) && !isLineEnd(*end) && end - m_p < 40)
            ++end;
        return QLatin1Char('"') + text({m_p, size_t(end - m_p)}) + QLatin1Char('"');
    }

    double number(const char* what)
    {
        skipSpace(true);
        if (m_p == m_end)
            fail(QStringLiteral("the file ends where %1 was expected").arg(QLatin1String(what)));
        const char* begin = m_p;
        if (*begin == '+')
            ++begin;
        double value = 0;
        const auto [end, error] = std::from_chars(begin, m_end, value);
        if (error == std::errc::invalid_argument || end == begin ||
            (end != m_end && !isBlank(*end) && !isLineEnd(*end) && *end != ',' && *end != ')' && *end != '('))
            fail(QStringLiteral("expected %1, found %2").arg(QLatin1String(what), shown()));
        // "nan", "inf" and numbers beyond a double's range are numbers to from_chars, but no map value.
        if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
            const QString found = shown();
            fail(m_object > 0
                     ? QStringLiteral("object %1 has %2 for %3, which is not a finite number")
                           .arg(m_object)
                           .arg(found, QLatin1String(what))
                     : QStringLiteral("%1 for %2 is not a finite number").arg(found, QLatin1String(what)));
        }
        m_p = end;
        return value;
    }

    // The object being read, counted from 1, for messages; 0 in the header.
    void setObject(int object) { m_object = object; }
    int object() const { return m_object; }

    quint32 count(const char* what)
    {
        const double value = number(what);
        if (value < 0 || value > 2147483647.0 || value != std::floor(value))
            fail(QStringLiteral("%1 must be a whole number, not %2").arg(QLatin1String(what)).arg(value));
        return static_cast<quint32>(value);
    }

    // A string in double quotes ("" stands for one quote), possibly on a later line.
    QByteArray quoted(const char* what)
    {
        skipSpace(false);
        if (m_p == m_end || *m_p != '"')
            fail(QStringLiteral("expected %1 in double quotes, found %2").arg(QLatin1String(what), shown()));
        ++m_p;
        QByteArray value;
        if (!readQuoted(m_p, m_end, value))
            fail(QStringLiteral("%1 has no closing quote").arg(QLatin1String(what)));
        return value;
    }

    // A bound for reserving vertices: each takes at least four bytes ("0 0" and a separator), so a count
    // beyond that is truncated anyway and must not allocate.
    size_t vertexRoom(quint32 announced) const
    {
        return std::min<size_t>(announced, size_t(m_end - m_p) / 4 + 1);
    }

private:
    void newline()
    {
        if (m_p == m_end)
            return;
        if (*m_p == '\r') {
            ++m_p;
            if (m_p != m_end && *m_p == '\n')
                ++m_p;
        } else if (*m_p == '\n') {
            ++m_p;
        } else {
            return;
        }
        ++m_line;
    }

    void skipSpace(bool commas)
    {
        while (m_p != m_end) {
            if (isBlank(*m_p) || (commas && *m_p == ','))
                ++m_p;
            else if (isLineEnd(*m_p))
                newline();
            else
                break;
        }
    }

    const char* m_p;
    const char* m_end;
    const QString& m_path;
    int m_line = 1;
    int m_object = 0;
};

// The rows of the .mid file, read one per object of the .mif file.
class MidRows {
public:
    MidRows(const QByteArray& bytes, const QString& path, char delimiter, int columns)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size()), m_path(path),
          m_delimiter(delimiter), m_columns(columns)
    {
    }

    int rowsRead() const { return m_rows; }

    // The next row's values; false when the file has no more rows.
    bool next(QStringList& values)
    {
        values.clear();
        if (m_columns == 0)
            return true;
        if (m_p == m_end)
            return false;
        for (;;) {
            while (m_p != m_end && isBlank(*m_p) && *m_p != m_delimiter)
                ++m_p;
            if (m_p != m_end && *m_p == '"') {
                ++m_p;
                QByteArray value;
                if (!readQuoted(m_p, m_end, value))
                    fail(m_path, m_line, QStringLiteral("a quoted value has no closing quote"));
                while (m_p != m_end && isBlank(*m_p) && *m_p != m_delimiter)
                    ++m_p;
                if (m_p != m_end && *m_p != m_delimiter && !isLineEnd(*m_p))
                    fail(m_path, m_line, QStringLiteral("text follows the closing quote of a value"));
                values.append(fromCp1251(value));
            } else {
                const char* begin = m_p;
                while (m_p != m_end && *m_p != m_delimiter && !isLineEnd(*m_p))
                    ++m_p;
                values.append(trimBlanks(text({begin, size_t(m_p - begin)})));
            }
            if (m_p != m_end && *m_p == m_delimiter) {
                ++m_p;
                continue;
            }
            break;
        }
        if (values.size() != m_columns)
            fail(m_path, m_line,
                 QStringLiteral(
                     "the row does not have the %1 values of the columns the .mif file names (it has %2)")
                     .arg(m_columns)
                     .arg(values.size()));
        if (m_p != m_end) {
            if (*m_p == '\r' && m_p + 1 != m_end && m_p[1] == '\n')
                ++m_p;
            ++m_p;
        }
        ++m_line;
        ++m_rows;
        return true;
    }

    // Only blank lines remain.
    bool atEnd() const
    {
        for (const char* p = m_p; p != m_end; ++p)
            if (!isBlank(*p) && !isLineEnd(*p))
                return false;
        return true;
    }
    int line() const { return m_line; }

private:
    const char* m_p;
    const char* m_end;
    const QString& m_path;
    char m_delimiter;
    int m_columns;
    int m_line = 1;
    int m_rows = 0;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, 0, QStringLiteral("cannot be read"));
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        fail(path, 0, QStringLiteral("cannot be read"));
    return bytes;
}

MifHeader readHeader(Scanner& in, QStringList& columns)
{
    MifHeader header;
    for (;;) {
        if (in.atEnd())
            in.fail(QStringLiteral("the file ends before its Data section"));
        const std::string_view keyword = in.word();
        if (keyword.empty())
            in.fail(QStringLiteral("expected a header clause, found %1").arg(in.shown()));
        if (is(keyword, "charset")) {
            header.charset = fromCp1251(in.quoted("the character set"));
            in.skipLine();
        } else if (is(keyword, "delimiter")) {
            const QByteArray delimiter = in.quoted("the delimiter");
            if (delimiter.size() != 1)
                in.fail(QStringLiteral("the delimiter must be one character"));
            header.delimiter = delimiter[0];
            in.skipLine();
        } else if (is(keyword, "coordsys")) {
            header.coordSys = text(in.restOfLine());
        } else if (is(keyword, "transform")) {
            header.xScale = in.number("the X multiplier");
            header.yScale = in.number("the Y multiplier");
            header.xShift = in.number("the X displacement");
            header.yShift = in.number("the Y displacement");
            // A multiplier of 0 leaves that axis unscaled.
            if (header.xScale == 0)
                header.xScale = 1;
            if (header.yScale == 0)
                header.yScale = 1;
            in.skipLine();
        } else if (is(keyword, "columns")) {
            const quint32 n = in.count("the number of columns");
            in.skipLine();
            for (quint32 c = 0; c < n; ++c) {
                if (in.atEnd())
                    in.fail(QStringLiteral("the file ends in the list of columns"));
                const int line = in.line();
                const std::string_view name = in.token();
                const std::string_view type = in.restOfLine();
                if (type.empty())
                    in.failAt(line, QStringLiteral("column %1 has no type").arg(c + 1));
                columns.append(text(name));
                header.columnTypes.append(text(type));
            }
        } else if (is(keyword, "data")) {
            in.skipLine();
            return header;
        } else {
            // Version, Unique, Index, and clauses this reader has no use for.
            in.skipLine();
        }
    }
}

} // namespace

MapLayer readMif(const QString& mifPath, const QString& layerName, MifHeader* headerOut)
{
    if (!QFileInfo(mifPath).isFile())
        fail(mifPath, 0, QStringLiteral("the map layer file is missing"));
    const QByteArray mif = readAll(mifPath);
    Scanner in(mif, mifPath);
    QStringList columns;
    const MifHeader header = readHeader(in, columns);
    if (headerOut != nullptr)
        *headerOut = header;

    QString midPath;
    QByteArray mid;
    if (!columns.isEmpty()) {
        midPath = companionFile(mifPath, u".mid",
                                QStringLiteral("the attribute rows of the map layer are missing"));
        mid = readAll(midPath);
    }
    MidRows rows(mid, midPath, header.delimiter, static_cast<int>(columns.size()));

    MapLayer layer;
    layer.name = layerName;
    layer.setFields(columns);

    // Every vertex of a shape comes through here: one that the Transform clause or the file puts beyond
    // the map's coordinates refuses the layer.
    const auto at = [&](double x, double y) {
        const QPointF vertex(x * header.xScale + header.xShift, y * header.yScale + header.yShift);
        if (!isMapCoordinate(vertex))
            in.fail(QStringLiteral(
                        "object %1 has a vertex at (%2, %3), which is not a number within ±%4 map units")
                        .arg(in.object())
                        .arg(vertex.x())
                        .arg(vertex.y())
                        .arg(kMapCoordinateLimit));
        return vertex;
    };
    std::vector<std::vector<QPointF>> parts;
    QStringList values;
    // Reads `n` vertices into a new part.
    const auto readPart = [&](quint32 n) {
        parts.emplace_back();
        std::vector<QPointF>& part = parts.back();
        part.reserve(in.vertexRoom(n));
        for (quint32 v = 0; v < n; ++v) {
            const double x = in.number("an X coordinate");
            const double y = in.number("a Y coordinate");
            part.push_back(at(x, y));
        }
    };
    // The points of the ellipse inscribed in the rectangle, from angle `from` to `to` (degrees,
    // counter-clockwise from east) in steps of at most 5 degrees.
    const auto ellipse = [&](double x1, double y1, double x2, double y2, double from, double to,
                             bool closedRing) {
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
        const int steps = std::max(2, static_cast<int>(std::ceil((to - from) / 5.0)));
        parts.emplace_back();
        const int last = closedRing ? steps - 1 : steps;
        for (int i = 0; i <= last; ++i) {
            const double t = (from + (to - from) * i / steps) * std::numbers::pi / 180.0;
            parts.back().push_back(at(cx + rx * std::cos(t), cy + ry * std::sin(t)));
        }
    };

    int objects = 0;
    while (!in.atEnd()) {
        const int objectLine = in.line();
        in.setObject(objects + 1);
        const std::string_view keyword = in.word();
        if (keyword.empty())
            in.fail(QStringLiteral("expected an object, found %1").arg(in.shown()));
        parts.clear();
        bool object = true;
        ShapeType type = ShapeType::Line;
        if (is(keyword, "none")) {
        } else if (is(keyword, "point")) {
            type = ShapeType::Point;
            readPart(1);
        } else if (is(keyword, "line")) {
            readPart(2);
        } else if (is(keyword, "pline")) {
            if (is(in.peekWord(), "multiple")) {
                in.word();
                const quint32 sections = in.count("the number of sections");
                for (quint32 s = 0; s < sections; ++s)
                    readPart(in.count("the number of vertices"));
            } else {
                readPart(in.count("the number of vertices"));
            }
        } else if (is(keyword, "region")) {
            type = ShapeType::Area;
            const quint32 polygons = in.count("the number of polygons");
            for (quint32 p = 0; p < polygons; ++p)
                readPart(in.count("the number of vertices"));
        } else if (is(keyword, "multipoint")) {
            type = ShapeType::Point;
            const quint32 n = in.count("the number of points");
            for (quint32 v = 0; v < n; ++v)
                readPart(1);
        } else if (is(keyword, "rect") || is(keyword, "roundrect")) {
            type = ShapeType::Area;
            const double x1 = in.number("a corner"), y1 = in.number("a corner");
            const double x2 = in.number("a corner"), y2 = in.number("a corner");
            if (is(keyword, "roundrect"))
                in.number("the corner rounding");
            parts.push_back({at(x1, y1), at(x2, y1), at(x2, y2), at(x1, y2)});
        } else if (is(keyword, "ellipse")) {
            type = ShapeType::Area;
            const double x1 = in.number("a corner"), y1 = in.number("a corner");
            const double x2 = in.number("a corner"), y2 = in.number("a corner");
            ellipse(x1, y1, x2, y2, 0, 360, true);
        } else if (is(keyword, "arc")) {
            const double x1 = in.number("a corner"), y1 = in.number("a corner");
            const double x2 = in.number("a corner"), y2 = in.number("a corner");
            const double from = in.number("the start angle");
            const double to = in.number("the end angle");
            // Counter-clockwise from the start to the end angle: a sweep of (0, 360] degrees. Both angles
            // are taken modulo 360 first, so that no difference of two far angles overflows.
            const double start = std::fmod(from, 360.0);
            double sweep = std::fmod(std::fmod(to, 360.0) - start, 360.0);
            if (sweep <= 0)
                sweep += 360;
            ellipse(x1, y1, x2, y2, start, start + sweep, false);
        } else if (is(keyword, "text")) {
            in.quoted("the text");
            for (int i = 0; i < 4; ++i)
                in.number("a corner of the text");
        } else if (is(keyword, "collection")) {
            in.fail(QStringLiteral("Collection objects are not supported"));
        } else {
            // A style clause of the object before (Pen, Brush, Symbol, Smooth, Center, Font, Spacing,
            // Justify, Angle, Label ...): it ends with its line.
            object = false;
            in.skipLine();
        }
        if (!object)
            continue;
        ++objects;
        if (!rows.next(values))
            fail(midPath, rows.line(),
                 QStringLiteral(
                     "has %1 rows, fewer than the objects of the .mif file (object %2 is on its line %3)")
                     .arg(rows.rowsRead())
                     .arg(objects)
                     .arg(objectLine));
        bool hasVertex = false;
        for (const std::vector<QPointF>& p : parts)
            hasVertex = hasVertex || !p.empty();
        if (hasVertex)
            layer.addShape(type, parts, std::move(values));
    }
    if (!rows.atEnd())
        fail(midPath, rows.line(),
             QStringLiteral("has more rows than the .mif file has objects (%1)").arg(objects));
    layer.squeeze();
    return layer;
}

} // namespace tl::map
