// The scanline coverage of areas against the raster engine's own antialiased fill: convex, concave,
// self-crossing and holed shapes by both fill rules, shapes cut by the band's edges or reaching beyond
// the image, a shape inside one pixel, and the union of overlapping areas laid in one colour.
#include "map/raster/Coverage.h"
#include "map/raster/CoverageBlend.h"
#include "map/raster/EdgePieces.h"
#include "map/raster/OutlinedAreas.h"
#include "map/raster/SegmentCoverage.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tl::map;

namespace {

using Rings = QList<QPolygonF>;

constexpr int kWidth = 80, kHeight = 60;

// The alpha of each pixel when the engine fills the rings antialiased in opaque black.
QImage engineFill(const QList<Rings>& areas, Qt::FillRule rule)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const Rings& rings : areas) {
        QPainterPath path;
        path.setFillRule(rule);
        for (const QPolygonF& ring : rings)
            path.addPolygon(ring), path.closeSubpath();
        p.drawPath(path);
    }
    return image;
}

QPolygonF star(QPointF centre, double radius, int points)
{
    QPolygonF ring;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * (2 * i) / points; // every second point: a self-crossing star
        ring << centre + QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    return ring;
}

QPolygonF rect(double x, double y, double w, double h)
{
    return QPolygonF(QRectF(x, y, w, h)).mid(0, 4);
}

} // namespace

class CoverageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesTheEnginesFill_data();
    void matchesTheEnginesFill();
    void unionLaidOnceMatchesAreasPaintedInTurn();
    void farOffEdgesCostNothingAndCoverWhatTheyEnclose();
    void segmentsOverCoveredTilesLeftOutChangeNoPixel_data();
    void segmentsOverCoveredTilesLeftOutChangeNoPixel();
    void aLineBesideCoveredColumnsStillShowsOverTheEdge();
    void edgeRowsCloseOffTheEdgesHeight_data();
    void edgeRowsCloseOffTheEdgesHeight();
    void outlinedAreaLaysFillThenOutlineAsTheBlend_data();
    void outlinedAreaLaysFillThenOutlineAsTheBlend();
};

void CoverageTest::matchesTheEnginesFill_data()
{
    QTest::addColumn<QList<Rings>>("areas");
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("bandTop");
    QTest::addColumn<int>("bandRows");

    const int oddEven = int(FillRule::OddEven), winding = int(FillRule::Winding);
    const QPolygonF triangle{{5.3, 4.7}, {70.2, 12.9}, {30.6, 55.1}};
    const QPolygonF concave{{4.5, 5.5}, {75.25, 8}, {40, 22.3}, {72.8, 54.1}, {8.2, 50.7}, {25.4, 28.9}};
    const Rings ring{rect(6.4, 5.6, 66.3, 48.2), rect(20.7, 15.2, 30.1, 25.9)};
    const QPolygonF sliver{{2.2, 30.1}, {78.6, 30.4}, {78.6, 30.7}, {2.2, 30.5}};
    const QPolygonF tiny{{40.1, 20.2}, {40.7, 20.3}, {40.4, 20.9}};
    const QPolygonF beyond{{-500.5, -300.2}, {900.1, 10.3}, {60.6, 900.7}};
    const QPolygonF wideRows{{-30.3, 20.2}, {120.7, 22.8}, {110.1, 40.4}, {-40.9, 35.5}};

    QTest::newRow("convex triangle") << QList<Rings>{{triangle}} << oddEven << 0 << kHeight;
    QTest::newRow("concave shape") << QList<Rings>{{concave}} << oddEven << 0 << kHeight;
    QTest::newRow("five-point star, odd-even: its middle is a hole")
        << QList<Rings>{{star({40, 30}, 28, 5)}} << oddEven << 0 << kHeight;
    QTest::newRow("five-point star, winding: its middle is filled")
        << QList<Rings>{{star({40, 30}, 28, 5)}} << winding << 0 << kHeight;
    QTest::newRow("rectangle with a hole in it") << QList<Rings>{ring} << oddEven << 0 << kHeight;
    QTest::newRow("star cut by a band's top and bottom edges")
        << QList<Rings>{{star({40, 30}, 28, 7)}} << oddEven << 17 << 13;
    QTest::newRow("band of one row through a concave shape") << QList<Rings>{{concave}} << oddEven << 22 << 1;
    QTest::newRow("sliver thinner than a pixel") << QList<Rings>{{sliver}} << oddEven << 0 << kHeight;
    QTest::newRow("shape inside one pixel") << QList<Rings>{{tiny}} << oddEven << 0 << kHeight;
    QTest::newRow("shape reaching far beyond every side") << QList<Rings>{{beyond}} << oddEven << 0 << kHeight;
    QTest::newRow("rows running out at the left and right") << QList<Rings>{{wideRows}} << oddEven << 10 << 40;
}

