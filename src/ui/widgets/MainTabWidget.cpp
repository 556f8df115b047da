#include "ui/widgets/MainTabWidget.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>

#include <algorithm>
#include <limits>
#include <vector>

namespace tl::ui {

// The main tabs' bar. When the five captions are wider than the window, the widest tabs are narrowed to
// one common width, so the short captions stay whole and the long ones are elided. Every tab is sized and
// elided as its bold current face needs, whichever tab is current: a switch changes no tab's width or
// caption, so the tabs stay in place, and a narrowed caption shown bold is elided, never clipped. Every
// tab stays on screen: no scroll arrows.
class MainTabBar : public QTabBar {
public:
    explicit MainTabBar(QWidget* parent) : QTabBar(parent)
    {
        setElideMode(Qt::ElideMiddle); // the two "Предприятия по ..." captions differ at their ends
        setUsesScrollButtons(false);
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
        size.setWidth(wholeWidth(index));
        if (m_available > 0)
            size.setWidth(std::min(size.width(), narrowedWidth()));
        return size;
    }

    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override
    {
        // The bar elides in its regular font; elide in bold instead, the same way for every tab.
        QTabBar::initStyleOption(option, tabIndex);
        option->text = tabText(tabIndex);
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
        option->text = QFontMetrics(boldFont()).elidedText(option->text, elideMode(), textRect.width(),
                                                           Qt::TextShowMnemonic);
    }

private:
    // Re-applying the elide mode is the bar's public way to lay its tabs out again.
    void relayout() { setElideMode(elideMode()); }

    QFont boldFont() const
    {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }

    // The width of a tab with its whole caption in bold. The bar sizes the current tab in the style
    // sheet's bold font already, and the others in the regular one.
    int wholeWidth(int index) const
    {
        const int width = QTabBar::tabSizeHint(index).width();
        if (index == currentIndex())
            return width;
        const QString text = tabText(index);
        return width + QFontMetrics(boldFont()).size(Qt::TextShowMnemonic, text).width() -
               fontMetrics().size(Qt::TextShowMnemonic, text).width();
    }

    // The common width of the narrowed tabs: the largest at which the tabs fit the available width.
    int narrowedWidth() const
    {
        std::vector<int> widths;
        for (int i = 0; i < count(); ++i)
            widths.push_back(wholeWidth(i));
        std::sort(widths.begin(), widths.end());
        int budget = m_available;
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
