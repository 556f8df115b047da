#include "ui/MainTabWidget.h"

#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>
#include <limits>
#include <vector>

namespace tl::ui {

// The main tabs' bar. When the five captions are wider than the window, the widest tabs other than the
// current one are narrowed to one common width, so the short captions stay whole and the long ones are
// elided; the current tab keeps its whole bold caption (the bar elides in the regular font, so a bold
// caption cut short would be clipped instead). Every tab stays on screen: no scroll arrows.
class MainTabBar : public QTabBar {
public:
    explicit MainTabBar(QWidget* parent) : QTabBar(parent)
    {
        setElideMode(Qt::ElideMiddle); // the two "Предприятия по ..." captions differ at their ends
        setUsesScrollButtons(false);
        connect(this, &QTabBar::currentChanged, this, [this] { relayout(); });
    }

    // The width the bar may take; the tabs are laid out again when it changes.
    void setAvailableWidth(int width)
    {
        if (width != m_available) {
            m_available = width;
            relayout();
        }
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        if (m_available > 0 && index != currentIndex())
            size.setWidth(std::min(size.width(), narrowedWidth()));
        return size;
    }

private:
    // Re-applying the elide mode is the bar's public way to lay its tabs out again.
    void relayout() { setElideMode(elideMode()); }

    // The common width of the narrowed tabs: the largest at which the tabs fit the available width.
    int narrowedWidth() const
    {
        std::vector<int> widths;
        int budget = m_available;
        for (int i = 0; i < count(); ++i) {
            const int width = QTabBar::tabSizeHint(i).width();
            if (i == currentIndex())
                budget -= width;
            else
                widths.push_back(width);
        }
        std::sort(widths.begin(), widths.end());
        for (std::size_t k = 0; k < widths.size(); ++k) {
            const int level = budget / static_cast<int>(widths.size() - k);
            if (level < widths[k])
                return std::max(level, kNarrowest);
            budget -= widths[k];
        }
        return std::numeric_limits<int>::max(); // everything fits
    }

    static constexpr int kNarrowest = 48;
    int m_available = 0;
};

MainTabWidget::MainTabWidget(QWidget* parent) : QTabWidget(parent), m_bar(new MainTabBar(this))
{
    setTabBar(m_bar);
}

void MainTabWidget::resizeEvent(QResizeEvent* event)
{
    m_bar->setAvailableWidth(event->size().width());
    QTabWidget::resizeEvent(event);
}

} // namespace tl::ui
