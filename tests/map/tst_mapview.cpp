// The map view's rules: the zoom style table, the scale factor, map ↔ pixel conversion, full extent
// and the zoom floor, the zoom buttons, the wheel, pan and rectangle zoom; the minimum-size rule; the
// nearest shape; the street and house labels, their fonts and the boxes that keep them apart; the
// callout; the overlay; and the click on a building.
#include "map/io/CityMap.h"
#include "map/MapViewer.h"
#include "MapShapes.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <limits>

using namespace tl::map;
using tl::test::box;
using tl::test::named;

namespace {

// At 90 dots per inch z is 16 × zoom, so the thresholds of the tests are exact binary fractions.
constexpr double kDpi = 90;
// Inverts z = zoom × 1440 ÷ dpi for the tests' 90 dpi: z 10 gives 10 × 90 ÷ 1440 = 0.625 pixels
// per map unit. The result holds only for a viewport whose dpi was set to kDpi; at another dpi the
// same zoom has a different z.
double zoomForZ(double z)
{
    return z * kDpi / 1440.0;
}

// A viewport on an extent so large that its full-extent zoom, the floor, is far below these tests.
MapViewport viewport(QSize size = {400, 200}, double dpi = kDpi)
{
    // Fitting 1e12 map units into 200 pixels needs a zoom of 2e-10, and setZoom never goes below
    // the full extent, so the zooms the tests ask for are taken as they are. A test that is about
    // the floor replaces this extent with a smaller one of its own.
    MapViewport v;
    v.setDpi(dpi);
    v.setSize(size);
    v.setExtent(QRectF(0, 0, 1e12, 1e12));
    return v;
}

// Compares red, green and blue one by one and leaves alpha out; a single channel further apart
// than the tolerance makes the colours different. For pixels whose colour is blended by
// antialiasing or by a layer's opacity, where an exact comparison would fail.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Cuts off the alpha byte, because QImage::pixel returns 0xFFRRGGBB for an opaque pixel while the
// colour constants are plain 0xRRGGBB. Without the mask no comparison with kWhite or the other
// constants could succeed. The position must lie within the image.
QRgb rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

QImage filled(QSize size, QRgb colour)
{
    // The fill goes through QColor::fromRgb, which ignores the alpha bits of its argument and
    // gives an opaque colour. Filling with the bare number 0xFFFFFF would set alpha 0 instead, and
    // the picture would be transparent when drawn.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgb(colour));
    return image;
}

// Written without alpha, the form that rgb() returns and filled() accepts. The three picture
// colours are pure red, blue and green, so a pixel read back tells which picture was drawn there.
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kAddressColour = 0xFF0000;
constexpr QRgb kStreetColour = 0x0000FF;
constexpr QRgb kEmblemColour = 0x00FF00;

MapOverlay overlayWithPictures()
{
    // The pixel checks rest on these sizes. The emblem of 90 × 36, set 5 pixels from the right and
    // bottom edges of a 200 × 200 image, starts at (200 − 5 − 90, 200 − 5 − 36) = (105, 159); a
    // marker of 22 × 22 ends 21 pixels beyond its first pixel.
    MapOverlay o;
    o.addressMarker = filled({22, 22}, kAddressColour);
    o.streetMarker = filled({22, 22}, kStreetColour);
    o.emblem = filled({90, 36}, kEmblemColour);
    return o;
}

// Paints the overlay onto the image; false when a street marker at (0, 0) ended it early.
bool paintOverlayOn(QImage& image, const MapOverlay& o, const MapViewport& v)
{
    // Each call gets a fresh LabelPainter, so nothing is carried from one paint to the next. The
    // QPainter is local too and ends on return, after which the caller may read the image's
    // pixels.
    LabelPainter labels;
    QPainter p(&image);
    return paintOverlay(p, labels, o, v);
}

// The map of the click tests: a road line, and three buildings 20 map units wide along it.
std::vector<MapLayer> clickMap(bool withMask)
{
    // The order of the layers matters, since at equal distance the nearest-shape search takes the
    // later layer: inside a building both the mask and the building are at distance 0, and the
    // building wins because it is added last.
    std::vector<MapLayer> layers;
    if (withMask) {
        // Besides lying under everything, the mask widens the map from 400 to 2000 units. In a 400
        // × 300 viewer the zoom floor is then 300 ÷ 2000 = 0.15, which is z 2.4; with the road and
        // buildings alone it is 400 ÷ 400 = 1, which is z 16. Tests that need a z such as 7 must
        // therefore ask for the mask.
        layers.push_back(named(QStringLiteral("Yellow_mask")));
        layers.back().addShape(ShapeType::Area, {box(-1000, -1000, 1000, 1000)});
    }
    layers.push_back(named(QStringLiteral("Roads")));
    layers.back().addShape(ShapeType::Line, {{{-200, -20}, {200, -20}}});
    MapLayer buildings = named(QStringLiteral("buildings"));
    // The values given with each shape follow the order of these names: number, street type,
    // street name. The buildings get the shape indexes 0, 1 and 2 in the order they are added, and
    // the tests compare click.shape with those indexes.
    buildings.setFields(
        {QStringLiteral("Number"), QStringLiteral("TypeStreet"), QStringLiteral("NameStreet")});
    // The spaces around the number are there on purpose: the callout expected for this building is
    // "ул. Ленина-12А", so the number has to be trimmed on the way. The \" 0 \" of the next
    // building stands for a building without a number, while "0б" counts as one.
    buildings.addShape(ShapeType::Area, {box(0, 0, 20, 20)},
                       {QStringLiteral(" 12А "), QStringLiteral("ул."), QStringLiteral("Ленина")});
    buildings.addShape(ShapeType::Area, {box(40, 0, 60, 20)},
                       {QStringLiteral(" 0 "), QStringLiteral("ул."), QStringLiteral("Ленина")});
    buildings.addShape(ShapeType::Area, {box(-60, 0, -40, 20)},
                       {QStringLiteral("0б"), QStringLiteral("пер."), QStringLiteral("Лесной")});
    layers.push_back(std::move(buildings));
    return layers;
}

// A viewer on clickMap centred on the first building, at scale factor z.
void setUpClick(MapViewer& viewer, double z)
{
    // The zoom is set last because setZoom is held at the full-extent zoom, which depends on the
    // viewer's size. With this size and centre the map point (10, 10), the middle of the first
    // building, lies at pixel (200, 150), where the tests click.
    viewer.viewport().setDpi(kDpi);
    viewer.viewport().setSize(QSize(400, 300));
    viewer.viewport().setCentre(QPointF(10, 10));
    viewer.viewport().setZoom(zoomForZ(z));
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot whose name ends in
// _data is no test of its own: it builds the rows, and the slot of the same name without the
// ending runs once per row. A test that is defined below but not declared in this section is never
// run.
class TestMapView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zoomStyleTable_data();
    void zoomStyleTable();
    void zoomChangeAppliesTheTable();
    void fullExtentReappliesTheTable_data();
    void fullExtentReappliesTheTable();
    void startOpacitiesAndStyles();
    void blackIsNeverAStyleColour();
    void scaleFactor_data();
    void scaleFactor();
    void mapAndPixels();
    void outsideNumbersStayInRange_data();
    void outsideNumbersStayInRange();
    void farClicksMissEveryBuilding_data();
    void farClicksMissEveryBuilding();
    void fullExtentAndFloor_data();
    void fullExtentAndFloor();
    void zoomIn_data();
    void zoomIn();
    void zoomOut_data();
    void zoomOut();
    void wheelStopsWhereTheButtonGoesOn();
    void wheelDown();
    void pan();
    void rectangleZoom_data();
    void rectangleZoom();
    void rectangleZoomOutStopsAtTheFloor();
    void minimumSize_data();
    void minimumSize();
    void nearestShape_data();
    void nearestShape();
    void nearestShapeAtEqualDistanceTakesTheUpperLayer();
    void streetLabel_data();
    void streetLabel();
    void houseLabel_data();
    void houseLabel();
    void labelFontHasCyrillic_data();
    void labelFontHasCyrillic();
    void calloutGeometry_data();
    void calloutGeometry();
    void streetCalloutText();
    void addressMarkers();
    void addressMarkersHiddenOrBeyondTheCount();
    void streetMarkerAtOriginEndsTheOverlay();
    void streetMarkerCallout_data();
    void streetMarkerCallout();
    void streetCalloutOpensLeftNearTheRightEdge();
    void buildingClickThresholds_data();
    void buildingClickThresholds();
    void buildingClickWithinFivePixels_data();
    void buildingClickWithinFivePixels();
    void buildingClickOutsideBuildings();
    void buildingClickHighlightStays();
    void buildingClickWithStreetMarkerAtOrigin();
    void buildingClickKeepsTheStreetNames();
    void labelBoxesKeepApart_data();
    void labelBoxesKeepApart();
};

void TestMapView::zoomStyleTable_data()
{
    // The rows take every threshold from both sides, since the upper bound belongs to the lower
    // row: z 5 still gives 40, 95, 30, 11, 12 and 5.0001 gives 50, 90, 40, 12, 12. The \"z 0\" and
    // negative rows expect no row at all, so their empty list is never compared.
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QList<int>>("row"); // buildings, mask, roads opacity; street, house label height

    QTest::newRow("z 0 changes nothing") << 0.0 << false << QList<int>{};
    QTest::newRow("negative z changes nothing") << -2.0 << false << QList<int>{};
    QTest::newRow("just above 0") << 1e-9 << true << QList<int>{0, 100, 18, 11, 11};
    QTest::newRow("z 1 hides the buildings") << 1.0 << true << QList<int>{0, 100, 18, 11, 11};
    QTest::newRow("just above 1 shows them at 30") << 1.0001 << true << QList<int>{30, 100, 25, 11, 11};
    QTest::newRow("z 3 belongs to the row 1 to 3") << 3.0 << true << QList<int>{30, 100, 25, 11, 11};
    QTest::newRow("just above 3") << 3.0001 << true << QList<int>{40, 95, 30, 11, 12};
    QTest::newRow("z 5") << 5.0 << true << QList<int>{40, 95, 30, 11, 12};
    QTest::newRow("just above 5") << 5.0001 << true << QList<int>{50, 90, 40, 12, 12};
    QTest::newRow("z 8") << 8.0 << true << QList<int>{50, 90, 40, 12, 12};
    QTest::newRow("just above 8") << 8.0001 << true << QList<int>{55, 85, 50, 13, 12};
    QTest::newRow("z 12") << 12.0 << true << QList<int>{55, 85, 50, 13, 12};
    QTest::newRow("just above 12") << 12.0001 << true << QList<int>{70, 80, 55, 14, 12};
    QTest::newRow("z 18") << 18.0 << true << QList<int>{70, 80, 55, 14, 12};
    QTest::newRow("just above 18") << 18.0001 << true << QList<int>{70, 75, 60, 15, 13};
    QTest::newRow("z 22") << 22.0 << true << QList<int>{70, 75, 60, 15, 13};
    QTest::newRow("just above 22") << 22.0001 << true << QList<int>{70, 70, 65, 16, 14};
    QTest::newRow("z 23") << 23.0 << true << QList<int>{70, 70, 65, 16, 14};
    QTest::newRow("just above 23") << 23.0001 << true << QList<int>{75, 70, 70, 17, 15};
    QTest::newRow("z 27") << 27.0 << true << QList<int>{75, 70, 70, 17, 15};
    QTest::newRow("just above 27") << 27.0001 << true << QList<int>{85, 70, 75, 19, 16};
    QTest::newRow("z 33") << 33.0 << true << QList<int>{85, 70, 75, 19, 16};
    QTest::newRow("just above 33") << 33.0001 << true << QList<int>{85, 70, 75, 24, 17};
    QTest::newRow("z 50") << 50.0 << true << QList<int>{85, 70, 75, 24, 17};
    QTest::newRow("just above 50") << 50.0001 << true << QList<int>{85, 70, 75, 26, 19};
    QTest::newRow("far above 50") << 5000.0 << true << QList<int>{85, 70, 75, 26, 19};
}

void TestMapView::zoomStyleTable()
{
    QFETCH(double, z);
    QFETCH(bool, changes);
    QFETCH(QList<int>, row);
    const std::optional<ZoomStyleRow> got = zoomStyleRow(z);
    // A QCOMPARE that fails leaves the test function. Past this line and the early return below it
    // the optional is known to hold a row, which makes the reads through got-> valid.
    QCOMPARE(got.has_value(), changes);
    if (!changes)
        return;
    // The five values must stand in the same order as in the lists of the data rows; the
    // comparison is by position, so a swapped pair shows up as a wrong number rather than as a
    // wrong name.
    const QList<int> values{got->buildingsOpacity, got->yellowMaskOpacity, got->roadsOpacity,
                            got->streetLabelHeight, got->houseLabelHeight};
    QCOMPARE(values, row);
}

void TestMapView::zoomChangeAppliesTheTable()
{
    // One empty layer is made for each entry of kLayerFiles in the table's order, so the constants
    // Buildings, YellowMask, Roads, Forest and Railways can serve as layer indexes. No shapes are
    // needed, as only opacities and label heights are read.
    std::vector<MapLayer> layers;
    for (const auto& f : kLayerFiles)
        layers.push_back(named(QString::fromUtf16(f.name)));
    MapViewer viewer(std::move(layers));
    viewer.viewport().setDpi(kDpi);
    // z 10 lies in the row above 8 up to 12, which gives 55, 85, 50 and the label heights 13 and
    // 12. The viewer takes them over as part of the zoom change; the test calls nothing else to
    // apply them.
    viewer.viewport().setZoom(zoomForZ(10));
    QCOMPARE(viewer.opacity(Buildings), 55);
    QCOMPARE(viewer.opacity(YellowMask), 85);
    QCOMPARE(viewer.opacity(Roads), 50);
    QCOMPARE(viewer.StreetLabelHeight, quint8(13));
    QCOMPARE(viewer.HouseLabelHeight, quint8(12));
    // The other layers keep their opacity.
    QCOMPARE(viewer.opacity(Forest), 80);
    QCOMPARE(viewer.opacity(Railways), 45);

    // Below z 40 the button doubles the zoom, here from 0.625 to 1.25. That skips the row 12 to 18
    // and lands in the row 18 to 22, so the values show that the table is read for the new z and
    // not stepped row by row.
    viewer.viewport().zoomIn(); // z 20
    QCOMPARE(viewer.opacity(Buildings), 70);
    QCOMPARE(viewer.opacity(YellowMask), 75);
    QCOMPARE(viewer.StreetLabelHeight, quint8(15));
    QCOMPARE(viewer.HouseLabelHeight, quint8(13));
}

void TestMapView::fullExtentReappliesTheTable_data()
{
    QTest::addColumn<double>("width"); // of the map, in map units; the viewer is 400 pixels wide
    QTest::addColumn<int>("buildings");

    // At 90 dpi, z = 16 × 400 ÷ width.
    QTest::newRow("full extent at z 1 shows no buildings") << 6400.0 << 0;
    QTest::newRow("full extent at z 2 shows them at 30") << 3200.0 << 30;
}

void TestMapView::fullExtentReappliesTheTable()
{
    QFETCH(double, width);
    QFETCH(int, buildings);
    std::vector<MapLayer> layers{named(QStringLiteral("buildings"))};
    // Only 10 units high, so the width decides the full extent: 400 ÷ 6400 = 0.0625 is far below
    // 300 ÷ 10 = 30. The viewer takes its extent from its layers, which is why the test sets none.
    layers[0].addShape(ShapeType::Area, {box(0, 0, width, 10)});
    MapViewer viewer(std::move(layers));
    viewer.viewport().setDpi(kDpi);
    viewer.viewport().setSize(QSize(400, 300));
    viewer.viewport().showFullExtent();
    QCOMPARE(viewer.opacity(0), buildings);
    // btnFullExtentClick: the opacity is set to 0, then the full extent, at the same zoom, re-applies the
    // table.
    viewer.setOpacity(0, 0);
    // The zoom does not change here, so a viewer that applied the table only on a different zoom
    // would leave the opacity at 0. The row with 30 is the one that can tell the difference; in
    // the other the table itself gives 0.
    viewer.viewport().showFullExtent();
    QCOMPARE(viewer.opacity(0), buildings);
}

void TestMapView::startOpacitiesAndStyles()
{
    std::vector<MapLayer> layers;
    for (const auto& f : kLayerFiles)
        layers.push_back(named(QString::fromUtf16(f.name)));
    // The layer gets index 8, behind the eight layers of kLayerFiles. Its name is in no table, so
    // it shows what a viewer does with a layer it has no style or opacity for: opacity 100 and the
    // default style.
    layers.push_back(named(QStringLiteral("Other")));
    MapViewer viewer(std::move(layers));
    // Read before any zoom or full extent is set, because a zoom change would overwrite the
    // opacities of the buildings, the mask and the roads with those of the zoom table.
    const QList<int> opacities{viewer.opacity(0), viewer.opacity(1), viewer.opacity(2),
                               viewer.opacity(3), viewer.opacity(4), viewer.opacity(5),
                               viewer.opacity(6), viewer.opacity(7), viewer.opacity(8)};
    QCOMPARE(opacities, (QList<int>{80, 100, 70, 80, 75, 100, 0, 45, 100}));

    const LayerStyle buildings = viewer.style(Buildings);
    QCOMPARE(buildings.area.fill, QColor(0xEA8C24));
    QCOMPARE(buildings.area.outline.colour, QColor(0xCAA04A));
    QVERIFY(buildings.area.outline.shown);
    // The size rule compares width plus height with this number: with 7, a building drawn 3 by 4
    // pixels is left out, and one slightly larger is drawn. The minimumSize test has the exact
    // border.
    QCOMPARE(buildings.area.minimumSize, MinimumSize(7));
    QVERIFY(!buildings.line.line.shown);
    QVERIFY(!viewer.style(Roads).area.outline.shown);
    QVERIFY(viewer.style(Roads).line.line.shown && viewer.style(Roads).line.outline.shown);
    QCOMPARE(viewer.style(Railways).line.outline.pattern, Qt::DashLine);
    QCOMPARE(viewer.style(Railways).line.minimumSize, MinimumSize(40));
    QCOMPARE(viewer.style(StreetNames).marker.size, 0);
    QVERIFY(viewer.style(Forest).marker.size > 0);
    // A layer the tables do not name keeps the viewer defaults.
    QCOMPARE(viewer.style(8), defaultLayerStyle());
    QCOMPARE(defaultLayerStyle().area.fill, QColor(0x808080));
    QCOMPARE(defaultLayerStyle().area.outline.colour, QColor(0xFFFFFF));
    QVERIFY(defaultLayerStyle().line.line.shown && !defaultLayerStyle().line.outline.shown);
}

void TestMapView::blackIsNeverAStyleColour()
{
    // Exact black becomes 0x010101, and the alpha bits do not count: 0xFF000000 is black as well.
    // A colour with any bit set in red, green or blue is kept, even 0x000001, the darkest possible
    // blue. The last two lines check that the rule also holds for the styles a layer really gets.
    QCOMPARE(styleColour(0x000000), QColor(0x010101));
    QCOMPARE(styleColour(0xFF000000), QColor(0x010101));
    QCOMPARE(styleColour(0x000001), QColor(0x000001));
    QCOMPARE(layerStyle(u"Forest").line.outline.colour, QColor(0x010101));
    QCOMPARE(defaultLayerStyle().line.line.colour, QColor(0x010101));
}

void TestMapView::scaleFactor_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("z");

