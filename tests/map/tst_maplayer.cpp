// Tests of the layer's compact form: vertices and bounds read back as the very doubles given, packed or
// plain, attribute texts kept once each read back for every shape, and the index of rounded boxes
// answers by the exact bounds.
#include "map/MapLayer.h"
#include "map/SpatialIndex.h"

#include <QTest>

#include <bit>
#include <cmath>

using namespace tl::map;

// Builds MapLayer objects from points and attribute texts, reads them back, and queries a
// SpatialIndex built on such a layer with rectangles. A method whose name ends in _data fills a
// table, and Qt Test runs the method of the same stem once per row, which is why a vector of
// points is registered here as a column type. Expected values are worked out in the tests
// themselves. Every test makes its own layer, so no order between them matters.
Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

// Doubles compared bit for bit: QCOMPARE on doubles forgives the last digits, which is what must not move.
bool same(double a, double b)
{
    // Equal bits also tell 0.0 from -0.0, which the == operator takes for equal, so a zero that
    // lost its sign fails the test.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

QString describe(QPointF p)
{
    // Seventeen significant digits tell any two different finite doubles apart, so a failure
    // message shows even a last-bit difference.
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

} // namespace

class TestMapLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verticesReadBackExactly_data()
    {
        QTest::addColumn<std::vector<QPointF>>("points");
        QTest::addColumn<bool>("plain");

        QTest::newRow("whole map units") << std::vector<QPointF>{{10, 5}, {12, 7}, {-3, 0}} << false;
        QTest::newRow("centimetres after whole units finer the ones before")
            << std::vector<QPointF>{{116811, 207710}, {116811.55, 207710.23}, {3, 4}, {116799.65, 207714.5}}
            << false;
        QTest::newRow("negative decimals") << std::vector<QPointF>{{-12.34, -0.5}, {-100.01, 3}} << false;
        QTest::newRow("a millionth") << std::vector<QPointF>{{0.000001, 2}, {1.5, 0.123456}} << false;
        QTest::newRow("a third is no decimal") << std::vector<QPointF>{{1, 1}, {1.0 / 3, 2}, {4, 5}} << true;
        // The second point lies 5000000000 whole units from the first, more than the 4294967295 an
        // unsigned 32-bit number can hold, so the layer must report plain vertices.
        QTest::newRow("whole units beyond 32 bits of the first point")
            << std::vector<QPointF>{{0, 0}, {5e9, 1}} << true;
        // Counted in hundredths, the way from 0.01 to 3e7 is 2999999999. That passes 2147483647,
        // the largest signed 32-bit value, though an unsigned one would hold it, so this row pins
        // the signed range.
        QTest::newRow("centimetres beyond 32 bits of the first point")
            << std::vector<QPointF>{{0.01, 0}, {3e7, 0}} << true;
        // In tenths, as 0.5 needs, 2e7 is 200000000 and still fits 32 bits. In thousandths, as
        // 0.001 needs, it is 20000000000 and does not, so the last vertex decides for the ones
        // already stored.
        QTest::newRow("a finer step would overflow the points before")
            << std::vector<QPointF>{{0, 0}, {2e7, 0}, {0.5, 0}, {0.001, 0}} << true;
        QTest::newRow("the coordinate limit") << std::vector<QPointF>{{1e15, -1e15}} << false;
        QTest::newRow("the coordinate limit and the origin")
            << std::vector<QPointF>{{1e15, -1e15}, {0, 0}} << true;

        // A city's worth of centimetre coordinates, as the map files hold them.
        std::vector<QPointF> city;
        // The fixed seed gives the same sequence on each run, so a failure can be repeated. The
        // unsigned product wraps at 64 bits by definition, and the shift leaves 53 bits, which
        // divided by 2^53 give a value from 0 up to but not including 1.
        quint64 state = 7;
        const auto next = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 11) / 9007199254740992.0;
        };
        for (int i = 0; i < 5000; ++i)
            city.emplace_back(std::round((102602 + next() * 15000) * 100) / 100,
                              std::round((202209 + next() * 12000) * 100) / 100);
        QTest::newRow("centimetres over a city") << city << false;
    }

    void verticesReadBackExactly()
    {
        QFETCH(std::vector<QPointF>, points);
        QFETCH(bool, plain);
        // One line of all the points, and each point again as a shape of its own.
        MapLayer layer;
        layer.addShape(ShapeType::Line, {points});
        for (const QPointF& p : points)
            layer.addShape(ShapeType::Point, {{p}});
        QCOMPARE(layer.plainVertices(), plain);

        const PartPoints line = layer.part(0, 0);
        QCOMPARE(line.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            QVERIFY2(same(line[i].x(), points[i].x()) && same(line[i].y(), points[i].y()),
                     qPrintable(describe(points[i]) + QStringLiteral(" read back as ") + describe(line[i])));
        // Shape 0 is the line, so the point with index i is shape i + 1. A single point's box has
        // no extent, and its width and height must be exactly positive zero.
        for (size_t i = 0; i < points.size(); ++i) {
            const QRectF b = layer.shape(static_cast<int>(i) + 1).bounds;
            const QRectF expected(points[i], points[i]);
            QVERIFY2(same(b.x(), expected.x()) && same(b.y(), expected.y()) && same(b.width(), 0) &&
                         same(b.height(), 0),
                     qPrintable(describe(points[i])));
        }
        double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const QRectF bounds = layer.shape(0).bounds;
        const QRectF expected(QPointF(left, top), QPointF(right, bottom));
        QVERIFY(same(bounds.x(), expected.x()) && same(bounds.y(), expected.y()));
        QVERIFY(same(bounds.width(), expected.width()) && same(bounds.height(), expected.height()));
    }

    void attributesReadBackForEveryShape()
    {
        MapLayer layer;
        layer.setFields(
            {QStringLiteral("Number"), QStringLiteral("TypeStreet"), QStringLiteral("NameStreet")});
        // One street is null, and two others are a shortened and a lengthened form of the first,
        // so texts that differ only by length must stay apart.
        const QStringList streets{QStringLiteral("Ленина"), QStringLiteral("Мира"), QString(),
                                  QStringLiteral("Ленин"), QStringLiteral("Ленинаа")};
        const auto valuesOf = [&](int i) {
            // Numbers mostly distinct, so the pool grows many times; types and streets shared; the last
            // shapes give fewer values than there are fields.
            QStringList values{QString::number(i) + (i % 3 ? QStringLiteral("а") : QString()),
                               i % 2 ? QStringLiteral("ул.") : QStringLiteral("пер."),
                               streets[i % streets.size()]};
            // The remainder sets how many values are kept: shape 2990 gives two, 2991 none and
            // 2992 one. The fields left over must read back as empty.
            if (i >= 2990)
                values = values.mid(0, i % 3);
            return values;
        };
        for (int i = 0; i < 3000; ++i)
            layer.addShape(ShapeType::Point, {{QPointF(i, i)}}, valuesOf(i));
        // Squeezing comes before the reads, so the loop checks that every text survives it.
        layer.squeeze();
        for (int i = 0; i < 3000; ++i) {
            const QStringList values = valuesOf(i);
            for (int f = 0; f < 3; ++f)
                QCOMPARE(layer.attribute(i, f), f < values.size() ? values[f] : QString());
        }
        // Shape 5 has street 5 % 5 = 0. The name is found in lower case, while an unknown name and
        // an index past the last field give an empty string.
        QCOMPARE(layer.attribute(5, u"namestreet"), streets[0]);
        QCOMPARE(layer.attribute(5, u"Floors"), QString());
        QCOMPARE(layer.attribute(5, 3), QString());
    }

    void indexAnswersByExactBounds_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QList<int>>("shapes");
        // Shape 0 spans x 100000.001 .. 100000.002, closer together than floats are there (1/128);
        // shape 1 is the square 100010 .. 100020; shape 2 a point at (-5e6, 3.25).
        QTest::newRow("short of a shape by less than a float's step")
            << QRectF(QPointF(99990, 0), QPointF(100000.0005, 1)) << QList<int>{};
        QTest::newRow("touching a shape's left edge")
            << QRectF(QPointF(99990, 0), QPointF(100000.001, 1)) << QList<int>{0};
        // The left side clears shape 0, which ends at 100000.002, and the right side meets the
        // square's edge at 100010. Touching counts as a hit, so only shape 1 is found.
        QTest::newRow("just past a shape's right edge")
            << QRectF(QPointF(100000.0025, 0), QPointF(100010, 1)) << QList<int>{1};
        QTest::newRow("touching a square's corner")
            << QRectF(QPointF(100020, 10), QPointF(100030, 20)) << QList<int>{1};
        // The corners are swapped, giving a negative width and height, and the answer must be that
        // of the row above.
        QTest::newRow("given right to left")
            << QRectF(QPointF(100030, 20), QPointF(100020, 10)) << QList<int>{1};
        QTest::newRow("on the point") << QRectF(QPointF(-5e6, 3.25), QPointF(-5e6, 3.25)) << QList<int>{2};
        // The nearest float to 3.2500001 is 3.25, so rounded numbers alone would report the point
        // as touched.
        QTest::newRow("beside the point")
            << QRectF(QPointF(-5e6, 3.2500001), QPointF(-4e6, 4)) << QList<int>{};
        QTest::newRow("beyond the floats")
            << QRectF(QPointF(-1e300, -1e300), QPointF(1e300, 1e300)) << QList<int>{0, 1, 2};
    }

    void indexAnswersByExactBounds()
    {
        QFETCH(QRectF, rect);
        QFETCH(QList<int>, shapes);
        MapLayer layer;
        layer.addShape(ShapeType::Line, {{{100000.001, 0.5}, {100000.002, 0.5}}});
        layer.addShape(ShapeType::Area, {{{100010, 0}, {100020, 0}, {100020, 10}, {100010, 10}}});
        layer.addShape(ShapeType::Point, {{{-5e6, 3.25}}});
        const SpatialIndex index(layer);
        std::vector<int> found;
        index.query(layer, rect, found);
        // Lists compare element by element, so the query must also give the shapes in ascending
        // order.
        QCOMPARE(QList<int>(found.begin(), found.end()), shapes);
    }
};

QTEST_GUILESS_MAIN(TestMapLayer)
#include "tst_maplayer.moc"
