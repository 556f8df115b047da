// The keys and the type-ahead shared by the result lists: navigation keys end the type-ahead and empty
// the card until it is read again, typed letters jump to the names that begin with them, with the
// indicator beside the row; a mouse press or leaving the list ends the type-ahead. What differs between
// the lists (Enter, Escape, which card, when it is read) comes in as hooks.
#pragma once

#include "directory/TypeAhead.h"

#include <QObject>

#include <functional>

namespace tl::ui {

class ResultGrid;
class TypeAheadIndicator;

class GridKeys : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> enter;        // Enter in the list; empty: nothing
        std::function<void()> escape;       // Escape in the list; empty: nothing
        std::function<bool()> cardHasNodes; // the list's card shows something
        std::function<void()> clearCard;    // empties the list's card
        std::function<void()> navigated;    // after a navigation key, before the list moves
        std::function<void()> placed;       // after a type-ahead hit placed the indicator
    };
    struct Names {
        QString panel, label, leftPicture, rightPicture;
    };

    // The indicator is created as a child of indicatorHost, which holds the grid.
    GridKeys(ResultGrid* grid, QWidget* indicatorHost, const Names& names, TypeAheadShared& shared,
             TypeAheadFinder finder, Hooks hooks);

    TypeAheadIndicator* indicator() const { return m_indicator; }

    // The handlers, by what reaches the list.
    bool keyDown(int key);
    void keyPress(QChar ch);
    void exit();
    void mouseActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide();

    ResultGrid* m_grid;
    QWidget* m_host;
    TypeAheadIndicator* m_indicator;
    TypeAheadShared& m_shared;
    TypeAheadGridMemory m_memory;
    TypeAheadFinder m_finder;
    Hooks m_hooks;
};

} // namespace tl::ui
