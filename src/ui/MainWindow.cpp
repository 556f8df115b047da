#include "ui/MainWindow.h"

#include "banners/BannerChooser.h"
#include "banners/ToolbarBanner.h"
#include "bookmarks/BookmarkStore.h"
#include "changes/ChangeLogStore.h"
#include "core/Database.h"
#include "core/Startup.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListModel.h"
#include "directory/MapQueries.h"
#include "directory/RubricFirmIndex.h"
#include "directory/RubricList.h"
#include "map/MapViewer.h"
#include "map/io/CityMap.h"
#include "map/io/UpdateFilesCheck.h"
#include "texts/BookmarkTexts.h"
#include "update/SignedUpdate.h"
#include "ui/BookmarkActions.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/Pictures.h"
#include "ui/ProgramIcon.h"
#include "ui/ReportActions.h"
#include "ui/ScreenFit.h"
#include "ui/UpdateActions.h"
#include "ui/WindowState.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/ChangeLogWindow.h"
#include "ui/dialogs/ErrorDialog.h"
#include "ui/dialogs/SearchForm.h"
#include "ui/dialogs/SplashWindow.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/pages/MapPage.h"
#include "ui/pages/ReferencePage.h"
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/MainTabWidget.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/TimerStart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QThread>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <vector>

#include <malloc.h>

namespace tl::ui {
namespace {

struct PageInfo {
    const char* objectName;
    const char* caption;
    Picture picture;
    PageKind kind;
};

// The main tabs in their screen order; the page kind is not the position.
constexpr PageInfo kPages[] = {
    {"Firms_Tab", "Предприятия по алфавиту", Picture::Firms, PageKind::Firms},
    {"Activity_Tab", "Предприятия по видам деятельности", Picture::Rubrics, PageKind::Rubrics},
    {"Spraw_Tab", "Справочные службы", Picture::Services, PageKind::Services},
    {"GosOrg_Tab", "Государственные органы", Picture::Government, PageKind::Government},
    {"Favorit_Tab", "Избранное  ", Picture::Bookmarks, PageKind::Bookmarks},
};

QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, Picture picture)
{
    return iconButton(parent, name, hint, picture, {40, QSize(40, 40), QSize(60, 56)});
}

} // namespace

