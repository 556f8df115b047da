// The main window: the frame (toolbar, main tabs), the start-up sequence, which page is shown and the
// banner choice. Each tab's content and handlers live in that tab's page class.
#pragma once

#include "banners/BannerChooser.h"
#include "core/Edition.h"
#include "core/Parallel.h"
#include "core/ProgramFolder.h"
#include "core/UserData.h"
#include "directory/TypeAhead.h"
#include "ui/PageKind.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QToolButton;

namespace tl {
struct SearchFields;
class FirmSearch;
class BannerChooser;
class BookmarkStore;
class Database;
class FirmDirectory;
class FirmCardReader;
class RubricQueries;
namespace map {
class MapViewer;
}
} // namespace tl

namespace tl::ui {

class Activity_Tab;
class BookmarkActions;
class Favorit_Tab;
class BannerSlideshow;
class BannerStrip;
class Firms_Tab;
class HelpLauncher;
class MapPage;
class ReferencePage;
class ReportActions;
class TAboutBox;
class ChangeLogWindow;
class TForm_Beginner;
class TLFormState;
class TSearch_Form;
class UpdateActions;

class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    TForm_Main(ProgramFolder folder, EditionSettings edition);
    ~TForm_Main() override;

    // The start-up sequence. False when start-up failed: the error dialog has been shown and closed,
    // and the program is to end without showing this window.
    bool FormCreate();
    // Milliseconds of FormCreate's steps in their order, for the start-up benchmark.
    const std::vector<std::pair<const char*, double>>& formCreateLaps() const { return m_formCreateLaps; }

    // Enables the print and save buttons when the page shown has something to print.
    void ProverkaOtcheta();

    // The toolbar button "Расширенный поиск" and Ctrl+F: the extended search dialog, modally.
    void Search_Open_ButtonClick();

    // The kind of the page shown, as the tab last shown set it.
    PageKind activePage() const { return m_activePage; }
    // The banner choice's state: the rotations, the firm banner and the banner shown.
    const BannerState& bannerState() const { return m_banner; }

    BannerSlideshow* slideshow() const { return m_slideshow; }
    // The alphabetical firm list, whose first paint ends the start-up.
    QWidget* firmList() const;

    // Places the toolbar banner and the strip for the page shown.
    void Banner_POSITION();
    // Click on the strip: the advertiser's firm in the firm list, with its card.
    void Banner_TL_ShowClick();

    // The frame: help (the toolbar button and F1 from anywhere in the window), the about box, the two
    // reference pages, and the window position remembered between runs.
    // A key down anywhere in the window, before the focused control; true when it was taken.
    bool FormKeyDown(QKeyEvent* event);
    void Help_ButtonClick();
    void About_Open_ButtonClick();
    void Spraw_TabShow();
    void GosOrg_TabShow();
    HelpLauncher* help() const { return m_help.get(); }
    // Where the bookmarks and the window state live; set by FormCreate.
    const std::optional<UserFiles>& userFiles() const { return m_userFiles; }
    TLFormState* formState() const { return m_formState.get(); }
    // The change log of the last applied update ("Что изменилось"), opened from the update success
    // dialog's link and the update button's menu; available from an update until the next one
    // replaces it. A firm chosen in it is shown in the firm list with its card.
    void showChangeLog();
    bool changeLogAvailable() const;
    ChangeLogWindow* changeLogWindow() const { return m_changeLog; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's controls, by the names they carry as object names too. The toolbar: the left group,
    // the banner panel with its right margin, the right group.
    QToolButton* Search_Open_Button = nullptr;
    QToolButton* Print_Button = nullptr;
    QToolButton* Save_Button = nullptr;
    QToolButton* Prg_Update_Button = nullptr;  // hidden until a newer program is announced
    QToolButton* Base_Update_Button = nullptr; // hidden until a database update is announced
    QToolButton* Help_Button = nullptr;
    QToolButton* About_Open_Button = nullptr;
    QWidget* Podlojka = nullptr;
    QWidget* Podlojka_Margin = nullptr; // the banner panel's right margin, 60 pixels
    QLabel* Main_Banner = nullptr;
    QTabWidget* Main_Page_Control = nullptr;
    Firms_Tab* firmsTab = nullptr;
    Activity_Tab* activityTab = nullptr;
    Favorit_Tab* favoritTab = nullptr;
    BookmarkActions* bookmarkActions = nullptr;
    ReportActions* reportActions = nullptr; // Print_ButtonClick, Save_ButtonClick
    MapPage* mapPage = nullptr;             // in the firm card's sub-tab Tab_MAP
    BannerStrip* Banner_TL_Show = nullptr;
    UpdateActions* updateActions = nullptr; // the update prompts, buttons and download
    TSearch_Form* Search = nullptr;
    TAboutBox* AboutBox = nullptr;
    ReferencePage* HTML_SPR = nullptr;
    ReferencePage* HTML_GOS = nullptr;

    std::vector<std::pair<const char*, double>> m_formCreateLaps; // FormCreate's steps, for the start-up benchmark
    void buildToolbar(QWidget* top);
    void fitMinimumToFrame();
    void runExtendedSearch(const SearchFields& fields, const FirmSearch& search);
    void buildPages();
    void FormShow();
    void Main_Page_ControlChange(int index);
    void showToolbarBanner();
    QString chooseBanner();
    // A card was built: its first address's banners (address, 0 for none) take over the strip at once.
    // The firm list's card may skip that once; a bookmark's card never does.
    void cardBannerHandOff(qint32 address, bool skippable);
    // The firm card's map sub-tab is the page shown in the details area.
    bool mapShown() const;

    // The toolbar's actions of the two update buttons: shown and hidden through them.
    QAction* m_prgUpdateAction = nullptr;
    QAction* m_baseUpdateAction = nullptr;

    ProgramFolder m_folder;
    EditionSettings m_edition;
    PageKind m_activePage = PageKind::Firms;
    BannerState m_banner;
    // The type-ahead buffer and last hit, which the three lists share.
    TypeAheadShared m_typeAhead;
    std::unique_ptr<Database> BaseTL;
    std::unique_ptr<Database> FavoreBase;
    std::unique_ptr<FirmCardReader> m_cardReader;
    std::unique_ptr<BannerChooser> m_bannerChooser;
    std::unique_ptr<RubricQueries> m_rubricQueries;
    std::unique_ptr<BookmarkStore> m_bookmarkStore;
    BannerSlideshow* m_slideshow = nullptr;
    // Reads the map's street list after the directory and hands it to the map page.
    // Reads the map's street list, then every rubric's firms for the rubric tab, on one thread.
    void startStreetsRead(std::shared_ptr<const FirmDirectory> directory);
    parallel::BackgroundRead<void> m_streetsRead;
    // The map's layers, read and indexed after the start has begun; the window paints without waiting
    // for them. The read tells the window when it has ended.
    parallel::BackgroundRead<std::unique_ptr<map::MapViewer>> m_mapRead;
    // Sets the map page up with the layers read, waiting for the read when it has not ended yet (the
    // map sub-tab is opened meanwhile); does nothing once done. A read that failed is told as a broken
    // installation, and the program ends.
    void setUpCityMap();
    QPointer<TForm_Beginner> m_splash;
    ChangeLogWindow* m_changeLog = nullptr;
    // The firm in the firm list, selected, as a banner click shows it.
    void showFirmInList(qint32 firm);
    bool m_shown = false;
    std::unique_ptr<HelpLauncher> m_help;
    std::optional<UserFiles> m_userFiles;
    std::unique_ptr<TLFormState> m_formState;
};

} // namespace tl::ui
