// The small panels laid over a result list: the status panel that reports a bookmark add or removal
// beside the row for 2.2 seconds after its latest message, and the progress panel of a bulk add.
#pragma once

#include "ui/Pictures.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

class QLabel;

namespace tl::ui {

class ResultGrid;

class StatusPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 2200;

    // A panel of width × 25 over grid, hidden; its label shows defaultText unless a message sets another.
    // rightInset: how far the panel's left edge lies left of the row's right end (221, or 231 over the
    // rubric list).
    StatusPanel(ResultGrid* grid, const QString& objectName, const QString& labelName, int width,
                int rightInset, const QString& defaultText, Picture picture);

    // Places the panel at the grid's current row (the part of it the list shows), shows text (the default text when empty) and arms the
    // hide; a newer message replaces the pending hide, so the panel stays 2200 ms after its latest one.
    void showMessage(const QString& text = {});

    // Where the panel goes for a row whose first cell is cell (in the grid's coordinates): its left edge
    // rightInset left of the cell's right end, just below the row near the top of the list (cell top at
    // most 50), just above it elsewhere.
    static QPoint placement(const QRect& cell, int rightInset);

    QLabel* label() const { return m_label; }

    // How long the panel stays after its latest message (kHideAfterMs unless a test shortens it).
    void setHideAfter(int ms) { m_hide.setInterval(ms); }

private:
    void hideMessage();

    ResultGrid* m_grid;
    QLabel* m_label;
    QString m_defaultText;
    int m_rightInset;
    QTimer m_hide;
};

class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRepaintEveryMs = 100;

    // A 300 × 50 panel over host, hidden: the fixed text on one line across the panel, in the largest
    // font up to the panel's own that shows it whole, and below it the icon and the count label.
    ProgressPanel(QWidget* host, const QString& objectName, const QString& countName);

    // Centred on the host, shown with the count "0 of total", and painted with the whole window before
    // the walk, which holds the event loop until it ends.
    void begin(int total);
    // The walk's count. The walk runs on this thread without returning to the event loop, so the panel
    // is repainted here, when kRepaintEveryMs have passed since its last paint; the label's text is set
    // only then (setting it costs about as much as the insert it reports).
    void setCount(int walked, int total);
    // Hidden at once, the host painted where it was; its label holds the last count.
    void end();

    // How long the panel waits between its paints during a walk; 0 paints at every count.
    void setRepaintInterval(int ms) { m_repaintEveryMs = ms; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }

private:
    void showCount();

    QWidget* m_host;
    QLabel* m_title;
    QLabel* m_count;
    int m_walked = 0;
    int m_total = 0;
    int m_repaintEveryMs = kRepaintEveryMs;
    QElapsedTimer m_sincePaint;
};

} // namespace tl::ui
