/*
 * Keeps a list tab's grid, search bar, "nothing found" label and card in step. A search ends in
 * showFiltered or showNothingFound, both of which put the bar in cancel mode, and the next press
 * of its button then runs the cancel through searchOrCancel. Both keep their outcome in flags that
 * showFullList and refocus read when the search is cancelled. The bar, list and card are pointers
 * handed in beforehand, and most methods use them without a check.
 */
#include "ui/pages/ListPage.h"

#include "directory/FirmCard.h"
#include "ui/Clipboard.h"
#include "ui/Guard.h"
#include "ui/widgets/CardView.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SearchBar.h"
#include "ui/widgets/TimerStart.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace tl::ui {

SearchBar* ListPage::addSearchBar(const QString& caption, const SearchBar::Names& names, QWidget* parent,
                                  std::function<void()> activated)
{
    m_bar = new SearchBar(caption, names, parent);
    QObject::connect(m_bar, &SearchBar::activated, m_owner, std::move(activated));
    return m_bar;
}

void ListPage::setList(const ListCell& cell)
{
    m_grid = cell.grid;
    m_nothing = cell.label;
}

// Call addSearchBar and setList first: the bar and the grid are read here, at once, and without a
// bar Enter and Escape get no hook. The card is read only when a hook runs, so setCard may follow.
GridKeys* ListPage::attachKeys(QWidget* indicatorHost, const GridKeys::Names& names, TypeAheadShared& shared,
                               TypeAheadFinder finder, std::function<void()> escape)
{
    GridKeys::Hooks hooks;
    if (m_bar) {
        hooks.enter = [this] {
            if (m_bar->edit->isEnabled())
                m_bar->edit->setFocus();
        };
        hooks.escape = [this, escape = std::move(escape)] {
            if (m_filterActive)
                escape();
        };
    }
    hooks.cardHasNodes = [this] { return m_card->hasNodes(); };
    hooks.clearCard = [this] { m_card->clear(); };
    hooks.navigated = hooks.placed = [this] { startIfStopped(m_readTimer); };
    return new GridKeys(m_grid, indicatorHost, names, shared, std::move(finder), std::move(hooks));
}

void ListPage::searchOrCancel(const std::function<void()>& search, const std::function<void()>& cancel)
{
    guarded(m_owner, [&] {
        if (m_bar->inCancelMode())
            cancel();
        else
            search();
    });
}

void ListPage::showFiltered()
{
    m_bar->setCancelMode(true);
    m_bar->edit->setEnabled(false);
    m_bar->clear->setEnabled(false);
    m_filterActive = true;
    m_grid->setFocus();
    m_lastReadRow = 0;
}

void ListPage::showNothingFound()
{
    m_bar->setCancelMode(true);
    m_bar->clear->setEnabled(false);
    m_grid->setEnabled(false);
    m_nothing->show();
    m_nothing->raise();
    m_emptyResultRefocus = true; // filterActive stays as it was
}

void ListPage::showFullList(const std::function<void()>& reopen)
{
    m_bar->setCancelMode(false);
    m_nothing->hide();
    m_bar->clear->setEnabled(true);
    // The rows must be back before activate(), which selects a row in whatever list the grid then
    // shows.
    reopen();
    activate();
    m_bar->edit->setEnabled(true);
    m_filterActive = false;
    if (m_bar->edit->text().isEmpty())
        m_bar->button->setEnabled(false);
    m_lastReadRow = 0;
}

void ListPage::refocus()
{
    if (m_emptyResultRefocus) {
        m_emptyResultRefocus = false;
        m_bar->edit->setFocus();
    } else {
        m_grid->setFocus();
    }
}

void ListPage::activate()
{
    if (m_grid->isEnabled())
        return;
    m_grid->setEnabled(true);
    m_grid->selectRow(std::max(0, m_grid->currentRow()));
    m_nothing->hide();
}

void ListPage::copyCard(const std::function<void(int row)>& read, const std::function<QString(int row)>& name)
{
    guarded(m_owner, [&] {
        const int row = m_grid->currentRow();
        if (row < 0)
            return;
        // The current row counts from 0 and the last read row from 1: row 4 is skipped when
        // m_lastReadRow is 5. A value of 0 matches no row and so forces the read.
        if (row + 1 != m_lastReadRow)
            read(row);
        SetClipboardText(cardClipboardText(name(row), m_card->detailTexts() + m_card->rubricTexts()));
    });
}

void ListPage::focusList()
{
    if (m_grid->isEnabled())
        m_grid->setFocus();
}

} // namespace tl::ui
