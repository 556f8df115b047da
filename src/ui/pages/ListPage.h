// The part the three list tabs share: a result grid with its "nothing found" label and its keys, the card
// of the current row read when the delayed-read timer expires, and, on the tabs that have one, the search
// bar whose button searches or cancels. Each tab says what differs: how its list is opened and what it
// reads; the order of the shared steps is the same on every tab.
#pragma once

#include "ui/widgets/GridKeys.h"
#include "ui/widgets/SearchBar.h"

#include <QTimer>

#include <functional>

class QLabel;
class QWidget;

namespace tl::ui {

class CardView;
class ResultGrid;
struct ListCell;

class ListPage {
public:
    // owner reports the failures of the search button and is the context of the bar's connection.
    explicit ListPage(QWidget* owner) : m_owner(owner) {}

    // The timer that delays the read of the current row's card.
    QTimer& readTimer() { return m_readTimer; }
    // The list shows a search result.
    bool filterActive() const { return m_filterActive; }
    void setFilterActive(bool active) { m_filterActive = active; }
    // The last search found nothing: a cancel puts the focus back on the edit.
    bool emptyResultRefocus() const { return m_emptyResultRefocus; }
    // The 1-based row whose card was read last; 0 forces the next read.
    int lastReadRow() const { return m_lastReadRow; }
    void setLastReadRow(int row) { m_lastReadRow = row; }

    // The search bar above the list, its button's click and Enter or Escape in its edit running
    // activated.
    SearchBar* addSearchBar(const QString& caption, const SearchBar::Names& names, QWidget* parent,
                            std::function<void()> activated);
    void setList(const ListCell& cell);
    void setCard(CardView* card) { m_card = card; }

    // The grid's keys and type-ahead: a move or a hit starts the read timer, a move empties the card until
    // it is read again; with a search bar Enter goes to its edit and Escape runs escape while the list
    // shows a search result.
    GridKeys* attachKeys(QWidget* indicatorHost, const GridKeys::Names& names, TypeAheadShared& shared,
                         TypeAheadFinder finder, std::function<void()> escape = {});

    // The search button: cancel in cancel mode, else search; a failure is reported, not thrown.
    void searchOrCancel(const std::function<void()>& search, const std::function<void()>& cancel);
    // The rows of a search are shown: the bar in cancel mode, its edit and clear picture off, the focus on
    // the list and its first row to be read.
    void showFiltered();
    // A search found nothing: the bar in cancel mode, the list off under its label.
    void showNothingFound();
    // The first half of a cancel: the bar back in search mode, reopen() shows the full list, which is
    // enabled with its edit, and the button is off while the edit is empty.
    void showFullList(const std::function<void()>& reopen);
    // The last step of a cancel: the focus back on the edit after a search that found nothing, else on
    // the list.
    void refocus();
    // A disabled list is enabled on its current row (the first when none is) and its label hidden.
    void activate();
    // The list takes the focus when it can.
    void focusList();
    // "Копировать в буфер": the current row's card as text on the clipboard under name(row), read(row)
    // first unless it is the card read last; nothing without a current row.
    void copyCard(const std::function<void(int row)>& read, const std::function<QString(int row)>& name);

private:
    QWidget* m_owner;
    QTimer m_readTimer;
    bool m_filterActive = false;
    bool m_emptyResultRefocus = false;
    int m_lastReadRow = 0;
    SearchBar* m_bar = nullptr;
    ResultGrid* m_grid = nullptr;
    QLabel* m_nothing = nullptr;
    CardView* m_card = nullptr;
};

} // namespace tl::ui
