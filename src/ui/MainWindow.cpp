#include "ui/MainWindow.h"

#include "core/Database.h"
#include "core/Startup.h"
#include "directory/FirmCard.h"
#include "directory/FirmDirectory.h"
#include "ui/ErrorDialog.h"
#include "ui/FirmsTab.h"
#include "ui/Pictures.h"
#include "ui/ResultGrid.h"
#include "ui/SplashWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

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
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(icon(picture, 40));
    b->setIconSize(QSize(40, 40));
    b->setFixedSize(60, 56);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

} // namespace

TForm_Main::TForm_Main(ProgramFolder folder, EditionSettings edition)
    : m_folder(std::move(folder)), m_edition(std::move(edition))
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Телмарис 2009"));
    setMinimumSize(800, 600);
    resize(892, 613);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(central);
    top->setObjectName(QStringLiteral("Top_Panel"));
    top->setFixedHeight(65);
    buildToolbar(top);
    layout->addWidget(top);

    Main_Page_Control = new QTabWidget(central);
    Main_Page_Control->setObjectName(QStringLiteral("Main_Page_Control"));
    Main_Page_Control->setIconSize(QSize(16, 16));
    Main_Page_Control->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 4px 3px; } QTabBar::tab:selected { font-weight: bold; }"));
    layout->addWidget(Main_Page_Control, 1);
    setCentralWidget(central);

    buildPages();

    m_state.FirmReadTimer.setInterval(100);
    connect(&m_state.FirmReadTimer, &QTimer::timeout, firmsTab, &Firms_Tab::Timer_Read_Firm);
}

TForm_Main::~TForm_Main()
{
    // FormDestroy: the directory database is disconnected (its statements first); the bookmark
    // database goes with the window.
    m_cardReader.reset();
    BaseTL.reset();
}

void TForm_Main::buildToolbar(QWidget* top)
{
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(top);
    bar->setObjectName(QStringLiteral("ToolBar_Main"));
    bar->setMovable(false);
    bar->setFloatable(false);

    Print_Button = toolButton(bar, "Print_Button", QStringLiteral("Отправить на печать"), Picture::Print);
    Save_Button = toolButton(bar, "Save_Button", QStringLiteral("Сохранить в файл"), Picture::Save);
    bar->addWidget(Print_Button);
    bar->addWidget(Save_Button);

    // The toolbar banner sits in the middle, 60 pixels clear of the right group.
    Podlojka = new QWidget(bar);
    Podlojka->setObjectName(QStringLiteral("Podlojka"));
    auto* podlojkaLayout = new QHBoxLayout(Podlojka);
    podlojkaLayout->setContentsMargins(0, 0, 60, 0);
    Main_Banner = new QLabel(Podlojka);
    Main_Banner->setObjectName(QStringLiteral("Main_Banner"));
    Main_Banner->setFixedSize(450, 60);
    Main_Banner->setAlignment(Qt::AlignCenter);
    podlojkaLayout->addStretch(1);
    podlojkaLayout->addWidget(Main_Banner);
    podlojkaLayout->addStretch(1);
    Podlojka->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(Podlojka);

    row->addWidget(bar);
}

void TForm_Main::buildPages()
{
    for (const PageInfo& page : kPages) {
        QWidget* widget = nullptr;
        if (page.kind == PageKind::Firms) {
            firmsTab = new Firms_Tab(m_state);
            connect(firmsTab, &Firms_Tab::listContentChanged, this, &TForm_Main::ProverkaOtcheta);
            widget = firmsTab;
        } else {
            widget = new QWidget;
            widget->setObjectName(QLatin1String(page.objectName));
        }
        Main_Page_Control->addTab(widget, icon(page.picture, 16), QString::fromUtf8(page.caption));
    }
    connect(Main_Page_Control, &QTabWidget::currentChanged, this, &TForm_Main::Main_Page_ControlChange);
}

bool TForm_Main::FormCreate()
{
    // CheckInstallation: the splash stays on screen through the whole sequence, since its timer only
    // fires once the event loop runs.
    auto* splash = new TForm_Beginner;
    m_splash = splash;
    splash->showNow();

    StartupState start = runStartupChecks(m_folder);
    m_state.UpdateArchiveFound = start.update.archiveFound;
    m_state.DatabaseReplaced = start.update.databaseReplaced;
    if (!start.ok()) {
        showErrorDialog(nullptr, m_edition);
        return false;
    }
    BaseTL = std::move(start.directory);
    FavoreBase = std::move(start.bookmarks);

    try {
        m_cardReader = std::make_unique<FirmCardReader>(*BaseTL);
        firmsTab->setDirectory(FirmDirectory::load(*BaseTL), m_cardReader.get(), m_folder);
    } catch (const std::exception&) {
        showErrorDialog(nullptr, m_edition);
        return false;
    }
    m_state.FirmReadTimer.start();
    return true;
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
    firmsTab->Additional_Panel->setCurrentIndex(0);
    firmsTab->Grid_TL->setColumnHidden(1, true);
    firmsTab->Grid_TL->setColumnHidden(2, true);
    firmsTab->Firms_TabShow();
    startIfStopped(m_state.FirmReadTimer);
}

void TForm_Main::Main_Page_ControlChange(int index)
{
    if (index < 0 || index >= int(std::size(kPages)))
        return;
    if (kPages[index].kind == PageKind::Firms) {
        firmsTab->Firms_TabShow();
        return;
    }
    m_state.ActiveTabKind = kPages[index].kind;
    ProverkaOtcheta();
}

void TForm_Main::ProverkaOtcheta()
{
    bool save = false;
    bool print = false;
    switch (m_state.ActiveTabKind) {
    case PageKind::Firms:
        save = print = firmsTab->rowCount() > 0;
        break;
    case PageKind::Rubrics:
    case PageKind::Bookmarks:
        // Their lists are empty until those tabs are filled.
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