    // The expected values follow from z = zoom × 1440 ÷ dpi, the twips (1440 to the inch) that one
    // map unit covers on the screen: 2 × 1440 ÷ 96 = 30, 2 × 1440 ÷ 120 = 24 and 8 × 1440 ÷ 96 =
    // 120. The same zoom therefore has a smaller z on a finer screen.
    QTest::newRow("96 dpi: z is 15 × zoom") << 2.0 << 96.0 << 30.0;
    QTest::newRow("120 dpi: z is 12 × zoom") << 2.0 << 120.0 << 24.0;
    QTest::newRow("8 pixels per unit at 96 dpi") << 8.0 << 96.0 << 120.0;
}

void TestMapView::scaleFactor()
{
    QFETCH(double, zoom);
    QFETCH(double, dpi);
    QFETCH(double, z);
    MapViewport v = viewport({400, 200}, dpi);
    v.setZoom(zoom);
    QCOMPARE(v.z(), z);
}

void TestMapView::mapAndPixels()
{
    MapViewport v = viewport({200, 100});
    v.setCentre(QPointF(1000, 2000));
    v.setZoom(2);
    // The centre of the map view lies at half the viewer's size, (100, 50). From there 10 units
    // east are 10 × 2 = 20 pixels to the right, and 5 units north are 10 pixels up, which gives
    // (120, 40) for the next point.
    QCOMPARE(v.toScreen(QPointF(1000, 2000)), QPointF(100, 50));
    // North is up: a larger y is higher on the screen.
    QCOMPARE(v.toScreen(QPointF(1010, 2005)), QPointF(120, 40));
    QCOMPARE(v.toMap(QPointF(120, 40)), QPointF(1010, 2005));
    // In map units the view is 200 ÷ 2 = 100 wide and 100 ÷ 2 = 50 high. As y grows to the north,
    // the top() of this QRectF, 1975, is the southern edge of what is seen and its bottom() the
    // northern one.
    QCOMPARE(v.visibleRect(), QRectF(950, 1975, 100, 50));
    // Whole pixels round to the nearest; a point far off the map stays within int range.
    QCOMPARE(v.toPixel(QPointF(1010.3, 2004.8)), QPoint(121, 40));
    // The y is turned over on the way to the screen, so −1e300, far in the south, ends at the
    // positive limit. The bound of 1e9 fits into a 32-bit int; converting 1e300 to int directly
    // would be undefined behaviour.
    QCOMPARE(v.toPixel(QPointF(1e300, -1e300)), QPoint(1000000000, 1000000000));
}

