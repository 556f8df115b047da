// Keeps the left part of a two-part horizontal splitter within a range of the splitter's width: it starts
// at a given share, a drag or a resize keeps it between the two bounds, and the parts' own minimum widths
// hold over both.
#pragma once

#include <QObject>

class QSplitter;

namespace tl::ui {

class SplitRange : public QObject {
    Q_OBJECT
public:
    SplitRange(QSplitter* splitter, double start, double low, double high);

    double share() const { return m_share; }
    // The left part's width for a total width of both parts, by the share, the bounds and the minimums.
    int leftFor(int total) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QSplitter* m_splitter;
    double m_share, m_low, m_high;
};

} // namespace tl::ui
