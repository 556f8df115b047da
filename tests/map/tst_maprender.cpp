// The painted map: background, layer colours and opacities as the styles give them, layers composited
// as a whole, holes, strokes, markers, the minimum-size rule, labels on the picture and kept apart, the
// painting in bands on several threads, and the reuse of the layer picture by the quick repaint.
#include "map/MapViewer.h"
#include "MapShapes.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTest>

using namespace tl::map;
using tl::test::box;
using tl::test::named;

namespace {

constexpr QSize kSize(200, 200);

QRgb rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// `over` laid over `under` with the weight percent / 100.
QRgb blend(QRgb over, QRgb under, int percent)
{
    const auto mix = [&](int a, int b) { return (a * percent + b * (100 - percent) + 50) / 100; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

QString hex(QRgb c)
{
    return QString::number(c & 0xFFFFFF, 16);
}

// A viewer of 200 × 200 pixels at 1 pixel per map unit, the map point (0, 0) at the centre, so that
// the map point (x, y) is the pixel (100 + x, 100 − y). The extent is widened, so that the full-extent
// zoom does not raise the zoom. Opacities are set after the zoom, which applies the zoom table.
void setUp(MapViewer& viewer, double zoom = 1)
{
    viewer.viewport().setDpi(96);
    viewer.viewport().setSize(kSize);
    viewer.viewport().setExtent(QRectF(-1e6, -1e6, 2e6, 2e6));
    viewer.viewport().setZoom(zoom);
    viewer.viewport().setCentre(QPointF(0, 0));
}

QImage paint(MapViewer& viewer, bool full = true, const MapOverlay& overlay = MapOverlay())
{
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    if (full)
        viewer.paint(p, overlay);
    else
        viewer.quickRepaint(p, overlay);
    return image;
}

// Pixels in the rectangle that differ from the colour.
int countOther(const QImage& image, const QRect& rect, QRgb colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += rgb(image, x, y) != colour;
    return n;
}

// A small town: a mask, woods, roads and a railway, and rows of buildings of 4 to 8 corners with
// numbers, some overlapping, and street labels.
std::vector<MapLayer> town()
{
    QRandomGenerator rng(42);
    std::vector<MapLayer> layers;
    for (const char16_t* name : {u"Forest", u"Rivers", u"Ostrova", u"Yellow_mask", u"Roads", u"Street_Names",
                                 u"buildings", u"Railways"})
        layers.push_back(named(QString::fromUtf16(name)));
    layers[5].setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
    layers[6].setFields({QStringLiteral("Number")});
    for (int i = 0; i < 30; ++i) {
        const double x = rng.bounded(400.0) - 200, y = rng.bounded(400.0) - 200, r = 10 + rng.bounded(60.0);
        layers[i % 2 ? 0 : 3].addShape(ShapeType::Area, {box(x - r, y - r * 0.7, x + r, y + r)});
    }
    layers[1].addShape(ShapeType::Area, {{{-200, -40}, {200, 10}, {200, 30}, {-200, -20}, {-200, -40}}});
    for (int i = 0; i < 12; ++i) {
        const double y = -180 + 30 * i;
        layers[4].addShape(ShapeType::Line, {{{-220, y}, {0, y + 9}, {220, y - 5}}});
        layers[5].addShape(ShapeType::Point, {{{-50.0 + 7 * i, y}}},
                           {QStringLiteral("Улица %1").arg(i), QString::number(i * 33.3)});
    }
    layers[7].addShape(ShapeType::Line, {{{-200, 150}, {-20, 60}, {200, -170}}});
    for (int i = 0; i < 1500; ++i) {
        const double x = rng.bounded(420.0) - 210, y = rng.bounded(420.0) - 210;
        const int corners = 4 + int(rng.bounded(5));
        std::vector<QPointF> ring;
        for (int v = 0; v < corners; ++v) {
            const double a = 6.283 * v / corners;
            ring.emplace_back(x + 4 * std::cos(a), y + 3 * std::sin(a));
        }
        ring.push_back(ring.front());
        layers[6].addShape(ShapeType::Area, {ring}, {QString::number(i % 300)});
    }
    return layers;
}

} // namespace

class TestMapRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void background();
    void buildingsOverTheMaskBlend();
    void overlappingShapesOfALayerDoNotDarken();
    void opacityZeroHidesShapesButNotLabels();
    void opaqueLayerKeepsItsColours();
    void holesStayOpen();
    void minimumSize_data();
    void minimumSize();
    void roadLineHasItsOutlineUnder();
    void railwayOutlineIsDashed();
    void antialiasedWideLinesMatchTheEngine_data();
    void antialiasedWideLinesMatchTheEngine();
    void outlinedAreasMatchTheEngine_data();
    void outlinedAreasMatchTheEngine();
    void areasUnderLaterAreasAreLeftOut_data();
    void areasUnderLaterAreasAreLeftOut();
    void roadRegionsUnderDenseRoadsPaintAsUnderALayerOfThem_data();
    void roadRegionsUnderDenseRoadsPaintAsUnderALayerOfThem();
    void streetNamePointsAreNeverDrawn();
    void streetLabelTurnsCounterClockwise();
    void houseNumberColour_data();
    void houseNumberColour();
    void labelsDoNotOverlapInADenseFrame();
    void streetNamesWinOverHouseNumbers_data();
    void streetNamesWinOverHouseNumbers();
    void quickRepaintLeavesOutLabels();
    void quickRepaintReusesTheLayerPicture();
    void bandsOnThreadsPaintTheSamePicture_data();
    void bandsOnThreadsPaintTheSamePicture();
    void manyFramesOnSixteenThreads();
    void farCoordinatesAndExtremeZoomsPaint_data();
    void farCoordinatesAndExtremeZoomsPaint();
    void shapesReachingFarBeyondTheViewPaintAsWhole_data();
    void shapesReachingFarBeyondTheViewPaintAsWhole();
    void deviceRatioTwoPaintsTheViewAtTwiceThePixels_data();
    void deviceRatioTwoPaintsTheViewAtTwiceThePixels();
    void labelsFromTheirPicturesMatchTheTextDrawnDirectly_data();
    void labelsFromTheirPicturesMatchTheTextDrawnDirectly();
    void labelsOfAnEarlierPaintDoNotLeakIntoTheNext_data();
    void labelsOfAnEarlierPaintDoNotLeakIntoTheNext();
    void labelPicturesBeyondTheirBytesKeepTheFramesFirst();
};

void TestMapRender::background()
{
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    layers[0].addShape(ShapeType::Area, {box(-10, -10, 10, 10)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    const QImage image = paint(viewer);
    QCOMPARE(rgb(image, 0, 0), kMapBackground);
    QCOMPARE(rgb(image, 199, 199), kMapBackground);
    QCOMPARE(rgb(image, 100, 100), 0xEA8C24u);
}

void TestMapRender::buildingsOverTheMaskBlend()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Yellow_mask")), named(QStringLiteral("buildings"))};
    layers[0].addShape(ShapeType::Area, {box(-500, -500, 500, 500)});
    // The building's sides lie on pixel middles, so that its one-pixel outline covers whole pixels.
    layers[1].addShape(ShapeType::Area, {box(-19.5, -19.5, 19.5, 19.5)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 80);
    viewer.setOpacity(1, 55);
    const QImage image = paint(viewer);
    const QRgb mask = blend(0xFEE170, kMapBackground, 80);
    QVERIFY2(near(rgb(image, 10, 10), mask, 2), qPrintable(hex(rgb(image, 10, 10))));
    const QRgb building = blend(0xEA8C24, mask, 55);
    QVERIFY2(near(rgb(image, 100, 100), building, 2), qPrintable(hex(rgb(image, 100, 100))));
    // The outline, blended the same way.
    const QRgb outline = blend(0xCAA04A, mask, 55);
    QVERIFY2(near(rgb(image, 80, 100), outline, 2), qPrintable(hex(rgb(image, 80, 100))));
}

void TestMapRender::overlappingShapesOfALayerDoNotDarken()
{
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    layers[0].addShape(ShapeType::Area, {box(-40, -20, 10, 20)});
    layers[0].addShape(ShapeType::Area, {box(-10, -20, 40, 20)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 50);
    const QImage image = paint(viewer);
    const QRgb single = blend(0xEA8C24, kMapBackground, 50);
    QVERIFY(near(rgb(image, 70, 100), single, 2));       // the first alone
    QVERIFY(near(rgb(image, 130, 100), single, 2));      // the second alone
    QCOMPARE(rgb(image, 100, 100), rgb(image, 70, 100)); // both
}

void TestMapRender::opacityZeroHidesShapesButNotLabels()
{
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    layers[0].setFields({QStringLiteral("Number")});
    layers[0].addShape(ShapeType::Area, {box(-30, -30, 30, 30)}, {QStringLiteral("111")});
    MapViewer viewer(std::move(layers));
    setUp(viewer, 1); // z 15
    viewer.setOpacity(0, 0);
    const QImage image = paint(viewer);
    QCOMPARE(rgb(image, 80, 80), kMapBackground);
    QCOMPARE(rgb(image, 70, 100), kMapBackground); // the outline is gone too
    // The number's cell starts at (100 − 7, 100 − 4).
    QVERIFY(countOther(image, QRect(93, 96, 25, 14), kMapBackground) > 10);
    QCOMPARE(countOther(image, QRect(80, 80, 40, 15), kMapBackground), 0);
}

void TestMapRender::opaqueLayerKeepsItsColours()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Forest")), named(QStringLiteral("Rivers"))};
    layers[0].addShape(ShapeType::Area, {box(-89.5, -89.5, 0, 0)}); // its outline on whole pixels
    layers[1].addShape(ShapeType::Area, {box(-40, -40, 40, 40)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    const QImage image = paint(viewer);
    QCOMPARE(rgb(image, 30, 170), 0x38C743u);  // the wood alone
    QCOMPARE(rgb(image, 100, 100), 0x8AA8FFu); // the river over it
    QCOMPARE(rgb(image, 20, 180), 0x38C743u);
    QCOMPARE(rgb(image, 5, 150), kMapBackground);
    QCOMPARE(rgb(image, 10, 150), 0x71E371u); // the wood's outline, its edge at x −89.5
}

void TestMapRender::holesStayOpen()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Rivers"))};
    layers[0].addShape(ShapeType::Area, {box(-50, -50, 50, 50), box(-20, -20, 20, 20)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    const QImage image = paint(viewer);
    QCOMPARE(rgb(image, 100, 100), kMapBackground);
    QCOMPARE(rgb(image, 60, 100), 0x8AA8FFu);
}

void TestMapRender::minimumSize_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<bool>("line");
    QTest::addColumn<int>("minimum");

    QTest::newRow("buildings: 7") << QStringLiteral("buildings") << false << 7;
    QTest::newRow("Yellow_mask: 4") << QStringLiteral("Yellow_mask") << false << 4;
    QTest::newRow("Forest: 10") << QStringLiteral("Forest") << false << 10;
    QTest::newRow("Roads: 20") << QStringLiteral("Roads") << false << 20;
    QTest::newRow("Railways: lines of 40") << QStringLiteral("Railways") << true << 40;
}

void TestMapRender::minimumSize()
{
    QFETCH(QString, layer);
    QFETCH(bool, line);
    QFETCH(int, minimum);
    // Two shapes whose width + height is the minimum itself (left out) and one pixel more (drawn):
    // the first left of the centre, the second right of it.
    std::vector<MapLayer> layers{named(layer)};
    const double side = minimum / 2.0;
    const double more = (minimum + 1) / 2.0;
    if (line) {
        layers[0].addShape(ShapeType::Line, {{{-60, 50}, {-60 + side, 50 + side}}});
        layers[0].addShape(ShapeType::Line, {{{20, 50}, {20 + more, 50 + more}}});
    } else {
        layers[0].addShape(ShapeType::Area, {box(-60, 50, -60 + side, 50 + side)});
        layers[0].addShape(ShapeType::Area, {box(20, 50, 20 + more, 50 + more)});
    }
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    const QImage image = paint(viewer);
    QCOMPARE(countOther(image, QRect(0, 0, 100, 200), kMapBackground), 0);
    QVERIFY(countOther(image, QRect(100, 0, 100, 200), kMapBackground) > 0);
}

void TestMapRender::roadLineHasItsOutlineUnder()
{
    // A horizontal line whose centre runs along the middle of pixel row 100.
    std::vector<MapLayer> layers{named(QStringLiteral("Roads"))};
    layers[0].addShape(ShapeType::Line, {{{-80, -0.5}, {80, -0.5}}});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    const QImage image = paint(viewer);
    // A 1-pixel line over an outline 1 pixel wider on each side: three rows of #ECE000.
    for (int y : {99, 100, 101})
        QCOMPARE(rgb(image, 100, y), 0xECE000u);
    QCOMPARE(rgb(image, 100, 97), kMapBackground);
    QCOMPARE(rgb(image, 100, 103), kMapBackground);
}

void TestMapRender::antialiasedWideLinesMatchTheEngine_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("piled");
    QTest::newRow("crossing roads at 100 %, one band") << 1.0 << 1 << 0;
    QTest::newRow("crossing roads at 200 %, bands on threads") << 2.0 << 4 << 0;
    QTest::newRow("crossing roads at 150 %, bands on threads") << 1.5 << 3 << 0;
    // Hundreds of long roads over one another, as a dense layer at a small scale: most of them fall on
    // pixels already covered whole, and the gaps between them still show.
    QTest::newRow("roads piled up at 100 %, one band") << 1.0 << 1 << 300;
    QTest::newRow("roads piled up at 200 %, bands on threads") << 2.0 << 4 << 300;
}

void TestMapRender::antialiasedWideLinesMatchTheEngine()
{
    // Roads at every angle, crossing and running on far beyond the view, drawn opaque and antialiased:
    // the picture is the one the engine strokes with the road's own pen, up to rounding at the edges.
    QFETCH(double, ratio);
    QFETCH(int, threads);
    QFETCH(int, piled);
    std::vector<MapLayer> layers{named(QStringLiteral("Roads"))};
    std::vector<std::vector<QPointF>> lines;
    for (int i = 0; i < 16; ++i) {
        const double a = 0.39 * i + 0.05;
        const QPointF d(std::cos(a), std::sin(a));
        const QPointF c(-60 + 8.3 * i, 40 - 5.1 * i);
        lines.push_back({c - d * 5000, c + d * 37.5, c + d * 70 + QPointF(9, -4)});
    }
    // Straight roads from edge to edge at angles and offsets spread by a fixed sequence.
    for (int i = 0; i < piled; ++i) {
        const double a = 2.39996 * i;
        const QPointF d(std::cos(a), std::sin(a));
        const QPointF c(std::fmod(37.3 * i, 180.0) - 90, std::fmod(53.9 * i, 180.0) - 90);
        lines.push_back({c - d * 400, c + d * 400});
    }
    lines.push_back({{-30, -30}, {-30, -30}, {-29.6, -30.2}}); // a vertex repeated, a sub-pixel piece
    for (const auto& line : lines)
        layers[0].addShape(ShapeType::Line, {line});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    viewer.setAntialiasing(true);
    viewer.setDevicePixelRatio(ratio);
    viewer.setThreadCount(threads);
    const QImage frame = viewer.frame();

    QImage expected(frame.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor::fromRgb(kMapBackground));
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.setPen(QPen(QColor::fromRgb(0xECE000), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        for (const auto& line : lines)
            for (size_t v = 0; v + 1 < line.size(); ++v)
                p.drawLine(QPointF(100 + line[v].x(), 100 - line[v].y()),
                           QPointF(100 + line[v + 1].x(), 100 - line[v + 1].y()));
    }
    int roadPixels = 0, differ = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb want = rgb(expected, x, y);
            roadPixels += want != kMapBackground;
            differ += !near(rgb(frame, x, y), want, 48);
        }
    QVERIFY(roadPixels > frame.width() * frame.height() / 10);
    QVERIFY2(differ <= roadPixels / 100, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(roadPixels)));
}

void TestMapRender::railwayOutlineIsDashed()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Railways"))};
    layers[0].addShape(ShapeType::Line, {{{-80, -0.5}, {80, -0.5}}});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    const QImage image = paint(viewer);
    int dash = 0, gap = 0;
    for (int x = 40; x < 160; ++x) {
        QCOMPARE(rgb(image, x, 100), 0xE7DDBCu); // the line, unbroken
        const QRgb edge = rgb(image, x, 99);
        dash += edge == 0xA4973C;
        gap += edge == kMapBackground;
    }
    QVERIFY(dash > 20);
    QVERIFY(gap > 20);
    QCOMPARE(dash + gap, 120);
}

void TestMapRender::outlinedAreasMatchTheEngine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("threads");
    // The outline is one logical pixel: one device pixel at 100 % (the engine's thin-line stroke), two
    // at 200 % and one and a half at 150 % (a wide pen, mitred at the corners).
    for (const char* kind : {"convex", "concave", "with a hole", "overlapping pairs"})
        for (double ratio : {1.0, 2.0})
            QTest::addRow("%s, outline %g device px", kind, ratio)
                << QString::fromLatin1(kind) << ratio << 100 << 1;
    // Areas larger than the view: at 300 % the box of the first holds more pixels than an area's own
    // buffers take, and goes through the band's coverage.
    QTest::newRow("large areas, outline 3 device px") << QStringLiteral("large") << 3.0 << 100 << 1;
    QTest::newRow("large areas, outline 1.5 device px") << QStringLiteral("large") << 1.5 << 100 << 1;
    QTest::newRow("all kinds, outline 1.5 device px, bands on threads")
        << QStringLiteral("all") << 1.5 << 100 << 3;
    // Painted opaque into the layer's buffer and laid over with the layer's weight.
    QTest::newRow("all kinds, translucent layer, outline 1 device px")
        << QStringLiteral("all") << 1.0 << 60 << 1;
    QTest::newRow("all kinds, translucent layer, outline 2 device px, bands on threads")
        << QStringLiteral("all") << 2.0 << 60 << 4;
}

void TestMapRender::outlinedAreasMatchTheEngine()
{
    // Areas with a solid outline, painted antialiased: each area's fill, then its outline, then the
    // next area, as the engine paints a polygon with the outline's mitred pen, up to antialiasing's
    // rounding at the edges. The outline's
    // colour is 218 levels of 255 from the fill's, so that an outline lost, misplaced or laid before its
    // fill strays by that much. Measured: a wide outline strays by at most 6 levels; a thin one by at
    // most 56, and a sixth of its edge pixels by more than 16, as the engine's thin-line stroker takes
    // a side's crossing of a pixel at the pixel's centre, where the coverage takes its area, and lays
    // the two sides at a corner one over the other, where the coverage adds them up.
    QFETCH(QString, kind);
    QFETCH(double, ratio);
    QFETCH(int, opacity);
    QFETCH(int, threads);
    const bool all = kind == u"all";
    std::vector<std::vector<std::vector<QPointF>>> areas; // the areas, each its rings
    const auto regular = [](QPointF c, double r, int corners, double turn, double inner = 0) {
        std::vector<QPointF> ring;
        for (int v = 0; v < corners; ++v) {
            const double a = turn + 6.2832 * v / corners, rv = inner > 0 && v % 2 ? inner : r;
            ring.emplace_back(c.x() + rv * std::cos(a), c.y() + rv * 0.8 * std::sin(a));
        }
        ring.push_back(ring.front());
        return ring;
    };
    const std::vector<QPointF> lShape{{-20, -5},   {10, -5},  {10, 0.5}, {-14.3, 0.5},
                                      {-14.3, 20}, {-20, 20}, {-20, -5}};
    for (int i = 0; i < 6; ++i) {
        const QPointF c(-75 + 30 * i, 60 - 7 * i);
        if (all || kind == u"convex")
            areas.push_back({regular(c, 6 + 2.1 * i, 3 + i, 0.37 * i)});
        if (all || kind == u"concave") // stars and an L, with sharp inner and outer corners
            areas.push_back({i == 5 ? lShape : regular(c + QPointF(0, -40), 13, 8 + 2 * i, 0.2 * i, 4 + i)});
        if (all || kind == u"with a hole")
            areas.push_back({regular(c + QPointF(0, -80), 13, 5 + i, 0.1, 0),
                             regular(c + QPointF(1, -80), 5, 4 + i, 0.6)});
        if (all || kind == u"overlapping pairs") { // the later one's fill over the earlier one's outline
            areas.push_back({regular(c + QPointF(0, -120), 11, 4, 0.3 * i)});
            areas.push_back({regular(c + QPointF(6.3, -125.7), 9, 4 + i % 3, 0.1 * i)});
        }
    }
    if (kind == u"large") { // reaching beyond the view, with a hole, the second over the first
        areas.push_back({regular({-20, 10}, 150, 7, 0.2), regular({-10, 5}, 40, 5, 0.5)});
        areas.push_back({regular({40, -30}, 90, 9, 0.1, 55)});
        areas.push_back({regular({-60, -70}, 70, 240, 0)}); // a curve of many short sides
    }
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    for (const auto& rings : areas)
        layers[0].addShape(ShapeType::Area, rings);
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    LayerStyle style = viewer.style(0);
    style.area.fill = QColor::fromRgb(0xEA8C24);
    style.area.outline.colour = QColor::fromRgb(0x1030A0);
    viewer.setStyle(0, style);
    viewer.setOpacity(0, opacity);
    viewer.setAntialiasing(true);
    viewer.setDevicePixelRatio(ratio);
    viewer.setThreadCount(threads);
    const QImage frame = viewer.frame();

    QImage layer(frame.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style.area.outline.colour, ratio, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(style.area.fill);
        for (const auto& rings : areas) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (const auto& ring : rings) {
                QPolygonF polygon;
                for (QPointF v : ring)
                    polygon << QPointF(100 + v.x(), 100 - v.y()) * ratio;
                path.addPolygon(polygon);
                path.closeSubpath();
            }
            p.drawPath(path);
        }
    }
    QImage expected(frame.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor::fromRgb(kMapBackground));
    {
        QPainter p(&expected);
        p.setOpacity(opacity / 100.0);
        p.drawImage(0, 0, layer);
    }
    // The outline's pixels (the only ones of little red), the edge pixels (neither background nor
    // fill), and how far the picture strays from the engine's.
    const QRgb fill = opacity == 100 ? 0xEA8C24 : blend(0xEA8C24, kMapBackground, opacity);
    int worst = 0, outlinePixels = 0, edgePixels = 0, strayed = 0;
    QPoint worstAt;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = rgb(frame, x, y), b = rgb(expected, x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            if (d > worst) {
                worst = d;
                worstAt = QPoint(x, y);
            }
            outlinePixels += qRed(b) < 0x80;
            edgePixels += !near(b, kMapBackground, 2) && !near(b, fill, 2);
            strayed += d > 16;
        }
    QVERIFY2(outlinePixels > 100, qPrintable(QString::number(outlinePixels)));
    const bool thinOutline = ratio <= 1;
    QVERIFY2(worst <= (thinOutline ? 64 : 8),
             qPrintable(QStringLiteral("%1 at %2, %3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    QVERIFY2(strayed <= (thinOutline ? edgePixels / 4 : 0),
             qPrintable(QStringLiteral("%1 of %2").arg(strayed).arg(edgePixels)));
}

void TestMapRender::areasUnderLaterAreasAreLeftOut_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<double>("ratio");
    const QString forest = QStringLiteral("Forest"), roads = QStringLiteral("Roads");
    QTest::newRow("forest (outlined), antialiased at 100 %") << forest << true << 1.0;
    QTest::newRow("forest (outlined), aliased at 100 %") << forest << false << 1.0;
    QTest::newRow("forest (outlined), antialiased at 200 %") << forest << true << 2.0;
    // No outline: the areas' fill is laid once as the union of their coverage.
    QTest::newRow("roads (no outline), antialiased at 100 %") << roads << true << 1.0;
    QTest::newRow("roads (no outline), antialiased at 200 %") << roads << true << 2.0;
}

void TestMapRender::areasUnderLaterAreasAreLeftOut()
{
    // A pile of large crossing polygons, many reaching beyond the view, filled even-odd with their
    // outlines: those under later ones are left out, and the picture stays the one the engine paints
    // drawing every one of them in order.
    QFETCH(QString, layer);
    QFETCH(bool, antialiased);
    QFETCH(double, ratio);
    std::vector<MapLayer> layers{named(layer)};
    std::vector<std::vector<QPointF>> rings;
    for (int i = 0; i < 120; ++i) {
        std::vector<QPointF> ring;
        for (int v = 0; v < 5; ++v)
            ring.emplace_back(std::fmod(97.1 * (5 * i + v) + 13, 320.0) - 160,
                              std::fmod(61.7 * (5 * i + v) * 1.37 + 29, 320.0) - 160);
        ring.push_back(ring.front());
        rings.push_back(ring);
        layers[0].addShape(ShapeType::Area, {ring});
    }
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    viewer.setAntialiasing(antialiased);
    viewer.setDevicePixelRatio(ratio);
    viewer.setThreadCount(2);
    const QImage frame = viewer.frame();

    const LayerStyle style = viewer.style(0);
    QImage expected(frame.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor::fromRgb(kMapBackground));
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.scale(ratio, ratio);
        if (style.area.outline.shown)
            p.setPen(QPen(style.area.outline.colour, style.area.outline.width, Qt::SolidLine, Qt::SquareCap,
                          Qt::MiterJoin));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(style.area.fill);
        for (const auto& ring : rings) {
            QPolygonF polygon;
            for (QPointF v : ring)
                polygon << QPointF(100 + v.x(), 100 - v.y());
            p.drawPolygon(polygon, Qt::OddEvenFill);
        }
    }
    int differ = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            differ += !near(rgb(frame, x, y), rgb(expected, x, y), 48);
    QVERIFY2(differ <= frame.width() * frame.height() / 200, qPrintable(QString::number(differ)));
}