TForm_Main::TForm_Main(ProgramFolder folder, EditionSettings edition)
    : m_folder(std::move(folder)), m_edition(std::move(edition))
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Телмарис 2009"));
    // Its own icon, since not every desktop finds the menu entry's icon by the window's class.
    setWindowIcon(programIcon());
    setMinimumSize(800, 600);
    resize(892, 613);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A screen smaller than the first size (an 800 × 600 one) takes the window as large as it allows,
        // never under the minimum, and keeps its top-left corner on the screen.
        const QRect screenArea = screen->availableGeometry();
        resize(size().boundedTo(screenArea.size()).expandedTo(minimumSize()));
        QRect place = rect();
        place.moveCenter(screenArea.center());
        move(std::max(place.left(), screenArea.left()), std::max(place.top(), screenArea.top()));
    }
    // The title bar too, once the window system has framed the window.
    fitToScreenWhenFramed(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(central);
    top->setObjectName(QStringLiteral("Top_Panel"));
    top->setFixedHeight(65);
    buildToolbar(top);
    layout->addWidget(top);

    Main_Page_Control = new MainTabWidget(central);
    Main_Page_Control->setObjectName(QStringLiteral("Main_Page_Control"));
    Main_Page_Control->setAccessibleName(QStringLiteral("Разделы справочника"));
    Main_Page_Control->setIconSize(QSize(16, 16));
    Main_Page_Control->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 4px 3px; } QTabBar::tab:selected { font-weight: bold; }"));
    layout->addWidget(Main_Page_Control, 1);
    setCentralWidget(central);

    buildPages();

    // The strip floats over the window, placed over the banner panel of the list page shown.
    Banner_TL_Show = new BannerStrip(this);
    Banner_TL_Show->hide();
    connect(Banner_TL_Show, &BannerStrip::clicked, this, &TForm_Main::Banner_TL_ShowClick);
    m_changeLog = new ChangeLogWindow(m_edition, this);
    connect(m_changeLog, &ChangeLogWindow::firmChosen, this, &TForm_Main::showFirmInList);
    firmsTab->bannerPanel()->installEventFilter(this);
    activityTab->bannerPanel()->installEventFilter(this);
    favoritTab->bannerPanel()->installEventFilter(this);
    connect(firmsTab, &Firms_Tab::currentFirmChanged, this,
            [this](qint32, const FirmCard& card) { cardBannerHandOff(card.bannerAddress, true); });
    connect(favoritTab, &Favorit_Tab::currentFirmChanged, this,
            [this](qint32, const FirmCard& card) { cardBannerHandOff(card.bannerAddress, false); });
    bookmarkActions = new BookmarkActions(firmsTab, activityTab, favoritTab, this);
    reportActions =
        new ReportActions([this] { return m_activePage; }, firmsTab, activityTab, favoritTab, this);
    connect(Print_Button, &QToolButton::clicked, reportActions, &ReportActions::Print_ButtonClick);
    connect(Save_Button, &QToolButton::clicked, reportActions, &ReportActions::Save_ButtonClick);

    mapPage = new MapPage(firmsTab->mapTab());
    auto* mapLayout = new QVBoxLayout(firmsTab->mapTab());
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->addWidget(mapPage);
    mapPage->watchList(firmsTab->firmGrid());
    // Tab_MAPShow / Tab_MAPHide: the card waits longer while the map is shown, so moving quickly through
    // the list leaves the map time to repaint.
    connect(firmsTab->cardTabs(), &QTabWidget::currentChanged, this, [this] {
        firmsTab->cardReadTimer().setInterval(mapShown() ? 250 : 100);
        // The map opened before its layers were read waits for them here rather than showing empty.
        if (mapShown())
            setUpCityMap();
    });
    const auto markers = [this] {
        mapPage->markersChanged(firmsTab->addressMarkers(), firmsTab->addressMarkersShown(), mapShown());
    };
    connect(firmsTab, &Firms_Tab::currentFirmChanged, this, markers);
    connect(firmsTab, &Firms_Tab::listContentChanged, this, markers);
    connect(firmsTab, &Firms_Tab::searchCancelled, this, [this] {
        if (m_banner.SearchRubricMode)
            BannerChooser::BannerFirmsPriorityClear(m_banner);
    });

    // The extended search: created once, shown modally; Ctrl+F opens it from any tab, F alone does not.
    Search = new TSearch_Form(
        [this](const SearchFields& fields, const FirmSearch& search) { runExtendedSearch(fields, search); },
        this);
    connect(Search_Open_Button, &QToolButton::clicked, this, &TForm_Main::Search_Open_ButtonClick);
    // Keys reach the window before the focused control: the lists' type-ahead would take Ctrl+F's letter.
    qApp->installEventFilter(this);

    firmsTab->cardReadTimer().setInterval(100);
    connect(&firmsTab->cardReadTimer(), &QTimer::timeout, firmsTab, &Firms_Tab::Timer_Read_Firm);

    m_help = std::make_unique<HelpLauncher>(m_folder, QCoreApplication::applicationDirPath());
    connect(Help_Button, &QToolButton::clicked, this, &TForm_Main::Help_ButtonClick);
    AboutBox = new TAboutBox(m_edition, this);
    connect(About_Open_Button, &QToolButton::clicked, this, &TForm_Main::About_Open_ButtonClick);
    // Keys reach the window before the focused control, so F1 works over a grid too.
    qApp->installEventFilter(this);
}

TForm_Main::~TForm_Main()
{
    m_mapRead.stop();
    m_streetsRead.stop();
    // FormDestroy: the directory database is disconnected (its statements first); the bookmark
    // database goes with the window.
    m_bannerChooser.reset();
    m_bookmarkStore.reset();
    m_rubricQueries.reset();
    m_cardReader.reset();
    BaseTL.reset();
}

