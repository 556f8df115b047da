/*
 * Shows two small framed panels over other widgets: a one-line message beside the grid's current
 * row, and a running count in the middle of a host widget. A message stays until a single-shot
 * timer runs out; a new one restarts the wait, and hiding brings the default text back. The count
 * panel has no timer: begin() centres, empties and shows it, then setCount() fills in the numbers.
 */
#include "ui/StatusPanel.h"

#include "bookmarks/BookmarkStore.h"
#include "ui/ResultGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tl::ui {
namespace {

QLabel* pictureLabel(Picture picture, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon(picture, 16).pixmap(16, 16));
    label->setFixedSize(16, 16);
    return label;
}

void panelStyle(QFrame* frame)
{
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    // The selector names this one frame because QLabel is a QFrame too: a bare QFrame rule would
    // box the labels inside. The object name must therefore be set before this call.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFE1; border: 1px solid #C8B560; }")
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
    // QRect::right() is one less than the true edge, hence the + 1. Near the top the panel goes
    // lower: a cell top of 50 gives y 70. Further down it goes above the row: 51 gives 25, and its
    // 25 pixels of height end one pixel short of the cell.
    return {cell.right() + 1 - rightInset, cell.top() <= 50 ? cell.top() + 20 : cell.top() - 26};
}

void StatusPanel::showMessage(const QString& text)
{
    // The row's first cell in the grid's own coordinates, the header row included, as the grid paints it.
    const int row = std::max(0, m_grid->currentRow());
    QRect cell = m_grid->visualRect(m_grid->model()->index(row, 0));
    cell.translate(m_grid->viewport()->pos());
    move(placement(cell, m_rightInset));
    m_label->setText(text.isEmpty() ? m_defaultText : text);
    show();
    raise();
    m_hide.start(); // restarts a pending hide
}

void StatusPanel::hideMessage()
{
    if (isVisible())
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
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(pictureLabel(Picture::Bookmarks, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new QLabel(BookmarkStore::progressTitle(), this));
    m_count = new QLabel(this);
    m_count->setObjectName(countName);
    column->addWidget(m_count);
    row->addLayout(column, 1);
    hide();
}

void ProgressPanel::begin()
{
    // Half of the panel's fixed 300 by 50 is taken from the host's centre: a host of 800 by 600
    // gives 250, 275.
    move(static_cast<int>(std::lround(m_host->width() / 2.0 - 150)),
         static_cast<int>(std::lround(m_host->height() / 2.0 - 25)));
    m_count->clear();
    show();
    raise();
    // The walk holds the event loop; this is the panel's one paint before it.
    repaint();
}

void ProgressPanel::setCount(int walked, int total)
{
    m_count->setText(BookmarkStore::progressText(walked, total));
}

} // namespace tl::ui