void TestMapRender::roadRegionsUnderDenseRoadsPaintAsUnderALayerOfThem_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("roads");
    QTest::addColumn<bool>("strip");
    QTest::newRow("gaps between the roads, 100 %, one band") << 1.0 << 1 << 40 << false;
    QTest::newRow("gaps between the roads, 200 %, bands on threads") << 2.0 << 4 << 40 << false;
    QTest::newRow("roads covering most, 150 %, one band") << 1.5 << 1 << 150 << false;
    // Roads covering a strip down the middle whole, regions across its sides.
    QTest::newRow("a strip covered whole, 100 %, bands on threads") << 1.0 << 3 << 300 << true;
    QTest::newRow("a strip covered whole, 200 %, one band") << 2.0 << 1 << 300 << true;
}

void TestMapRender::roadRegionsUnderDenseRoadsPaintAsUnderALayerOfThem()
{
    // Regions and long roads in one layer: the regions' fill goes under the roads, and where the roads
    // cover the pixels whole the regions' rows there are left out. The picture is the one of the
    // regions alone in a layer under the roads alone, up to a level of rounding.
    QFETCH(double, ratio);
    QFETCH(int, threads);
    QFETCH(int, roads);
    QFETCH(bool, strip);
    std::vector<std::vector<QPointF>> rings, lines;
    for (int i = 0; i < 40; ++i) {
        // Regions of every size, some reaching beyond the view, one with a hole.
        const double x = std::fmod(47.3 * i, 260.0) - 130, y = std::fmod(83.9 * i, 260.0) - 130;
        const double r = 2 + std::fmod(13.7 * i, 60.0);
        rings.push_back({{x - r, y - r * 0.6}, {x + r, y - r}, {x + r * 0.8, y + r}, {x - r, y + r * 0.4},
                         {x - r, y - r * 0.6}});
    }
    for (int i = 0; i < roads; ++i) {
        if (strip) {
            const double x = std::fmod(61.8 * i, 100.0) - 50;
            lines.push_back({{x, -400}, {x + 2, 0}, {x, 400}});
            continue;
        }
        const double a = 2.39996 * i;
        const QPointF d(std::cos(a), std::sin(a));
        const QPointF c(std::fmod(37.3 * i, 180.0) - 90, std::fmod(53.9 * i, 180.0) - 90);
        lines.push_back({c - d * 400, c + d * 30, c + d * 400 + QPointF(5, -3)});
    }
    const auto layerOf = [](const std::vector<std::vector<QPointF>>& areas,
                            const std::vector<std::vector<QPointF>>& polylines) {
        MapLayer layer = named(QStringLiteral("Roads"));
        for (size_t i = 0; i < areas.size(); ++i) {
            if (i == 7)
                layer.addShape(ShapeType::Area, {areas[i], box(-8, -8, 8, 8)});
            else
                layer.addShape(ShapeType::Area, {areas[i]});
        }
        for (const auto& line : polylines)
            layer.addShape(ShapeType::Line, {line});
        return layer;
    };
    const auto frameOf = [&](std::vector<MapLayer> layers) {
        MapViewer viewer(std::move(layers));
        setUp(viewer);
        for (int i = 0; i < viewer.layerCount(); ++i)
            viewer.setOpacity(i, 100);
        viewer.setAntialiasing(true);
        viewer.setDevicePixelRatio(ratio);
        viewer.setThreadCount(threads);
        return viewer.frame().copy();
    };
    std::vector<MapLayer> one, two;
    one.push_back(layerOf(rings, lines));
    two.push_back(layerOf(rings, {}));
    two.push_back(layerOf({}, lines));
    const QImage together = frameOf(std::move(one)), apart = frameOf(std::move(two));
    QCOMPARE(together.size(), apart.size());
    int regionPixels = 0, differ = 0;
    for (int y = 0; y < apart.height(); ++y)
        for (int x = 0; x < apart.width(); ++x) {
            regionPixels += rgb(apart, x, y) == 0xFBE800u;
            differ += !near(rgb(together, x, y), rgb(apart, x, y), 1);
        }
    QVERIFY(regionPixels > 100); // regions show between the roads
    QCOMPARE(differ, 0);
}