void TestMapView::outsideNumbersStayInRange_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("keptCentre");
    QTest::addColumn<double>("keptZoom");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double limit = kMapCoordinateLimit;
    // Infinite and huge values are clamped to the nearest bound, while a NaN, which has no nearest
    // bound, is dropped. In the NaN row only x is NaN, yet y 5 is not taken either: the centre
    // stays whole at the (0, 0) it had before.
    QTest::newRow("zoom 1e300 is held at the maximum")
        << QPointF(5, 5) << 1e300 << QPointF(5, 5) << kMaximumZoom;
    QTest::newRow("zoom 1e-300 is held at the minimum")
        << QPointF(5, 5) << 1e-300 << QPointF(5, 5) << kMinimumZoom;
    QTest::newRow("centre at 1e300 is held at the coordinate limit")
        << QPointF(1e300, -1e300) << 1.0 << QPointF(limit, -limit) << 1.0;
    QTest::newRow("centre at infinity is held at the coordinate limit")
        << QPointF(-inf, inf) << 1.0 << QPointF(-limit, limit) << 1.0;
    QTest::newRow("a NaN centre is ignored") << QPointF(nan, 5) << 1.0 << QPointF(0, 0) << 1.0;
    QTest::newRow("far centre at the largest zoom")
        << QPointF(1e300, 1e300) << 1e300 << QPointF(limit, limit) << kMaximumZoom;
    QTest::newRow("far centre at the smallest zoom")
        << QPointF(-1e300, -1e300) << 1e-300 << QPointF(-limit, -limit) << kMinimumZoom;
}

// Numbers from outside (a file, the command line, a click) set the view; whatever they are, every
// conversion of the view gives finite numbers and pixels within int range.
void TestMapView::outsideNumbersStayInRange()
{
    QFETCH(QPointF, centre);
    QFETCH(double, zoom);
    QFETCH(QPointF, keptCentre);
    QFETCH(double, keptZoom);
    // Built without viewport(), so no extent is set and no full-extent zoom stands in the way: the
    // smallest zoom the view can reach is kMinimumZoom itself.
    MapViewport v;
    v.setSize({8192, 8192});
    v.setCentre(centre);
    v.setZoom(zoom);
    QCOMPARE(v.centre(), keptCentre);
    QCOMPARE(v.zoom(), keptZoom);

    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double limit = kPixelCoordinateLimit;
    for (const QPointF far : {QPointF(nan, nan), QPointF(inf, -inf), QPointF(1e300, 1e300),
                              QPointF(-kMapCoordinateLimit, kMapCoordinateLimit), QPointF(0, 0)}) {
        // The same numbers go in as a map point for toPixel and as a pixel for toMap, so both
        // directions are tried with NaN, infinity and huge values. This is repeated for each
        // centre and zoom of the data rows, including the largest zoom at the furthest centre,
        // where the products grow largest.
        const QPoint pixel = v.toPixel(far);
        QVERIFY(std::abs(pixel.x()) <= limit && std::abs(pixel.y()) <= limit);
        QVERIFY(finite(v.toMap(far)));
    }
    // A NaN is taken as far off the upper left; a map point beyond the extent as far off its side.
    QCOMPARE(v.toPixel(QPointF(nan, nan)), QPoint(-limit, -limit));
    // roundedPixel takes a point that is already in pixels, so y keeps its sign: −1e300 goes to
    // −limit. toPixel starts from a map point and turns y over, as mapAndPixels shows with the
    // same numbers.
    QCOMPARE(roundedPixel(QPointF(1e300, -1e300)), QPoint(limit, -limit));
    const QRectF seen = v.visibleRect();
    QVERIFY(finite(seen.topLeft()) && finite(seen.bottomRight()));

    // A pan by any number keeps the centre within the map's coordinates.
    v.panBy(QPointF(1e300, -1e300));
    QVERIFY(std::abs(v.centre().x()) <= kMapCoordinateLimit &&
            std::abs(v.centre().y()) <= kMapCoordinateLimit);
    // The order matters: the NaN pan comes when the centre has already been moved by the huge one.
    // The centre must still be finite, since a NaN stored there would spread into every later
    // conversion.
    v.panBy(QPointF(nan, 0));
    QVERIFY(finite(v.centre()));
}

void TestMapView::fullExtentAndFloor_data()
{
    QTest::addColumn<QRectF>("extent");
    QTest::addColumn<double>("zoom");

    // The viewer of the test is 200 × 200, and the smaller of the two ratios counts so that all of
    // the map fits: 200 ÷ 1000 = 0.2 against 200 ÷ 500 = 0.4 in the first row. The flat map has
    // height 0, so only 200 ÷ 400 = 0.5 is left and there must be no division by the height.
    QTest::newRow("the width decides") << QRectF(0, 0, 1000, 500) << 0.2;
    QTest::newRow("the height decides") << QRectF(-50, 100, 100, 1000) << 0.2;
    QTest::newRow("a flat map fits by its width") << QRectF(0, 7, 400, 0) << 0.5;
}

void TestMapView::fullExtentAndFloor()
{
    QFETCH(QRectF, extent);
    QFETCH(double, zoom);
    MapViewport v = viewport({200, 200});
    int changes = 0;
    // zoomChanged is the callback by which a viewport reports a zoom. Setting the extent and
    // showing it must add up to one call, not one each.
    v.zoomChanged = [&] { ++changes; };
    v.setExtent(extent);
    v.showFullExtent();
    QCOMPARE(v.zoom(), zoom);
    QCOMPARE(v.centre(), extent.center());
    QCOMPARE(changes, 1);

    // Set zoom keeps the centre and never goes below the full extent.
    v.setCentre(extent.center() + QPointF(3, 4));
    // Half the full-extent zoom is asked for and the full-extent zoom is what results; the centre,
    // moved by (3, 4) beforehand, must not jump back to the middle of the map.
    v.setZoom(zoom / 2);
    QCOMPARE(v.zoom(), zoom);
    QCOMPARE(v.centre(), extent.center() + QPointF(3, 4));
    v.setZoom(zoom * 3);
    QCOMPARE(v.zoom(), zoom * 3);
    // Three calls: the full extent, the zoom that was held at the floor, and the tripled zoom. The
    // second one left the zoom where it was and still counts, so a listener must not take a call
    // as proof that the number has changed.
    QCOMPARE(changes, 3);
}

void TestMapView::zoomIn_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("after");

    // z 40 divides the two cases. Just below it the zoom doubles, from 2.49375 to 4.9875; from 40
    // on it is set to 8 pixels per unit, whatever it was. That makes the button a step back when
    // the zoom is above 8: 20 becomes 8.
    QTest::newRow("z 39.9 doubles") << zoomForZ(39.9) << zoomForZ(39.9) * 2;
    QTest::newRow("z 40 jumps to 8 pixels per unit") << zoomForZ(40) << 8.0;
    QTest::newRow("8 pixels per unit stays") << 8.0 << 8.0;
    QTest::newRow("above 8 comes back to 8") << 20.0 << 8.0;
}

void TestMapView::zoomIn()
{
    QFETCH(double, zoom);
    QFETCH(double, after);
    MapViewport v = viewport();
    v.setZoom(zoom);
    // The counter is hooked up after the starting zoom is set, so it sees the button alone. The
    // call is expected in every row, also where 8 stays 8.
    int changes = 0;
    v.zoomChanged = [&] { ++changes; };
    v.zoomIn();
    QCOMPARE(v.zoom(), after);
    QCOMPARE(changes, 1);
}

void TestMapView::zoomOut_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("floorZ"); // of the full extent
    QTest::addColumn<double>("afterZ");
    QTest::addColumn<bool>("quickRepaint");

    // The result is the half of z, but not less than the full extent's z: with a floor of 0.2, z
    // 0.25 goes to 0.2 and not to 0.125. The return value is judged by where the zoom ends: 0.295
    // asks for the quick repaint, 0.3125 does not. False is also the answer when nothing was done.
    QTest::newRow("z 0.25 halves to 0.125") << 0.25 << 0.0 << 0.125 << true;
    QTest::newRow("just below 0.245 does nothing") << 0.2449 << 0.0 << 0.2449 << false;
    QTest::newRow("z 0.2 does nothing") << 0.2 << 0.0 << 0.2 << false;
    QTest::newRow("the full extent stops it") << 0.25 << 0.2 << 0.2 << true;
    QTest::newRow("ending below 0.3 wants a quick repaint") << 0.59 << 0.0 << 0.295 << true;
    QTest::newRow("ending above 0.3 wants none") << 0.625 << 0.0 << 0.3125 << false;
    QTest::newRow("z 1 halves") << 1.0 << 0.0 << 0.5 << false;
}

