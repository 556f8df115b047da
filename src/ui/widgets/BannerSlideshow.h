// The banner strip's slideshow: BannerTimer ticks every 11 s and the strip fades to the next banner;
// a firm with banners of its own changes it at once. The choice itself is the caller's (a function that
// leaves the new banner number current); this class loads pictures, times and fades them.
#pragma once

#include "core/ProgramFolder.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tl::ui {

class BannerStrip;

class BannerSlideshow : public QObject {
    Q_OBJECT
public:
    static constexpr int kInterval = 11000;

    // choose: runs the banner choice and returns the number now current (empty when none).
    BannerSlideshow(BannerStrip* strip, ProgramFolder folder, std::function<QString()> choose, QObject* parent);

    QTimer BannerTimer;

    void Timer_Read_Banner() { ShowNextImage(); }
    // Chooses and loads; fades only when the number changed. The timer keeps running.
    void ShowNextImage();
    // An immediate change: the timer stops, the strip fades at once, and the fade's end starts the timer.
    void RapidLoadNextImage();
    // Shows the strip and starts the timer when it is hidden.
    void Banner_ON();
    // Hides the strip and stops the timer when it is shown.
    void Banner_OFF();

    const QString& currentNumber() const { return m_current; }

private:
    QImage pictureOf(const QString& number) const;
    void Banner_TL_ShowStop();

    BannerStrip* m_strip;
    ProgramFolder m_folder;
    std::function<QString()> m_choose;
    QString m_current;
};

} // namespace tl::ui