void TestMapRender::streetNamePointsAreNeverDrawn()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Street_Names")), named(QStringLiteral("Forest"))};
    layers[0].addShape(ShapeType::Point, {{{-50.5, -0.5}}});
    layers[1].addShape(ShapeType::Point, {{{49.5, -0.5}}});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(1, 100);
    const QImage image = paint(viewer); // z 15, but the street point has no label text
    QCOMPARE(countOther(image, QRect(40, 90, 20, 20), kMapBackground), 0);
    QCOMPARE(rgb(image, 150, 100), 0x808080u); // other layers' points get a small marker
    QVERIFY(countOther(image, QRect(140, 90, 20, 20), kMapBackground) < 50);
}

void TestMapRender::streetLabelTurnsCounterClockwise()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Street_Names"))};
    layers[0].setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
    layers[0].addShape(ShapeType::Point, {{{0, 0}}},
                       {QStringLiteral("ЛЕНИНСКИЙ ПРОСПЕКТ"), QStringLiteral("90")});
    layers[0].addShape(ShapeType::Point, {{{-300, -200}}}, {QStringLiteral("МИРА"), QStringLiteral("0")});
    MapViewer viewer(std::move(layers));
    setUp(viewer, 0.25); // z 3.75
    QCOMPARE(viewer.StreetLabelHeight, quint8(11));
    const QImage image = paint(viewer);
    // Turned by 90 degrees about (99, 93), the text runs upwards to the right of x 99; unturned it
    // would run to the right, turned clockwise downwards.
    QVERIFY(countOther(image, QRect(99, 20, 12, 73), kMapBackground) > 40);
    QCOMPARE(countOther(image, QRect(112, 93, 88, 12), kMapBackground), 0);
    QCOMPARE(countOther(image, QRect(86, 95, 12, 40), kMapBackground), 0);
    QCOMPARE(countOther(image, QRect(0, 20, 97, 73), kMapBackground), 0);
    // The unturned one reads left to right from (24, 143): grey text on the background.
    QVERIFY(countOther(image, QRect(24, 143, 40, 11), kMapBackground) > 20);
    int darkest = 255;
    for (int y = 143; y < 154; ++y)
        for (int x = 24; x < 64; ++x)
            darkest = std::min(darkest, qRed(rgb(image, x, y)));
    QVERIFY2(std::abs(darkest - 0x81) <= 12, qPrintable(QString::number(darkest, 16)));

    // At z 3 and below there are none.
    viewer.viewport().setZoom(0.19);
    QCOMPARE(countOther(paint(viewer), QRect(0, 0, 200, 200), kMapBackground), 0);
}