void TForm_Main::buildToolbar(QWidget* top)
{
    auto* row = new QHBoxLayout(top);
    // The toolbar is 3 pixels narrower than the top panel.
    row->setContentsMargins(2, 2, 1, 2);
    auto* bar = new QToolBar(top);
    bar->setObjectName(QStringLiteral("ToolBar_Main"));
    bar->setMovable(false);
    bar->setFloatable(false);

    Search_Open_Button =
        toolButton(bar, "Search_Open_Button", QStringLiteral("Расширенный поиск"), Picture::ExtendedSearch);
    Print_Button = toolButton(bar, "Print_Button", QStringLiteral("Отправить на печать"), Picture::Print);
    Save_Button = toolButton(bar, "Save_Button", QStringLiteral("Сохранить в файл"), Picture::Save);
    bar->addWidget(Search_Open_Button);
    bar->addWidget(Print_Button);
    bar->addWidget(Save_Button);

    // The toolbar banner sits in the middle of Podlojka, which keeps 60 pixels clear of the right group.
    Podlojka = new QWidget(bar);
    Podlojka->setObjectName(QStringLiteral("Podlojka"));
    // Narrower than the banner at the smallest window, so the right group stays on the toolbar; the
    // banner is then scaled down into it (Banner_POSITION).
    Podlojka->setMinimumSize(240, 60);
    Podlojka->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Podlojka->installEventFilter(this);
    Main_Banner = new QLabel(Podlojka);
    Main_Banner->setObjectName(QStringLiteral("Main_Banner"));
    Main_Banner->setFixedSize(450, 60);
    Main_Banner->setScaledContents(true);
    Main_Banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Main_Banner->setEnabled(false); // takes no clicks and shows no tool tip
    bar->addWidget(Podlojka);
    Podlojka_Margin = new QWidget(bar);
    Podlojka_Margin->setObjectName(QStringLiteral("Podlojka_Margin"));
    Podlojka_Margin->setFixedWidth(60);
    bar->addWidget(Podlojka_Margin);

    // The right group, from the right edge: the about box, help, then the two update buttons, which stay
    // hidden until an update is announced. A hidden button's action is hidden too, so it takes no room.
    Prg_Update_Button =
        toolButton(bar, "Prg_Update_Button", QStringLiteral("Обновить программу"), Picture::ProgramUpdate);
    Base_Update_Button =
        toolButton(bar, "Base_Update_Button", QStringLiteral("Обновить базу"), Picture::DatabaseUpdate);
    Help_Button = toolButton(bar, "Help_Button", QStringLiteral("Содержание"), Picture::Help);
    About_Open_Button = toolButton(bar, "About_Open_Button", QStringLiteral("О программе"), Picture::About);
    m_prgUpdateAction = bar->addWidget(Prg_Update_Button);
    m_baseUpdateAction = bar->addWidget(Base_Update_Button);
    bar->addWidget(Help_Button);
    bar->addWidget(About_Open_Button);
    m_prgUpdateAction->setVisible(false);
    m_baseUpdateAction->setVisible(false);

    row->addWidget(bar);
}

void TForm_Main::buildPages()
{
    for (const PageInfo& page : kPages) {
        QWidget* widget = nullptr;
        if (page.kind == PageKind::Firms) {
            firmsTab = new Firms_Tab(m_typeAhead);
            connect(firmsTab, &Firms_Tab::listContentChanged, this, &TForm_Main::ProverkaOtcheta);
            widget = firmsTab;
        } else if (page.kind == PageKind::Rubrics) {
            activityTab = new Activity_Tab(m_typeAhead);
            connect(activityTab, &Activity_Tab::listContentChanged, this, &TForm_Main::ProverkaOtcheta);
            connect(activityTab, &Activity_Tab::rubricChanged, this, [this](qint32 rubric) {
                // The tab's banner rotation follows the rubric selected.
                BannerChooser::BannerPriorityClear(m_banner);
                m_banner.TabRotation.RubricId = rubric;
            });
            widget = activityTab;
        } else if (page.kind == PageKind::Bookmarks) {
            favoritTab = new Favorit_Tab(m_typeAhead);
            connect(favoritTab, &Favorit_Tab::listContentChanged, this, &TForm_Main::ProverkaOtcheta);
            widget = favoritTab;
        } else {
            widget = new QWidget;
            widget->setObjectName(QLatin1String(page.objectName));
            const bool services = page.kind == PageKind::Services;
            auto* view = new ReferencePage(services ? "HTML_SPR" : "HTML_GOS",
                                           services ? QStringLiteral("Html/Slujbi/Spravka.html")
                                                    : QStringLiteral("Html/Slujbi/Gosorgany.html"),
                                           widget);
            view->setFolder(m_folder);
            view->setAccessibleName(QString::fromUtf8(page.caption).trimmed());
            (services ? HTML_SPR : HTML_GOS) = view;
            auto* pageLayout = new QVBoxLayout(widget);
            pageLayout->setContentsMargins(0, 0, 0, 0);
            pageLayout->addWidget(view);
        }
        const QString caption = QString::fromUtf8(page.caption);
        const int index = Main_Page_Control->addTab(widget, icon(page.picture, 16), caption);
        Main_Page_Control->setTabToolTip(index, caption.trimmed()); // the whole caption of an elided tab
    }
    connect(Main_Page_Control, &QTabWidget::currentChanged, this, &TForm_Main::Main_Page_ControlChange);
}

