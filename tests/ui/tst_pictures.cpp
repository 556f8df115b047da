// The program's own pictures at a screen's device pixel ratio: drawn at that resolution, not enlarged
// from the 1x picture, in icons, pixmaps, the map's markers and a toolbar button at 200 %.
#include "map/MapPictures.h"
#include "ui/Pictures.h"
#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/TypeAheadIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace tl;
using namespace tl::ui;

namespace {

using MakeImage = std::function<QImage(qreal ratio)>;

QImage premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The largest channel difference of two pixels, alpha included.
int pixelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Pixels of two images of one size that differ by more than a faint shade.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += pixelDistance(a.pixel(x, y), b.pixel(x, y)) > 24;
    return count;
}

// The mean channel difference of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

// The sum of squared steps between neighbouring pixels: an edge drawn one pixel wide scores about
// twice what the same edge smeared over two pixels scores, so a picture drawn at 2x beats the 1x
// picture enlarged smoothly.
double edgeEnergy(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (QRgb q : {image.pixel(x + 1, y), image.pixel(x, y + 1)}) {
                const double d = pixelDistance(p, q);
                sum += d * d;
            }
        }
    return sum;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawnAtTheRatio_data();
    void drawnAtTheRatio();
    void iconPaintsTheRequestedSize_data();
    void iconPaintsTheRequestedSize();
    void disabledIconIsGreyed();
    void toolbarButtonAt200Percent();
    void typeAheadPicturesFollowTheScreen();
    void bannerStripAt200Percent_data();
    void bannerStripAt200Percent();
};

void TestPictures::drawnAtTheRatio_data()
{
    QTest::addColumn<MakeImage>("make");
    QTest::addColumn<QSize>("logical");
    const auto iconAt = [](const QIcon& icon, QSize size) {
        return [icon, size](qreal ratio) { return icon.pixmap(size, ratio).toImage(); };
    };
    QTest::newRow("toolbar picture Firms (40)")
        << MakeImage([](qreal r) { return picturePixmap(Picture::Firms, 40, r).toImage(); }) << QSize(40, 40);
    QTest::newRow("map toolbar zoom-in icon (20)") << MakeImage(iconAt(icon(Picture::MapZoomIn, 24), QSize(20, 20)))
                                                   << QSize(20, 20);
    QTest::newRow("tab icon Bookmarks (16)") << MakeImage(iconAt(icon(Picture::Bookmarks, 16), QSize(16, 16)))
                                             << QSize(16, 16);
    QTest::newRow("card picture address (16)") << MakeImage(iconAt(cardPicture(0), QSize(16, 16))) << QSize(16, 16);
    QTest::newRow("card picture web site (16)") << MakeImage(iconAt(cardPicture(3), QSize(16, 16))) << QSize(16, 16);
    QTest::newRow("firm grid page picture (20 x 18)") << MakeImage(iconAt(pagePicture(), QSize(20, 18)))
                                                      << QSize(20, 18);
    QTest::newRow("type-ahead keyboard")
        << MakeImage([](qreal r) { return typeAheadPicture(false, r).toImage(); }) << QSize(16, 16);
    QTest::newRow("address marker") << MakeImage([](qreal r) { return map::addressMarkerPicture(r); }) << QSize(22, 22);
    QTest::newRow("street marker") << MakeImage([](qreal r) { return map::streetMarkerPicture(r); }) << QSize(22, 22);
    QTest::newRow("map emblem") << MakeImage([](qreal r) { return map::mapEmblemPicture(r); }) << QSize(90, 36);
    QTest::newRow("splash") << MakeImage([](qreal r) { return splashPicture(r).toImage(); }) << QSize(455, 256);
}