void TestMapView::zoomOut()
{
    QFETCH(double, z);
    QFETCH(double, floorZ);
    QFETCH(double, afterZ);
    QFETCH(bool, quickRepaint);
    MapViewport v = viewport({400, 200});
    // An extent 400 pixels wide at the floor.
    if (floorZ > 0)
        v.setExtent(QRectF(0, 0, 400 / zoomForZ(floorZ), 1));
    // Comes after the extent, since the floor has to be known when the zoom is set. For a floor of
    // z 0.2 the zoom is 0.0125 and the extent 400 ÷ 0.0125 = 32000 units wide; being 1 unit high,
    // it is fitted by its width.
    v.setZoom(zoomForZ(z));
    int changes = 0;
    v.zoomChanged = [&] { ++changes; };
    // The call inside the macro is the step under test, so it must stay ahead of the two checks
    // below, which read the state it leaves.
    QCOMPARE(v.zoomOut(), quickRepaint);
    QCOMPARE(v.z(), afterZ);
    // Below the limit the button returns without touching the view, and no change may be reported.
    // Stopping at the full extent, in contrast, does count as a zoom.
    QCOMPARE(changes, z < kZoomOutLimitZ ? 0 : 1);
}

void TestMapView::wheelStopsWhereTheButtonGoesOn()
{
    MapViewport v = viewport();
    v.setZoom(zoomForZ(39.9));
    // One notch multiplies the zoom by 1.005. The limit is looked at before the step, not after
    // it: 39.9 is still below 40, so the step is made and ends at 39.9 × 1.005 = 40.0995, slightly
    // past the limit.
    v.wheelUp();
    QCOMPARE(v.zoom(), zoomForZ(39.9) * 1.005);
    QVERIFY(v.z() > 40);
    const double atLimit = v.zoom();
    int changes = 0;
    v.zoomChanged = [&] { ++changes; };
    // Now z is above 40 and the wheel does nothing, not even report a change. The button has no
    // such stop: it jumps from the same zoom to its maximum, which lies well beyond what the wheel
    // can reach.
    v.wheelUp();
    QCOMPARE(v.zoom(), atLimit);
    QCOMPARE(changes, 0);
    v.zoomIn();
    QCOMPARE(v.zoom(), kZoomInMaximum);
}

void TestMapView::wheelDown()
{
    MapViewport v = viewport();
    v.setZoom(zoomForZ(1));
    v.wheelDown();
    // A notch down takes away a two-hundredth of the current zoom: 0.0625 becomes 0.0621875. It is
    // not the exact inverse of a notch up, since 1.005 × 0.995 is slightly less than 1.
    QCOMPARE(v.zoom(), zoomForZ(1) - zoomForZ(1) / 200);
    // Below the limit that also stops the zoom-out button, so the wheel leaves the view as it is.
    v.setZoom(zoomForZ(0.244));
    v.wheelDown();
    QCOMPARE(v.z(), 0.244);
}

void TestMapView::pan()
{
    MapViewport v = viewport();
    v.setZoom(2);
    v.setCentre(QPointF(100, 100));
    // With the centre (100, 100) at pixel (200, 100) and 2 pixels per unit, pixel (50, 60) is the
    // map point (25, 120). After the pan it must be found 10 pixels further right and 20 further
    // up.
    const QPointF grabbed = v.toMap(QPointF(50, 60));
    v.panBy(QPointF(10, -20));
    // The map point under the pointer moved with it.
    QCOMPARE(v.toScreen(grabbed), QPointF(60, 40));
    // The centre moves against the drag: 10 pixels right are 5 units less in x. In y the two
    // reversals, of the drag and of the axis, cancel out, so 20 pixels up make y smaller by 10.
    QCOMPARE(v.centre(), QPointF(95, 90));
}

void TestMapView::rectangleZoom_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("zoom");    // from 1 pixel per unit
    QTest::addColumn<QPointF>("centre"); // from (0, 0); the viewer is 400 × 200

    // At 1 pixel per unit with (0, 0) in the middle, the rectangle from (100, 50) to (200, 100) is
    // 100 × 50 with its centre at pixel (150, 75), which is the map point (−50, 25). The factor is
    // the smaller of 400 ÷ 100 and 200 ÷ 50, here 4 both ways.
    QTest::newRow("right and down fits the rectangle")
        << kDpi << QPoint(100, 50) << QPoint(200, 100) << true << 4.0 << QPointF(-50, 25);
    QTest::newRow("a wide rectangle fits by its width")
        << kDpi << QPoint(100, 50) << QPoint(300, 100) << true << 2.0 << QPointF(0, 25);
    // Only a drag to the right and down zooms in. The other three directions use the same
    // rectangle the other way round, dividing by the factor 4 instead of multiplying, and all of
    // them move the centre to the middle of the rectangle.
    QTest::newRow("up and left zooms out")
        << kDpi << QPoint(200, 100) << QPoint(100, 50) << true << 0.25 << QPointF(-50, 25);
    QTest::newRow("right and up zooms out")
        << kDpi << QPoint(100, 100) << QPoint(200, 50) << true << 0.25 << QPointF(-50, 25);
    QTest::newRow("left and down zooms out")
        << kDpi << QPoint(200, 50) << QPoint(100, 100) << true << 0.25 << QPointF(-50, 25);
    QTest::newRow("a click does nothing")
        << kDpi << QPoint(100, 50) << QPoint(100, 50) << false << 1.0 << QPointF(0, 0);
    QTest::newRow("a line without height is ignored")
        << kDpi << QPoint(100, 50) << QPoint(300, 50) << false << 1.0 << QPointF(0, 0);
    // The least size is 15 twips, converted with the dpi: 15 × 90 ÷ 1440 is just under 1 pixel, 15
    // × 192 ÷ 1440 is exactly 2. A rectangle of 1 × 1 pixel is fitted by its height, 200 ÷ 1, and
    // its centre lies on half a pixel, hence the −99.5 and 49.5.
    QTest::newRow("one pixel is enough at 90 dpi")
        << kDpi << QPoint(100, 50) << QPoint(101, 51) << true << 200.0 << QPointF(-99.5, 49.5);
    QTest::newRow("15 twips are 2 pixels at 192 dpi: 1 is too narrow")
        << 192.0 << QPoint(100, 50) << QPoint(101, 60) << false << 1.0 << QPointF(0, 0);
    QTest::newRow("2 pixels at 192 dpi are enough")
        << 192.0 << QPoint(100, 50) << QPoint(102, 60) << true << 20.0 << QPointF(-99, 45);
}

void TestMapView::rectangleZoom()
{
    QFETCH(double, dpi);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, applied);
    QFETCH(double, zoom);
    QFETCH(QPointF, centre);
    MapViewport v = viewport({400, 200}, dpi);
    v.setZoom(1);
    v.setCentre(QPointF(0, 0));
    int changes = 0;
    v.zoomChanged = [&] { ++changes; };
    // False means the rectangle was too small. The checks that follow show that such a drag leaves
    // zoom, centre and listener alone, so an accidental twitch of the mouse does not move the map.
    QCOMPARE(v.zoomToRectangle(from, to), applied);
    QCOMPARE(v.zoom(), zoom);
    QCOMPARE(v.centre(), centre);
    QCOMPARE(changes, applied ? 1 : 0);
}

void TestMapView::rectangleZoomOutStopsAtTheFloor()
{
    MapViewport v = viewport({400, 200});
    v.setExtent(QRectF(0, 0, 800, 100)); // full extent at 0.5 pixels per unit
    v.setZoom(1);
    // Dragged up and left, a quarter of the 400 pixels wide, this asks for 1 ÷ 4 = 0.25. That is
    // below the full extent of 400 ÷ 800 = 0.5, where the zoom has to stop.
    v.zoomToRectangle(QPoint(200, 100), QPoint(100, 50));
    QCOMPARE(v.zoom(), 0.5);
}

void TestMapView::minimumSize_data()
{
    QTest::addColumn<int>("minimum"); // -1: none
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("drawn");

    // The sum of width and height must be greater than N: 3 + 4 = 7 is not greater than 7. Because
    // it is a sum and not an area, a road 20.5 long and 0 wide passes a minimum of 20.
    QTest::newRow("width + height equal to N is left out") << 7 << 3.0 << 4.0 << false;
    QTest::newRow("just above N is drawn") << 7 << 3.0 << 4.01 << true;
    QTest::newRow("a long thin shape counts its length") << 20 << 20.5 << 0.0 << true;
    QTest::newRow("no minimum draws even a point") << -1 << 0.0 << 0.0 << true;
}

void TestMapView::minimumSize()
{
    QFETCH(int, minimum);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, drawn);
    // The data column is a plain int, so −1 stands for an empty MinimumSize here. That is
    // different from a minimum of 0, which would still leave out a shape of size 0.
    QCOMPARE(drawnAtSize(minimum < 0 ? MinimumSize() : MinimumSize(minimum), width, height), drawn);
}

