// The banner strip's timing: fades only on a change of banner, the timer stopped by an immediate change
// until the fade ends, and the strip's timer off while the strip is hidden.
#include "ui/BannerSlideshow.h"
#include "ui/BannerStrip.h"

#include <QDir>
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
};

QTEST_MAIN(TestBannerSlideshow)
#include "tst_bannerslideshow.moc"