void CoverageTest::matchesTheEnginesFill()
{
    QFETCH(QList<Rings>, areas);
    QFETCH(int, rule);
    QFETCH(int, bandTop);
    QFETCH(int, bandRows);
    const QImage engine =
        engineFill(areas, FillRule(rule) == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);

    AreaCoverage coverage;
    coverage.reset(kWidth, bandRows);
    for (const Rings& rings : areas) {
        for (const QPolygonF& ring : rings) {
            const QPolygonF inBand = ring.translated(0, -bandTop);
            coverage.addRing(inBand.constData(), int(inBand.size()));
        }
        coverage.endArea(FillRule(rule));
    }
    int worst = 0;
    double total = 0, mine = 0;
    for (int y = 0; y < bandRows; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int expected = qAlpha(engine.pixel(x, y + bandTop));
            const int got = int(std::lround(coverage.coverage(x, y) * 255));
            worst = std::max(worst, std::abs(got - expected));
            total += expected;
            mine += got;
        }
    }
    // The engine works in fixed point and rounds its coverage; the shapes' painted area agrees closely.
    QVERIFY2(worst <= 5, qPrintable(QStringLiteral("worst pixel differs by %1 of 255").arg(worst)));
    QVERIFY2(std::abs(total - mine) <= 0.01 * total + 255,
             qPrintable(QStringLiteral("painted %1, the engine %2").arg(mine).arg(total)));
}

void CoverageTest::unionLaidOnceMatchesAreasPaintedInTurn()
{
    // Overlapping areas of one colour on a coloured ground, painted one by one by the engine and laid
    // once as a union: the same picture, where a pixel wholly covered twice is no darker.
    const QList<Rings> areas{{star({30, 30}, 26, 5)}, {rect(20.5, 10.25, 50.5, 30.75)},
                             {{{10, 50}, {79, 5}, {79, 59}}}, {rect(22.3, 12.7, 40, 20)}};
    const QColor colour(0xFB, 0xE8, 0x00);
    QImage engine(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    engine.fill(QColor(0x20, 0x40, 0x80));
    QImage laid = engine;
    {
        QPainter p(&engine);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const Rings& rings : areas)
            p.drawPolygon(rings.front(), Qt::OddEvenFill);
    }
    AreaCoverage coverage;
    coverage.reset(kWidth, kHeight);
    for (const Rings& rings : areas) {
        coverage.addRing(rings.front().constData(), int(rings.front().size()));
        coverage.endArea(FillRule::OddEven);
    }
    coverage.composite(laid.bits(), laid.bytesPerLine(), colour.rgba());
    QVERIFY(coverage.empty());
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int(engine.pixel(x, y) >> shift & 0xFF) -
                                                 int(laid.pixel(x, y) >> shift & 0xFF)));
    QVERIFY2(worst <= 8, qPrintable(QStringLiteral("worst channel differs by %1").arg(worst)));
    // Composite empties the buffers: a second area alone is laid as if the first had never been.
    coverage.addRing(areas[1].front().constData(), 4);
    coverage.endArea(FillRule::OddEven);
    QCOMPARE(coverage.coverage(5, 5), 0.f);
    QCOMPARE(coverage.coverage(40, 20), 1.f);
}