void TestMapRender::houseNumberColour_data()
{
    QTest::addColumn<double>("zoom"); // at 96 dpi z is 15 × zoom
    QTest::addColumn<uint>("colour");

    QTest::newRow("z 9.9: light grey") << 9.9 / 15 << uint(kHouseNumberLight);
    QTest::newRow("z 10.1: dark grey") << 10.1 / 15 << uint(kHouseNumberDark);
}

void TestMapRender::houseNumberColour()
{
    QFETCH(double, zoom);
    QFETCH(uint, colour);
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    layers[0].setFields({QStringLiteral("Number")});
    layers[0].addShape(ShapeType::Area, {box(-1, -1, 1, 1)}, {QStringLiteral("11")});
    MapViewer viewer(std::move(layers));
    setUp(viewer, zoom);
    viewer.setOpacity(0, 0);
    const QImage image = paint(viewer);
    int darkest = 255;
    for (int y = 96; y < 110; ++y)
        for (int x = 93; x < 110; ++x)
            darkest = std::min(darkest, qRed(rgb(image, x, y)));
    QVERIFY2(std::abs(darkest - qRed(colour)) <= 12, qPrintable(QString::number(darkest, 16)));
    QCOMPARE(countOther(image, QRect(0, 0, 200, 95), kMapBackground), 0);
    QCOMPARE(countOther(image, QRect(0, 0, 92, 200), kMapBackground), 0);
}

