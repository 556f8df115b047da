// Benchmark of the map viewer at 1920 × 1080 pixels, 96 dots per inch: building the spatial indexes,
// full repaints (layers and labels, with the count of labels placed) at the full extent and at z ≈ 3, 8,
// 15 and 30 over the city centre, the quick repaint, the nearest-shape lookup, and a pan frame drawn from
// the cached picture.
//   bench_map [--folder DIR] [--runs N] [--buildings N] [--threads N] [--aliased] [--scale F]
//             [--only LAYER,...] [--z Z,...] [--save DIR] [--opacity PERCENT] [--any-size]
// --scale paints at that device pixel ratio (2 for a 200 % screen): the view stays 1920 × 1080 logical
// pixels, the pictures have F times the pixels each way.
// labelsCpuMs is the labels' processor time on their one thread, steadier than labelsMs on a busy machine.
// memoryMb is what the map holds: the heap in use (glibc's count with its mapped blocks, free of what
// it keeps back) and the resident memory, before the layers are read, with the layers, with the viewer set up
// and after the paints.
// --save writes the layers' picture of each scale to DIR (frame-full-extent.png, frame-z4.png, …), so
// that pictures drawn before and after a change of the renderer can be compared pixel by pixel.
// --opacity paints every layer at that opacity whatever the scale, and --any-size draws shapes however
// small: with both, a layer is drawn whole at every scale, as another renderer given the same shapes
// would draw it (bench/mapnik-compare.sh). Each scale's visibleRect (left, bottom, right, top in map
// units) is the part of the map painted.
// Without --folder it paints a city made in memory (200,000 buildings by default). Prints one JSON
// document with the figures in milliseconds (median and maximum over the runs).
#include "BenchStats.h"
#include "core/ProcessFigures.h"
#include "core/ProgramFolder.h"
#include "map/io/CityMap.h"
#include "map/MapViewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <ctime>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tl::map;

using tl::bench::msSince;
using tl::bench::stats;

namespace {

// The calling thread's processor time in milliseconds: what the labels, painted on one thread, cost
// apart from the time a busy machine keeps it waiting.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The heap in use and the resident memory, in megabytes to the tenth.
QJsonObject memoryFigures()
{
    const auto mb = [](double bytes) { return std::round(bytes / 1048576.0 * 10) / 10; };
    const struct mallinfo2 heap = mallinfo2();
    return {{QStringLiteral("heapInUse"), mb(static_cast<double>(heap.uordblks + heap.hblkhd))},
            {QStringLiteral("resident"), std::round(tl::residentMegabytes() * 10) / 10}};
}

} // namespace

namespace {

// A city of about the demo city's size: streets, most of them near the centre, with buildings of 4 to
// 8 vertices along both sides, road polygons and lines, label points, woods, rivers, islands, block
// masks and railways.
class CityMaker {
public:
    explicit CityMaker(int buildings) : m_buildings(buildings) {}

    std::vector<MapLayer> make()
    {
        std::vector<MapLayer> layers(kLayerFiles.size());
        for (size_t i = 0; i < layers.size(); ++i)
            layers[i].name = QString::fromUtf16(kLayerFiles[i].name);
        layers[StreetNames].setFields({QStringLiteral("Tab_label"), QStringLiteral("ROTATION")});
        layers[Buildings].setFields(
            {QStringLiteral("Number"), QStringLiteral("TypeStreet"), QStringLiteral("NameStreet")});

        const int streets = 500;
        const int perStreet = std::max(2, m_buildings / streets);
        for (int s = 0; s < streets; ++s)
            street(layers, s, perStreet);
        for (int i = 0; i < 1500; ++i)
            blob(layers[Forest], farPoint(), 80 + rnd(300), 12 + int(rnd(24)));
        for (int i = 0; i < 2000; ++i)
            blob(layers[YellowMask], nearPoint(), 60 + rnd(160), 6 + int(rnd(6)));
        for (int i = 0; i < 40; ++i)
            blob(layers[Ostrova], farPoint(), 50 + rnd(200), 16);
        for (int i = 0; i < 12; ++i)
            river(layers[Rivers]);
        for (int i = 0; i < 16; ++i)
            railway(layers[Railways]);
        return layers;
    }

private:
    static constexpr double kLeft = 100000, kBottom = 200000, kWidth = 16000, kHeight = 12000;

