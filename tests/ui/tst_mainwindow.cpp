// Start-up of the window program on a demo program folder and on broken ones.
#include "Controls.h"
#include "WindowControls.h"
#include "DemoCity.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/StartupLog.h"
#include "directory/FirmCard.h"
#include "directory/FirmListModel.h"
#include "ui/MainWindow.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/pages/MapPage.h"
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/ResultGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTabBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <thread>

using namespace tl;
using namespace tl::ui;

namespace {

// Closes the modal dialog that start-up is about to show, remembering what it said.
struct DialogCloser {
    QString title, text, details;
    bool seen = false;
    // The context of every poll: when the closer goes out of scope with no box seen, the pending poll
    // goes with it instead of running on a dead object.
    QObject context;
    // Must be called before the step that may open a box: a modal box blocks its caller in its own
    // event loop, and a timer already set still fires there. One call is enough, since poll() sets
    // the next shot itself, every 50 ms, until a box turns up.
    void arm()
    {
        QTimer::singleShot(50, &context, [this] { poll(); });
    }
    void poll()
    {
        // The cast gives null both when no modal window is up and when the modal one is not a
        // message box; either way the polling goes on.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            // The texts are copied before this, as accept() ends the box and lets the blocked
            // caller continue, after which the box may no longer exist. Returning without arm()
            // means one closer answers one box; a second would need another arm().
            box->accept();
            return;
        }
        arm();
    }
};