void TestMapRender::labelsDoNotOverlapInADenseFrame()
{
    // Only labels: 800 numbered buildings, drawn at opacity 0, under turned street names, in 200 × 200
    // pixels at z 15.
    std::vector<MapLayer> layers{named(QStringLiteral("Street_Names")), named(QStringLiteral("buildings"))};
    layers[0].setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
    layers[1].setFields({QStringLiteral("Number")});
    for (int i = 0; i < 6; ++i)
        layers[0].addShape(ShapeType::Point, {{{-90.0 + 10 * i, -80.0 + 30 * i}}},
                           {QStringLiteral("Проспект %1").arg(i), QString::number(i * 17.5)});
    QRandomGenerator rng(7);
    for (int i = 0; i < 800; ++i) {
        const double x = rng.bounded(200.0) - 100, y = rng.bounded(200.0) - 100;
        layers[1].addShape(ShapeType::Area, {box(x - 2, y - 2, x + 2, y + 2)}, {QString::number(i + 1)});
    }
    MapViewer viewer(std::move(layers));
    setUp(viewer, 1);
    viewer.setOpacity(1, 0);
    const QImage image = paint(viewer);
    const std::vector<LabelBox>& placed = viewer.placedLabels();
    QVERIFY(placed.size() > 40);
    QVERIFY(placed.size() < 806);
    std::vector<QPolygonF> boxes;
    for (const LabelBox& b : placed)
        boxes.emplace_back(QList<QPointF>(b.corners.begin(), b.corners.end()));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const QRectF common = boxes[i].intersected(boxes[j]).boundingRect();
            QVERIFY2(common.width() * common.height() < 0.01,
                     qPrintable(QStringLiteral("labels %1 and %2 overlap").arg(i).arg(j)));
        }
    // The boxes are those of the text drawn: every pixel of text lies in one (widened by a pixel for the
    // antialiased edge).
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x) {
            if (rgb(image, x, y) == kMapBackground)
                continue;
            const QRectF pixel(x - 1, y - 1, 3, 3);
            const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const QPolygonF& b) {
                return !b.intersected(QPolygonF(pixel)).isEmpty();
            });
            QVERIFY2(covered, qPrintable(QStringLiteral("text at %1, %2 outside every box").arg(x).arg(y)));
        }
}

void TestMapRender::streetNamesWinOverHouseNumbers_data()
{
    QTest::addColumn<QPointF>("building"); // its centre; the street name starts at (0, 0)
    QTest::addColumn<bool>("numberDrawn");

    QTest::newRow("on the street name: left out") << QPointF(20, 0) << false;
    QTest::newRow("just under it: drawn") << QPointF(20, -30) << true;
}

void TestMapRender::streetNamesWinOverHouseNumbers()
{
    QFETCH(QPointF, building);
    QFETCH(bool, numberDrawn);
    // The building's layer comes first and its shape is index 0, as is the street name's: the kind of
    // label decides, not the order of the layers.
    const auto map = [&](bool withBuilding) {
        std::vector<MapLayer> layers{named(QStringLiteral("buildings")), named(QStringLiteral("Street_Names"))};
        layers[0].setFields({QStringLiteral("Number")});
        if (withBuilding)
            layers[0].addShape(ShapeType::Area,
                               {box(building.x() - 2, building.y() - 2, building.x() + 2, building.y() + 2)},
                               {QStringLiteral("48")});
        layers[1].setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
        layers[1].addShape(ShapeType::Point, {{{0, 0}}}, {QStringLiteral("Садовая"), QStringLiteral("0")});
        return layers;
    };
    MapViewer viewer(map(true));
    setUp(viewer, 1); // z 15: street names and house numbers
    viewer.setOpacity(0, 0);
    MapViewer nameAlone(map(false));
    setUp(nameAlone, 1);
    const QImage alone = paint(nameAlone);
    QVERIFY(countOther(alone, QRect(0, 0, 200, 200), kMapBackground) > 20);
    const QImage image = paint(viewer);
    QCOMPARE(viewer.placedLabels().size(), numberDrawn ? size_t(2) : size_t(1));
    QCOMPARE(image != alone, numberDrawn);
}

void TestMapRender::quickRepaintLeavesOutLabels()
{
    MapViewer viewer(town());
    setUp(viewer, 1); // z 15: street and house labels
    const QImage full = paint(viewer);
    const QImage quick = paint(viewer, false);
    QCOMPARE(quick, viewer.frame());
    int differ = 0;
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            differ += full.pixel(x, y) != quick.pixel(x, y);
    QVERIFY(differ > 1000);
}

void TestMapRender::quickRepaintReusesTheLayerPicture()
{
    std::vector<MapLayer> layers{named(QStringLiteral("Yellow_mask")), named(QStringLiteral("buildings"))};
    layers[0].addShape(ShapeType::Area, {box(-500, -500, 500, 500)});
    layers[1].addShape(ShapeType::Area, {box(-20, -20, 20, 20)});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(1, 100);
    MapOverlay overlay;
    overlay.addressMarker = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    overlay.addressMarker.fill(Qt::red);
    overlay.AddressMarkers = {{QString(), QString(), 50, 50}};
    overlay.AddressMarkerCount = 1;
    overlay.AddressMarkersShown = true;

    paint(viewer, true, overlay);
    const qint64 painted = viewer.frame().cacheKey();
    // Markers changed: the same layer picture, the new markers over it.
    overlay.AddressMarkers[0] = {QString(), QString(), -50, 50};
    QImage image = paint(viewer, false, overlay);
    QCOMPARE(viewer.frame().cacheKey(), painted);
    QCOMPARE(rgb(image, 44, 30), 0xFF0000u);
    QVERIFY(rgb(image, 144, 30) != 0xFF0000u);

    // Whatever changes the layers is painted anew.
    viewer.setOpacity(1, 50);
    image = paint(viewer, false, overlay);
    QVERIFY(viewer.frame().cacheKey() != painted);
    QVERIFY(rgb(image, 100, 100) != 0xEA8C24u);

    LayerStyle style = viewer.style(1);
    style.area.fill = QColor(0x0000FF);
    viewer.setStyle(1, style);
    viewer.setOpacity(1, 100);
    QCOMPARE(rgb(paint(viewer, false, overlay), 100, 100), 0x0000FFu);

    viewer.viewport().panBy(QPointF(50, 0));
    QCOMPARE(rgb(paint(viewer, false, overlay), 150, 100), 0x0000FFu);

    viewer.viewport().setSize(QSize(300, 200));
    QCOMPARE(viewer.frame().size(), QSize(300, 200));
    QCOMPARE(rgb(viewer.frame(), 200, 100), 0x0000FFu);
}

void TestMapRender::bandsOnThreadsPaintTheSamePicture_data()
{
    QTest::addColumn<bool>("antialiasing");
    QTest::addColumn<double>("zoom");

    QTest::newRow("aliased, whole town") << false << 0.45;
    QTest::newRow("aliased, close") << false << 2.5;
    QTest::newRow("antialiased, whole town") << true << 0.45;
    QTest::newRow("antialiased, close") << true << 2.5;
}