bool TForm_Main::FormCreate()
{
    QElapsedTimer lapClock;
    lapClock.start();
    m_formCreateLaps.clear();
    const auto lap = [&](const char* step) {
        m_formCreateLaps.emplace_back(step, double(lapClock.nsecsElapsed()) / 1e6);
        lapClock.restart();
    };
    // CheckInstallation: the splash stays on screen through the whole sequence, since its timer only
    // fires once the event loop runs.
    auto* splash = new TForm_Beginner;
    m_splash = splash;
    splash->showNow();
    lap("splash");

    m_userFiles.emplace(UserFiles::of(m_folder));
    m_formState = std::make_unique<TLFormState>(
        m_userFiles->formStateFile(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()),
        objectName() + QStringLiteral("FormState"));
    lap("userFiles");
    StartupState start = runStartupChecks(m_folder, *m_userFiles, updateComparisonFor(*m_userFiles),
                                          map::stagedUpdateFilesProblem, ChangeLogStore::pathFor(*m_userFiles),
                                          signedUpdateHooks(m_edition.updatePublicKey));
    lap("startupChecks");
    if (!start.ok()) {
        // A busy database or an unplayable journal is told in plain words: the installation is sound.
        if (start.failure == StartupState::Failure::Busy ||
            start.failure == StartupState::Failure::JournalNotRolledBack)
            showStartupProblem(nullptr, startupFailureText(start.failure),
                               startupFailureDetails(m_folder, start.cause));
        else
            showErrorDialog(nullptr, m_edition, startupFailureDetails(m_folder, start.cause));
        return false;
    }
    BaseTL = std::move(start.directory);
    FavoreBase = std::move(start.bookmarks);

    try {
        showToolbarBanner();
        lap("toolbarBanner");
        m_cardReader = std::make_unique<FirmCardReader>(*BaseTL);
        lap("cardReader");
        // The map's files are read meanwhile on a thread of their own, and indexed there too (a fifth of
        // a second at the largest cities, more than the rest of the start once the directory is mapped);
        // the map page is set up when they are read, after the list has painted. A missing layer or a
        // broken header is told now, as any other broken installation.
        map::checkCityMapFiles(m_folder);
        m_mapRead.start([this, folder = m_folder] {
            const auto readEnded = [this] {
                QMetaObject::invokeMethod(this, [this] { setUpCityMap(); }, Qt::QueuedConnection);
            };
            std::unique_ptr<map::MapViewer> viewer;
            try {
                viewer = std::make_unique<map::MapViewer>(map::loadCityMap(folder));
            } catch (...) {
                readEnded();
                throw;
            }
            readEnded();
            return viewer;
        });
        // The directory of the last start, kept with the user's files, is mapped when the firm rows are
        // unchanged since; otherwise the list order of the last start spares the sort when it still holds
        // for the firms read.
        const std::shared_ptr<const FirmDirectory> directory =
            FirmDirectory::load(*BaseTL, m_userFiles->listOrderFile(), m_userFiles->directorySnapshotFile());
        lap("directoryLoad");
        firmsTab->setDirectory(directory, m_cardReader.get(), m_folder);
        lap("setDirectory");
        mapPage->setStreets(BaseTL.get(), {});
        m_rubricQueries = std::make_unique<RubricQueries>(*BaseTL);
        m_rubricQueries->setDirectory(directory);
        activityTab->setQueries(m_rubricQueries.get(), m_cardReader.get());
        lap("rubricQueries");
        m_bookmarkStore = std::make_unique<BookmarkStore>(*FavoreBase);
        favoritTab->setStore(m_bookmarkStore.get(), BaseTL.get(), m_cardReader.get());
        // A bookmark whose firm closed keeps its name from the change log, read only when one is shown.
        favoritTab->setMissingFirmName(ChangeLogStore::closedFirmNames(ChangeLogStore::pathFor(*m_userFiles)));
        bookmarkActions->setStore(m_bookmarkStore.get());
        favoritTab->ListToSelect = BookmarkStore::kDefaultListId;
        favoritTab->Favore_Refresh();
        lap("bookmarks");
        firmsTab->cardReadTimer().start();
        activityTab->rubricReadTimer().start();
        favoritTab->cardReadTimer().start();
        m_bannerChooser = std::make_unique<BannerChooser>(*BaseTL);
        m_slideshow = new BannerSlideshow(
            Banner_TL_Show, m_folder, [this] { return chooseBanner(); }, this);
        lap("bannerChooser");
        favoritTab->Favore_Grid_Refresh(BookmarkStore::kDefaultListId, BookmarkTexts::defaultListName());
        lap("bookmarkGrid");
        reportActions->setDirectory(BaseTL.get(), m_edition);
        reportActions->setBannerTimer(&m_slideshow->BannerTimer);
        m_slideshow->RapidLoadNextImage();
        lap("firstStripBanner");
        // The streets of the map's street list (a scan of every address) are read after the directory,
        // which needs every processor, on a thread and a connection of their own, in short runs, so
        // the banner choices that raise their counters in Data.dat get in between; the list is filled
        // when they arrive. They start after the first banner choice: that write would otherwise wait
        // out the reader's runs in the engine's busy back-off, a third of a second before the first paint.
        startStreetsRead(directory);
        lap("startStreetsRead");
        updateActions = new UpdateActions(
            this,
            {Prg_Update_Button, Base_Update_Button, m_prgUpdateAction, m_baseUpdateAction, Podlojka_Margin},
            *BaseTL, m_edition, m_folder);
        updateActions->setArchiveApplied(start.update.archiveFound, start.update.databaseReplaced);
        updateActions->offerChangeLog([this] { return changeLogAvailable(); }, [this] { showChangeLog(); });
        lap("updateActions");
        // What the load read and sorted is freed: hand that heap back to the system.
        malloc_trim(0);
        lap("trim");
    } catch (const DatabaseError& e) {
        const QString details = startupFailureDetails(m_folder, e.message());
        if (const QString plain = plainDatabaseProblem(e); !plain.isEmpty())
            showStartupProblem(nullptr, plain, details);
        else
            showErrorDialog(nullptr, m_edition, details);
        return false;
    } catch (const std::exception& e) {
        // A map layer that cannot be read (MapFileError names the file and the fault), or any other failure.
        showErrorDialog(nullptr, m_edition, startupFailureDetails(m_folder, QString::fromUtf8(e.what())));
        return false;
    }
    // The saved position, before the first showing.
    m_formState->restore(this);
    lap("restoreState");
    return true;
}

