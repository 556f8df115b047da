// How many rows a pick list's drop-down shows whole, counted with the list dropped down as the user sees it.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace tl::test {

inline int rowsShownInPopup(QComboBox* combo)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return -1;
    const QRect shown = view->viewport()->rect();
    int rows = 0;
    for (int i = 0; i < combo->count(); ++i)
        rows += shown.contains(view->visualRect(combo->model()->index(i, 0)));
    combo->hidePopup();
    return rows;
}

} // namespace tl::test