void TestMapView::nearestShape_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("maxDistance");
    QTest::addColumn<int>("layer"); // -1: nothing found
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("distance");

    // Layer 0: a mask 0..100 × 0..70; layer 1: a building 10..30 with a hole 15..25, and a building
    // 50..60; layer 2: a line along y = 80 from x 0 to 40, and a point at (90, 90).
    QTest::newRow("inside a building the building wins over the mask")
        << QPointF(12, 12) << 1.0 << 1 << 0 << 0.0;
    QTest::newRow("in the hole the building is 5 away, the mask 0")
        << QPointF(20, 20) << 1.0 << 0 << 0 << 0.0;
    QTest::newRow("outside every area: the nearest edge") << QPointF(104, 35) << 5.0 << 0 << 0 << 4.0;
    QTest::newRow("the limit itself is within reach") << QPointF(105, 35) << 5.0 << 0 << 0 << 5.0;
    QTest::newRow("beyond the limit nothing") << QPointF(105.1, 35) << 5.0 << -1 << -1 << 0.0;
    QTest::newRow("a line: the nearest segment") << QPointF(20, 83) << 5.0 << 2 << 0 << 3.0;
    QTest::newRow("past the line's end: its end point") << QPointF(43, 84) << 10.0 << 2 << 0 << 5.0;
    QTest::newRow("a point") << QPointF(93, 94) << 10.0 << 2 << 1 << 5.0;
}

void TestMapView::nearestShape()
{
    QFETCH(QPointF, point);
    QFETCH(double, maxDistance);
    QFETCH(int, layer);
    QFETCH(int, shape);
    QFETCH(double, distance);

    std::vector<MapLayer> layers{named(QStringLiteral("Yellow_mask")), named(QStringLiteral("buildings")),
                                 named(QStringLiteral("Railways"))};
    layers[0].addShape(ShapeType::Area, {box(0, 0, 100, 70)});
    // The second ring lies inside the first and makes the hole. Both boxes belong to one shape;
    // added separately they would be two shapes, and the point in the middle would lie inside the
    // second.
    layers[1].addShape(ShapeType::Area, {box(10, 10, 30, 30), box(15, 15, 25, 25)});
    layers[1].addShape(ShapeType::Area, {box(50, 50, 60, 60)});
    layers[2].addShape(ShapeType::Line, {{{0, 80}, {40, 80}}});
    layers[2].addShape(ShapeType::Point, {{{90, 90}}});
    // One index per layer in the same order, as the search gets the two lists side by side. They
    // are built after all shapes have been added, so that each index covers the finished layer.
    std::vector<SpatialIndex> indexes;
    for (const MapLayer& l : layers)
        indexes.emplace_back(l);

    // The namespace is needed: inside this class the plain name means the test slot nearestShape,
    // which hides the function of tl::map. The same goes for streetLabel, houseLabel,
    // calloutGeometry and streetCalloutText below.
    const std::optional<ShapeHit> hit = tl::map::nearestShape(layers, indexes, point, maxDistance);
    QCOMPARE(hit.has_value(), layer >= 0);
    if (!hit)
        return;
    QCOMPARE(hit->layer, layer);
    QCOMPARE(hit->shape, shape);
    QCOMPARE(hit->distance, distance);
}

void TestMapView::nearestShapeAtEqualDistanceTakesTheUpperLayer()
{
    // Two lines 3 units either side of the point, one per layer: the later layer wins either way round.
    for (bool lowerFirst : {true, false}) {
        std::vector<MapLayer> layers{named(QStringLiteral("a")), named(QStringLiteral("b"))};
        // The lines run at y 7 and y 13, so from (10, 10) both are 3 away. Swapping which layer
        // gets which line rules out that the winner is decided by its position on the map.
        layers[lowerFirst ? 0 : 1].addShape(ShapeType::Line, {{{0, 7}, {20, 7}}});
        layers[lowerFirst ? 1 : 0].addShape(ShapeType::Line, {{{0, 13}, {20, 13}}});
        std::vector<SpatialIndex> indexes;
        for (const MapLayer& l : layers)
            indexes.emplace_back(l);
        const std::optional<ShapeHit> hit = tl::map::nearestShape(layers, indexes, QPointF(10, 10), 5);
        QVERIFY(hit);
        QCOMPARE(hit->layer, 1);
        QCOMPARE(hit->distance, 3.0);
    }
    // Within one layer, the later shape.
    std::vector<MapLayer> one{named(QStringLiteral("a"))};
    // The two boxes overlap from 5 to 10, and (7, 7) is inside both, at distance 0 from each. The
    // shape added later is taken, the one that is drawn on top.
    one[0].addShape(ShapeType::Area, {box(0, 0, 10, 10)});
    one[0].addShape(ShapeType::Area, {box(5, 5, 15, 15)});
    std::vector<SpatialIndex> index;
    index.emplace_back(one[0]);
    QCOMPARE(tl::map::nearestShape(one, index, QPointF(7, 7), 1)->shape, 1);
}

void TestMapView::streetLabel_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("tabLabel");
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("topLeft"); // the anchor is (100, 50)
    QTest::addColumn<int>("angle");

    // The rows vary one thing at a time around the anchor (100, 50), from which the text normally
    // starts 1 pixel to the left and 7 up. z has to be greater than 3, and a name that is empty
    // after trimming gives no label. Type and name come out in lower case.
    const QString lenina = QStringLiteral("ЛЕНИНА");
    QTest::newRow("z 3 draws no street name")
        << 3.0 << lenina << QStringLiteral("0") << false << QString() << QPoint() << 0;
    QTest::newRow("just above 3 draws it")
        << 3.001 << lenina << QStringLiteral("0") << true << QStringLiteral("ленина") << QPoint(99, 43) << 0;
    QTest::newRow("a name of spaces draws nothing")
        << 10.0 << QStringLiteral("    ") << QStringLiteral("0") << false << QString() << QPoint() << 0;
    QTest::newRow("trimmed and lower-cased")
        << 10.0 << QStringLiteral("  Проспект МИРА  ") << QString() << true << QStringLiteral("проспект мира")
        << QPoint(99, 43) << 0;
    // 150 capital letters go in and 100 small ones come out, so this row checks the cut and the
    // lower case together.
    QTest::newRow("only the first 100 characters")
        << 10.0 << QString(150, QChar(0x0416)) << QStringLiteral("0") << true << QString(100, QChar(0x0436))
        << QPoint(99, 43) << 0;
    // Angles are given in tenths of a degree, rounded to the nearest: 12.36 becomes 124. Beyond
    // 250 degrees the start moves from 1 pixel left of the anchor to 1 pixel right of it; 250
    // itself still belongs to the left side. An empty rotation or one that is no number counts as
    // 0.
    QTest::newRow("ROTATION 250 starts at x - 1") << 10.0 << lenina << QStringLiteral("250") << true
                                                  << QStringLiteral("ленина") << QPoint(99, 43) << 2500;
    QTest::newRow("ROTATION 250.1 starts at x + 1") << 10.0 << lenina << QStringLiteral("250.1") << true
                                                    << QStringLiteral("ленина") << QPoint(101, 43) << 2501;
    QTest::newRow("a fractional angle is rounded") << 10.0 << lenina << QStringLiteral(" 12.36 ") << true
                                                   << QStringLiteral("ленина") << QPoint(99, 43) << 124;
    QTest::newRow("a negative angle") << 10.0 << lenina << QStringLiteral("-45.5") << true
                                      << QStringLiteral("ленина") << QPoint(99, 43) << -455;
    QTest::newRow("a rotation that is no number reads 0")
        << 10.0 << lenina << QStringLiteral("abc") << true << QStringLiteral("ленина") << QPoint(99, 43) << 0;
}

void TestMapView::streetLabel()
{
    QFETCH(double, z);
    QFETCH(QString, tabLabel);
    QFETCH(QString, rotation);
    QFETCH(bool, drawn);
    QFETCH(QString, text);
    QFETCH(QPoint, topLeft);
    QFETCH(int, angle);
    // The height of 14 is passed in by the caller and must come back unchanged in the label;
    // streetLabel does not look it up by z.
    const std::optional<TextLabel> label = tl::map::streetLabel(z, tabLabel, rotation, QPoint(100, 50), 14);
    QCOMPARE(label.has_value(), drawn);
    if (!label)
        return;
    QCOMPARE(label->text, text);
    QCOMPARE(label->topLeft, topLeft);
    QCOMPARE(int(label->angle), angle);
    QCOMPARE(label->colour, kStreetLabelColour);
    QCOMPARE(int(label->height), 14);
    QCOMPARE(label->weight, 400);
}

void TestMapView::houseLabel_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("colour");

    // Two thresholds, both of which belong to the lower side: z 7 still draws nothing, z 10 is
    // still light grey. The rows without a label carry empty text and colour 0, which the test
    // does not read.
    QTest::newRow("z 7 draws no number") << 7.0 << QStringLiteral("12") << false << QString() << 0u;
    QTest::newRow("just above 7: light grey")
        << 7.001 << QStringLiteral("12") << true << QStringLiteral("12") << uint(kHouseNumberLight);
    QTest::newRow("z 10: light grey")
        << 10.0 << QStringLiteral("12") << true << QStringLiteral("12") << uint(kHouseNumberLight);
    QTest::newRow("above 10: dark grey")
        << 10.001 << QStringLiteral("12") << true << QStringLiteral("12") << uint(kHouseNumberDark);
    // The texts that stand for a missing number are compared as whole texts after trimming: \"0\",
    // \"0 б/\" and \"0  у\" with two spaces. A looser test, such as one for a leading 0, would
    // also drop \"0б\", which is a real number and must be drawn.
    QTest::newRow("\" 0 \" is no number") << 20.0 << QStringLiteral(" 0 ") << false << QString() << 0u;
    QTest::newRow("\"0 б/\" is no number") << 20.0 << QStringLiteral("0 б/") << false << QString() << 0u;
    QTest::newRow("\"0  у\" is no number") << 20.0 << QStringLiteral("0  у") << false << QString() << 0u;
    QTest::newRow("\"0б\" is drawn") << 20.0 << QStringLiteral("0б") << true << QStringLiteral("0б")
                                     << uint(kHouseNumberDark);
    QTest::newRow("trimmed and lower-cased")
        << 20.0 << QStringLiteral("  12А/1 ") << true << QStringLiteral("12а/1") << uint(kHouseNumberDark);
}