void TForm_Main::setUpCityMap()
{
    if (!m_mapRead.isStarted())
        return;
    std::unique_ptr<map::MapViewer> viewer;
    try {
        viewer = m_mapRead.take();
    } catch (const std::exception& e) {
        // Read after the window showed: the same error as a fault found before, and the program ends
        // as a start that failed does. Only a running event loop is ended: with none (the window driven
        // by its caller's own event processing) the exit would instead end the next dialog's at once.
        showErrorDialog(this, m_edition, startupFailureDetails(m_folder, QString::fromUtf8(e.what())));
        close();
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(1);
        return;
    }
    mapPage->setUp(std::move(viewer), m_folder);
}

void TForm_Main::startStreetsRead(std::shared_ptr<const FirmDirectory> directory)
{
    m_streetsRead.start([this, path = BaseTL->path(), directory = std::move(directory)] {
        std::vector<StreetItem> items;
        QString failure;
        std::optional<Database> data;
        try {
            // Read-write as every connection to Data.dat: a read-only one cannot play back the journal
            // of a write killed in another process meanwhile.
            data.emplace(path);
            items = mapStreetItemsInRuns(*data);
        } catch (const DatabaseError& e) {
            failure = e.message();
        }
        QMetaObject::invokeMethod(
            this,
            [this, items = std::move(items), failure] {
                guarded(this, [&] {
                    if (!failure.isEmpty())
                        throw DatabaseError(failure);
                    mapPage->setStreets(BaseTL.get(), items);
                });
            },
            Qt::QueuedConnection);
        if (!data || !failure.isEmpty())
            return;
        // Every rubric's firms in memory make a switch of rubric a lookup. Until they are read, or when
        // they cannot be, the rubric tab reads each rubric's own rows.
        std::shared_ptr<const RubricFirmIndex> index;
        try {
            index = RubricFirmIndex::read(*data, directory, m_streetsRead.stopRequested());
        } catch (const DatabaseError&) {
            return;
        }
        if (index) {
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    if (m_rubricQueries)
                        m_rubricQueries->setFirmIndex(index);
                },
                Qt::QueuedConnection);
        }
    });
}