void TestPictures::drawnAtTheRatio()
{
    QFETCH(MakeImage, make);
    QFETCH(QSize, logical);

    const QImage one = premultiplied(make(1));
    QCOMPARE(one.size(), logical);
    QCOMPARE(one.devicePixelRatio(), 1.0);

    const QImage oneAndHalf = make(1.5);
    QCOMPARE(oneAndHalf.size(), logical * 1.5);
    QCOMPARE(oneAndHalf.devicePixelRatio(), 1.5);

    const QImage two = premultiplied(make(2));
    QCOMPARE(two.size(), logical * 2);
    QCOMPARE(two.devicePixelRatio(), 2.0);
    // The logical size a painter places it at stays the 1x size.
    QCOMPARE(two.deviceIndependentSize(), QSizeF(logical));

    // The same picture: brought back to 1x it shows the 1x colours.
    const QImage back = two.scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(meanDifference(back, one) < 8, qPrintable(QString::number(meanDifference(back, one))));

    // Not the 1x picture enlarged: its edges differ from the doubled pixels...
    const QImage doubled = one.scaled(logical * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int differing = differingPixels(two, doubled);
    QVERIFY2(differing >= logical.width() / 2, qPrintable(QString::number(differing)));
    // ...and are sharper than the 1x picture enlarged smoothly.
    const QImage smooth = one.scaled(logical * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sharp = edgeEnergy(two), smeared = edgeEnergy(smooth);
    QVERIFY2(sharp > 1.3 * smeared, qPrintable(QStringLiteral("%1 vs %2").arg(sharp).arg(smeared)));
}

void TestPictures::iconPaintsTheRequestedSize_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("toolbar Save at 125 %") << icon(Picture::Save, 40) << QSize(40, 40) << 1.25;
    QTest::newRow("tab Rubrics at 150 %") << icon(Picture::Rubrics, 16) << QSize(16, 16) << 1.5;
    QTest::newRow("list button ListAdd at 175 %") << icon(Picture::ListAdd, 24) << QSize(20, 20) << 1.75;
    QTest::newRow("card note at 200 %") << cardPicture(5) << QSize(16, 16) << 2.0;
    QTest::newRow("page picture at 150 %") << pagePicture() << QSize(20, 18) << 1.5;
}

// Every ratio gets a picture drawn on exactly its pixels, the same one the pixmap function draws: no
// ratio between the sizes of a fixed set is served by scaling.
void TestPictures::iconPaintsTheRequestedSize()
{
    QFETCH(QIcon, icon);
    QFETCH(QSize, logical);
    QFETCH(qreal, ratio);
    const QPixmap pm = icon.pixmap(logical, ratio);
    QCOMPARE(pm.size(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    QCOMPARE(pm.devicePixelRatio(), ratio);

    // Painted through QIcon::paint onto a device of that ratio, it lands 1:1 on the device pixels.
    QImage canvas(pm.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        icon.paint(&p, QRect(QPoint(0, 0), logical));
    }
    QCOMPARE(differingPixels(premultiplied(canvas), premultiplied(pm.toImage())), 0);
}

void TestPictures::disabledIconIsGreyed()
{
    const QIcon bookmarks = icon(Picture::Bookmarks, 16);
    const QImage normal = bookmarks.pixmap(QSize(16, 16), 2.0, QIcon::Normal).toImage();
    const QImage disabled = bookmarks.pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    // The yellow star loses its colour.
    const QRgb centre = disabled.pixel(disabled.width() / 2, disabled.height() / 2 + 1);
    QVERIFY(qAlpha(normal.pixel(normal.width() / 2, normal.height() / 2 + 1)) > 200);
    QVERIFY2(std::abs(qRed(centre) - qBlue(centre)) < 40, qPrintable(QString::number(centre, 16)));
}

// The whole path a user sees: a toolbar button painted by the style on a 200 % screen shows its
// picture drawn at 80 pixels, sharper than the same button showing the 40-pixel picture enlarged.
void TestPictures::toolbarButtonAt200Percent()
{
    QToolButton drawn;
    drawn.setIcon(icon(Picture::Firms, 40));
    QToolButton enlarged;
    enlarged.setIcon(QIcon(picturePixmap(Picture::Firms, 40, 1)));
    for (QToolButton* b : {&drawn, &enlarged}) {
        b->setIconSize(QSize(40, 40));
        b->setFixedSize(60, 56);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    QCOMPARE(drawn.devicePixelRatioF(), 2.0);
    const QImage a = premultiplied(drawn.grab().toImage());
    const QImage b = premultiplied(enlarged.grab().toImage());
    QCOMPARE(a.size(), QSize(120, 112));
    QCOMPARE(b.size(), a.size());
    QVERIFY(differingPixels(a, b) > 20);
    QVERIFY2(edgeEnergy(a) > 1.3 * edgeEnergy(b), qPrintable(QStringLiteral("%1 vs %2").arg(edgeEnergy(a)).arg(edgeEnergy(b))));
}

void TestPictures::typeAheadPicturesFollowTheScreen()
{
    QWidget host;
    TypeAheadIndicator indicator(&host, QStringLiteral("Panel"), QStringLiteral("Label"), QStringLiteral("Left"),
                                 QStringLiteral("Right"));
    for (const char* name : {"Left", "Right"}) {
        auto* label = indicator.findChild<QLabel*>(QLatin1String(name));
        QVERIFY(label);
        const QPixmap pm = label->pixmap();
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QCOMPARE(pm.size(), QSize(32, 32));
    }
}

void TestPictures::bannerStripAt200Percent_data()
{
    QTest::addColumn<QSize>("area");
    QTest::newRow("whole strip") << QSize(600, 215);
    QTest::newRow("strip scaled into the narrowest list pane") << QSize(355, 215);
}

// A banner file has 1× pixels. On a 200 % screen the strip draws it on the screen's own pixels, scaled
// smoothly: one-pixel stripes become soft steps, not pairs of repeated pixels.
void TestPictures::bannerStripAt200Percent()
{
    QFETCH(QSize, area);
    QWidget window;
    BannerStrip strip(&window);
    strip.fitInto(area);
    QImage picture(BannerStrip::kWidth, BannerStrip::kHeight, QImage::Format_RGB32);
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    strip.setPicture(picture, false);
    QCOMPARE(strip.devicePixelRatioF(), 2.0);

    const QImage shown = strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), strip.size() * 2);
    // Inside the bevel, along one row: grey steps between the stripes, and no run of three equal pixels
    // (a 1× pixel doubled, or a stripe lost to nearest sampling, gives pairs or longer runs).
    const int y = shown.height() / 2;
    int greys = 0, longestRun = 1, run = 1;
    for (int x = 10; x < shown.width() - 10; ++x) {
        const int v = qGray(shown.pixel(x, y));
        greys += v > 40 && v < 215;
        run = shown.pixel(x, y) == shown.pixel(x - 1, y) ? run + 1 : 1;
        longestRun = std::max(longestRun, run);
    }
    QVERIFY2(greys > (shown.width() - 20) / 4, qPrintable(QString::number(greys)));
    QVERIFY2(longestRun < 3, qPrintable(QString::number(longestRun)));
}

int main(int argc, char** argv)
{
    // A 200 % screen for the widget cases; the picture functions take their ratio explicitly.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestPictures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictures.moc"