void TestMapRender::bandsOnThreadsPaintTheSamePicture()
{
    QFETCH(bool, antialiasing);
    QFETCH(double, zoom);
    MapViewer one(town()), eight(town());
    for (MapViewer* viewer : {&one, &eight}) {
        viewer->viewport().setSize(QSize(400, 300));
        viewer->viewport().setExtent(QRectF(-1e6, -1e6, 2e6, 2e6));
        viewer->viewport().setZoom(zoom);
        viewer->viewport().setCentre(QPointF(0, 0));
        viewer->setAntialiasing(antialiasing);
    }
    one.setThreadCount(1);
    eight.setThreadCount(8);
    const QImage alone = one.frame();
    const QImage bands = eight.frame();
    QVERIFY(countOther(alone, alone.rect(), kMapBackground) > 10000);
    // Rasterised in bands, a line's pixel may step aside by one where a band cuts it, and an
    // antialiased edge may differ by a shade; a seam, a shape lost at a band's edge or a layer laid
    // twice would spoil whole runs of pixels.
    int differ = 0, worstRow = 0;
    for (int y = 0; y < alone.height(); ++y) {
        int row = 0;
        for (int x = 0; x < alone.width(); ++x)
            row += !near(alone.pixel(x, y), bands.pixel(x, y), 2);
        differ += row;
        worstRow = std::max(worstRow, row);
    }
    QVERIFY2(differ <= alone.width() * alone.height() / 1000, qPrintable(QString::number(differ)));
    QVERIFY2(worstRow <= 6, qPrintable(QString::number(worstRow)));
}

// The band threads share what the frame was planned with: a pen, brush or shape buffer filled lazily
// and shared between them (the dashed railway outline is one) corrupts the heap or the picture. Every
// frame is planned anew with new pens, at views that take turns, so that no frame is reused; each
// frame must equal the first painted at its view.
void TestMapRender::manyFramesOnSixteenThreads()
{
    std::vector<MapLayer> layers = town();
    // Dashed railways through every band, and the town's layers all visible.
    for (int i = 0; i < 6; ++i)
        layers[7].addShape(ShapeType::Line, {{{-230.0 + 20 * i, 230}, {-20, 0}, {230.0 - 20 * i, -230}},
                                             {{-230, -200.0 + 70 * i}, {230, -180.0 + 70 * i}}});
    MapViewer viewer(std::move(layers));
    viewer.setThreadCount(16);
    MapViewport& view = viewer.viewport();
    view.setDpi(96);
    view.setSize(QSize(640, 480)); // twenty bands
    view.setExtent(QRectF(-1e6, -1e6, 2e6, 2e6));
    for (int i = 0; i < viewer.layerCount(); ++i)
        viewer.setOpacity(i, 60 + 10 * (i % 5));

    MapOverlay overlay;
    overlay.addressMarker = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    overlay.addressMarker.fill(Qt::red);
    overlay.streetMarker = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    overlay.streetMarker.fill(Qt::blue);
    overlay.emblem = QImage(90, 36, QImage::Format_ARGB32_Premultiplied);
    overlay.emblem.fill(Qt::green);
    overlay.AddressMarkers = {{QString(), QString(), 30, 40}, {QString(), QString(), -60, -10}};
    overlay.AddressMarkerCount = 2;
    overlay.AddressMarkersShown = true;
    overlay.StreetMarker = {QStringLiteral("Ленина"), QStringLiteral("ул."), 10, 10, true};

    struct View {
        double zoom;
        QPointF centre;
        bool antialiasing;
    };
    // z 22.5 to 60: the town fills the view, with street labels and house numbers.
    const View views[] = {
        {1.5, {0, 0}, false}, {2.5, {-40, 30}, true}, {4, {20, -20}, false}, {2.5, {-40, 30}, false}};
    constexpr int kViews = int(std::size(views));
    std::array<QImage, kViews> first;
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    // 400 frames take about three seconds here; a slow (sanitizer) build stops after 20 s instead.
    for (; frames < 400 && (frames < 40 || clock.elapsed() < 20000); ++frames) {
        const View& v = views[frames % kViews];
        view.setZoom(v.zoom);
        view.setCentre(v.centre);
        viewer.setAntialiasing(v.antialiasing);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            viewer.paint(p, overlay);
        }
        QImage& expected = first[size_t(frames % kViews)];
        if (expected.isNull()) {
            expected = image;
            QVERIFY(countOther(image, image.rect(), kMapBackground) > 50000);
        } else if (image != expected) {
            QFAIL(qPrintable(QStringLiteral("frame %1 differs from the first at its view").arg(frames)));
        }
    }
    qInfo("%d frames in %lld ms", frames, qint64(clock.elapsed()));
}

void TestMapRender::farCoordinatesAndExtremeZoomsPaint_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("river"); // a pixel that shows the river fill; (-1, -1): none to check
    QTest::addColumn<bool>("antialiasing");
    const double limit = kMapCoordinateLimit;
    for (bool antialiasing : {false, true}) {
        const char* how = antialiasing ? "antialiased" : "aliased";
        QTest::addRow("centred on a shape at the coordinate limit, %s", how)
            << QPointF(limit - 25, limit - 25) << 1.0 << QPoint(100, 100) << antialiasing;
        QTest::addRow("centre beyond the limit is held at it, %s", how)
            << QPointF(1e300, 1e300) << 1.0 << QPoint(90, 110) << antialiasing;
        QTest::addRow("zoom 1e300 is held at the maximum, %s", how)
            << QPointF(0, 0) << 1e300 << QPoint(100, 100) << antialiasing;
        QTest::addRow("zoom 1e-300 shows the whole extent, %s", how)
            << QPointF(0, 0) << 1e-300 << QPoint(-1, -1) << antialiasing;
    }
}

// A river at the origin and one at the coordinate limit, painted with the view set by numbers from
// outside: nothing reaches a conversion to int out of range (a sanitizer build checks that), and what
// is in view is painted.
void TestMapRender::farCoordinatesAndExtremeZoomsPaint()
{
    QFETCH(QPointF, centre);
    QFETCH(double, zoom);
    QFETCH(QPoint, river);
    QFETCH(bool, antialiasing);
    const double limit = kMapCoordinateLimit;
    std::vector<MapLayer> layers{named(QStringLiteral("Rivers"))};
    layers[0].addShape(ShapeType::Area, {box(-10, -10, 10, 10)});
    layers[0].addShape(ShapeType::Area, {box(limit - 50, limit - 50, limit, limit)});
    layers[0].addShape(ShapeType::Line, {{{-limit, -limit}, {limit, limit}}});
    MapViewer viewer(std::move(layers));
    viewer.setThreadCount(4);
    viewer.setAntialiasing(antialiasing);
    viewer.viewport().setSize(kSize);
    viewer.viewport().setCentre(centre);
    viewer.viewport().setZoom(zoom);
    viewer.setOpacity(0, 100);
    MapOverlay overlay;
    overlay.AddressMarkers = {{QString(), QString(), float(1e38), float(-1e38)}};
    overlay.AddressMarkerCount = 1;
    overlay.AddressMarkersShown = true;
    overlay.addressMarker = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    overlay.addressMarker.fill(Qt::red);
    const QImage image = paint(viewer, true, overlay);
    if (river.x() >= 0)
        QCOMPARE(rgb(image, river.x(), river.y()), 0x8AA8FFu);
}

// Aligned 2 × 2 blocks of the picture whose four pixels are not all alike: none in a picture stretched
// from half its size, about one per logical pixel of every edge in one painted at its own resolution.
int mixedBlocks(const QImage& image)
{
    int n = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            n += image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c;
        }
    return n;
}

// Pixels whose right or lower neighbour differs: the length of the picture's edges, in its pixels.
int edgePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x)
            n += image.pixel(x + 1, y) != image.pixel(x, y) || image.pixel(x, y + 1) != image.pixel(x, y);
    return n;
}

void TestMapRender::shapesReachingFarBeyondTheViewPaintAsWhole_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<bool>("antialiasing");
    QTest::addColumn<int>("ratio");

    QTest::newRow("roads (wide outline), aliased") << QStringLiteral("Roads") << false << 1;
    QTest::newRow("roads, antialiased, ratio 2") << QStringLiteral("Roads") << true << 2;
    QTest::newRow("railways (dashed), antialiased") << QStringLiteral("Railways") << true << 1;
    QTest::newRow("forest (thin outline), antialiased") << QStringLiteral("Forest") << true << 1;
    QTest::newRow("forest (wide outline), antialiased, ratio 2") << QStringLiteral("Forest") << true << 2;
}

