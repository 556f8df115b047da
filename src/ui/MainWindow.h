// The main window: the frame (toolbar, main tabs), the start-up sequence and the state shared by the
// pages. Each tab's content and handlers live in that tab's page class.
#pragma once

#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "ui/MainState.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QTabWidget;
class QToolButton;

namespace tl {
class Database;
class FirmCardReader;
}

namespace tl::ui {

class Firms_Tab;
class TForm_Beginner;

class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    TForm_Main(ProgramFolder folder, EditionSettings edition);
    ~TForm_Main() override;

    // The start-up sequence. False when start-up failed: the error dialog has been shown and closed,
    // and the program is to end without showing this window.
    bool FormCreate();

    // Enables the print and save buttons when the page shown has something to print.
    void ProverkaOtcheta();

    const ProgramFolder& programFolder() const { return m_folder; }
    MainState& state() { return m_state; }

    QToolButton* Print_Button = nullptr;
    QToolButton* Save_Button = nullptr;
    QWidget* Podlojka = nullptr;
    QLabel* Main_Banner = nullptr;
    QTabWidget* Main_Page_Control = nullptr;
    Firms_Tab* firmsTab = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildToolbar(QWidget* top);
    void buildPages();
    void FormShow();
    void Main_Page_ControlChange(int index);

    ProgramFolder m_folder;
    EditionSettings m_edition;
    MainState m_state;
    std::unique_ptr<Database> BaseTL;
    std::unique_ptr<Database> FavoreBase;
    std::unique_ptr<FirmCardReader> m_cardReader;
    QPointer<TForm_Beginner> m_splash;
    bool m_shown = false;
};

} // namespace tl::ui