    double rnd(double range) { return m_rng.generateDouble() * range; }
    QPointF nearPoint()
    {
        // Mostly near the centre, as a city is dense there.
        const double r = std::pow(m_rng.generateDouble(), 1.6) * 0.5;
        const double a = rnd(2 * std::numbers::pi);
        return {kLeft + kWidth * (0.5 + r * std::cos(a)), kBottom + kHeight * (0.5 + r * std::sin(a))};
    }
    QPointF farPoint() { return {kLeft + rnd(kWidth), kBottom + rnd(kHeight)}; }

    void street(std::vector<MapLayer>& layers, int s, int houses)
    {
        const QPointF start = nearPoint();
        const double angle = (m_rng.bounded(2) ? 0.0 : 90.0) + rnd(10) - 5;
        const double a = angle * std::numbers::pi / 180;
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF left(-dir.y(), dir.x());
        const double spacing = 16 + rnd(10);
        const double length = spacing * (houses / 2 + 2);
        const QPointF end = start + dir * length;
        const QString name = QStringLiteral("Улица %1").arg(s + 1);

        // The road: a polygon 14 m wide, and its centre line in three pieces.
        layers[Roads].addShape(ShapeType::Area, {{start + left * 7, end + left * 7, end - left * 7,
                                                  start - left * 7, start + left * 7}});
        for (int k = 0; k < 3; ++k)
            layers[Roads].addShape(ShapeType::Line,
                                   {{start + dir * (length * k / 3), start + dir * (length * (k + 1) / 3)}});
        for (int k = 0; k < 3; ++k)
            layers[StreetNames].addShape(ShapeType::Point, {{start + dir * (length * (k + 0.5) / 3)}},
                                         {name, QString::number(angle, 'f', 1)});
        for (int h = 0; h < houses; ++h) {
            const double along = spacing * (h / 2 + 1);
            const double side = h % 2 ? -1 : 1;
            const QPointF c = start + dir * along + left * (side * (16 + rnd(6)));
            const double w = 8 + rnd(8), d = 7 + rnd(7);
            const int corners = 4 + int(m_rng.bounded(5));
            std::vector<QPointF> ring;
            for (int v = 0; v < corners; ++v) {
                const double t = 2 * std::numbers::pi * v / corners + std::numbers::pi / corners;
                const double cw = std::cos(t) * w * 0.7, cd = std::sin(t) * d * 0.7;
                ring.push_back(c + dir * cw + left * cd);
            }
            ring.push_back(ring.front());
            layers[Buildings].addShape(ShapeType::Area, {ring},
                                       {QString::number(h + 1), QStringLiteral("ул."), name});
        }
    }

    void blob(MapLayer& layer, QPointF c, double radius, int corners)
    {
        std::vector<QPointF> ring;
        for (int v = 0; v < corners; ++v) {
            const double t = 2 * std::numbers::pi * v / corners;
            const double r = radius * (0.7 + rnd(0.6));
            ring.emplace_back(c.x() + r * std::cos(t), c.y() + r * std::sin(t));
        }
        ring.push_back(ring.front());
        layer.addShape(ShapeType::Area, {ring});
    }

    std::vector<QPointF> wander(int steps, double step)
    {
        QPointF p = farPoint();
        double a = rnd(2 * std::numbers::pi);
        std::vector<QPointF> line{p};
        for (int i = 0; i < steps; ++i) {
            a += rnd(0.4) - 0.2;
            p += QPointF(std::cos(a), std::sin(a)) * step;
            // Kept within the city, turning back at its edges.
            if (p.x() < kLeft || p.x() > kLeft + kWidth || p.y() < kBottom || p.y() > kBottom + kHeight) {
                p = QPointF(std::clamp(p.x(), kLeft, kLeft + kWidth),
                            std::clamp(p.y(), kBottom, kBottom + kHeight));
                a += std::numbers::pi / 2;
            }
            line.push_back(p);
        }
        return line;
    }

