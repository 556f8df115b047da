// The about box TAboutBox: a borderless 397 × 322 box (larger where the desktop's font needs it), dragged with the mouse, with the program's title,
// the edition's lines and a panel of staff credits that rise one pixel every 21 ms and start again from
// below. Esc and the picture button at the top right close it.
#pragma once

#include "core/Edition.h"
#include "ui/dialogs/BorderlessDialog.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <vector>

class QLabel;
class QToolButton;

namespace tl::ui {

// The credits' vertical offset y0: 180 at each opening, one pixel up a tick while above the end bound
// −15 × lines (the line height is more where the desktop's font needs it), and back to 180 once it has
// reached it.
class CreditsScroll {
public:
    static constexpr int kStart = 180;
    static constexpr int kLineHeight = 15;

    explicit CreditsScroll(int lines = 0) : m_lines(lines) {}
    void setLines(int lines) { m_lines = lines; }
    void setLineHeight(int height) { m_lineHeight = std::max(height, kLineHeight); }
    int lineHeight() const { return m_lineHeight; }
    void reset() { m_y0 = kStart; }
    void tick() { m_y0 = m_y0 > endBound() ? m_y0 - 1 : kStart; }
    int y0() const { return m_y0; }
    int endBound() const { return -m_lineHeight * m_lines; }

private:
    int m_lines;
    int m_lineHeight = kLineHeight;
    int m_y0 = kStart;
};

// The 352 × 173 panel the credits are drawn in, dark gold on white whatever the desktop's colours.
class CreditsPanel : public QWidget {
    Q_OBJECT
public:
    CreditsPanel(QStringList lines, QWidget* parent);
    CreditsScroll& scroll() { return m_scroll; }
    const QStringList& lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_lines;
    CreditsScroll m_scroll;
};

class TAboutBox : public BorderlessDialog {
    Q_OBJECT
public:
    TAboutBox(const EditionSettings& edition, QWidget* parent);

    QTimer CreditsTimer; // 21 ms, running only while the box is open

    // One tick of the credits timer.
    void Timer_Credits();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CreditsPanel* Credits_Panel = nullptr;
    QToolButton* Close_Button = nullptr;
    // The edition's lines under the credits, laid out for the font in use.
    void layOutLines();
    std::vector<QLabel*> m_editionLines;
    QLabel* Email_Label = nullptr;
    QLabel* Site_Label = nullptr;
};

} // namespace tl::ui
