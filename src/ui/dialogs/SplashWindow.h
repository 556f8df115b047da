// The splash window shown while the program starts; it closes itself 100 ms after the event loop runs.
#pragma once

#include <QTimer>
#include <QWidget>

namespace tl::ui {

class TForm_Beginner : public QWidget {
    Q_OBJECT
public:
    TForm_Beginner();

    // Shows the window, paints it at once and starts SplashTimer.
    void showNow();

private:
    void paintEvent(QPaintEvent*) override;
    void Timer_Beginner_Procedure();

    QTimer SplashTimer;
};

} // namespace tl::ui
