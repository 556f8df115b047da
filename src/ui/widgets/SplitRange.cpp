/*
 * A drag, a resize and a show all lead to apply(), which turns the stored share into pixel sizes
 * through leftFor(). Only a drag rewrites the share, so a window made narrow and then wide again
 * gets its earlier proportion back. The splitter is the QObject parent and so owns this object.
 */
#include "ui/widgets/SplitRange.h"

#include <QEvent>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace tl::ui {

SplitRange::SplitRange(QSplitter* splitter, double start, double low, double high)
    : QObject(splitter), m_splitter(splitter), m_share(start), m_low(low), m_high(high)
{
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            m_share = std::clamp(double(sizes[0]) / total, m_low, m_high);
        apply();
    });
}

int SplitRange::leftFor(int total) const
{
    const int minLeft = m_splitter->widget(0)->minimumWidth();
    const int minRight = m_splitter->widget(1)->minimumWidth();
    int left = static_cast<int>(std::lround(m_share * total));
    // Rounding inward keeps whole pixels within the bounds: with bounds 0.2 and 0.5 and a total of
    // 801, left stays in 161 to 400, so a share of 0.5, rounded to 401, becomes 400.
    left = std::clamp(left, static_cast<int>(std::ceil(m_low * total)), static_cast<int>(std::floor(m_high * total)));
    // The pixel minimums win over the shares: at a narrow width the left part keeps its minimum first.
    left = std::min(left, total - minRight);
    left = std::max(left, minLeft);
    return left;
}

void SplitRange::apply()
{
    if (m_splitter->count() != 2)
        return;
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        return;
    const int left = leftFor(total);
    if (left != sizes[0])
        m_splitter->setSizes({left, total - left});
}

bool SplitRange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_splitter && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace tl::ui