void TestMapView::houseLabel()
{
    QFETCH(double, z);
    QFETCH(QString, number);
    QFETCH(bool, drawn);
    QFETCH(QString, text);
    QFETCH(uint, colour);
    const std::optional<TextLabel> label = tl::map::houseLabel(z, number, QPoint(100, 50), 12);
    QCOMPARE(label.has_value(), drawn);
    if (!label)
        return;
    QCOMPARE(label->text, text);
    // Seven pixels left of the anchor (100, 50) and 4 above it, for every text: the start does not
    // depend on how long the number is. House numbers are never turned, so the angle is 0.
    QCOMPARE(label->topLeft, QPoint(93, 46));
    QCOMPARE(label->angle, qint16(0));
    QCOMPARE(uint(label->colour), colour);
    QCOMPARE(int(label->height), 12);
}

void TestMapView::labelFontHasCyrillic_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("weight");
    // Heights taken from the zoom table's label columns, from the smallest, 11, to the largest,
    // 26. addRow builds the row's name from the number, so a failure names the height it happened
    // at.
    for (int h : {11, 12, 13, 14, 17, 19, 26})
        QTest::addRow("cell height %d", h) << h << 400;
    QTest::newRow("the street callout's font") << 14 << 500;
}

void TestMapView::labelFontHasCyrillic()
{
    QFETCH(int, height);
    QFETCH(int, weight);
    const QFont font = labelFont(height, weight);
    // QFontInfo describes the font the system really chose, which may differ from the family asked
    // for. Only that one tells whether Cyrillic street names can be drawn on the machine the test
    // runs on.
    const QFontInfo info(font);
    QVERIFY2(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Cyrillic),
             qPrintable(info.family()));
    const QFontMetrics metrics(font);
    // The writing system is declared for the whole family, so one small Cyrillic letter is also
    // looked up in the font itself, at the size and weight in use.
    QVERIFY(metrics.inFont(QChar(0x0436)));
    // The cell is never taller than asked, and not much smaller.
    QVERIFY2(metrics.height() <= height && metrics.height() >= height - 2,
             qPrintable(QString::number(metrics.height())));
    QVERIFY(font.styleStrategy() & QFont::PreferAntialias);
}

void TestMapView::calloutGeometry_data()
{
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<int>("length");
    QTest::addColumn<QPolygon>("outline");
    QTest::addColumn<QPoint>("textStart");

    // The viewer is 400 pixels wide.
    QTest::newRow("opens right") << QPoint(100, 50) << 10
                                 << QPolygon(
                                        {{103, 53}, {110, 60}, {181, 60}, {181, 77}, {110, 77}, {103, 53}})
                                 << QPoint(116, 62);
    QTest::newRow("one pixel short of the edge still opens right")
        << QPoint(326, 50) << 10
        << QPolygon({{329, 53}, {336, 60}, {407, 60}, {407, 77}, {336, 77}, {329, 53}}) << QPoint(342, 62);
    QTest::newRow("at the edge it opens left")
        << QPoint(327, 50) << 10
        << QPolygon({{324, 53}, {317, 60}, {246, 60}, {246, 77}, {317, 77}, {324, 53}}) << QPoint(253, 62);
}

void TestMapView::calloutGeometry()
{
    QFETCH(QPoint, anchor);
    QFETCH(int, length);
    QFETCH(QPolygon, outline);
    QFETCH(QPoint, textStart);
    // The length is a number of characters, not of pixels: the box is sized at 6 pixels per
    // character and no font is measured. 400 is the width of the viewer, which decides the side
    // the callout opens to.
    const CalloutGeometry g = tl::map::calloutGeometry(anchor, length, 400);
    QCOMPARE(g.outline, outline);
    QCOMPARE(g.textStart, textStart);
}

void TestMapView::streetCalloutText()
{
    StreetMarkerState s;
    // Both parts have spaces around them, to show that each is trimmed before they are joined.
    s.StreetType = QStringLiteral(" ПЕР. ");
    s.StreetName = QStringLiteral("  Лесной ");
    const auto [text, length] = tl::map::streetCalloutText(s);
    // The text begins with a space and has two between type and name, 13 characters in all, while
    // the length counts type, one space and name: 4 + 1 + 6 = 11. The box is sized by the length,
    // so the overlay tests below reckon with 11 and a far border at 6 × 11 + 21 = 87.
    QCOMPARE(text, QStringLiteral(" пер.  лесной"));
    QCOMPARE(length, 4 + 1 + 6);
}

void TestMapView::addressMarkers()
{
    MapViewport v = viewport({200, 200});
    v.setCentre(QPointF(0, 0));
    v.setZoom(1);
    MapOverlay o = overlayWithPictures();
    // The entry at (0, 0) comes first on purpose. It has to be skipped and not end the loop,
    // otherwise the two entries behind it would be missing from the image.
    o.AddressMarkers = {
        {QString(), QString(), 0, 0}, {QString(), QString(), 30, 40}, {QString(), QString(), -50, -20}};
    o.AddressMarkerCount = 3;
    o.AddressMarkersShown = true;
    QImage image = filled({200, 200}, kWhite);
    QVERIFY(paintOverlayOn(image, o, v));
    // (30, 40) is at pixel (130, 60), (-50, -20) at (50, 120): markers from (sx − 6, sy − 20), 22 wide.
    for (const QPoint at : {QPoint(130, 60), QPoint(50, 120)}) {
        // The first two checks are opposite corners of the marker, 21 pixels apart; the three
        // after them lie one pixel outside its left, top and right sides. Together they pin the
        // position and the size, so a shift by a single pixel fails.
        QCOMPARE(rgb(image, at.x() - 6, at.y() - 20), kAddressColour);
        QCOMPARE(rgb(image, at.x() + 15, at.y() + 1), kAddressColour);
        QCOMPARE(rgb(image, at.x() - 7, at.y() - 20), kWhite);
        QCOMPARE(rgb(image, at.x() - 6, at.y() - 21), kWhite);
        QCOMPARE(rgb(image, at.x() + 16, at.y() + 1), kWhite);
    }
    // The entry at (0, 0), the viewer's centre, is not drawn.
    QCOMPARE(rgb(image, 100 - 6, 100 - 20), kWhite);
    QCOMPARE(rgb(image, 100, 100), kWhite);
    // The emblem, 5 pixels from the right and bottom edges.
    QCOMPARE(rgb(image, 105, 159), kEmblemColour);
    QCOMPARE(rgb(image, 194, 194), kEmblemColour);
    QCOMPARE(rgb(image, 104, 159), kWhite);
    QCOMPARE(rgb(image, 195, 195), kWhite);
}

void TestMapView::addressMarkersHiddenOrBeyondTheCount()
{
    MapViewport v = viewport({200, 200});
    v.setCentre(QPointF(0, 0));
    v.setZoom(1);
    MapOverlay o = overlayWithPictures();
    o.AddressMarkers = {{QString(), QString(), 30, 40}, {QString(), QString(), -50, -20}};
    o.AddressMarkerCount = 1;
    o.AddressMarkersShown = true;
    QImage image = filled({200, 200}, kWhite);
    paintOverlayOn(image, o, v);
    // Pixel (124, 40) is the upper left corner of the marker for (30, 40): 130 − 6 and 60 − 20. In
    // the same way (44, 100) belongs to the second entry, which the list holds but the count of 1
    // leaves out.
    QCOMPARE(rgb(image, 124, 40), kAddressColour);
    QCOMPARE(rgb(image, 44, 100), kWhite); // the second entry is beyond the count

    o.AddressMarkersShown = false;
    // Wiped before the second paint. The marker of the first one would otherwise still be there,
    // and the check for white would fail although nothing new was drawn.
    image.fill(QColor::fromRgb(kWhite));
    paintOverlayOn(image, o, v);
    QCOMPARE(rgb(image, 124, 40), kWhite);
}

void TestMapView::streetMarkerAtOriginEndsTheOverlay()
{
    MapViewport v = viewport({200, 200});
    v.setCentre(QPointF(0, 0));
    v.setZoom(1);
    MapOverlay o = overlayWithPictures();
    o.AddressMarkers = {{QString(), QString(), 30, 40}};
    o.AddressMarkerCount = 1;
    o.AddressMarkersShown = true;
    // The values are name, type, x, y and whether it is shown. A shown street marker at (0, 0)
    // stops the overlay at that point: the address markers are already painted, while the marker,
    // its callout and the emblem are left out, and paintOverlay returns false. An address marker
    // at (0, 0) is merely skipped.
    o.StreetMarker = {QStringLiteral("лесной"), QStringLiteral("пер."), 0, 0, true};
    QImage image = filled({200, 200}, kWhite);
    QVERIFY(!paintOverlayOn(image, o, v));
    QCOMPARE(rgb(image, 124, 40), kAddressColour); // the address markers come first
    QCOMPARE(rgb(image, 89, 91), kWhite);          // no street marker at the centre
    QCOMPARE(rgb(image, 111, 122), kWhite);        // no callout
    QCOMPARE(rgb(image, 150, 170), kWhite);        // no emblem

    // A street marker that is not shown does not stop it.
    o.StreetMarker.Shown = false;
    QVERIFY(paintOverlayOn(image, o, v));
    QCOMPARE(rgb(image, 150, 170), kEmblemColour);
}

void TestMapView::streetMarkerCallout_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("callout");

    QTest::newRow("below z 18 with a callout") << 17.9 << true;
    QTest::newRow("at z 18 the marker alone") << 18.0 << false;
}