// Lines and areas whose vertices lie thousands of view widths away are cut to the frame before they
// are stroked and filled: the picture is the one the painter draws of the whole shapes, with no piece
// lost, no cap at a cut and no outline along the frame's edges.
void TestMapRender::shapesReachingFarBeyondTheViewPaintAsWhole()
{
    QFETCH(QString, layer);
    QFETCH(bool, antialiasing);
    QFETCH(int, ratio);
    std::vector<MapLayer> layers{named(layer)};
    MapLayer& l = layers[0];
    const double far = 5e4;
    l.addShape(ShapeType::Line, {{{-far, -far * 0.3}, {far * 0.7, far}, {20, -far}}});
    l.addShape(ShapeType::Line, {{{-far, 30}, {-50, -20}, {far, 10}}, {{-70, far}, {-60, -far}}});
    l.addShape(ShapeType::Area, {box(-far, -far, far, far), box(-30, -30, 40, 20)}); // a hole in view
    l.addShape(ShapeType::Area, {{{-far, -far}, {far, -far * 0.9}, {0, far}, {-far, -far}}});
    MapViewer viewer(std::move(layers));
    setUp(viewer);
    viewer.setOpacity(0, 100);
    viewer.setAntialiasing(antialiasing);
    viewer.setDevicePixelRatio(ratio);
    viewer.setThreadCount(3);
    const QImage frame = viewer.frame();

    // The whole shapes, painted one by one with the same pens, unclipped.
    const LayerStyle& st = viewer.style(0);
    QImage whole(kSize * ratio, QImage::Format_ARGB32_Premultiplied);
    whole.fill(QColor::fromRgb(kMapBackground));
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing, antialiasing);
        p.scale(ratio, ratio);
        p.translate(100, 100);
        p.scale(1, -1);
        const auto pen = [&](const Stroke& s, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
            if (!s.shown)
                return QPen(Qt::NoPen);
            return QPen(s.colour, width, s.pattern, s.pattern == Qt::SolidLine ? cap : Qt::FlatCap, join);
        };
        for (int shape = 0; shape < viewer.layer(0).shapeCount(); ++shape) {
            const ShapeRecord& rec = viewer.layer(0).shape(shape);
            if (rec.type == ShapeType::Area) {
                QPainterPath path;
                path.setFillRule(Qt::OddEvenFill);
                for (int i = 0; i < int(rec.partCount); ++i)
                    path.addPolygon(QPolygonF(QList<QPointF>(viewer.layer(0).part(shape, i).begin(),
                                                             viewer.layer(0).part(shape, i).end())));
                p.setPen(pen(st.area.outline, st.area.outline.width, Qt::SquareCap, Qt::MiterJoin));
                p.setBrush(st.area.fill);
                p.drawPath(path);
            }
        }
        p.setBrush(Qt::NoBrush);
        for (int pass = 0; pass < 2; ++pass)
            for (int shape = 0; shape < viewer.layer(0).shapeCount(); ++shape) {
                const ShapeRecord& rec = viewer.layer(0).shape(shape);
                if (rec.type != ShapeType::Line)
                    continue;
                p.setPen(pass == 0 ? pen(st.line.outline, st.line.line.width + 2 * st.line.outline.width,
                                         Qt::RoundCap, Qt::RoundJoin)
                                   : pen(st.line.line, st.line.line.width, Qt::RoundCap, Qt::RoundJoin));
                for (int i = 0; i < int(rec.partCount); ++i) {
                    const PartPoints part = viewer.layer(0).part(shape, i);
                    p.drawPolyline(QPolygonF(QList<QPointF>(part.begin(), part.end())));
                }
            }
    }
    QCOMPARE(frame.size(), whole.size());
    QVERIFY(countOther(frame, frame.rect(), kMapBackground) > frame.width() * frame.height() / 10);
    // Cut segments meet a join or end where the whole ones do, and antialiased edges may differ by a
    // shade or a pixel; a lost piece, a cap at a cut or an outline along the frame would spoil runs of
    // pixels.
    int differ = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            differ += !near(frame.pixel(x, y), whole.pixel(x, y), 6);
    QVERIFY2(differ <= frame.width() * frame.height() / 200,
             qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differ).arg(frame.width() * frame.height())));
}

void TestMapRender::deviceRatioTwoPaintsTheViewAtTwiceThePixels_data()
{
    QTest::addColumn<bool>("antialiasing");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("threads");

    QTest::newRow("aliased, whole town, one thread") << false << 0.45 << 1;
    QTest::newRow("aliased, street scale with labels, bands") << false << 2.5 << 4;
    QTest::newRow("antialiased, street scale with labels, bands") << true << 2.5 << 4;
}

// The same view painted on a device of ratio 1 and of ratio 2: the second picture has twice the pixels
// each way, the same colours inside the shapes, its edges drawn at its own resolution (not the steps of
// a stretched picture), and the view, the zoom rules and the labels' places stay in logical pixels.
void TestMapRender::deviceRatioTwoPaintsTheViewAtTwiceThePixels()
{
    QFETCH(bool, antialiasing);
    QFETCH(double, zoom);
    QFETCH(int, threads);
    const QSize size(300, 240);
    std::array<QImage, 2> images;
    std::array<std::vector<LabelBox>, 2> labels;
    std::array<double, 2> z{};
    std::array<int, 2> streetHeight{};
    for (int ratio : {1, 2}) {
        MapViewer viewer(town());
        viewer.setThreadCount(threads);
        viewer.setAntialiasing(antialiasing);
        viewer.setDevicePixelRatio(ratio);
        viewer.viewport().setDpi(96);
        viewer.viewport().setSize(size);
        viewer.viewport().setExtent(QRectF(-1e6, -1e6, 2e6, 2e6));
        viewer.viewport().setZoom(zoom);
        viewer.viewport().setCentre(QPointF(-20, 10));
        QImage image(MapViewer::deviceSize(size, ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            viewer.paint(p, MapOverlay());
        }
        QCOMPARE(viewer.frame().size(), size * ratio);
        images[size_t(ratio - 1)] = image;
        labels[size_t(ratio - 1)] = viewer.placedLabels();
        z[size_t(ratio - 1)] = viewer.viewport().z();
        streetHeight[size_t(ratio - 1)] = viewer.StreetLabelHeight;
    }
    const QImage& one = images[0];
    const QImage& two = images[1];
    QCOMPARE(two.size(), one.size() * 2);
    QCOMPARE(z[1], z[0]);
    QCOMPARE(streetHeight[1], streetHeight[0]);
    QCOMPARE(labels[1].size(), labels[0].size());
    for (size_t i = 0; i < labels[0].size(); ++i)
        QCOMPARE(labels[1][i].corners, labels[0][i].corners);

    // Inside a shape (a pixel whose 3 × 3 neighbourhood is one colour at ratio 1) the four device
    // pixels at ratio 2 have its colour; a label or an edge may move a device pixel, nothing more.
    int inside = 0, differ = 0;
    for (int y = 1; y + 1 < one.height(); ++y)
        for (int x = 1; x + 1 < one.width(); ++x) {
            const QRgb c = one.pixel(x, y);
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx)
                    uniform = one.pixel(x + dx, y + dy) == c;
            if (!uniform)
                continue;
            ++inside;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    differ += !near(two.pixel(2 * x + dx, 2 * y + dy), c, 2);
        }
    QVERIFY2(inside > one.width() * one.height() / 3, qPrintable(QString::number(inside)));
    QVERIFY2(differ <= inside / 200, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(inside)));

    // The edges: a picture stretched from ratio 1 has no mixed block at all.
    const QImage stretched = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QCOMPARE(mixedBlocks(stretched), 0);
    const int edges = edgePixels(one), mixed = mixedBlocks(two);
    QVERIFY2(mixed > edges / 2, qPrintable(QStringLiteral("%1 mixed blocks, %2 edge pixels").arg(mixed).arg(edges)));
}

namespace {

// A picture of `logical` pixels at `ratio` over a background of stripes, so that a label blended wrongly
// over what lies under it shows.
QImage stripes(QSize logical, double ratio)
{
    QImage image(MapViewer::deviceSize(logical, ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor::fromRgb(kMapBackground));
    QPainter p(&image);
    for (int x = 0; x < logical.width(); x += 14)
        p.fillRect(QRectF(x, 0, 7, logical.height()), QColor(0x3366AA));
    return image;
}

// The label drawn as text, turned about its top-left corner.
void drawAsText(QPainter& painter, const TextLabel& label)
{
    QStaticText text(label.text);
    text.setTextFormat(Qt::PlainText);
    const QFont font = labelFont(label.height, label.weight);
    text.prepare(QTransform(), font);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(label.colour));
    painter.translate(label.topLeft);
    painter.rotate(-label.angle / 10.0);
    painter.drawStaticText(QPointF(0, 0), text);
    painter.restore();
}

TextLabel turnedLabel(qint16 angle, QPoint topLeft = QPoint(60, 70), quint8 height = 11)
{
    TextLabel label;
    label.text = QStringLiteral("1-й вокзальный пер.");
    label.topLeft = topLeft;
    label.angle = angle;
    label.colour = kStreetLabelColour;
    label.height = height;
    return label;
}

} // namespace