void CoverageTest::farOffEdgesCostNothingAndCoverWhatTheyEnclose()
{
    // A polygon whose vertices lie far beyond the image on every side (a forest at street scale): the
    // pixels inside take it whole, and none of the far-off rows or columns is walked.
    AreaCoverage coverage;
    coverage.reset(kWidth, kHeight);
    const QPointF far[] = {{-1e7, -1e7}, {1e7, -1e7}, {1e7, 1e7}, {-1e7, 1e7}};
    QElapsedTimer t;
    t.start();
    coverage.addRing(far, 4);
    coverage.endArea(FillRule::OddEven);
    QVERIFY(t.elapsed() < 100);
    for (int y : {0, kHeight / 2, kHeight - 1})
        for (int x : {0, kWidth / 2, kWidth - 1})
            QCOMPARE(coverage.coverage(x, y), 1.f);
    // NaNs and infinities among the vertices leave those edges out instead of corrupting the buffer.
    const QPointF broken[] = {{10, 10}, {qQNaN(), 20}, {qInf(), 30}, {10, 50}};
    coverage.reset(kWidth, kHeight);
    coverage.addRing(broken, 4);
    coverage.endArea(FillRule::OddEven);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            QVERIFY(std::isfinite(coverage.coverage(x, y)));
}

void CoverageTest::segmentsOverCoveredTilesLeftOutChangeNoPixel_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("segments");
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<double>("fromX"); // the ends' columns, as fractions of the width
    QTest::addColumn<double>("toX");
    QTest::addColumn<bool>("coveredWhole");
    QTest::addColumn<double>("rise"); // the ends' rows span this many times the band's height

    // Long roads of one colour crossing a band many times over, as a dense layer at a small scale: the
    // band ends covered whole, and later roads are left out of it altogether.
    QTest::newRow("long roads over the whole band") << 203 << 37 << 3000 << 1.5 << -0.05 << 1.05 << true << 9.0;
    // The roads over the middle alone: the sides stay empty, so only the covered tiles are skipped.
    QTest::newRow("long roads over the middle") << 203 << 37 << 3000 << 1.5 << 0.3 << 0.7 << false << 9.0;
    QTest::newRow("wide strokes at twice the pixels") << 160 << 64 << 1500 << 3.0 << -0.05 << 1.05 << true << 9.0;
    QTest::newRow("few roads, many left uncovered") << 203 << 37 << 60 << 1.5 << -0.05 << 1.05 << false << 9.0;
    QTest::newRow("a band of a few rows") << 150 << 5 << 2000 << 1.5 << -0.05 << 1.05 << true << 9.0;
    // Roads running across the band at shallow angles and near level, over its middle: a row of one
    // reaches far to either side of it, and most of its rows are left out pixel by pixel.
    QTest::newRow("shallow roads over the middle") << 203 << 37 << 800 << 1.5 << 0.2 << 0.8 << false << 1.3;
    QTest::newRow("shallow wide strokes over the middle") << 203 << 64 << 400 << 3.0 << 0.2 << 0.8 << false << 1.1;
}