void TestMapView::streetMarkerCallout()
{
    QFETCH(double, z);
    QFETCH(bool, callout);
    MapViewport v = viewport({300, 200});
    v.setZoom(zoomForZ(z));
    v.setCentre(QPointF(0, 0));
    MapOverlay o = overlayWithPictures();
    // The y must not be 0, since a marker at (0, 0) would end the overlay. Dividing 20 pixels by
    // the zoom puts it 20 pixels above the middle at either z, so the same pixel positions serve
    // for both rows.
    o.StreetMarker = {QStringLiteral("лесной"), QStringLiteral("пер."), 0, float(20 / v.zoom()), true};
    const QPoint at(150, 80); // (0, 20 ÷ zoom) on the screen
    QImage image = filled({300, 200}, kWhite);
    QVERIFY(paintOverlayOn(image, o, v));
    // The marker picture from (sx − 11, sy − 9), 22 × 22.
    QCOMPARE(rgb(image, at.x() - 11, at.y() - 9), kStreetColour);
    QCOMPARE(rgb(image, at.x() + 10, at.y() - 9), kStreetColour);
    QCOMPARE(rgb(image, at.x() - 11, at.y() + 12), kStreetColour);
    QCOMPARE(rgb(image, at.x() - 12, at.y() - 9), kWhite);
    QCOMPARE(rgb(image, at.x() + 11, at.y() - 9), kWhite);
    QCOMPARE(rgb(image, at.x() - 11, at.y() + 13), kWhite);
    // The callout to the right below the anchor: fill, its far border, its top and bottom borders.
    QCOMPARE(rgb(image, at.x() + 12, at.y() + 20), callout ? kStreetCallout.fill : kWhite);
    QCOMPARE(rgb(image, at.x() + 6 * 11 + 21, at.y() + 20), callout ? kStreetCallout.border : kWhite);
    QCOMPARE(rgb(image, at.x() + 40, at.y() + 10), callout ? kStreetCallout.border : kWhite);
    QCOMPARE(rgb(image, at.x() + 40, at.y() + 27), callout ? kStreetCallout.border : kWhite);
    QCOMPARE(rgb(image, at.x() + 40, at.y() + 28), kWhite);
    if (callout) {
        // Some text in its colour within the box, right of the text start.
        int dark = 0;
        // Walks over the inside of the box from the text start (+16, +12) up to the borders and
        // counts pixels close to the text colour. The tolerance takes in strokes softened by
        // antialiasing, and a count above 10 keeps the test independent of the exact letter
        // shapes.
        for (int y = at.y() + 12; y < at.y() + 27; ++y)
            for (int x = at.x() + 16; x < at.x() + 6 * 11 + 21; ++x)
                dark += near(rgb(image, x, y), kStreetCallout.colour, 40);
        QVERIFY(dark > 10);
    }
}

void TestMapView::streetCalloutOpensLeftNearTheRightEdge()
{
    MapViewport v = viewport({300, 200});
    v.setZoom(zoomForZ(10));
    v.setCentre(QPointF(0, 0));
    MapOverlay o = overlayWithPictures();
    // 11 characters: it opens right only while x + 80 < 300.
    o.StreetMarker = {QStringLiteral("лесной"), QStringLiteral("пер."), float(70 / v.zoom()), 0, true};
    // The marker is 70 pixels right of the middle, at 150 + 70 = 220. With 220 + 80 = 300 the
    // condition just fails, so this is the first position at which the callout opens left. Its y
    // is 0 but its x is not, so it does not count as a marker at the origin.
    const QPoint at(220, 100);
    QImage image = filled({300, 200}, kWhite);
    paintOverlayOn(image, o, v);
    // Below the text: the fill, the far border, the bottom border; nothing on the right.
    QCOMPARE(rgb(image, at.x() - 14, at.y() + 26), kStreetCallout.fill);
    // The same 87 pixels as for a callout that opens right, measured to the other side. The two
    // checks at +14 would meet the fill and the bottom border if it had opened right.
    QCOMPARE(rgb(image, at.x() - (6 * 11 + 21), at.y() + 26), kStreetCallout.border);
    QCOMPARE(rgb(image, at.x() - 14, at.y() + 27), kStreetCallout.border);
    QCOMPARE(rgb(image, at.x() + 14, at.y() + 26), kWhite);
    QCOMPARE(rgb(image, at.x() + 14, at.y() + 27), kWhite);
}

void TestMapView::buildingClickThresholds_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<bool>("panMode");
    QTest::addColumn<bool>("repainted");
    QTest::addColumn<QString>("callout");

    // z must be greater than 7. 7.0625 is 113 ÷ 16, which makes the zoom 0.44140625, a number a
    // double holds exactly. The callout is put together from type, name, a hyphen and the trimmed
    // number, and unlike the labels on the map it keeps its capitals.
    QTest::newRow("z 7 does nothing") << 7.0 << true << false << QString();
    QTest::newRow("just above 7 shows the callout")
        << 7.0625 << true << true << QStringLiteral("ул. Ленина-12А");
    QTest::newRow("at street scale") << 30.0 << true << true << QStringLiteral("ул. Ленина-12А");
    QTest::newRow("rectangle-zoom mode never") << 30.0 << false << false << QString();
}

void TestMapView::buildingClickThresholds()
{
    QFETCH(double, z);
    QFETCH(bool, panMode);
    QFETCH(bool, repainted);
    QFETCH(QString, callout);
    // With the mask, because only the wider map lets the zoom go down to z 7.
    MapViewer viewer(clickMap(true));
    setUpClick(viewer, z);
    // Checks the setup, not the click: had the zoom floor raised z, the row would test another
    // scale than the one it names.
    QCOMPARE(viewer.viewport().z(), z);
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    const BuildingClick click = viewer.clickBuilding(p, QPoint(200, 150), panMode, MapOverlay());
    QCOMPARE(click.repainted, repainted);
    QCOMPARE(click.callout, callout);
    QCOMPARE(click.shape, repainted ? 0 : -1);
    // Ends the painting before the pixels are read. It also stands ahead of the early return, so
    // both kinds of rows read a finished image.
    p.end();
    if (!repainted) {
        // The mask covers this corner of the viewer at z 7 and z 30, so any repaint would have
        // drawn over it.
        QCOMPARE(rgb(image, 10, 10), kWhite); // nothing was painted
        return;
    }
    // The callout opens right of the click point, below it.
    QCOMPARE(rgb(image, 200 + 12, 150 + 20), kBuildingCallout.fill);
    QCOMPARE(rgb(image, 200 + 30, 150 + 27), kBuildingCallout.border);
}

void TestMapView::buildingClickWithinFivePixels_data()
{
    QTest::addColumn<double>("pixels"); // right of the building's right edge
    QTest::addColumn<bool>("found");

    QTest::newRow("inside") << -3.0 << true;
    QTest::newRow("4.9 pixels off") << 4.9 << true;
    QTest::newRow("5 pixels off") << 5.0 << true;
    QTest::newRow("5.1 pixels off") << 5.1 << false;
}

void TestMapView::buildingClickWithinFivePixels()
{
    QFETCH(double, pixels);
    QFETCH(bool, found);
    // Without the mask the buildings are the only areas; at zoom 2 the right edge (x 20) is at pixel 220.
    MapViewer viewer(clickMap(false));
    setUpClick(viewer, 32);
    QCOMPARE(viewer.viewport().zoom(), 2.0);
    // Taken as a QPointF, so that tenths of a pixel survive; with whole pixels 4.9 and 5.1 would
    // both become 5.
    const QPointF at = viewer.viewport().toMap(QPointF(220 + pixels, 150));
    // The reach is 5 pixels on the screen at any scale, so it is divided by the zoom to get map
    // units: 5 ÷ 2 = 2.5 here. 5.1 pixels are 2.55 units and out of reach, while exactly 5 is
    // still within. The road, 30 units below the click, is too far away to be found instead.
    const std::optional<ShapeHit> hit =
        viewer.nearestShape(at, kBuildingClickPixels / viewer.viewport().zoom());
    QCOMPARE(hit.has_value() && hit->layer == viewer.layerIndex(u"buildings"), found);
}

void TestMapView::farClicksMissEveryBuilding_data()
{
    QTest::addColumn<QPointF>("pixel");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Positions no real mouse gives. They must end as an ordinary miss: not as a number outside
    // int range, and not as a NaN that slips through the distance comparisons. The last row has
    // only x out of range, 3e9 against an int maximum of 2147483647, and y in the middle of the
    // viewer.
    QTest::newRow("1e300, 1e300") << QPointF(1e300, 1e300);
    QTest::newRow("-1e300, 1e300") << QPointF(-1e300, 1e300);
    QTest::newRow("infinity") << QPointF(inf, -inf);
    QTest::newRow("NaN") << QPointF(nan, nan);
    QTest::newRow("beyond int range") << QPointF(3e9, 150);
}

void TestMapView::farClicksMissEveryBuilding()
{
    QFETCH(QPointF, pixel);
    // Without the mask, so there is no area around the buildings that a far point could be said to
    // lie in.
    MapViewer viewer(clickMap(false));
    setUpClick(viewer, 30);
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    const BuildingClick click = viewer.clickBuilding(p, pixel, true, MapOverlay());
    QVERIFY(!click.repainted);
    QCOMPARE(click.shape, -1);
    // The same viewer still finds the building under a real click.
    QCOMPARE(viewer.clickBuilding(p, QPointF(200, 150), true, MapOverlay()).shape, 0);
}

void TestMapView::buildingClickOutsideBuildings()
{
    MapViewer viewer(clickMap(true));
    setUpClick(viewer, 30);
    // Left unfilled, since this test reads only what the clicks return and the viewer's style, not
    // a pixel.
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // On the mask, away from every building: the nearest shape is not a building.
    QCOMPARE(viewer.clickBuilding(p, QPoint(200, 50), true, MapOverlay()).repainted, false);
    // On the building numbered " 0 ": the map is repainted, but no callout, and no highlight.
    const QPoint zero = viewer.viewport().toScreen(QPointF(50, 10)).toPoint();
    const BuildingClick click = viewer.clickBuilding(p, zero, true, MapOverlay());
    // repainted and an empty callout together are a valid result: a building was hit, shape 1, but
    // has no number to show. Its style must stay the normal one, because the highlight belongs to
    // the callout.
    QVERIFY(click.repainted);
    QCOMPARE(click.shape, 1);
    QVERIFY(click.callout.isEmpty());
    QCOMPARE(viewer.style(viewer.layerIndex(u"buildings")).area.fill, QColor(0xEA8C24));
    // "0б" is a number.
    const QPoint ob = viewer.viewport().toScreen(QPointF(-50, 10)).toPoint();
    QCOMPARE(viewer.clickBuilding(p, ob, true, MapOverlay()).callout, QStringLiteral("пер. Лесной-0б"));
}