Q_DECLARE_METATYPE(tl::map::TextLabel)

void TestMapRender::labelsFromTheirPicturesMatchTheTextDrawnDirectly_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPointF>("shift");    // of the painter, logical pixels
    QTest::addColumn<TextLabel>("first");  // drawn before, by the same painter of labels
    QTest::addColumn<TextLabel>("second"); // drawn then, and compared

    const TextLabel plain = turnedLabel(420);
    TextLabel darker = plain;
    darker.colour = kHouseNumberDark;
    TextLabel bold = plain;
    bold.weight = 700;
    TextLabel other = plain;
    other.text = QStringLiteral("луговая ул.");
    const QPointF still(0, 0);
    QTest::newRow("the same label again, ratio 1") << 1.0 << still << plain << plain;
    QTest::newRow("the same label again, ratio 2") << 2.0 << still << plain << plain;
    QTest::newRow("ratio 1.5, at a half device pixel")
        << 1.5 << still << plain << turnedLabel(420, QPoint(61, 71));
    QTest::newRow("painter moved by a third of a pixel") << 1.0 << QPointF(1 / 3.0, 0) << plain << plain;
    QTest::newRow("moved by whole pixels") << 1.0 << still << plain << turnedLabel(420, QPoint(140, 20));
    QTest::newRow("another angle") << 1.0 << still << plain << turnedLabel(-538);
    QTest::newRow("upright by a quarter turn") << 1.0 << still << plain << turnedLabel(900);
    QTest::newRow("a taller font") << 1.0 << still << plain << turnedLabel(420, QPoint(60, 70), 14);
    QTest::newRow("another colour") << 1.0 << still << plain << darker;
    QTest::newRow("another weight") << 1.0 << still << plain << bold;
    QTest::newRow("another text") << 1.0 << still << plain << other;
    QTest::newRow("upright, ratio 1") << 1.0 << still << turnedLabel(0) << turnedLabel(0);
    QTest::newRow("upright, ratio 2") << 2.0 << still << turnedLabel(0) << turnedLabel(0);
    QTest::newRow("upright, ratio 1.5 at a half device pixel")
        << 1.5 << still << turnedLabel(0) << turnedLabel(0, QPoint(61, 71));
    QTest::newRow("upright after turned") << 1.0 << still << plain << turnedLabel(0);
    QTest::newRow("upright, moved by a third of a pixel")
        << 1.0 << QPointF(0, 1 / 3.0) << turnedLabel(0) << turnedLabel(0);
    QTest::newRow("large glyphs, ratio 6")
        << 6.0 << still << turnedLabel(420, QPoint(20, 20), 26) << turnedLabel(420, QPoint(20, 20), 26);
}

// A label is drawn once into a picture of its own and laid on the painter from then on: what shows is
// the text as drawn directly, however the label, the painter or the device differ from the labels drawn
// before, up to a unit of rounding on a few edge pixels.
void TestMapRender::labelsFromTheirPicturesMatchTheTextDrawnDirectly()
{
    QFETCH(double, ratio);
    QFETCH(QPointF, shift);
    QFETCH(TextLabel, first);
    QFETCH(TextLabel, second);
    const QSize size(200, 160);
    LabelPainter labels;
    const auto drawn = [&](const TextLabel& label, bool asText) {
        QImage image = stripes(size, ratio);
        QPainter p(&image);
        p.translate(shift);
        if (asText)
            drawAsText(p, label);
        else
            labels.draw(p, label);
        return image;
    };
    const QImage firstImage = drawn(first, false);
    QVERIFY(labels.pictureBytes() > 0);
    const QImage image = drawn(second, false);
    const QImage expected = drawn(second, true);
    const QImage background = stripes(size, ratio);
    int inked = 0, differ = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            inked += expected.pixel(x, y) != background.pixel(x, y);
            if (image.pixel(x, y) != expected.pixel(x, y)) {
                QVERIFY2(near(image.pixel(x, y), expected.pixel(x, y), 1),
                         qPrintable(QStringLiteral("%1, %2: %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(hex(image.pixel(x, y)), hex(expected.pixel(x, y)))));
                ++differ;
            }
        }
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
    QVERIFY2(differ <= inked / 20, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(inked)));
    if (first == second)
        QCOMPARE(firstImage, image);
}

void TestMapRender::labelsOfAnEarlierPaintDoNotLeakIntoTheNext_data()
{
    QTest::addColumn<QList<double>>("zooms"); // painted in turn by one viewer; at 96 dpi z is 15 × zoom

    // The house numbers' font grows with z (12 pixels up to z 18, 17 above z 33), their colour darkens
    // above z 10, and street names start above z 3.
    QTest::newRow("z 15, then z 40, then z 15") << QList<double>{1, 40 / 15.0, 1};
    QTest::newRow("z 9, then z 12") << QList<double>{9 / 15.0, 12 / 15.0};
    QTest::newRow("z 5, then z 20") << QList<double>{5 / 15.0, 20 / 15.0};
}

// What a viewer keeps of its labels from one paint to the next (the house numbers' texts and sizes, the
// labels' pictures) leaves each paint as a fresh viewer's: the same labels in the same
// places, the same picture.
void TestMapRender::labelsOfAnEarlierPaintDoNotLeakIntoTheNext()
{
    QFETCH(QList<double>, zooms);
    MapViewer viewer(town());
    for (double zoom : zooms) {
        setUp(viewer, zoom);
        const QImage image = paint(viewer);
        MapViewer fresh(town());
        setUp(fresh, zoom);
        const QImage expected = paint(fresh);
        QVERIFY(!fresh.placedLabels().empty());
        QCOMPARE(viewer.placedLabels().size(), fresh.placedLabels().size());
        for (size_t i = 0; i < fresh.placedLabels().size(); ++i)
            QCOMPARE(viewer.placedLabels()[i].corners, fresh.placedLabels()[i].corners);
        QCOMPARE(image, expected);
    }
}

// Pictures up to the bytes allowed: a frame of more labels keeps those it drew first and draws the rest
// as text, paint after paint; a frame of other labels lets go of the pictures it did not lay.
void TestMapRender::labelPicturesBeyondTheirBytesKeepTheFramesFirst()
{
    const QSize size(200, 160);
    std::vector<TextLabel> labels;
    std::vector<qsizetype> bytes;
    for (const char* text : {"1", "22", "333 333", "4444 4444 4444"}) {
        TextLabel label = turnedLabel(300);
        label.text = QString::fromLatin1(text);
        labels.push_back(label);
        LabelPainter alone;
        QImage image = stripes(size, 1);
        QPainter p(&image);
        alone.draw(p, label);
        bytes.push_back(alone.pictureBytes());
        QVERIFY(bytes.back() > 0);
    }
    QVERIFY(bytes[0] + bytes[1] < bytes[2]); // so that a wrong pair shows in the bytes kept
    LabelPainter painter(bytes[0] + bytes[1] + bytes[2] / 2);
    const auto frame = [&](std::initializer_list<int> which) {
        painter.beginFrame();
        for (int i : which) {
            QImage image = stripes(size, 1), expected = image;
            {
                QPainter p(&image);
                painter.draw(p, labels[size_t(i)]);
                QPainter q(&expected);
                drawAsText(q, labels[size_t(i)]);
            }
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!near(image.pixel(x, y), expected.pixel(x, y), 1))
                        return false;
        }
        return true;
    };
    QVERIFY(frame({0, 1, 2, 3}));
    QCOMPARE(painter.pictureBytes(), bytes[0] + bytes[1]);
    QVERIFY(frame({0, 1, 2, 3}));
    QCOMPARE(painter.pictureBytes(), bytes[0] + bytes[1]);
    QVERIFY(frame({2}));
    QCOMPARE(painter.pictureBytes(), bytes[2]);
    // The first label finds no room beside the third, not yet laid in this frame: it lets it go, and
    // the third is drawn as text then.
    QVERIFY(frame({0, 2}));
    QCOMPARE(painter.pictureBytes(), bytes[0]);
}

QTEST_MAIN(TestMapRender)
#include "tst_maprender.moc"
