// The banner strip: one advertising picture, centred, that changes by a cross-fade of 20 steps of
// 40 ms and reports the end of each fade. It floats over the main window, placed over the banner panel
// of the list page shown; a panel narrower than the strip gets the whole strip scaled down to fit.
#pragma once

#include <QFrame>
#include <QImage>
#include <QTimer>

namespace tl::ui {

class BannerStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 454;
    static constexpr int kHeight = 208;
    static constexpr int kFadeSteps = 20;
    static constexpr int kFadeStepMs = 40;

    explicit BannerStrip(QWidget* parent);

    // The strip's size in an area: 454 x 208 where that fits, otherwise scaled down to fit with its
    // aspect kept.
    static QSize sizeWithin(const QSize& area);
    // Takes the size that fits the area; the picture is drawn scaled by the same factor.
    void fitInto(const QSize& area);
    qreal scale() const { return qreal(width()) / kWidth; }

    // The next picture. With fade, the view cross-fades to it (a fade already running goes on towards
    // the new picture rather than starting again); without, it simply replaces the picture shown.
    void setPicture(const QImage& picture, bool fade);
    bool isFading() const { return m_fade.isActive(); }
    const QImage& picture() const { return m_picture; }

Q_SIGNALS:
    void fadeFinished(); // Banner_TL_ShowStop
    void clicked();      // Banner_TL_ShowClick

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void step();
    // A picture as the strip draws it on a device of the given pixel ratio: scaled smoothly by the strip's
    // scale times the ratio, so that a 1× file on a 200 % screen is drawn on the screen's own pixels
    // rather than enlarged pixel by pixel; carries the ratio.
    static QImage imageOnDevice(const QImage& picture, qreal scale, qreal ratio);

    // A picture scaled for the device, kept while the picture, the strip's size and the ratio stay.
    struct Scaled {
        qint64 key = 0;
        QSize size;
        QImage image;
    };
    const QImage& scaledForDevice(const QImage& picture, qreal ratio, Scaled& cache) const;

    QImage m_previous;
    QImage m_picture;
    mutable Scaled m_scaledPrevious;
    mutable Scaled m_scaledPicture;
    QTimer m_fade;
    int m_step = kFadeSteps;
};

} // namespace tl::ui
