// The main tabs: a tab widget whose bar keeps every tab on screen at any window width.
#pragma once

#include <QTabWidget>

namespace tl::ui {

class MainTabBar;

class MainTabWidget : public QTabWidget {
public:
    explicit MainTabWidget(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MainTabBar* m_bar;
};

} // namespace tl::ui