void CoverageTest::segmentsOverCoveredTilesLeftOutChangeNoPixel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, segments);
    QFETCH(double, halfWidth);
    QFETCH(double, fromX);
    QFETCH(double, toX);
    QFETCH(bool, coveredWhole);
    QFETCH(double, rise);
    SegmentCoverage skipping, whole;
    whole.setSkipCovered(false);
    // The renderer cuts strokes to the frame with room for the stroke; above and below, a band's
    // segments reach anywhere.
    const double room = 4 * halfWidth;
    for (SegmentCoverage* c : {&skipping, &whole})
        c->reset(width, height, 3 * room);
    QRandomGenerator random(7);
    const auto x = [&] {
        return std::clamp(width * (fromX + (toX - fromX) * random.generateDouble()), -room, width + room);
    };
    const auto y = [&] { return height * (0.5 - rise / 2 + rise * random.generateDouble()); };
    for (int i = 0; i < segments; ++i) {
        const QPointF a(x(), y()), b(x(), y());
        skipping.addSegment(a, b, halfWidth);
        whole.addSegment(a, b, halfWidth);
    }
    const QRgb colour = 0xFFECE000;
    QImage laid[2];
    for (int i = 0; i < 2; ++i) {
        laid[i] = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        laid[i].fill(0xFFFCFCFC);
        (i == 0 ? skipping : whole).composite(laid[i].bits(), laid[i].bytesPerLine(), colour);
    }
    int differ = 0, partial = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            differ += laid[0].pixel(px, py) != laid[1].pixel(px, py);
            partial += laid[1].pixel(px, py) != colour;
        }
    QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
    // The rows that leave pixels uncovered do so.
    QCOMPARE(partial > 0, !coveredWhole);
}

void CoverageTest::aLineBesideCoveredColumnsStillShowsOverTheEdge()
{
    // Horizontal strokes piled over every row cover the columns 20 to 92 whole, so that the band's
    // columns up to 92 are covered in every row; a vertical line along column 92 reaches half a pixel
    // into column 93, which nothing covers, and that half must show.
    constexpr int width = 160, height = 32;
    SegmentCoverage coverage;
    coverage.reset(width, height, 0);
    for (int pile = 0; pile < 60; ++pile) // enough for the sums to be resolved and the tiles marked
        for (double y = 1.5; y < height + 1.5; y += 3)
            coverage.addSegment({21.5, y}, {91.5, y}, 1.5);
    coverage.addSegment({92, -10}, {92, height + 10}, 1.5);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFF);
    coverage.composite(image.bits(), image.bytesPerLine(), 0xFF000000);
    for (int y = 0; y < height; ++y) {
        QCOMPARE(image.pixel(92, y), 0xFF000000u);
        const int half = qRed(image.pixel(93, y)); // half of the white left
        QVERIFY2(std::abs(half - 128) <= 2, qPrintable(QString::number(half)));
        QCOMPARE(image.pixel(94, y), 0xFFFFFFFFu);
    }
}

void CoverageTest::edgeRowsCloseOffTheEdgesHeight_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<int>("rows");      // the rows walked
    QTest::addColumn<double>("height"); // their pieces' heights added up
    const double nan = qQNaN(), inf = qInf();
    QTest::newRow("down, ends on whole rows") << QPointF(3, 2) << QPointF(5, 6) << 0.0 << 10.0 << 4 << 4.0;
    QTest::newRow("up, ends within rows") << QPointF(1, 7.25) << QPointF(4, 2.5) << 0.0 << 10.0 << 6 << -4.75;
    QTest::newRow("cut by the rows at both ends") << QPointF(0, -3) << QPointF(0, 30) << 0.0 << 10.0 << 10 << 10.0;
    QTest::newRow("ends just below whole rows") << QPointF(0, 1.5) << QPointF(2, 3.000001) << 0.0 << 10.0 << 3 << 1.500001;
    QTest::newRow("within one row") << QPointF(0, 2.75) << QPointF(7, 2.5) << 0.0 << 10.0 << 1 << -0.25;
    QTest::newRow("level") << QPointF(0, 4) << QPointF(9, 4) << 0.0 << 10.0 << 0 << 0.0;
    QTest::newRow("NaN x") << QPointF(nan, 1) << QPointF(3, 5) << 0.0 << 10.0 << 0 << 0.0;
    QTest::newRow("NaN y") << QPointF(1, 1) << QPointF(3, nan) << 0.0 << 10.0 << 0 << 0.0;
    QTest::newRow("infinite y") << QPointF(1, -inf) << QPointF(3, 5) << 0.0 << 10.0 << 0 << 0.0;
    QTest::newRow("infinite y at the end") << QPointF(1, 1) << QPointF(3, inf) << 0.0 << 10.0 << 0 << 0.0;
    QTest::newRow("infinite x") << QPointF(1, 1) << QPointF(-inf, 5) << 0.0 << 10.0 << 0 << 0.0;
}