    void river(MapLayer& layer)
    {
        const std::vector<QPointF> line = wander(60, 120);
        std::vector<QPointF> ring = line;
        for (auto it = line.rbegin(); it != line.rend(); ++it)
            ring.push_back(*it + QPointF(40, 30));
        ring.push_back(ring.front());
        layer.addShape(ShapeType::Area, {ring});
    }

    void railway(MapLayer& layer) { layer.addShape(ShapeType::Line, {wander(80, 100)}); }

    int m_buildings;
    QRandomGenerator m_rng{20090101};
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool fromFolder = args.contains(QStringLiteral("--folder")) ||
                            std::any_of(args.begin(), args.end(), [](const QString& a) {
                                return a.startsWith(QStringLiteral("--folder="));
                            });
    const tl::ProgramFolder folder =
        tl::ProgramFolder::fromArguments(args, QCoreApplication::applicationDirPath());
    const auto option = [&](const char* name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? std::max(1, args[i + 1].toInt()) : fallback;
    };
    const int runs = option("--runs", 20);
    const int buildingCount = option("--buildings", 200000);

    const QJsonObject memoryBefore = memoryFigures();
    std::vector<MapLayer> layers;
    QElapsedTimer loadTimer;
    loadTimer.start();
    double loadMs = 0;
    try {
        layers = fromFolder ? loadCityMap(folder) : CityMaker(buildingCount).make();
        loadMs = msSince(loadTimer);
    } catch (const MapFileError& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    // --only keeps the shapes of the named layers (comma-separated) and empties the others: the cost
    // of one dense layer alone, as bench_mapload's 50,000 long roads.
    const qsizetype onlyAt = args.indexOf(QLatin1String("--only"));
    if (onlyAt > 0 && onlyAt + 1 < args.size()) {
        const QStringList kept = args[onlyAt + 1].split(QLatin1Char(','));
        for (MapLayer& l : layers)
            if (!kept.contains(l.name)) {
                MapLayer empty;
                empty.name = l.name;
                empty.setFields(l.fields());
                l = std::move(empty);
            }
    }
    int buildings = 0, shapes = 0;
    for (const MapLayer& l : layers) {
        shapes += l.shapeCount();
        if (l.name == u"buildings")
            buildings = l.shapeCount();
    }

    const QJsonObject memoryLayers = memoryFigures();

    QElapsedTimer t;
    t.start();
    const SpatialIndex buildingIndex(layers[Buildings]);
    const double buildingIndexMs = msSince(t);
    t.restart();
    MapViewer viewer(std::move(layers));
    const double viewerMs = msSince(t);
    const QJsonObject memoryViewer = memoryFigures();
    viewer.setThreadCount(option("--threads", viewer.threadCount()));
    // Antialiased as in the program, unless --aliased (--antialiasing is taken, and changes nothing).
    viewer.setAntialiasing(!args.contains(QStringLiteral("--aliased")));
    const qsizetype scaleAt = args.indexOf(QLatin1String("--scale"));
    const double scale = scaleAt > 0 && scaleAt + 1 < args.size() ? args[scaleAt + 1].toDouble() : 1;
    viewer.setDevicePixelRatio(scale);

    const qsizetype opacityAt = args.indexOf(QLatin1String("--opacity"));
    const int opacity = opacityAt > 0 && opacityAt + 1 < args.size() ? std::clamp(args[opacityAt + 1].toInt(), 0, 100) : -1;
    if (args.contains(QStringLiteral("--any-size")))
        for (int i = 0; i < viewer.layerCount(); ++i) {
            LayerStyle style = viewer.style(i);
            style.area.minimumSize.reset();
            style.line.minimumSize.reset();
            viewer.setStyle(i, style);
        }

    MapViewport& view = viewer.viewport();
    view.setDpi(96);
    view.setSize(QSize(1920, 1080));
    view.showFullExtent();
    const QPointF middle = view.extent().center();
    const double fullZ = view.z();

    QImage target(MapViewer::deviceSize(view.size(), viewer.devicePixelRatio()),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(viewer.devicePixelRatio());
    MapOverlay overlay;
    overlay.addressMarker = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    overlay.addressMarker.fill(Qt::red);
    overlay.emblem = QImage(90, 36, QImage::Format_ARGB32_Premultiplied);
    overlay.emblem.fill(Qt::blue);
    overlay.AddressMarkers.push_back({QString(), QString(), float(middle.x()), float(middle.y())});
    overlay.AddressMarkerCount = 1;
    overlay.AddressMarkersShown = true;

    const qsizetype saveAt = args.indexOf(QLatin1String("--save"));
    const QString saveTo = saveAt > 0 && saveAt + 1 < args.size() ? args[saveAt + 1] : QString();
    if (!saveTo.isEmpty() && !QDir().mkpath(saveTo)) {
        QTextStream(stderr) << "Cannot make the folder " << saveTo << '\n';
        return 1;
    }

    // Full paints at one scale; the centre moves by a hair between runs, so that none reuses the last.
    const auto fullPaints = [&](double z, const QString& role) {
        if (z > 0)
            view.setZoom(z * view.dpi() / 1440.0);
        // After the zoom, whose change sets the opacities of its scale.
        for (int i = 0; opacity >= 0 && i < viewer.layerCount(); ++i)
            viewer.setOpacity(i, opacity);
        std::vector<double> times, layerTimes, labelTimes, labelCpuTimes;
        for (int r = 0; r < runs; ++r) {
            view.setCentre(middle + QPointF(r % 2 ? 1e-6 : -1e-6, 0));
            t.restart();
            QPainter p(&target);
            viewer.paint(p, overlay);
            p.end();
            times.push_back(msSince(t));
        }
        // The same paint in its two halves: the layers alone, then the labels. The centres differ from
        // the loop's above, so that the first frame here is not the last one there, kept.
        for (int r = 0; r < runs; ++r) {
            view.setCentre(middle + QPointF(r % 2 ? 2e-6 : -2e-6, 0));
            t.restart();
            viewer.frame();
            layerTimes.push_back(msSince(t));
            QPainter p(&target);
            t.restart();
            const double cpu = threadCpuMs();
            viewer.paintLabels(p);
            p.end();
            labelTimes.push_back(msSince(t));
            labelCpuTimes.push_back(threadCpuMs() - cpu);
        }
        if (!saveTo.isEmpty())
            viewer.frame().save(QStringLiteral("%1/frame-%2.png")
                                    .arg(saveTo, z > 0 ? QStringLiteral("z%1").arg(z) : QStringLiteral("full-extent")));
        const int labelsPlaced = static_cast<int>(viewer.placedLabels().size());
        int visibleBuildings = 0;
        const QRectF seen = view.visibleRect();
        for (int i = 0; i < viewer.layer(Buildings).shapeCount(); ++i)
            visibleBuildings += viewer.layer(Buildings).shape(i).bounds.intersects(seen);
        return QJsonObject{{QStringLiteral("scale"), role},
                           {QStringLiteral("visibleRect"),
                            QJsonArray{seen.left(), seen.top(), seen.right(), seen.bottom()}},
                           {QStringLiteral("z"), std::round(view.z() * 100) / 100},
                           {QStringLiteral("visibleBuildings"), visibleBuildings},
                           {QStringLiteral("labelsPlaced"), labelsPlaced},
                           {QStringLiteral("ms"), stats(times)},
                           {QStringLiteral("layersMs"), stats(layerTimes)},
                           {QStringLiteral("labelsMs"), stats(labelTimes)},
                           {QStringLiteral("labelsCpuMs"), stats(labelCpuTimes)}};
    };
    // --z keeps the full paints at the listed scales alone (comma-separated, 0 for the full extent), so
    // that a profile holds one scale.
    std::vector<double> scales = {0, 3, 8, 15, 30};
    const qsizetype zAt = args.indexOf(QLatin1String("--z"));
    if (zAt > 0 && zAt + 1 < args.size()) {
        scales.clear();
        for (const QString& v : args[zAt + 1].split(QLatin1Char(',')))
            scales.push_back(std::max(0.0, v.toDouble()));
    }
    QJsonArray full;
    for (double z : scales)
        full.append(fullPaints(z, z > 0 ? QStringLiteral("z %1").arg(z) : QStringLiteral("full extent")));

    // At z = 30: the quick repaint (markers changed), a pan frame, and the nearest shape.
    std::vector<double> quick, pan, nearest;
    for (int r = 0; r < runs; ++r) {
        t.restart();
        QPainter p(&target);
        viewer.quickRepaint(p, overlay);
        p.end();
        quick.push_back(msSince(t));
    }
    const QImage& frame = viewer.frame();
    for (int r = 0; r < runs; ++r) {
        t.restart();
        QPainter p(&target);
        p.fillRect(target.rect(), QColor::fromRgb(kMapBackground));
        p.drawImage(QPoint(7 * r % 40 - 20, 5 * r % 30 - 15), frame);
        p.end();
        pan.push_back(msSince(t));
    }
    QRandomGenerator rng(7);
    int found = 0;
    const QRectF visible = view.visibleRect();
    for (int i = 0; i < 1000; ++i) {
        const QPointF at(visible.left() + rng.generateDouble() * visible.width(),
                         visible.top() + rng.generateDouble() * visible.height());
        t.restart();
        found += viewer.nearestShape(at, kBuildingClickPixels / view.zoom()).has_value();
        nearest.push_back(msSince(t));
    }
    std::vector<double> nearestFull;
    view.showFullExtent();
    const QRectF all = view.visibleRect();
    for (int i = 0; i < 1000; ++i) {
        const QPointF at(all.left() + rng.generateDouble() * all.width(),
                         all.top() + rng.generateDouble() * all.height());
        t.restart();
        viewer.nearestShape(at, kBuildingClickPixels / view.zoom());
        nearestFull.push_back(msSince(t));
    }

    const QJsonObject memoryPainted = memoryFigures();

    const QJsonObject out{
        {QStringLiteral("source"), fromFolder ? folder.path() : QStringLiteral("made in memory")},
        {QStringLiteral("shapes"), shapes},
        {QStringLiteral("buildings"), buildings},
        {QStringLiteral("threads"), viewer.threadCount()},
        {QStringLiteral("antialiasing"), viewer.antialiasing()},
        {QStringLiteral("devicePixelRatio"), viewer.devicePixelRatio()},
        {QStringLiteral("runs"), runs},
        {QStringLiteral("fullExtentZ"), std::round(fullZ * 100) / 100},
        {QStringLiteral("buildingIndexMs"), std::round(buildingIndexMs * 1000) / 1000},
        {QStringLiteral("viewerSetUpMs"), std::round(viewerMs * 1000) / 1000},
        {fromFolder ? QStringLiteral("loadFilesMs") : QStringLiteral("makeInMemoryMs"),
         std::round(loadMs * 1000) / 1000},
        {QStringLiteral("memoryMb"), QJsonObject{{QStringLiteral("before"), memoryBefore},
                                                 {QStringLiteral("layers"), memoryLayers},
                                                 {QStringLiteral("viewer"), memoryViewer},
                                                 {QStringLiteral("painted"), memoryPainted}}},
        {QStringLiteral("fullRepaint"), full},
        {QStringLiteral("quickRepaintMs"), stats(quick)},
        {QStringLiteral("panFrameMs"), stats(pan)},
        {QStringLiteral("nearestShapeMs"), QJsonObject{{QStringLiteral("z30"), stats(nearest)},
                                                       {QStringLiteral("z30Found"), found},
                                                       {QStringLiteral("fullExtent"), stats(nearestFull)}}},
    };
    QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
    return 0;
}