void TestMapView::buildingClickHighlightStays()
{
    MapViewer viewer(clickMap(true));
    setUpClick(viewer, 30);
    viewer.setAntialiasing(false); // so that the one-pixel outline lies on whole pixels
    const int buildings = viewer.layerIndex(u"buildings");
    // z 30 lies in the row 27 to 33, so the buildings are drawn at 85 of 100. This is the
    // precondition for the checks below: the clicked building shows the pure highlight colour
    // although its layer is not opaque.
    QCOMPARE(viewer.opacity(buildings), 85);
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    viewer.clickBuilding(p, QPoint(200, 150), true, MapOverlay());
    p.end();
    // The clicked building is drawn opaque in the highlight colour at once (its outline too); the
    // others keep the colours of the paint before the click until the next paint.
    const QPoint inside = viewer.viewport().toScreen(QPointF(3, 17)).toPoint();
    const QPoint other = viewer.viewport().toScreen(QPointF(-57, 17)).toPoint();
    QCOMPARE(rgb(image, inside.x(), inside.y()), kHighlightFill);
    const QPoint edge = viewer.viewport().toScreen(QPointF(0, 17)).toPoint();
    QCOMPARE(rgb(image, edge.x(), edge.y()), kHighlightOutline);
    QVERIFY(rgb(image, other.x(), other.y()) != kHighlightFill);
    // Only close to 0xEA8C24, since at opacity 85 what lies beneath the building shines through.
    QVERIFY(near(rgb(image, other.x(), other.y()), 0xEA8C24, 30));

    // The highlight is kept in the style of the whole layer, not with the one shape. That is why
    // the paints below show the unclicked building in it as well.
    QCOMPARE(viewer.style(buildings).area.fill, QColor(kHighlightFill));
    QCOMPARE(viewer.style(buildings).area.outline.colour, QColor(kHighlightOutline));
    // Every later paint draws all buildings in the highlight colours.
    viewer.setOpacity(buildings, 100);
    QPainter again(&image);
    viewer.quickRepaint(again, MapOverlay());
    again.end();
    QCOMPARE(rgb(image, other.x(), other.y()), kHighlightFill);
    viewer.viewport().zoomIn();
    // Set once more because zoomIn applies the zoom table, which puts the buildings back to 85.
    viewer.setOpacity(buildings, 100);
    image.fill(Qt::white);
    QPainter later(&image);
    viewer.paint(later, MapOverlay());
    later.end();
    // Worked out again, as the zoom has doubled to 3.75 pixels per unit and the same map point is
    // now at another pixel.
    const QPoint insideLater = viewer.viewport().toScreen(QPointF(3, 17)).toPoint();
    QCOMPARE(rgb(image, insideLater.x(), insideLater.y()), kHighlightFill);
}

void TestMapView::buildingClickWithStreetMarkerAtOrigin()
{
    MapViewer viewer(clickMap(true));
    setUpClick(viewer, 30);
    MapOverlay o = overlayWithPictures();
    o.StreetMarker = {QStringLiteral("лесной"), QStringLiteral("пер."), 0, 0, true};
    QImage image(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const BuildingClick click = viewer.clickBuilding(p, QPoint(200, 150), true, o);
    p.end();
    // The map was repainted, but the overlay is drawn before the building's callout and returns
    // false here, so the click stops there: no callout on the image and none in the result. The
    // same click without the marker gives \"ул. Ленина-12А\".
    QVERIFY(click.repainted);
    QVERIFY(click.callout.isEmpty());
    QVERIFY(rgb(image, 212, 170) != kBuildingCallout.fill);
}

void TestMapView::buildingClickKeepsTheStreetNames()
{
    std::vector<MapLayer> layers = clickMap(true);
    MapLayer streets = named(QStringLiteral("Street_Names"));
    streets.setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
    // Left of the buildings and above the callout, at pixel (12.5, 56).
    streets.addShape(ShapeType::Point, {{{-90, 60}}}, {QStringLiteral("Улица Мира"), QStringLiteral("0")});
    // Put between the mask and the roads, which moves the buildings from index 2 to 3. The click
    // must find its layer by name for this to work, and the buildings stay the uppermost layer.
    layers.insert(layers.begin() + 1, std::move(streets));
    MapViewer viewer(std::move(layers));
    setUpClick(viewer, 30);
    QImage before(viewer.viewport().size(), QImage::Format_ARGB32_Premultiplied);
    QPainter full(&before);
    viewer.paint(full, MapOverlay());
    full.end();
    const QRect name(5, 40, 120, 28);
    // frame() holds the drawn map without its labels. Pixels in which the finished image differs
    // from it within this rectangle must therefore belong to the street name.
    const QImage withoutLabels = viewer.frame().copy(name);
    int text = 0;
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x)
            text += before.copy(name).pixel(x, y) != withoutLabels.pixel(x, y);
    QVERIFY2(text > 20, "the street name is on the map before the click");

    // QImage shares its data until one copy is written to. Painting on \"after\" detaches it, so
    // \"before\" keeps the state ahead of the click for the comparison.
    QImage after = before;
    QPainter p(&after);
    const BuildingClick click = viewer.clickBuilding(p, QPoint(200, 150), true, MapOverlay());
    p.end();
    QCOMPARE(click.callout, QStringLiteral("ул. Ленина-12А"));
    // Compared pixel by pixel: the click repaints the map, and the street name must come back at
    // the same place and look, neither missing nor drawn twice over itself, which would darken its
    // soft edges.
    QCOMPARE(after.copy(name), before.copy(name));
    // The clicked building's number is drawn over its highlight: dark grey pixels inside it.
    int dark = 0;
    // The building covers about the pixels 181 to 219 across and 131 to 169 down. The search stops
    // at y 159, above the callout's box, which starts 10 pixels below the click.
    for (int y = 140; y < 160; ++y)
        for (int x = 190; x < 215; ++x)
            dark += qRed(rgb(after, x, y)) < 0x80;
    QVERIFY(dark > 5);
}

void TestMapView::labelBoxesKeepApart_data()
{
    // The first label's cell, then the second's: top-left corner, size and angle in tenths of a degree.
    QTest::addColumn<QRectF>("first");
    QTest::addColumn<int>("firstAngle");
    QTest::addColumn<QRectF>("second");
    QTest::addColumn<int>("secondAngle");
    QTest::addColumn<bool>("overlap");

    // A label 100 long and 10 high, turned about its top-left corner in several rows; positive
    // angles go counterclockwise. At 900 it covers x 0 to 10 and y −100 to 0, so a box starting at
    // x 12 is free and one at x 5 is not.
    const QRectF name(0, 0, 100, 10);
    QTest::newRow("side by side") << QRectF(0, 0, 20, 10) << 0 << QRectF(25, 0, 20, 10) << 0 << false;
    // A shared edge is no overlap, so labels may stand directly against each other.
    QTest::newRow("edges touching") << QRectF(0, 0, 20, 10) << 0 << QRectF(20, 0, 20, 10) << 0 << false;
    QTest::newRow("one pixel into it") << QRectF(0, 0, 20, 10) << 0 << QRectF(19, 9, 20, 10) << 0 << true;
    // Turned 45 degrees up to the right, the name's cell spans x 0..78 and y −71..7 but fills only a
    // band along its diagonal.
    QTest::newRow("in the empty corner of a turned name's bounds")
        << name << 450 << QRectF(60, -5, 15, 10) << 0 << false;
    QTest::newRow("on a turned name") << name << 450 << QRectF(30, -30, 15, 10) << 0 << true;
    QTest::newRow("two turned names crossing") << name << 450 << QRectF(0, -70, 100, 10) << -450 << true;
    // Moved 20 down at 45 degrees, the second band is 20 × 0.707 = 14 away from the first, more
    // than the height of 10. Their upright bounding boxes overlap widely, so a test of bounds
    // alone would wrongly refuse it.
    QTest::newRow("two turned names side by side")
        << name << 450 << QRectF(0, 20, 100, 10) << 450 << false;
    QTest::newRow("beside a name turned upright") << name << 900 << QRectF(12, -50, 20, 10) << 0 << false;
    QTest::newRow("on a name turned upright") << name << 900 << QRectF(5, -50, 20, 10) << 0 << true;
    // Guards the placer's search by cells: the two corners are 280 pixels apart, so the long label
    // has to be found from each cell it covers, not only from the one it starts in. The rows
    // beyond the frame ask the same for labels outside the 400 × 300 area.
    QTest::newRow("at the far end of a long name across many cells")
        << QRectF(0, 0, 300, 10) << 0 << QRectF(280, 2, 10, 10) << 0 << true;
    QTest::newRow("both far beyond the frame")
        << QRectF(1e6, 1e6, 30, 10) << 0 << QRectF(1e6 + 5, 1e6 + 5, 10, 10) << 0 << true;
    QTest::newRow("one far beyond the frame")
        << QRectF(1e6, 1e6, 30, 10) << 0 << QRectF(390, 290, 10, 10) << 0 << false;
}

void TestMapView::labelBoxesKeepApart()
{
    QFETCH(QRectF, first);
    QFETCH(int, firstAngle);
    QFETCH(QRectF, second);
    QFETCH(int, secondAngle);
    QFETCH(bool, overlap);
    const LabelBox a = LabelBox::of(first.topLeft(), first.size(), qint16(firstAngle));
    const LabelBox b = LabelBox::of(second.topLeft(), second.size(), qint16(secondAngle));
    // Asked both ways, as the answer must not depend on which label is tried first.
    QCOMPARE(a.overlaps(b), overlap);
    QCOMPARE(b.overlaps(a), overlap);
    // The placer keeps the first and takes the second only when it finds room.
    LabelPlacer placer;
    placer.reset(QSize(400, 300));
    QVERIFY(placer.place(a));
    // place() both answers and acts: it stores the box when there is room and returns true, or
    // returns false and stores nothing. The count below confirms that a refused label does not
    // take up room for later ones.
    QCOMPARE(placer.place(b), !overlap);
    QCOMPARE(placer.placed().size(), overlap ? size_t(1) : size_t(2));
    // A new frame forgets them.
    placer.reset(QSize(400, 300));
    // The second label is accepted in every row now, also where the first had kept it out. Without
    // the reset the labels of one paint would push away those of the next.
    QVERIFY(placer.place(b));
}

// Supplies main() with the application object, which the fonts and font metrics of these tests
// need. The moc file is included below it because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
