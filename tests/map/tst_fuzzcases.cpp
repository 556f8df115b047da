// Inputs that broke a map reader, kept as the bytes that did it (the fuzzing harnesses' findings join
// them). A reader must refuse such an input with MapFileError or read a layer whose every vertex is a finite
// map point: the MIF reader already refuses a number that is not finite, and these reach infinity or
// NaN by arithmetic on finite ones.
#include "map/io/CityMap.h"
#include "map/io/MifReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tl::map;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Empty when every vertex and every shape's bounds are finite, else the first shape that is not.
QString nonFinite(const MapLayer& layer)
{
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    for (int s = 0; s < layer.shapeCount(); ++s) {
        const QRectF b = layer.shape(s).bounds;
        bool ok = finite(b.topLeft()) && finite(b.bottomRight());
        for (int p = 0; p < layer.partCount(s); ++p)
            for (const QPointF& v : layer.part(s, p))
                ok = ok && finite(v);
        if (!ok)
            return QStringLiteral("shape %1 has a vertex that is not a finite number").arg(s + 1);
    }
    return {};
}

} // namespace

class TestFuzzCases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mifRefusedOrFinite_data()
    {
        QTest::addColumn<QByteArray>("mif");
        QTest::addColumn<QByteArray>("mid");
        // (end - start) overflowed to infinity, its remainder by 360 was NaN, and NaN reached the
        // integer step count of the arc.
        QTest::newRow("arc from -1e308 to 1e308 degrees")
            << QByteArray("Version 300\nColumns 0\nData\nArc 0 0 1 1 -1e308 1e308\n") << QByteArray();
        // The radius is infinite, and sin(0) times it is NaN.
        QTest::newRow("ellipse wider than the largest double")
            << QByteArray("Version 300\nColumns 0\nData\nEllipse -1e308 -1e308 1e308 1e308\n") << QByteArray();
        QTest::newRow("transform scale times a coordinate overflows")
            << QByteArray("Version 300\nTransform 1e300, 1e300, 0, 0\nColumns 0\nData\nPoint 1e300 1e300\n")
            << QByteArray();
    }
    void mifRefusedOrFinite()
    {
        QFETCH(QByteArray, mif);
        QFETCH(QByteArray, mid);
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("layer.dat")), mif);
        write(dir.filePath(QStringLiteral("layer.mid")), mid);
        QString fault;
        try {
            fault = nonFinite(readMif(dir.filePath(QStringLiteral("layer.dat")), QStringLiteral("layer")));
        } catch (const MapFileError&) {
        }
        QCOMPARE(fault, QString());
    }
};

QTEST_GUILESS_MAIN(TestFuzzCases)
#include "tst_fuzzcases.moc"