void TForm_Main::showToolbarBanner()
{
    // Chosen once per start; the Last mark carries the rotation to the next start.
    if (const auto banner = chooseToolbarBanner(*BaseTL))
        Main_Banner->setPixmap(QPixmap::fromImage(QImage::fromData(banner->image)));
}

QString TForm_Main::chooseBanner()
{
    guarded(this, [this] {
        try {
            m_bannerChooser->BannerChoose(m_banner, static_cast<BannerPage>(static_cast<int>(m_activePage)));
        } catch (const DatabaseError& e) {
            // Another copy of the program or the command line held Data.dat beyond the busy time-out:
            // the choice left the state as it was, so the banner shown stays and the next tick tries
            // again. A message box on every tick would stop the user; any other error is shown.
            if (!e.busy())
                throw;
        }
    });
    return m_banner.CurrentBanner;
}

void TForm_Main::cardBannerHandOff(qint32 address, bool skippable)
{
    BannerState& b = m_banner;
    b.FirmBannerMode = false;
    b.FirmBannerAddress = 0;
    b.FirmBannerIndex = 1;
    if (skippable && b.SkipFirmBannerOnce) {
        b.SkipFirmBannerOnce = false;
        return;
    }
    if (address != 0 && m_slideshow) {
        b.FirmBannerMode = true;
        b.FirmBannerAddress = address;
        m_slideshow->RapidLoadNextImage();
    }
}

QWidget* TForm_Main::firmList() const
{
    return firmsTab->firmGrid();
}

bool TForm_Main::mapShown() const
{
    return firmsTab->cardTabs()->currentWidget() == firmsTab->mapTab();
}

void TForm_Main::Banner_POSITION()
{
    // 450 x 60, centred in Podlojka; scaled down with its aspect when Podlojka is narrower.
    const int bannerWidth = std::min(450, Podlojka->width());
    Main_Banner->setFixedSize(bannerWidth, static_cast<int>(std::lround(bannerWidth * 60 / 450.0)));
    Main_Banner->move(static_cast<int>(std::lround(Podlojka->width() / 2.0)) -
                          static_cast<int>(std::lround(bannerWidth / 2.0)),
                      std::max(0, (Podlojka->height() - Main_Banner->height()) / 2));
    const QWidget* panel = nullptr;
    if (m_activePage == PageKind::Firms)
        panel = firmsTab->bannerPanel();
    else if (m_activePage == PageKind::Rubrics)
        panel = activityTab->bannerPanel();
    else if (m_activePage == PageKind::Bookmarks)
        panel = favoritTab->bannerPanel();
    if (!panel)
        return; // other pages leave the strip where it is
    // A panel narrower than the strip (a narrow list pane, a small window) gets the strip scaled down,
    // so that it never covers the card or runs off the window.
    Banner_TL_Show->fitInto(panel->size());
    const QPoint origin = panel->mapTo(this, QPoint(0, 0));
    const auto half = [](int length) { return static_cast<int>(std::lround(length / 2.0)); };
    Banner_TL_Show->move(origin.x() + half(panel->width()) - half(Banner_TL_Show->width()),
                         origin.y() + (panel->height() - Banner_TL_Show->height()) / 2);
    Banner_TL_Show->raise();
}

