/*
 * Paints one picture centred on a coloured ground and cross-fades to the next. setPicture keeps
 * the old picture in m_previous and starts m_fade; each tick step() raises m_step, which
 * paintEvent turns into the new picture's opacity. The last tick drops the old picture and emits
 * fadeFinished. Mouse, keyboard and screen reader all end in the one clicked signal.
 */
#include "ui/widgets/BannerStrip.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace tl::ui {
namespace {

// The strip as a screen reader sees it: a button that opens the advertiser's information.
class AccessibleBannerStrip : public QAccessibleWidget {
public:
    explicit AccessibleBannerStrip(QWidget* strip) : QAccessibleWidget(strip, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            Q_EMIT static_cast<BannerStrip*>(widget())->clicked();
    }
};

// Qt passes the class name with its namespaces, so this string has to follow any rename or the
// strip loses its button role. Null leaves the object to other factories.
QAccessibleInterface* bannerStripInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("tl::ui::BannerStrip") && object && object->isWidgetType())
        return new AccessibleBannerStrip(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

BannerStrip::BannerStrip(QWidget* parent) : QFrame(parent)
{
    // The static's initialiser runs for the first strip only, so later ones do not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(bannerStripInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Banner_TL_Show"));
    setFixedSize(kWidth, kHeight);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Открыть информацию"));
    setAccessibleName(QStringLiteral("Рекламный баннер"));
    setAccessibleDescription(toolTip());
    // Reached by Tab and opened with Enter or Space; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(false);
    m_fade.setInterval(kFadeStepMs);
    connect(&m_fade, &QTimer::timeout, this, &BannerStrip::step);
}

QSize BannerStrip::sizeWithin(const QSize& area)
{
    // The tighter side decides: an area of 227 x 300 gives min(0.5, 1.44) = 0.5, so 227 x 104. The
    // upper bound prevents enlarging.
    const qreal factor =
        std::clamp(std::min(qreal(area.width()) / kWidth, qreal(area.height()) / kHeight), 0.0, 1.0);
    return {std::max(1, int(std::lround(kWidth * factor))), std::max(1, int(std::lround(kHeight * factor)))};
}

void BannerStrip::fitInto(const QSize& area)
{
    const QSize size = sizeWithin(area);
    if (size != this->size())
        setFixedSize(size);
}

void BannerStrip::setPicture(const QImage& picture, bool fade)
{
    // During a running fade m_previous and m_step stay, so a new picture enters at the opacity
    // already reached, even when fade is false.
    if (fade && !m_fade.isActive()) {
        m_previous = m_picture;
        m_step = 0;
        m_fade.start();
    }
    m_picture = picture;
    update();
}

void BannerStrip::step()
{
    // The timer stops before the signal goes out, so a slot that calls setPicture with fade starts
    // a new one.
    if (++m_step >= kFadeSteps) {
        m_fade.stop();
        m_previous = QImage();
        update();
        Q_EMIT fadeFinished();
        return;
    }
    update();
}

QImage BannerStrip::imageOnDevice(const QImage& picture, qreal scale, qreal ratio)
{
    if (picture.isNull())
        return {};
    // Device pixels: a 454 x 208 picture at scale 0.5 and ratio 2 needs 454 x 208 and is used
    // unscaled.
    const QSize pixels(std::max(1, int(std::lround(picture.width() * scale * ratio))),
                       std::max(1, int(std::lround(picture.height() * scale * ratio))));
    QImage image = pixels == picture.size()
                       ? picture
                       : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return image;
}

const QImage& BannerStrip::scaledForDevice(const QImage& picture, qreal ratio, Scaled& cache) const
{
    // A fade paints 20 times a second: the picture is scaled once, not in every paint.
    const QSize pixels = size() * ratio;
    // The reference returned lasts until the next call with the same cache, hence one cache for
    // each of the two pictures.
    if (cache.key != picture.cacheKey() || cache.size != pixels || cache.image.devicePixelRatio() != ratio) {
        cache.key = picture.cacheKey();
        cache.size = pixels;
        cache.image = imageOnDevice(picture, scale(), ratio);
    }
    return cache.image;
}

void BannerStrip::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(239, 231, 171));
    // The pictures are placed in the strip's own 454 x 208 and scaled with the strip, drawn 1:1 on the
    // device's pixels.
    const qreal factor = scale();
    const qreal ratio = devicePixelRatioF();
    const auto drawCentred = [&](const QImage& picture, Scaled& cache, qreal opacity) {
        if (picture.isNull())
            return;
        p.setOpacity(opacity);
        // A picture larger than the strip gets a negative offset and is cropped equally on both
        // sides: 500 wide starts at -23.
        const QPointF at(((kWidth - picture.width()) / 2) * factor, ((kHeight - picture.height()) / 2) * factor);
        p.drawImage(at, scaledForDevice(picture, ratio, cache));
    };
    // The old picture stays opaque beneath, so the ground does not shine through mid-fade; step 5
    // of 20 draws the new one at 0.25.
    const qreal t = m_fade.isActive() ? qreal(m_step) / kFadeSteps : 1.0;
    drawCentred(m_previous, m_scaledPrevious, 1.0);
    drawCentred(m_picture, m_scaledPicture, t);
    // QFrame opens its own painter on this widget, and two may not be active at once.
    p.end();
    QFrame::paintEvent(event); // the bevel over the picture
    if (hasFocus()) {
        QPainter frame(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &frame, this);
    }
}

void BannerStrip::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keypad Enter carries the keypad modifier, so that one is allowed; with Ctrl, Shift or Alt
    // the key goes to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

void BannerStrip::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    update();
}

void BannerStrip::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

void BannerStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the strip before releasing cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace tl::ui
