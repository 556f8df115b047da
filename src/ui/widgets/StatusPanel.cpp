#include "ui/widgets/StatusPanel.h"

#include "texts/BookmarkTexts.h"
#include "ui/widgets/ResultGrid.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl::ui {
namespace {

QLabel* pictureLabel(Picture picture, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(picturePixmap(picture, 16, label->devicePixelRatioF()));
    label->setFixedSize(16, 16);
    return label;
}

void panelStyle(QFrame* frame)
{
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    // Its light face keeps its text black on every desktop.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFE1; border: 1px solid #C8B560; }"
                                        "QFrame#%1 QLabel { color: black; }")
                             .arg(frame->objectName()));
}

} // namespace

StatusPanel::StatusPanel(ResultGrid* grid, const QString& objectName, const QString& labelName, int width,
                         int rightInset, const QString& defaultText, Picture picture)
    : QFrame(grid), m_grid(grid), m_defaultText(defaultText), m_rightInset(rightInset)
{
    setObjectName(objectName);
    panelStyle(this);
    setFixedSize(width, 25);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(5);
    row->addWidget(pictureLabel(picture, this));
    m_label = new QLabel(defaultText, this);
    m_label->setObjectName(labelName);
    row->addWidget(m_label, 1);
    hide();

    m_hide.setSingleShot(true);
    m_hide.setInterval(kHideAfterMs);
    connect(&m_hide, &QTimer::timeout, this, &StatusPanel::hideMessage);
}

QPoint StatusPanel::placement(const QRect& cell, int rightInset)
{
    return {cell.right() + 1 - rightInset, cell.top() <= 50 ? cell.top() + 20 : cell.top() - 26};
}

void StatusPanel::showMessage(const QString& text)
{
    // The row's first cell as far as the list shows it, in the grid's own coordinates, the header row
    // included, as the grid paints it.
    const int row = std::max(0, m_grid->currentRow());
    const QRect cell = m_grid->shownCell(row).translated(m_grid->viewport()->pos());
    move(placement(cell, m_rightInset));
    m_label->setText(text.isEmpty() ? m_defaultText : text);
    show();
    raise();
    m_hide.start(); // restarts a pending hide
}

void StatusPanel::hideMessage()
{
    // Hidden even when its tab is not shown: isVisible() is false then, and a panel left unhidden would
    // come back with the tab and stay, its hide long spent.
    if (!isHidden())
        hide();
    if (m_label->text() != m_defaultText)
        m_label->setText(m_defaultText);
}

ProgressPanel::ProgressPanel(QWidget* host, const QString& objectName, const QString& countName)
    : QFrame(host), m_host(host)
{
    setObjectName(objectName);
    panelStyle(this);
    setFixedSize(300, 50);
    auto* column = new QVBoxLayout(this);
    constexpr int kMargin = 4, kSpacing = 3;
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    m_title = new QLabel(BookmarkTexts::progressTitle(), this);
    column->addWidget(m_title);
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    QLabel* picture = pictureLabel(Picture::Bookmarks, this);
    row->addWidget(picture);
    m_count = new QLabel(this);
    m_count->setObjectName(countName);
    row->addWidget(m_count, 1);
    column->addLayout(row);

    // The text is a little wider than the panel in some fonts (272 of the 290 pixels inside it in Arial
    // 9 pt, more in larger ones): step the font down until the text and the two lines fit.
    const int border = 2 * 1; // the style sheet's 1-pixel border
    const QSize room(width() - border - 2 * kMargin, height() - border - 2 * kMargin);
    QFont font = m_title->font();
    const auto fits = [&] {
        m_title->setFont(font);
        m_count->setFont(font);
        const QFontMetrics metrics(font);
        const int lines = m_title->sizeHint().height() + kSpacing +
                          std::max(m_count->sizeHint().height(), picture->height());
        return m_title->sizeHint().width() <= room.width() && lines <= room.height() &&
               metrics.horizontalAdvance(BookmarkTexts::progressText(999999, 999999)) <=
                   room.width() - picture->width() - row->spacing();
    };
    while (!fits()) {
        if (font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else if (font.pointSizeF() <= 0 && font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    hide();
}

void ProgressPanel::begin(int total)
{
    move(static_cast<int>(std::lround(m_host->width() / 2.0 - 150)),
         static_cast<int>(std::lround(m_host->height() / 2.0 - 25)));
    m_walked = 0;
    m_total = total;
    m_count->setText(BookmarkTexts::progressText(0, total));
    show();
    raise();
    // The walk holds the event loop: the window is painted here, with the panel over it, and then only
    // the panel, by setCount. The whole window, because the menu that started the add has just closed
    // and the list it covered waits for a paint too.
    window()->repaint();
    m_sincePaint.start();
}

void ProgressPanel::setCount(int walked, int total)
{
    m_walked = walked;
    m_total = total;
    if (m_sincePaint.isValid() && m_sincePaint.elapsed() < m_repaintEveryMs)
        return;
    showCount();
    repaint();
    m_sincePaint.start();
}

void ProgressPanel::end()
{
    showCount();
    const QRect area = geometry();
    const bool shown = isVisible();
    hide();
    m_sincePaint.invalidate();
    // What follows the walk (the bookmarks tab reading the list) still holds the event loop: the list
    // under the panel is painted now, or the panel would stay on screen with a stale count meanwhile.
    if (shown)
        m_host->repaint(area);
}

void ProgressPanel::showCount()
{
    m_count->setText(BookmarkTexts::progressText(m_walked, m_total));
}

} // namespace tl::ui