// Runs SQL on a database file through a plain SQLite connection of its own, closed before the
// program opens the file. A QVERIFY that fails here marks the test as failed but leaves only this
// function, so the calling test still runs on.
void execute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
    QVERIFY(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

// Each test builds its own window. Tests that break, edit or lock the data work on a folder of
// their own from freshCopy(); the others share m_demo, where the tests' own connections to
// Data.dat are read-only, so one test does not disturb the next.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_demo;

    // Builds a new demo program folder under the temporary directory and returns its path. The
    // same numbers go in each time, so folders differ by what a test then does to them. The name
    // has to be new within the run, or two tests would share a folder.
    QString freshCopy(const QString& name)
    {
        const QString target = m_dir.filePath(name);
        demo::makeDemoCity({target, 200, 7});
        return target;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Failed starts write the start-up log: into the test location, not the user's data folder.
        QStandardPaths::setTestModeEnabled(true);
        m_demo = freshCopy(QStringLiteral("demo"));
    }

    void startsOnTheDemoCity()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QStringLiteral("Телмарис 2009"));
        // The number and order of the tabs matter beyond this check: other tests pick pages by
        // index, 0 for firms, 1 for rubrics, 3 for a reference page and 4 for bookmarks.
        QCOMPARE(test::mainTabs(&window)->count(), 5);
        const QStringList captions = {"Предприятия по алфавиту", "Предприятия по видам деятельности",
                                      "Справочные службы", "Государственные органы", "Избранное  "};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(test::mainTabs(&window)->tabText(i), captions[i]);
        QCOMPARE(test::mainTabs(&window)->currentIndex(), 0);

        // The expected number of firms comes from the file through a separate connection, so the
        // grid is checked against the data and not against its own model.
        Database data(m_demo + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        auto count = data.prepare(QStringLiteral("SELECT count(*) FROM FIRM"));
        QVERIFY(count.next());
        const int firms = static_cast<int>(count.integer(0));
        auto* grid = test::firmsTab(&window)->firmGrid();
        QCOMPARE(grid->model()->rowCount(), firms);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 FirmListModel::headerText(firms));
        QVERIFY(grid->isColumnHidden(1));
        QVERIFY(grid->isColumnHidden(2));
        QVERIFY(test::control<QToolButton>(&window, "Print_Button")->isEnabled());
        QVERIFY(test::control<QToolButton>(&window, "Save_Button")->isEnabled());

        // On a reference page printing is offered and saving is not.
        test::mainTabs(&window)->setCurrentIndex(2);
        QVERIFY(test::control<QToolButton>(&window, "Print_Button")->isEnabled());
        QVERIFY(!test::control<QToolButton>(&window, "Save_Button")->isEnabled());
        test::mainTabs(&window)->setCurrentIndex(0);
        QVERIFY(test::control<QToolButton>(&window, "Save_Button")->isEnabled());

        // The splash is gone once the window shows.
        const auto splashShown = [] {
            // The splash is searched for by object name among the top-level windows. Destroyed and
            // merely hidden both count as gone, and the check is retried because it may go only
            // after some events have run.
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.cbegin(), windows.cend(), [](QWidget* w) {
                return w->objectName() == QLatin1String("Form_Beginner") && w->isVisible();
            });
        };
        QTRY_VERIFY(!splashShown());

        // The bookmarks tab holds the default list; the card waits longer while the map is shown.
        QCOMPARE(
            test::favoritTab(&window)->findChild<QComboBox*>(QStringLiteral("Favore_Combo"))->currentText(),
            QStringLiteral("По умолчанию"));
        QCOMPARE(test::favoritTab(&window)->CurrentListId, 0);
        QCOMPARE(test::firmsTab(&window)->cardReadTimer().interval(), 100);
        test::firmsTab(&window)->cardTabs()->setCurrentWidget(test::firmsTab(&window)->mapTab());
        QCOMPARE(test::firmsTab(&window)->cardReadTimer().interval(), 250);
        // Switching to the map tab is all it takes to get a viewer. The street list may be filled
        // later, so its count is retried instead of read once.
        QVERIFY(test::control<GisView>(test::control<MapPage>(&window, "MapPage"), "GIS")->viewer());
        QTRY_VERIFY(
            test::control<QComboBox>(test::control<MapPage>(&window, "MapPage"), "Streets_Combo")->count() >
            1);
        test::firmsTab(&window)->cardTabs()->setCurrentWidget(
            test::firmsTab(&window)->findChild<QWidget*>(QStringLiteral("Tab_INF")));
        QCOMPARE(test::firmsTab(&window)->cardReadTimer().interval(), 100);
    }

    void bannersFollowThePagesAndOpenTheAdvertiser()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(test::control<QLabel>(&window, "Main_Banner")->pixmap().width() > 0);
        QVERIFY(test::control<BannerStrip>(&window, "Banner_TL_Show")->isVisible());
        QVERIFY(!test::control<BannerStrip>(&window, "Banner_TL_Show")->picture().isNull());
        // A reference, not a copy: the checks after each click and card reading below must see the
        // current state.
        const BannerState& banner = window.bannerState();
        QVERIFY(!banner.CurrentBanner.isEmpty());

        // A reference page hides the strip and stops its timer; the firm list brings both back.
        test::mainTabs(&window)->setCurrentIndex(3);
        QVERIFY(test::control<BannerStrip>(&window, "Banner_TL_Show")->isHidden());
        QVERIFY(!window.slideshow()->BannerTimer.isActive());
        test::mainTabs(&window)->setCurrentIndex(0);
        QVERIFY(test::control<BannerStrip>(&window, "Banner_TL_Show")->isVisible());
        QVERIFY(window.slideshow()->BannerTimer.isActive());

        // A click while a search shows an empty result: the search is cancelled, the advertiser selected.
        auto* tab = test::firmsTab(&window);
        // The text has to match no firm, which the visible Label_Nothing confirms. Without an
        // empty result the click below would not show that the search gets cancelled.
        tab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("ЯЯЯЯЯЯ"));
        tab->NameSearch();
        QVERIFY(tab->findChild<QLabel*>(QStringLiteral("Label_Nothing"))->isVisible());
        // Taken before the click, because the click sets CurrentBannerAddress to 0. A zero here
        // would leave no advertiser to look for, so it is ruled out first.
        const qint32 address = banner.CurrentBannerAddress;
        QVERIFY(address != 0);
        Database db(m_demo + QStringLiteral("/Data.dat"), Database::Access::ReadOnly);
        // A banner belongs to an address, not directly to a firm, so the firm expected in the grid
        // is looked up through ADDRESS.
        auto owner = db.prepare(QStringLiteral("SELECT FIRM_ID FROM ADDRESS WHERE ID = :ADDRESS_ID"));
        owner.bind(":ADDRESS_ID", address);
        QVERIFY(owner.next());
        window.Banner_TL_ShowClick();
        QVERIFY(!tab->inCancelMode());
        QCOMPARE(tab->Query_Main()->firmId(tab->firmGrid()->currentRow()),
                 static_cast<qint32>(owner.integer(0)));
        QCOMPARE(banner.CurrentBannerAddress, 0); // a second click does nothing
        // With the banner address now 0 the second click has nowhere to go, so the current row
        // must stay as it is.
        const int row = tab->firmGrid()->currentRow();
        window.Banner_TL_ShowClick();
        QCOMPARE(tab->firmGrid()->currentRow(), row);

        // A firm whose first address has banners switches the strip to its own first banner at once.
        FirmCardReader reader(db);
        qint32 advertiser = 0, bannerAddress = 0;
        // The query finds firms with a banner on some address, but the card is read for the first
        // address only, so firms giving 0 are passed over until one fits. The loop condition steps
        // the query once more after a match; that does no harm, as advertiser is set only in the
        // body.
        for (auto firms =
                 db.prepare(QStringLiteral("SELECT DISTINCT ADDRESS.FIRM_ID FROM Banners_Tab, ADDRESS "
                                           "WHERE ADDRESS.ID = Banners_Tab.ADDRESS_ID"));
             firms.next() && bannerAddress == 0;) {
            advertiser = static_cast<qint32>(firms.integer(0));
            bannerAddress = reader.read(advertiser, CardOptions::firmsTab(), 0).bannerAddress;
        }
        QVERIFY(bannerAddress != 0);
        // The banner name is stored as a number and kept in the state as text: a BANNER_NAME of 12
        // must appear as "12".
        auto own =
            db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab WHERE ADDRESS_ID = :ADDRESS_ID"));
        own.bind(":ADDRESS_ID", bannerAddress);
        QVERIFY(own.next());
        tab->firmGrid()->selectRow(tab->Query_Main()->rowOfFirm(advertiser));
        // Called directly so that the card is read now and not after the timer's delay; the fade
        // checked below has then only just begun.
        tab->Timer_Read_Firm();
        QVERIFY(banner.FirmBannerMode);
        QCOMPARE(banner.FirmBannerAddress, bannerAddress);
        QCOMPARE(banner.CurrentBanner, QString::number(own.integer(0)));
        // CurrentBanner already names the new picture while the strip is still fading to it. The
        // slideshow timer rests during the fade and runs again afterwards, hence the retried check
        // at the end.
        QVERIFY(test::control<BannerStrip>(&window, "Banner_TL_Show")->isFading());
        QVERIFY(!window.slideshow()->BannerTimer.isActive()); // until the fade ends
        QTRY_VERIFY(window.slideshow()->BannerTimer.isActive());
    }

    void bannerStripStaysInsideItsPanel_data()
    {
        // Each row gives the window width, the page index and the list width. The 800-pixel rows
        // put the panel under pressure by dragging the list to its end or leaving the first split;
        // the 1400-pixel row covers a strip that needs no scaling.
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("listWidth"); // the list pane dragged to this width; 0 keeps the initial split
        QTest::newRow("firms, list pane at its 355 px end") << 800 << 0 << 355;
        QTest::newRow("firms, the initial split of the smallest window") << 800 << 0 << 0;
        QTest::newRow("rubrics, list pane at its 400 px end") << 800 << 1 << 400;
        QTest::newRow("bookmarks, list pane at its 399 px end") << 800 << 4 << 399;
        QTest::newRow("firms, a wide window: the strip at its own size") << 1400 << 0 << 0;
    }

    // Checks the strip's place after layout against the panel of the current page. The aspect is
    // compared by cross-multiplying, without division: a difference of at most kWidth means the
    // height is within one pixel of width * kHeight / kWidth, which leaves room for rounding.
    void bannerStripStaysInsideItsPanel()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, page);
        QFETCH(int, listWidth);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.resize(windowWidth, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::mainTabs(&window)->setCurrentIndex(page);
        // Pages other than 0 and 1 are taken as bookmarks here and for the panel below, so a data
        // row for another page would need its own branch in both.
        QSplitter* split = page == 0   ? test::firmsTab(&window)->splitter()
                           : page == 1 ? test::activityTab(&window)->splitter()
                                       : test::favoritTab(&window)->splitter();
        const QWidget* panel = page == 0   ? test::firmsTab(&window)->bannerPanel()
                               : page == 1 ? test::activityTab(&window)->bannerPanel()
                                           : test::favoritTab(&window)->bannerPanel();
        if (listWidth > 0) {
            // The splitter fits requested sizes to the limits of its panes, so the list's real
            // width is compared afterwards. If 355 were beyond the pane's limit, the test would
            // stop here instead of measuring a different layout.
            split->setSizes({listWidth, split->width() - listWidth});
            QTRY_COMPARE(split->sizes().constFirst(), listWidth);
        }
        // Lets pending layout and resize events run, since the strip may follow its panel only
        // after the splitter has moved.
        QTest::qWait(20);

        // The panel and the card are mapped to window coordinates, while geometry() of the strip
        // is relative to its parent. The rectangles can be compared only as long as that parent
        // shares the window's origin.
        const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(&window, QPoint()), w->size()); };
        const QRect strip = test::control<BannerStrip>(&window, "Banner_TL_Show")->geometry();
        const QRect area = inWindow(panel);
        QVERIFY2(area.contains(strip), qPrintable(QStringLiteral("strip %1,%2 %3x%4 outside panel %5,%6 %7x%8")
                                                      .arg(strip.x()).arg(strip.y()).arg(strip.width())
                                                      .arg(strip.height()).arg(area.x()).arg(area.y())
                                                      .arg(area.width()).arg(area.height())));
        QVERIFY(!strip.intersects(inWindow(split->widget(1)))); // never over the card
        // The left gap minus the right gap. One pixel is allowed for an odd remainder: 55 spare
        // pixels split into 27 and 28.
        QVERIFY(std::abs(strip.left() - area.left() - (area.right() - strip.right())) <= 1); // centred
        // Scaled with its aspect kept, and only when the panel is narrower than the strip.
        QVERIFY(std::abs(strip.width() * BannerStrip::kHeight - strip.height() * BannerStrip::kWidth) <=
                BannerStrip::kWidth);
        // A panel narrower than kWidth is filled across its full width; a wider one leaves the
        // strip at kWidth. The int() gives std::min two arguments of one type.
        QCOMPARE(strip.width(), std::min(area.width(), int(BannerStrip::kWidth)));
    }

    void allMainTabsShowAtTheSmallestWindow()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.resize(window.minimumSize());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Once framed, the least window takes the screen's 800 pixels with its frame.
        QTRY_COMPARE(window.frameGeometry().width(), 800);
        // The width may pass through 800 while the window is still settling, so it is checked
        // again after a pause.
        QTest::qWait(100);
        QCOMPARE(window.frameGeometry().width(), 800);
        QTabBar* bar = test::mainTabs(&window)->tabBar();
        // Captions are measured in bold, the wider case, to tell which of them fit their tab
        // whole.
        QFont bold = bar->font();
        bold.setBold(true);
        QList<QRect> first;
        for (int current = 0; current < bar->count(); ++current) {
            test::mainTabs(&window)->setCurrentIndex(current);
            QTest::qWait(20);
            QVERIFY(bar->geometry().right() < test::mainTabs(&window)->width());
            QList<QRect> rects;
            for (int i = 0; i < bar->count(); ++i) {
                // A bar that had scrolled would have tabs left of 0 or past its right edge, so
                // this holds only when all of them fit at once.
                QVERIFY2(bar->tabRect(i).left() >= 0 && bar->tabRect(i).right() < bar->width(),
                         qPrintable(bar->tabText(i)));
                rects << bar->tabRect(i);
            }
            // A switch moves no tab: each keeps its place and width whichever is current.
            if (current == 0)
                first = rects;
            // The first pass compares the list with itself; the later passes show that changing
            // the current tab shifts nothing.
            QCOMPARE(rects, first);
        }
        // Short captions stay whole in bold; only the widest are narrowed.
        const int shortest = bar->tabRect(4).width();
        QVERIFY(shortest >= bar->iconSize().width() + QFontMetrics(bold).horizontalAdvance(bar->tabText(4).trimmed()));
        QVERIFY(bar->tabRect(1).width() < bar->iconSize().width() + QFontMetrics(bold).horizontalAdvance(bar->tabText(1)));
        // QTabBar scrolls with tool buttons of its own. They may exist as hidden children, so
        // their visibility is checked and not their number.
        const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
        QVERIFY(std::none_of(arrows.cbegin(), arrows.cend(), [](QToolButton* b) { return b->isVisible(); }));
        for (int i = 0; i < bar->count(); ++i)
            QCOMPARE(bar->tabToolTip(i), bar->tabText(i).trimmed()); // the whole caption of an elided tab
    }

    // The dialog's text is the same for every cause and never names it; its details and the start-up
    // log do.
    void brokenInstallationsShowTheErrorDialogWithTheCause_data()
    {
        // The breakage word picks the branch that damages the folder, and the cause is a piece of
        // text that must appear in both the dialog's details and the log line.
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no Data.dat") << "rm Data.dat" << "Data.dat is missing";
        QTest::newRow("no User.dat") << "rm User.dat" << "User.Dat is missing";
        // Only the beginning of the cause: the test adds the file name once it has picked a
        // picture from the database.
        QTest::newRow("a banner picture missing") << "rm banner" << "missing banner picture Banners/";
        // One row short of the 33 that exactlyTheMinimumBannerSetsPass() accepts, as 9 toolbar
        // banners are one short of its 10. Together the tests pin both limits from either side.
        QTest::newRow("32 banner rows") << "banners 32" << "Banners_Tab has 32 rows";
        QTest::newRow("9 toolbar banners") << "toolbar 9" << "Banners_Main_Tab has 9 rows";
        QTest::newRow("Data.dat is not a database") << "garbage" << "file is not a database";
        QTest::newRow("a table missing from Data.dat") << "drop table" << "the table Phone_Note is missing";
        QTest::newRow("a map layer missing") << "rm map" << "Railways";
        QTest::newRow("a map layer that cannot be read")
            << "truncate map" << "buildings.dat: is truncated: 60 bytes, shorter than the 100-byte header";
    }
    void brokenInstallationsShowTheErrorDialogWithTheCause()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, cause);
        // The row's tag makes the folder unique in the run. The log is later filtered by this
        // path, so a shared folder would give more than one line.
        const QString folder =
            freshCopy(QStringLiteral("broken-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString data = folder + QStringLiteral("/Data.dat");
        if (breakage == QLatin1String("rm Data.dat")) {
            QVERIFY(QFile::remove(data));
        } else if (breakage == QLatin1String("rm User.dat")) {
            QVERIFY(QFile::remove(folder + QStringLiteral("/User.dat")));
        } else if (breakage == QLatin1String("rm banner")) {
            // The connection and its query live only in this branch, so both are closed before the
            // window opens the same file.
            Database db(data, Database::Access::ReadOnly);
            auto st =
                db.prepare(QStringLiteral("SELECT BANNER_NAME FROM Banners_Tab ORDER BY BANNER_NAME DESC"));
            QVERIFY(st.next());
            // For a banner named 12 the expected cause becomes "missing banner picture
            // Banners/12.jpg", and that same file is removed.
            cause += QStringLiteral("%1.jpg").arg(st.integer(0));
            QVERIFY(QFile::remove(QStringLiteral("%1/Banners/%2.jpg").arg(folder).arg(st.integer(0))));
        } else if (breakage == QLatin1String("truncate map")) {
            QVERIFY(QFile::resize(folder + QStringLiteral("/Map/buildings.dat"), 60));
        } else if (breakage == QLatin1String("drop table")) {
            execute(data, "DROP TABLE Phone_Note");
        } else if (breakage == QLatin1String("rm map")) {
            QVERIFY(QFile::remove(folder + QStringLiteral("/Map/Railways.dat")));
        } else if (breakage == QLatin1String("banners 32")) {
            // Keeps 32 rows, whichever they are, and deletes the rest. With fewer rows to begin
            // with nothing would be deleted, and the row count in the cause would not match.
            execute(data,
                    "DELETE FROM Banners_Tab WHERE rowid NOT IN (SELECT rowid FROM Banners_Tab LIMIT 32)");
        } else if (breakage == QLatin1String("toolbar 9")) {
            execute(data, "DELETE FROM Banners_Main_Tab WHERE rowid NOT IN (SELECT rowid FROM "
                          "Banners_Main_Tab LIMIT 9)");
        } else {
            // Takes "garbage" and also any word not listed above, so a new breakage needs a branch
            // of its own. The file is closed at the end of the block, which writes the bytes out
            // before the start.
            QFile f(data);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        }

        DialogCloser closer;
        closer.arm();
        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(!window.FormCreate());
        QVERIFY(closer.seen);
        QCOMPARE(closer.title, QStringLiteral("Телмарис 2008"));
        QCOMPARE(
            closer.text,
            QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!"));
        QVERIFY(!window.isVisible());
        QVERIFY2(closer.details.contains(cause), qPrintable(closer.details));
        QVERIFY2(closer.details.contains(QDir::toNativeSeparators(folder)), qPrintable(closer.details));

        // One line, stamped, with the folder and the cause. Other runs of these tests may write the same
        // test location at once: only the lines naming this run's folder count.
        QFile log(startupLogPath());
        // The separator after the folder in the filter marks where the path ends, so a folder
        // whose path merely begins with this one is not counted.
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .filter(QDir::toNativeSeparators(folder) + QLatin1String(" | "));
        QCOMPARE(lines.size(), 1);
        // Date and time in ISO form, then optional characters without a space, such as a zone
        // offset, then the space that ends the stamp.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\S* )"))
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QVERIFY2(lines[0].contains(cause) && lines[0].contains(QDir::toNativeSeparators(folder)),
                 qPrintable(lines[0]));
    }

    // The window starts without waiting for the map's layers. The map opened before the read has told
    // the window waits for it and shows the layers; the read's own word, arriving later, sets nothing up
    // twice and reports nothing.
    void theMapOpenedBeforeItsLayersArriveShowsThem()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        auto* gis = test::control<GisView>(test::control<MapPage>(&window, "MapPage"), "GIS");
        // The map is opened before the test runs an event loop of its own, so the wait for the
        // layers has to happen inside this switch.
        test::firmsTab(&window)->cardTabs()->setCurrentWidget(test::firmsTab(&window)->mapTab());
        map::MapViewer* const viewer = gis->viewer();
        QVERIFY(viewer);
        DialogCloser closer;
        closer.arm();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Time for the late message to arrive and for several 50 ms polls. An unchanged viewer
        // pointer then shows that the map was not set up again.
        QTest::qWait(200);
        QVERIFY(!closer.seen);
        QCOMPARE(gis->viewer(), viewer);
    }

    // A layer whose fault shows only when its records are read is found after the window showed: the
    // same error dialog as at the start, naming the file.
    void aMapLayerBrokenInsideIsToldAfterTheWindowShows()
    {
        const QString folder = freshCopy(QStringLiteral("broken-dbf"));
        // Unlike the truncated .dat file above, this fault does not stop the start: FormCreate()
        // must still return true, and the box comes later from the event loop while the test
        // waits.
        QVERIFY(QFile::resize(folder + QStringLiteral("/Map/buildings.dbf"), 40));
        DialogCloser closer;
        closer.arm();
        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QTRY_VERIFY(closer.seen);
        QCOMPARE(
            closer.text,
            QStringLiteral("Программа установлена неверно!\nПожалуйста переустановите программу заново!"));
        QVERIFY2(closer.details.contains(QStringLiteral("buildings.dbf")), qPrintable(closer.details));
        // The failed read leaves the page without a viewer.
        QVERIFY(!test::control<GisView>(test::control<MapPage>(&window, "MapPage"), "GIS")->viewer());
    }

    // Another copy of the program writing Data.dat at the start: a lock released within the busy
    // time-out is waited for; one held past it is told in plain words, not as a broken installation.
    void aBusyDatabaseAtTheStart_data()
    {
        // The two times lie on either side of the busy time-out, so changing that time-out may
        // mean changing these rows too.
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("started");
        QTest::newRow("a lock released within the time-out is waited for") << 300 << true;
        QTest::newRow("a lock held past the time-out is told plainly") << 5500 << false;
    }
    void aBusyDatabaseAtTheStart()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, started);
        const QString folder = freshCopy(QStringLiteral("busy-%1").arg(heldMs));
        Database other(folder + QStringLiteral("/Data.dat"));
        // An exclusive transaction keeps other connections from writing and, with SQLite's
        // rollback journal, from reading as well, so even a start that only reads is held up.
        other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // FormCreate() blocks this thread while it waits, so the lock has to be released from
        // another one. The lambda uses other and heldMs by reference, and this thread leaves both
        // alone until the join.
        std::thread release([&] {
            QThread::msleep(static_cast<unsigned long>(heldMs));
            other.execute(QStringLiteral("ROLLBACK"));
        });
        DialogCloser closer;
        closer.arm();
        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        // The result is stored and checked only after join(). A failing QVERIFY returns at once,
        // and destroying a thread that has not been joined ends the whole program.
        const bool created = window.FormCreate();
        release.join();
        QCOMPARE(created, started);
        // A box must appear exactly when the start fails, so a start that waited successfully may
        // not show one.
        QCOMPARE(closer.seen, !started);
        if (!started) {
            QCOMPARE(closer.title, QStringLiteral("Телмарис"));
            QCOMPARE(closer.text, QStringLiteral("База данных справочника занята другой копией программы. "
                                                 "Подождите немного и попробуйте ещё раз."));
            // The engine's own words go to the details.
            QVERIFY2(closer.details.contains(QStringLiteral("database is locked")), qPrintable(closer.details));
        }
    }

    // The least numbers of banner rows that still start: 33 in Banners_Tab and 10 in
    // Banners_Main_Tab. Both tables are cut in the same folder, so the two limits hold together.
    void exactlyTheMinimumBannerSetsPass()
    {
        const QString folder = freshCopy(QStringLiteral("minimum"));
        const QString data = folder + QStringLiteral("/Data.dat");
        execute(data, "DELETE FROM Banners_Tab WHERE rowid NOT IN (SELECT rowid FROM Banners_Tab LIMIT 33)");
        execute(
            data,
            "DELETE FROM Banners_Main_Tab WHERE rowid NOT IN (SELECT rowid FROM Banners_Main_Tab LIMIT 10)");
        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
    }
};

// Supplies main() with the application object the widgets need and runs the private slots. The
// .moc include after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