void TForm_Main::Banner_TL_ShowClick()
{
    guarded(this, [this] {
        BannerState& b = m_banner;
        if (b.CurrentBannerAddress == 0)
            return;
        if (m_activePage != PageKind::Firms)
            Main_Page_Control->setCurrentIndex(0);
        b.BannerClicked = true;
        firmsTab->showFirm(bannerFirmId(*BaseTL, b.CurrentBannerAddress));
        b.CurrentBannerAddress = 0; // a second click on the same picture does nothing
    });
}

void TForm_Main::showChangeLog()
{
    guarded(this, [this] {
        QString why;
        if (!m_changeLog->load(ChangeLogStore::pathFor(*m_userFiles), FavoreBase.get(), &why))
            throw DatabaseError(why);
        m_changeLog->show();
        m_changeLog->raise();
        m_changeLog->activateWindow();
    });
}

bool TForm_Main::changeLogAvailable() const
{
    return m_userFiles && QFileInfo::exists(ChangeLogStore::pathFor(*m_userFiles));
}

void TForm_Main::showFirmInList(qint32 firm)
{
    guarded(this, [this, firm] {
        if (m_activePage != PageKind::Firms)
            Main_Page_Control->setCurrentIndex(0);
        // Any search on the list is cancelled as its button does, as for a banner click.
        if (firmsTab->inCancelMode())
            firmsTab->NameSearch();
        const int row = firmsTab->Query_Main()->rowOfFirm(firm);
        if (row < 0)
            return;
        ResultGrid* grid = firmsTab->firmGrid();
        const QModelIndex index = grid->model()->index(row, 0);
        grid->selectRow(row);
        grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
        activateWindow();
        grid->setFocus();
    });
}

void TForm_Main::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitMinimumToFrame();
    Banner_POSITION();
}

void TForm_Main::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitMinimumToFrame(); // the window manager moves the window as it frames it
}

void TForm_Main::fitMinimumToFrame()
{
    // The least window is 800 × 600 with its frame, so that an 800 × 600 screen shows it whole, title bar
    // included; the frame is known once the window manager has framed the window.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize least = QSize(800, 600).shrunkBy(frame).expandedTo(QSize(600, 400));
    if (least != minimumSize())
        setMinimumSize(least);
}

