/*
 * Filters the events of a result grid and its viewport before they arrive there, and turns them
 * into type-ahead steps and hook calls. A key press goes to keyDown first; if that leaves it and
 * it counts as typed text, keyPress asks typeAhead for an outcome and carries it out on the grid
 * and the indicator. The typed buffer sits in the shared state taken by reference, so that object
 * must outlive this one.
 */
#include "ui/widgets/GridKeys.h"

#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/TypeAheadIndicator.h"

#include <QKeyEvent>

namespace tl::ui {

GridKeys::GridKeys(ResultGrid* grid, QWidget* indicatorHost, const Names& names, TypeAheadShared& shared,
                   TypeAheadFinder finder, Hooks hooks)
    : QObject(grid), m_grid(grid), m_host(indicatorHost),
      m_indicator(new TypeAheadIndicator(indicatorHost, names.panel, names.label, names.leftPicture,
                                         names.rightPicture)),
      m_shared(shared), m_finder(std::move(finder)), m_hooks(std::move(hooks))
{
    // Keys and focus changes arrive at the grid itself, mouse presses at its viewport, so both
    // need the filter.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
}

void GridKeys::hide()
{
    m_shared.buffer.clear();
    m_indicator->setText(QString());
    m_indicator->hide();
}

// True means the key is used up and the grid never sees it. The clearCard and cardHasNodes hooks
// are called without a test and must be set; enter, escape and navigated may be empty.
bool GridKeys::keyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_hooks.enter)
            m_hooks.enter();
        return true;
    case Qt::Key_Escape:
        if (m_hooks.escape)
            m_hooks.escape();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Moving on empties the card until it is read again for the row reached.
        if (m_indicator->isVisible()) {
            hide();
            m_hooks.clearCard();
        } else {
            m_shared.buffer.clear();
            // This is the row before the move. With 10 rows a filled card is emptied from rows 1
            // to 8; at row 0, at row 9 or with no current row (-1) it stays.
            const int row = m_grid->currentRow();
            if (m_hooks.cardHasNodes() && row > 0 && row < m_grid->model()->rowCount() - 1)
                m_hooks.clearCard();
        }
        if (m_hooks.navigated)
            m_hooks.navigated();
        return false; // the list moves as it does for these keys
    }
    default:
        return false;
    }
}

void GridKeys::keyPress(QChar ch)
{
    const TypeAheadOutcome out = typeAhead(ch, m_grid->currentRow(), m_shared, m_memory, m_finder);
    if (out.currentRow >= 0 && out.currentRow != m_grid->currentRow())
        m_grid->selectRow(out.currentRow);
    if (out.label)
        m_indicator->setText(*out.label);
    if (out.fullMark)
        m_indicator->setNoHitShown(*out.fullMark);
    switch (out.indicator) {
    case TypeAheadOutcome::Indicator::Hide:
        m_indicator->setText(QString());
        m_indicator->hide();
        break;
    case TypeAheadOutcome::Indicator::Keep:
        break;
    case TypeAheadOutcome::Indicator::Place: {
        // The cell is in viewport coordinates while the indicator is a child of the host, hence
        // the mapping. The selection has moved already, so the indicator lands at the new row.
        const QRect cell =
            m_grid->shownCell(m_grid->currentRow()).translated(m_grid->viewport()->mapTo(m_host, QPoint(0, 0)));
        m_indicator->move(typeAheadIndicatorPosition(cell));
        m_indicator->show();
        m_indicator->raise();
        if (m_hooks.placed)
            m_hooks.placed();
        break;
    }
    }
}

// Unlike a mouse press, leaving the list also forgets the found cell, but only if the indicator
// was showing.
void GridKeys::exit()
{
    if (!m_indicator->isVisible())
        return;
    hide();
    m_shared.forgetFoundCell();
}

void GridKeys::mouseActivate()
{
    if (m_indicator->isVisible())
        hide(); // the found cell stays
}

bool GridKeys::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first: the viewport's own destruction still sends events here, when the grid
    // is no longer a scroll area whose viewport() may be called.
    if (event->type() == QEvent::MouseButtonPress && watched == m_grid->viewport())
        mouseActivate();
    if (watched != m_grid)
        return false;
    if (event->type() == QEvent::FocusOut)
        exit();
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (keyDown(key->key()))
        return true;
    const QString text = key->text();
    // Control characters are not typed text: Delete, for one, arrives with the character 0x7F.
    const bool typed =
        key->key() == Qt::Key_Backspace || (!text.isEmpty() && text.at(0).isPrint() &&
                                            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (typed && m_grid->model() && m_grid->model()->rowCount() > 0) {
        keyPress(key->key() == Qt::Key_Backspace ? QChar(8) : text.at(0));
        // Used up here, or the view's own keyboard search would run on the same letter.
        return true;
    }
    return false;
}

} // namespace tl::ui