void CoverageTest::edgeRowsCloseOffTheEdgesHeight()
{
    // Each row the edge crosses within top..bottom takes one piece, and the pieces close off the
    // height of the edge in those rows, signed by its direction; a level edge or a point not finite
    // adds nothing.
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(int, rows);
    QFETCH(double, height);
    int walked = 0, last = std::numeric_limits<int>::min();
    double sum = 0;
    edges::forEachRow(a, b, top, bottom, [&](int row, double, double, float d) {
        QVERIFY(row > last);
        last = row;
        ++walked;
        sum += d;
    });
    QCOMPARE(walked, rows);
    QVERIFY2(std::abs(sum - height) < 1e-5, qPrintable(QString::number(sum)));
    QCOMPARE(edges::ceilToInt(2.0), 2);
    QCOMPARE(edges::ceilToInt(2.25), 3);
    QCOMPARE(edges::ceilToInt(-0.5), 0);
    QCOMPARE(edges::ceilToInt(-1.0), -1);
    QCOMPARE(edges::ceilToInt(-1.75), -1);
}

void CoverageTest::outlinedAreaLaysFillThenOutlineAsTheBlend_data()
{
    QTest::addColumn<QRgb>("fill"); // premultiplied
    QTest::addColumn<QRgb>("outline");
    QTest::newRow("opaque fill and outline") << 0xFFEA8C24u << 0xFFCAA04Au;
    QTest::newRow("translucent outline") << 0xFFEA8C24u << 0x80402010u;
    QTest::newRow("translucent fill and outline") << 0x60302000u << 0x80402010u;
    QTest::newRow("no outline") << 0xFFEA8C24u << 0u;
}

void CoverageTest::outlinedAreaLaysFillThenOutlineAsTheBlend()
{
    // A fill from x 2 to 6.5 in rows 1 to 5 and an outline piece over columns 2 and 3 of rows 2 and 3,
    // half of column 4: each pixel takes the fill at its coverage and then the outline at its own, as
    // blend::lay lays one over the other, on a ground that is not one colour.
    QFETCH(QRgb, fill);
    QFETCH(QRgb, outline);
    QImage image(10, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(20 * x, 30 * y, 200));
    QImage expected = image;
    const auto at = [](QImage& i, int x, int y) -> QRgb& { return reinterpret_cast<QRgb*>(i.scanLine(y))[x]; };
    for (int y = 1; y < 5; ++y)
        for (int x = 2; x < 7; ++x)
            blend::lay(at(expected, x, y), fill, x == 6 ? 128 : 255);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 5; ++x)
            blend::lay(at(expected, x, y), outline, x == 4 ? 128 : 255);

    OutlinedArea area;
    QVERIFY(area.begin(QRect(1, 0, 8, 7), image.width(), image.height()));
    const QPointF ring[] = {{2, 1}, {6.5, 1}, {6.5, 5}, {2, 5}};
    area.addFillRing(ring, 4);
    const QPointF piece[] = {{2, 2}, {4.5, 2}, {4.5, 4}, {2, 4}};
    area.addOutlinePiece(piece, 4);
    area.lay(image.bits(), image.bytesPerLine(), fill, outline);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(at(image, x, y) == at(expected, x, y),
                     qPrintable(QStringLiteral("%1, %2: %3 for %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(at(image, x, y), 8, 16)
                                    .arg(at(expected, x, y), 8, 16)));
    // The buffers are empty after the lay: the same box again with nothing added changes no pixel.
    const QImage laid = image;
    QVERIFY(area.begin(QRect(1, 0, 8, 7), image.width(), image.height()));
    area.lay(image.bits(), image.bytesPerLine(), fill, outline);
    QCOMPARE(image, laid);
}

QTEST_GUILESS_MAIN(CoverageTest)
#include "tst_coverage.moc"
