// The banner strip's timing: fades only on a change of banner, the timer stopped by an immediate change
// until the fade ends, and the strip's timer off while the strip is hidden; the strip scaled into an area
// narrower than itself.
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/BannerStrip.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
using namespace tl::ui;

class TestBannerSlideshow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QStringList m_next; // the numbers the choice will give, in turn

    void picture(int number, QColor colour)
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(m_dir.filePath(QStringLiteral("Banners/%1.jpg").arg(number))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Banners")));
        picture(1, Qt::red);
        picture(2, Qt::blue);
    }

    void fadesOnlyWhenTheBannerChanges()
    {
        QWidget window;
        BannerStrip strip(&window);
        BannerSlideshow show(&strip, ProgramFolder(m_dir.path()), [this] { return m_next.takeFirst(); }, nullptr);
        QSignalSpy ends(&strip, &BannerStrip::fadeFinished);

        m_next = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2")};
        show.RapidLoadNextImage(); // start-up: the first banner fades in, the timer waits for the fade
        QVERIFY(strip.isFading());
        QVERIFY(!show.BannerTimer.isActive());
        QVERIFY(ends.wait(2000));
        QVERIFY(show.BannerTimer.isActive()); // the next change comes 11 s after the fade's end
        QCOMPARE(show.BannerTimer.interval(), 11000);

        show.Timer_Read_Banner(); // 1 -> 2: a fade, the timer goes on running
        QVERIFY(strip.isFading());
        QVERIFY(show.BannerTimer.isActive());
        QVERIFY(ends.wait(2000));
        show.Timer_Read_Banner(); // 2 -> 2: reloaded, no fade
        QVERIFY(!strip.isFading());
        QCOMPARE(strip.picture().pixelColor(10, 10).blue() > 200, true);
        QCOMPARE(show.currentNumber(), QStringLiteral("2"));
    }

    void hiddenStripHasNoTimer()
    {
        QWidget window;
        BannerStrip strip(&window);
        BannerSlideshow show(&strip, ProgramFolder(m_dir.path()), [] { return QStringLiteral("1"); }, nullptr);
        window.show();
        show.Banner_OFF();
        QVERIFY(strip.isHidden());
        QVERIFY(!show.BannerTimer.isActive());
        show.Banner_ON();
        QVERIFY(strip.isVisible());
        QVERIFY(show.BannerTimer.isActive());
        show.Banner_ON(); // already shown: nothing changes
        QVERIFY(show.BannerTimer.isActive());
    }

    void stripScalesDownIntoANarrowArea_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("size");
        QTest::newRow("a panel wider than the strip") << QSize(700, 215) << QSize(454, 208);
        QTest::newRow("a panel as wide as the strip") << QSize(454, 215) << QSize(454, 208);
        QTest::newRow("the list pane at its 355 px end") << QSize(355, 215) << QSize(355, 163);
        QTest::newRow("a low area") << QSize(700, 104) << QSize(227, 104);
    }

    void stripScalesDownIntoANarrowArea()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, size);
        QWidget window;
        window.resize(800, 400);
        BannerStrip strip(&window);
        strip.fitInto(area);
        QCOMPARE(strip.size(), size);
        QImage picture(BannerStrip::kWidth, BannerStrip::kHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QImage inner(400, 200, QImage::Format_RGB32); // 27 px clear of the strip's sides
        inner.fill(Qt::red);
        {
            QPainter p(&picture);
            p.drawImage(27, 4, inner);
        }
        strip.setPicture(picture, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The whole picture is in the strip, scaled: its red inner part keeps its margin at each side.
        const QImage shown = strip.grab().toImage();
        const qreal scale = qreal(size.width()) / BannerStrip::kWidth;
        const int y = shown.height() / 2;
        const int margin = static_cast<int>(27 * scale);
        QCOMPARE(shown.pixelColor(margin / 2 + 1, y), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(shown.width() - margin / 2 - 2, y), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(margin + 3, y), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(shown.width() - margin - 4, y), QColor(Qt::red));

        // A click anywhere on the scaled strip opens the advertiser.
        QSignalSpy clicks(&strip, &BannerStrip::clicked);
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(size.width() - 3, size.height() - 3));
        QCOMPARE(clicks.count(), 1);
    }
};

QTEST_MAIN(TestBannerSlideshow)
#include "tst_bannerslideshow.moc"
