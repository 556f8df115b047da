// The city map page as the user drives it: the street list, its rows and its search toggle, the toolbar
// and the credit line at the narrowest card pane, the firm card's markers, a click on a building, the
// mode cursors read from cursor files, the map driven by keyboard and its focus frame.
#include "Controls.h"
#include "Fixture.h"
#include "PopupRows.h"
#include "Typing.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "map/FrameRenderer.h"
#include "map/MapLayer.h"
#include "map/MapViewer.h"
#include "map/io/CursorFile.h"
#include "ui/Contrast.h"
#include "ui/pages/MapPage.h"

#include <QApplication>
#include <QBuffer>
#include <QScreen>
#include <QWindow>
#include <QComboBox>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl;
using namespace tl::ui;

namespace {

// A small town: the built-up area and one building, "ул. Ленина-5", a 40 × 40 square at (1000, 1000).
std::unique_ptr<map::MapViewer> town()
{
    map::MapLayer mask;
    mask.name = QStringLiteral("Yellow_mask");
    mask.addShape(map::ShapeType::Area, {{{0, 0}, {0, 2000}, {2000, 2000}, {2000, 0}}});
    map::MapLayer buildings;
    buildings.name = QStringLiteral("buildings");
    buildings.setFields(
        {QStringLiteral("Number"), QStringLiteral("TypeStreet"), QStringLiteral("NameStreet")});
    buildings.addShape(map::ShapeType::Area, {{{980, 980}, {980, 1020}, {1020, 1020}, {1020, 980}}},
                       {QStringLiteral("5"), QStringLiteral("ул."), QStringLiteral("Ленина")});
    std::vector<map::MapLayer> layers;
    layers.push_back(std::move(mask));
    layers.push_back(std::move(buildings));
    return std::make_unique<map::MapViewer>(std::move(layers));
}

} // namespace

class TestMapPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_data;
    std::unique_ptr<MapPage> m_page;

    QComboBox* streetList() const { return test::control<QComboBox>(m_page.get(), "Streets_Combo"); }
    QToolButton* searchButton() const
    {
        return test::control<QToolButton>(m_page.get(), "Search_On_Map_Button");
    }
    GisView* mapView() const { return test::control<GisView>(m_page.get(), "GIS"); }

    void choose(const QString& street)
    {
        const int index = streetList()->findText(street);
        QVERIFY(index >= 0);
        streetList()->setCurrentIndex(index);
        m_page->Streets_ComboSelect(index);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("Data.dat"));
        QStringList sql = test::firmTables() + test::cardTables();
        sql << QStringLiteral(
                   "INSERT INTO STREET VALUES (1, 'Лесной пер.'), (2, 'ул. Ленина'), (3, 'Морская'), "
                   "(4, 'Приезжая')")
            << QStringLiteral(
                   "INSERT INTO ADDRESS VALUES (1, 1, 1, 4, '', '', '', 1), (2, 1, 2, 5, '', '', '', 1), "
                   "(3, 1, 3, 7, '', '', '', 1), (4, 2, 4, 1, '', '', '', 2)")
            << QStringLiteral("INSERT INTO MAP_STREET_NAMES VALUES (1, 'лесной пер.', 1500, 500), (2, "
                              "'ленина', 900, 900)");
        QVERIFY(test::writeDatabase(path, sql));
        m_data = std::make_unique<Database>(path, Database::Access::ReadOnly);

        // A cursor file: an icon file whose type says cursor and whose entry holds the hot spot.
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "ico").write(picture));
        QByteArray cur = buffer.data();
        cur[2] = 2;
        cur[10] = 7;
        cur[11] = 0;
        cur[12] = 9;
        cur[13] = 0;
        QDir(m_dir.path()).mkdir(QStringLiteral("Cursors"));
        QFile file(m_dir.filePath(QStringLiteral("Cursors/zoom.cur")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cur);
    }

    void init()
    {
        m_page = std::make_unique<MapPage>();
        m_page->resize(600, 500);
        m_page->setStreets(m_data.get(), mapStreetItems(*m_data));
        m_page->setUp(town(), ProgramFolder(m_dir.path()));
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    void cleanup() { m_page.reset(); }

    // An empty first entry, then the own city's streets by the name shown (without "ул." and the blank it
    // leaves), the id as value; typing a street's name finds it.
    void streetListHoldsTheOwnCity()
    {
        QStringList items;
        for (int i = 0; i < streetList()->count(); ++i)
            items << streetList()->itemText(i) + QLatin1Char('=') +
                         streetList()->itemData(i).toString();
        QCOMPARE(items, QStringList({QStringLiteral("=0"), QStringLiteral("Ленина=2"),
                                     QStringLiteral("Лесной пер.=1"), QStringLiteral("Морская=3")}));
        QVERIFY(!searchButton()->isEnabled());

        test::typeText(streetList(), QStringLiteral("Лен"));
        QCOMPARE(streetList()->currentText(), QStringLiteral("Ленина"));
        QVERIFY(searchButton()->isEnabled());
    }

    // Search, cancel, and a new street choice that removes the marker and returns the button.
    void streetSearchToggle()
    {
        const map::StreetMarkerState& marker = mapView()->overlay.StreetMarker;
        choose(QStringLiteral("Лесной пер."));
        QVERIFY(searchButton()->isEnabled());
        m_page->RzBitBtn1Click();
        QVERIFY(marker.Shown);
        QCOMPARE(marker.StreetName, QStringLiteral("лесной"));
        QCOMPARE(marker.StreetType, QStringLiteral("пер."));
        QCOMPARE(QPointF(marker.X, marker.Y), QPointF(1500, 500));
        QVERIFY(m_page->searchCancelState());
        QCOMPARE(searchButton()->toolTip(), QStringLiteral("Отменить поиск улицы"));

        m_page->RzBitBtn1Click();
        QVERIFY(!marker.Shown);
        QVERIFY(marker.StreetName.isEmpty());
        QCOMPARE(searchButton()->toolTip(), QStringLiteral("Поиск улицы на карте"));

        // Enter in the list runs the toggle; choosing another street removes the marker at once.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(streetList(), &enter);
        QVERIFY(marker.Shown);
        choose(QStringLiteral("Ленина"));
        QVERIFY(!marker.Shown);
        QVERIFY(!m_page->searchCancelState());
        m_page->RzBitBtn1Click();
        QCOMPARE(QPointF(marker.X, marker.Y), QPointF(900, 900));

        // A street without a label point: no marker, the button stays in its cancel state.
        choose(QStringLiteral("Морская"));
        m_page->RzBitBtn1Click();
        QVERIFY(!marker.Shown);
        QVERIFY(m_page->searchCancelState());
        // The empty entry disables the button.
        streetList()->setCurrentIndex(0);
        m_page->Streets_ComboSelect(0);
        QVERIFY(!searchButton()->isEnabled());
    }

    // The list drops down under the box with 11 rows, not over the screen's height.
    void streetListShowsElevenRows()
    {
        std::vector<StreetItem> streets;
        for (int i = 1; i <= 60; ++i)
            streets.push_back({QStringLiteral("Улица %1").arg(i), i});
        m_page->setStreets(m_data.get(), streets);
        QCOMPARE(test::rowsShownInPopup(streetList()), 11);
    }

    // At the narrowest card pane the toolbar's controls stand side by side within it and the street list
    // takes what is left; the credit line is cut at its end, with the whole text as its tool tip.
    void toolbarAndCreditLineFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("creditCut");

        QTest::newRow("narrowest card pane") << 300 << true;
        QTest::newRow("wide card pane") << 900 << false;
    }
    void toolbarAndCreditLineFit()
    {
        QFETCH(int, width);
        QFETCH(bool, creditCut);
        QWidget pane; // the card pane gives the page its width, whatever the page would ask for
        auto* page = new MapPage(&pane);
        std::vector<StreetItem> streets{{QStringLiteral("Проспект Сорокалетия Освобождения Города"), 1}};
        page->setStreets(m_data.get(), streets);
        pane.resize(width, 400);
        page->setGeometry(0, 0, width, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        int right = -1;
        for (const char* name : {"btnFullExtent", "btnMoveMap", "btnZoom", "btnZoomIn", "btnZoomOut",
                                 "Streets_Combo", "Search_On_Map_Button"}) {
            QWidget* w = test::control<QWidget>(page, name);
            QVERIFY2(w->geometry().left() > right, qPrintable(w->objectName() + QStringLiteral(" overlaps")));
            right = w->geometry().right();
        }
        QVERIFY(right < test::control<QWidget>(page, "Map_Toolbar_Panel")->width());
        QVERIFY(test::control<QComboBox>(page, "Streets_Combo")->width() >= 50);

        const QString credit =
            QStringLiteral("Картографическая основа: городской отдел архитектуры и градостроительства");
        QLabel* geo = test::control<QLabel>(page, "Label_Geo");
        QCOMPARE(geo->toolTip(), credit);
        QVERIFY(geo->fontMetrics().horizontalAdvance(geo->text()) <= geo->contentsRect().width());
        QCOMPARE(geo->text() != credit, creditCut);
        if (creditCut) {
            QVERIFY(geo->text().endsWith(QChar(0x2026)));
            QVERIFY(credit.startsWith(geo->text().chopped(1)));
        }
    }

    // The firm card's entries become the overlay's markers.
    void cardMarkersReachTheOverlay()
    {
        const std::vector<MapEntry> markers{{QStringLiteral("ленина"), QStringLiteral("5"), 1000, 1000},
                                            {QStringLiteral("морская"), QStringLiteral("7"), 0, 0}};
        m_page->markersChanged(markers, true, true);
        const map::MapOverlay& o = mapView()->overlay;
        QCOMPARE(o.AddressMarkerCount, quint8(2));
        QVERIFY(o.AddressMarkersShown);
        QCOMPARE(o.AddressMarkers[0].X, 1000.f);
    }

    // At street scale a click on the building shows its address; in rectangle-zoom mode nothing.
    void clickOnABuilding()
    {
        GisView* gis = mapView();
        map::MapViewport& view = gis->viewer()->viewport();
        view.setCentre(QPointF(1000, 1000));
        view.setZoom(1); // z = 15 at 96 dots per inch
        gis->fullRepaint();
        QSignalSpy clicked(gis, &GisView::buildingClicked);
        const QPoint centre = view.toScreen(QPointF(1000, 1000)).toPoint();
        m_page->btnZoomClick();
        QTest::mouseClick(gis, Qt::LeftButton, {}, centre);
        QCOMPARE(clicked.count(), 0);
        m_page->btnMoveMapClick();
        QTest::mouseClick(gis, Qt::LeftButton, {}, centre);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("ул. Ленина-5"));

        // Enter on the map clicks its centre, as the mouse did.
        QTest::keyClick(gis, Qt::Key_Return);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(1).at(0).toString(), QStringLiteral("ул. Ленина-5"));
        QTest::keyClick(gis, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicked.count(), 3);
    }

    // Each key's effect on the view, from a view off the town's centre at zoom 0.5: a pan moves the
    // centre by an eighth of the view the way the arrow points; a zoom doubles or halves about the centre;
    // Home fits the town.
    void mapMovesByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPointF>("eighths"); // the centre's move in eighths of the view's width, height
        QTest::addColumn<double>("zoomFactor"); // 0: the full extent
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("right shows the east") << int(Qt::Key_Right) << none << QPointF(1, 0) << 1.0;
        QTest::newRow("left shows the west") << int(Qt::Key_Left) << none << QPointF(-1, 0) << 1.0;
        QTest::newRow("up shows the north") << int(Qt::Key_Up) << none << QPointF(0, 1) << 1.0;
        QTest::newRow("down shows the south") << int(Qt::Key_Down) << none << QPointF(0, -1) << 1.0;
        QTest::newRow("keypad arrow") << int(Qt::Key_Left) << keypad << QPointF(-1, 0) << 1.0;
        QTest::newRow("plus zooms in") << int(Qt::Key_Plus) << none << QPointF() << 2.0;
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << keypad << QPointF() << 2.0;
        QTest::newRow("ctrl plus") << int(Qt::Key_Plus) << ctrl << QPointF() << 2.0;
        QTest::newRow("ctrl equals, plus without shift") << int(Qt::Key_Equal) << ctrl << QPointF() << 2.0;
        QTest::newRow("minus zooms out") << int(Qt::Key_Minus) << none << QPointF() << 0.5;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << QPointF() << 0.5;
        QTest::newRow("ctrl minus") << int(Qt::Key_Minus) << ctrl << QPointF() << 0.5;
        QTest::newRow("home fits the town") << int(Qt::Key_Home) << none << QPointF() << 0.0;
        QTest::newRow("equals alone is no zoom") << int(Qt::Key_Equal) << none << QPointF() << 1.0;
        QTest::newRow("alt arrow is not the map's") << int(Qt::Key_Right) << int(Qt::AltModifier) << QPointF()
                                                    << 1.0;
    }
    void mapMovesByKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPointF, eighths);
        QFETCH(double, zoomFactor);
        GisView* gis = mapView();
        map::MapViewport& view = gis->viewer()->viewport();
        const QPointF start(800, 1200);
        view.setCentre(start);
        view.setZoom(0.5);
        gis->fullRepaint();

        QTest::keyClick(gis, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (zoomFactor == 0) {
            QCOMPARE(view.zoom(), view.fullExtentZoom());
            QCOMPARE(view.centre(), QPointF(1000, 1000));
            return;
        }
        QCOMPARE(view.zoom(), 0.5 * zoomFactor);
        const QPointF moved(eighths.x() * gis->width() / 8 / 0.5, eighths.y() * gis->height() / 8 / 0.5);
        QCOMPARE(view.centre(), start + moved);
    }

    // With the keyboard focus the map is framed in a colour that stands out from the map; without it the
    // map's own picture reaches the edge.
    void focusFrameShowsTheKeyboardFocus()
    {
        GisView* gis = mapView();
        gis->viewer()->viewport().showFullExtent();
        gis->fullRepaint();
        // Pixels of the picture, which has the screen's device pixels.
        const auto pixel = [gis](const QImage& image, int x) {
            return image.pixelColor((QPointF(x, gis->height() / 2.0) * image.devicePixelRatio()).toPoint());
        };
        const QColor background(map::kMapBackground);
        QCOMPARE(pixel(gis->grab().toImage(), 0), background);

        QApplication::setActiveWindow(m_page.get());
        gis->setFocus(Qt::TabFocusReason);
        QVERIFY(gis->hasFocus());
        const QImage framed = gis->grab().toImage();
        for (int x : {0, 1, gis->width() - 1})
            QVERIFY2(ui::contrastRatio(pixel(framed, x), background) >= ui::kFrameContrast,
                     qPrintable(QString::number(x)));
        QCOMPARE(pixel(framed, 2), background);

        gis->clearFocus();
        QCOMPARE(pixel(gis->grab().toImage(), 0), background);
    }

    // The zoom cursor comes from its file with the hot spot it names; the missing move cursor leaves the
    // arrow; a file that is no cursor is refused.
    void modeCursorsFromFiles()
    {
        const std::optional<QCursor> zoom =
            tl::map::loadCursorFile(m_dir.filePath(QStringLiteral("Cursors/zoom.cur")));
        QVERIFY(zoom);
        QCOMPARE(zoom->hotSpot(), QPoint(7, 9));
        QVERIFY(!tl::map::loadCursorFile(m_dir.filePath(QStringLiteral("Cursors/move.cur"))));
        QVERIFY(!tl::map::loadCursorFile(m_dir.filePath(QStringLiteral("Data.dat"))));
        QCOMPARE(mapView()->cursor().shape(), Qt::ArrowCursor); // pan mode, no move cursor
        m_page->btnZoomClick();
        QCOMPARE(mapView()->cursor().hotSpot(), QPoint(7, 9));
    }

    void imageFollowsTheScreensPixelRatio()
    {
        // The window moved to a screen of another device pixel ratio (100 % and 200 %): the map is
        // painted again with that many pixels each way, its view still in logical pixels.
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        GisView* gis = mapView();
        QScreen* from = m_page->windowHandle()->screen();
        QScreen* to = from == screens[0] ? screens[1] : screens[0];
        QCOMPARE(std::max(from->devicePixelRatio(), to->devicePixelRatio()), 2.0);
        QCOMPARE(std::min(from->devicePixelRatio(), to->devicePixelRatio()), 1.0);
        QTRY_COMPARE(gis->image().devicePixelRatio(), from->devicePixelRatio());
        QCOMPARE(gis->image().size(), gis->size() * from->devicePixelRatio());
        const double zoom = gis->viewer()->viewport().zoom();

        for (QScreen* screen : {to, from}) {
            m_page->windowHandle()->setScreen(screen);
            m_page->move(screen->geometry().topLeft() + QPoint(10, 10));
            QTRY_COMPARE(gis->image().devicePixelRatio(), screen->devicePixelRatio());
            QCOMPARE(gis->image().size(), gis->size() * screen->devicePixelRatio());
            QCOMPARE(gis->viewer()->devicePixelRatio(), screen->devicePixelRatio());
            QCOMPARE(gis->viewer()->viewport().size(), gis->size());
            QCOMPARE(gis->viewer()->viewport().zoom(), zoom);
        }
    }
};

// Two screens side by side on the offscreen platform, the second scaled to a device pixel ratio of 2.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "normal", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
        {"name": "dense", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");
    QApplication app(argc, argv);
    TestMapPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mappage.moc"