bool TForm_Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        if (FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (event->type() == QEvent::Resize &&
        (watched == Podlojka || (firmsTab && watched == firmsTab->bannerPanel()) ||
         (activityTab && watched == activityTab->bannerPanel()) ||
         (favoritTab && watched == favoritTab->bannerPanel())))
        Banner_POSITION();
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_Main::FormShow()
{
    if (m_splash)
        m_splash->close();
    Main_Page_Control->setCurrentIndex(0);
    firmsTab->cardTabs()->setCurrentIndex(0);
    firmsTab->firmGrid()->setColumnHidden(1, true);
    firmsTab->firmGrid()->setColumnHidden(2, true);
    activityTab->rubricGrid()->setColumnHidden(1, true);
    activityTab->rubricGrid()->setColumnHidden(2, true);
    activityTab->firmGrid()->setColumnHidden(1, true);
    favoritTab->firmGrid()->setColumnHidden(1, true);
    m_activePage = PageKind::Firms;
    firmsTab->Firms_TabShow();
    Banner_POSITION();
    if (m_slideshow)
        m_slideshow->Banner_ON();
    startIfStopped(firmsTab->cardReadTimer());
    // The update prompts and the result of an applied archive, as soon as the window is on screen: their
    // dialogs are modal over it.
    if (updateActions)
        QMetaObject::invokeMethod(updateActions, &UpdateActions::runUpdateCheck, Qt::QueuedConnection);
}

void TForm_Main::Main_Page_ControlChange(int index)
{
    if (index < 0 || index >= int(std::size(kPages)))
        return;
    // The kind first: the page's showing updates the print and save buttons for it.
    m_activePage = kPages[index].kind;
    switch (m_activePage) {
    case PageKind::Firms:
        firmsTab->Firms_TabShow();
        break;
    case PageKind::Rubrics:
        activityTab->Activity_TabShow();
        break;
    case PageKind::Bookmarks:
        favoritTab->Favorit_TabShow();
        break;
    case PageKind::Services:
        Spraw_TabShow();
        return;
    case PageKind::Government:
        GosOrg_TabShow();
        return;
    }
    Banner_POSITION();
    if (m_slideshow)
        m_slideshow->Banner_ON();
}

void TForm_Main::Search_Open_ButtonClick()
{
    if (Search->isVisible())
        return;
    firmsTab->leaveGrid();
    // The strip changes no picture while the dialog is open.
    const bool banners = m_slideshow && m_slideshow->BannerTimer.isActive();
    if (m_slideshow)
        m_slideshow->BannerTimer.stop();
    if (BaseTL)
        Search->prepare(BaseTL->path(), firmsTab->directory());
    Search->exec();
    if (banners)
        m_slideshow->BannerTimer.start();
    ProverkaOtcheta();
}

void TForm_Main::runExtendedSearch(const SearchFields& fields, const FirmSearch& search)
{
    if (m_activePage != PageKind::Firms)
        Main_Page_Control->setCurrentIndex(0);
    struct Active {
        Firms_Tab* tab;
        ~Active() { tab->ExtendedSearchActive = false; }
    } active{firmsTab};
    firmsTab->ExtendedSearchActive = true;

    // A rubric of the search takes over the strip's rotation on the firm list.
    BannerState& b = m_banner;
    b.SearchRubricMode = false;
    if (fields.rubric) {
        BannerChooser::BannerFirmsPriorityClear(b);
        b.SearchRubricMode = true;
        b.SkipFirmBannerOnce = true;
        b.SearchRotation.RubricId = static_cast<qint32>(*fields.rubric);
    }
    firmsTab->Progress();
    firmsTab->Progress_Small(); // the statement
    firmsTab->Progress_Small(); // its parameters
    firmsTab->Progress_Small(); // opening
    std::vector<quint32> rows = search.search(fields, *BaseTL);
    firmsTab->ExtendedSearchResult(std::move(rows), [this] { Search->hide(); });
}

void TForm_Main::Spraw_TabShow()
{
    m_activePage = PageKind::Services;
    ProverkaOtcheta();
    HTML_SPR->loadOnce();
    // The reference pages have no banner strip.
    if (m_slideshow)
        m_slideshow->Banner_OFF();
}

void TForm_Main::GosOrg_TabShow()
{
    m_activePage = PageKind::Government;
    ProverkaOtcheta();
    HTML_GOS->loadOnce();
    if (m_slideshow)
        m_slideshow->Banner_OFF();
}

bool TForm_Main::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        Help_ButtonClick();
        return true;
    }
    // Ctrl+F from any tab; F alone goes on to the focused control (the lists' type-ahead takes it).
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier) && Search &&
        !Search->isVisible()) {
        Search_Open_ButtonClick();
        return true;
    }
    return false;
}

void TForm_Main::Help_ButtonClick()
{
    guarded(this, [this] { m_help->open(this); });
}

void TForm_Main::About_Open_ButtonClick()
{
    // The strip's timer restarts only if it ran: on a reference page the strip is off and stays so.
    const bool banners = m_slideshow && m_slideshow->BannerTimer.isActive();
    if (m_slideshow)
        m_slideshow->BannerTimer.stop();
    AboutBox->exec();
    if (banners)
        m_slideshow->BannerTimer.start();
}

void TForm_Main::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || !m_formState)
        return;
    // A state that cannot be written is told with the system's message; closing goes on.
    if (const QString error = m_formState->save(this); !error.isEmpty())
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("Не удалось сохранить положение окна в файл %1:\n%2")
                                  .arg(QDir::toNativeSeparators(m_formState->iniPath()), error));
}

void TForm_Main::ProverkaOtcheta()
{
    bool save = false;
    bool print = false;
    switch (m_activePage) {
    case PageKind::Firms:
        save = print = firmsTab->rowCount() > 0;
        break;
    case PageKind::Rubrics:
        save = print = activityTab->rubricCount() > 0;
        break;
    case PageKind::Bookmarks:
        save = print = favoritTab->rowCount() > 0;
        break;
    case PageKind::Services:
    case PageKind::Government:
        print = true;
        break;
    }
    if (Save_Button->isEnabled() != save)
        Save_Button->setEnabled(save);
    if (Print_Button->isEnabled() != print)
        Print_Button->setEnabled(print);
}

} // namespace tl::ui
