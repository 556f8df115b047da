#include "ui/widgets/BannerSlideshow.h"

#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/TimerStart.h"

#include <QImage>

namespace tl::ui {

BannerSlideshow::BannerSlideshow(BannerStrip* strip, ProgramFolder folder, std::function<QString()> choose,
                                 QObject* parent)
    : QObject(parent), m_strip(strip), m_folder(std::move(folder)), m_choose(std::move(choose))
{
    BannerTimer.setInterval(kInterval);
    connect(&BannerTimer, &QTimer::timeout, this, &BannerSlideshow::Timer_Read_Banner);
    connect(m_strip, &BannerStrip::fadeFinished, this, &BannerSlideshow::Banner_TL_ShowStop);
}

QImage BannerSlideshow::pictureOf(const QString& number) const
{
    // Start-up has checked that every banner's picture exists; one that cannot be read shows the strip's
    // background rather than stopping the rotation.
    return QImage(m_folder.file(QStringLiteral("Banners/%1.jpg").arg(number)));
}

void BannerSlideshow::ShowNextImage()
{
    const QString previous = m_current;
    m_current = m_choose();
    if (!m_current.isEmpty())
        m_strip->setPicture(pictureOf(m_current), m_current != previous); // the same banner: no fade
}

void BannerSlideshow::RapidLoadNextImage()
{
    BannerTimer.stop();
    m_current = m_choose();
    if (!m_current.isEmpty())
        m_strip->setPicture(pictureOf(m_current), true);
    else
        startIfStopped(BannerTimer); // nothing to fade to: the rotation simply goes on
}

void BannerSlideshow::Banner_TL_ShowStop() { startIfStopped(BannerTimer); }

void BannerSlideshow::Banner_ON()
{
    if (!m_strip->isHidden())
        return;
    m_strip->show();
    m_strip->raise();
    BannerTimer.start();
}

void BannerSlideshow::Banner_OFF()
{
    if (m_strip->isHidden())
        return;
    m_strip->hide();
    BannerTimer.stop();
}

} // namespace tl::ui
