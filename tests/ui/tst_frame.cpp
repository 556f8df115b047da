// The main window's frame: help on F1 and its button, the about box with its credits, the reference
// pages, the splitters and resize rules, and the window position remembered between runs.
#include "Controls.h"
#include "WindowControls.h"
#include "DemoCity.h"
#include "core/FormState.h"
#include "core/ProgramFolder.h"
#include "core/Text.h"
#include "ui/Help.h"
#include "ui/MainWindow.h"
#include "ui/WindowState.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/pages/ReferencePage.h"
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/BannerStrip.h"
#include "ui/widgets/ResultGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace tl;
using namespace tl::ui;

namespace {

// Closes the next message box, remembering its text.
struct BoxCloser {
    QString text;
    bool seen = false;
    // The next box is modal, so the call that opens it does not return until the box is closed.
    // The closer must therefore be armed before that call; its timer then fires inside the box's
    // own event loop. The callback keeps a pointer to this object, so the closer has to outlive
    // the box it waits for.
    void arm()
    {
        QTimer::singleShot(20, [this] {
            // The cast gives null both when no modal widget is up and when the modal one is
            // something other than a message box. Either case falls through to another 20 ms wait.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = true;
                text = box->text();
                // Accepting ends the box's event loop, which lets the blocked call under test
                // return.
                box->accept();
                return;
            }
            // A single shot fires once, so the wait is renewed by hand until a box turns up.
            arm();
        });
    }
};

// Creates the missing parent folders first, so a test can name a nested path such as
// Html/Slujbi/Spravka.html in an empty temporary folder. An existing file is truncated, which the
// reference page test uses to swap a page's content. False means the file did not open or took
// fewer bytes than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives the about box tests a fixed number of credit lines, "Строка 1" to "Строка 30", independent
// of the edition's own defaults.
QStringList thirtyLines()
{
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("Строка %1").arg(i + 1);
    return lines;
}

} // namespace

// The demo folder is made once and shared, while each test builds its own main window or single
// widget. FormCreate comes before show in the tests that show a main window. The remembered
// position is the state that could leak from one test to the next through the disk, hence its
// removal in init.
class TestFrame : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_demo;

    // The state file lies in the demo folder and is named after the running executable: a test
    // program tst_frame, with or without .exe, gives tst_frame.ini. The tests that plant, read or
    // block the saved position depend on this being the same path the window uses.
    QString iniPath() const
    {
        return m_demo + QLatin1Char('/') +
               QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ini");
    }

private Q_SLOTS:
    // Test mode sends Qt's standard locations to separate test folders, so that running the tests
    // leaves the user's own settings and data alone. It is switched on before the demo city or any
    // window is made.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_demo = m_dir.filePath(QStringLiteral("demo"));
        demo::makeDemoCity({m_demo, 200, 7});
    }

    // Runs before every test and before every data row. Removing a file that does not exist merely
    // returns false, so the result is ignored.
    void init()
    {
        // Each test starts without a remembered position.
        QFile::remove(iniPath());
    }

    // The page is the index of the main tab to open, the focus the object name of the control that
    // gets the key on it.
    void f1OpensHelpWhereverTheFocusIs_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");
        QTest::newRow("firm grid") << 0 << "Grid_TL";
        QTest::newRow("firm search field") << 0 << "Find_edit";
        QTest::newRow("rubric grid") << 1 << "Grid_Activity";
        QTest::newRow("firms of a rubric grid") << 1 << "Grid_Firms_Activity";
        QTest::newRow("reference page") << 2 << "HTML_SPR";
        QTest::newRow("bookmark grid") << 4 << "Grid_Favore";
    }
    void f1OpensHelpWhereverTheFocusIs()
    {
        QFETCH(int, page);
        QFETCH(QString, focus);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page must be opened before the focus is set: a control on a hidden tab page cannot
        // hold the keyboard focus.
        test::mainTabs(&window)->setCurrentIndex(page);
        auto* target = window.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();

        // A plain F goes to the control (the grids' type-ahead): no help, no dialog.
        QTest::keyClick(target, Qt::Key_F);
        // The help window is null until the help is first opened, so a null pointer here proves
        // that F did not open it, not merely that it is hidden.
        QVERIFY(!window.help()->window());
        QVERIFY(!QApplication::activeModalWidget());

        QTest::keyClick(target, Qt::Key_F1);
        QVERIFY(window.help()->window());
        QVERIFY(window.help()->window()->isVisible());
        // Finding a known word in the text shows that a page was really loaded; a visible but
        // empty browser would pass the check before.
        QVERIFY(window.help()->window()->browser()->toPlainText().contains(QStringLiteral("Избранное")));
        window.help()->window()->close();
    }

    void helpButtonOpensTheHelp()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(test::control<QToolButton>(&window, "Help_Button")->toolTip(), QStringLiteral("Содержание"));
        test::control<QToolButton>(&window, "Help_Button")->click();
        HelpWindow* help = window.help()->window();
        QVERIFY(help && help->isVisible());

        // Every control the help names in «» is one the window shows by that text: a caption, a hint,
        // a menu entry or a tab.
        QSet<QString> shown;
        // The search is recursive and includes hidden widgets, so captions on tab pages that are
        // not current are gathered too. Tab titles need the inner loop because they belong to the
        // tab widget, not to separate child widgets.
        for (const QWidget* w : window.findChildren<QWidget*>()) {
            shown << w->toolTip().trimmed() << w->accessibleName().trimmed();
            if (const auto* b = qobject_cast<const QAbstractButton*>(w))
                shown << b->text().trimmed();
            if (const auto* l = qobject_cast<const QLabel*>(w))
                shown << l->text().trimmed();
            if (const auto* g = qobject_cast<const QGroupBox*>(w))
                shown << g->title().trimmed();
            if (const auto* t = qobject_cast<const QTabWidget*>(w)) {
                for (int i = 0; i < t->count(); ++i)
                    shown << t->tabText(i).trimmed();
            }
        }
        // Actions are not widgets, so the search above misses them; menu entries are gathered from
        // here.
        for (const QAction* a : window.findChildren<QAction*>())
            shown << a->text().trimmed() << a->toolTip().trimmed();
        const QString page = help->browser()->toPlainText();
        // The group takes the text between the guillemets without the guillemets themselves:
        // «Избранное» gives Избранное. The comparison is exact, so a renamed caption fails the
        // test until the help page is changed with it.
        static const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
        int names = 0;
        for (const QRegularExpressionMatch& m : quoted.globalMatch(page)) {
            ++names;
            QVERIFY2(shown.contains(m.captured(1)), qPrintable(m.captured(1)));
        }
        // Without this, a page that names no control at all would pass, because the loop would
        // have nothing to check.
        QVERIFY(names > 5);

        // Esc closes the help, wherever its focus is.
        help->browser()->setFocus();
        // The key goes to the browser inside the window, not to the window, so the check covers
        // Esc arriving while a child has the focus.
        QTest::keyClick(help->browser(), Qt::Key_Escape);
        QVERIFY(!help->isVisible());
    }

    // Two separate folders tell the sources apart: Tl.chm lies in the edition's folder, the HTML
    // pages in the program's. A replaced opener stands between the launcher and the desktop, so no
    // real viewer starts.
    void helpPrefersTlChmWhenTheDesktopOpensIt()
    {
        QTemporaryDir edition, programDir;
        QVERIFY(writeFile(edition.filePath(QStringLiteral("Tl.chm")), "ITSF"));
        QVERIFY(writeFile(programDir.filePath(QStringLiteral("help/index.html")),
                          "<html><body><p>Своя справка</p></body></html>"));
        QWidget owner;
        HelpLauncher help(ProgramFolder(edition.path()), programDir.path());
        QStringList opened;
        // The opener captures this flag by reference, so changing it later alters the answer of
        // the opener already installed. One launcher thus goes through both outcomes.
        bool handled = true;
        help.setOpener([&](const QString& file) {
            opened << file;
            return handled;
        });
        help.open(&owner);
        QCOMPARE(opened, QStringList{edition.filePath(QStringLiteral("Tl.chm"))});
        // When the opener reports success, the launcher must not build its own window as well.
        QVERIFY(!help.window());

        // No handler for CHM on this desktop: the program's own pages.
        handled = false;
        help.open(&owner);
        QVERIFY(help.window() && help.window()->isVisible());
        QVERIFY(help.window()->browser()->toPlainText().contains(QStringLiteral("Своя справка")));
    }

    void missingHelpIsReported()
    {
        QTemporaryDir edition, programDir;
        QWidget owner;
        HelpLauncher help(ProgramFolder(edition.path()), programDir.path());
        // The opener would accept any file. The message can therefore only come from both folders
        // being empty, not from a desktop that refuses to open the help.
        help.setOpener([](const QString&) { return true; });
        BoxCloser closer;
        closer.arm();
        help.open(&owner);
        QVERIFY(closer.seen);
        QVERIFY(closer.text.contains(QStringLiteral("Справка не найдена")));
        // A failed open leaves no empty help window behind.
        QVERIFY(!help.window());
    }

    void aboutBoxLayoutAndClosing()
    {
        EditionSettings edition = EditionSettings::defaults();
        edition.creditLines = thirtyLines();
        QWidget owner;
        owner.resize(900, 700);
        TAboutBox box(edition, &owner);
        QCOMPARE(box.size(), QSize(397, 322));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(test::control<CreditsPanel>(&box, "Credits_Panel")->size(), QSize(352, 173));
        QCOMPARE(test::control<QToolButton>(&box, "Close_Button")->toolTip(),
                 QStringLiteral("Закрыть форму"));
        QCOMPARE(test::control<QLabel>(&box, "Email_Label")->toolTip(), QStringLiteral("Отправить письмо"));
        QCOMPARE(test::control<QLabel>(&box, "Site_Label")->toolTip(), QStringLiteral("Открыть сайт"));
        QCOMPARE(box.CreditsTimer.interval(), 21);
        // The credits' timer must be idle until the box is shown; building the box alone does not
        // start it.
        QVERIFY(!box.CreditsTimer.isActive());

        // Esc and the picture button close the box, and either way the credits stop.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.CreditsTimer.isActive());
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
        QVERIFY(!box.CreditsTimer.isActive());
        box.show();
        // No wait this time: showing the box starts the timer directly, and a second showing must
        // do so just like the first.
        QVERIFY(box.CreditsTimer.isActive());
        test::control<QToolButton>(&box, "Close_Button")->click();
        QVERIFY(!box.isVisible());
        QVERIFY(!box.CreditsTimer.isActive());

        // Dragged with the mouse.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint before = box.pos();
        // The press is at (10, 300) and the move goes to (50, 330), so the box has to travel by
        // (40, 30). The box is 322 pixels high, which puts the start just inside its lower edge,
        // away from the fixed controls' upper area.
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 300));
        // The move event is built by hand so that it carries the left button as held down; a drag
        // is told from a plain move by that.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 330), box.mapToGlobal(QPointF(50, 330)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &move);
        QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(50, 330));
        QCOMPARE(box.pos(), before + QPoint(40, 30));
        box.close();
    }

    // With a larger desktop font (here 12 points, more than 125 % of the program's 9) every line of the
    // box shows whole inside it, and the credits' lines are as tall as their font.
    void aboutBoxGrowsWithTheFont()
    {
        // The application font is shared by the whole test program, so the old one is kept and put
        // back at the end, or the fixed sizes expected in other tests would no longer hold.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(12);
        QApplication::setFont(large);
        EditionSettings edition = EditionSettings::defaults();
        edition.creditLines = thirtyLines();
        // A publisher line this long needs more width than a short one, so the box has to grow
        // sideways as well as in height.
        edition.aboutPublisher = QStringLiteral("Издатель: ООО «Городской справочник», 2009, все права защищены");
        QWidget owner;
        TAboutBox box(edition, &owner);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const char* name : {"ProductName", "Publisher_Label", "Map_Label", "Programmer_Label", "Phone_Label",
                                 "Email_Label", "Site_Label"}) {
            const QLabel* l = test::control<QLabel>(&box, name);
            // A label at least as wide as its size hint shows its text uncut. The height is
            // compared with the font's and not with the hint, since one whole line is what
            // matters. The next check catches a label that is big enough but reaches past the
            // box's edge.
            QVERIFY2(l->width() >= l->sizeHint().width() && l->height() >= l->fontMetrics().height(), name);
            QVERIFY2(box.rect().contains(l->geometry()), name);
        }
        const auto* credits = test::control<CreditsPanel>(&box, "Credits_Panel");
        QVERIFY(const_cast<CreditsPanel*>(credits)->scroll().lineHeight() >=
                QFontMetrics(QFont(QStringLiteral("Arial"), 9)).height());
        box.close();
        QApplication::setFont(before);
    }

    // Each tick moves the credits up by one pixel: from 180, after 630 ticks, they stand at 180 -
    // 630 = -450. The next tick puts them back at 180 and the one after gives 179. The first
    // opening ends at 179, so finding 180 at the start of the second proves that showing the box
    // resets the position.
    void creditsRestartAfter630TicksOnEveryOpening()
    {
        EditionSettings edition = EditionSettings::defaults();
        edition.creditLines = thirtyLines();
        QWidget owner;
        TAboutBox box(edition, &owner);
        for (int opening = 0; opening < 2; ++opening) {
            box.show();
            CreditsScroll& scroll = test::control<CreditsPanel>(&box, "Credits_Panel")->scroll();
            QCOMPARE(scroll.y0(), 180);
            // The ticks are called directly. No event loop runs between show and close, so the
            // real timer cannot add ticks of its own and upset the exact count.
            for (int tick = 0; tick < 630; ++tick)
                box.Timer_Credits();
            QCOMPARE(scroll.y0(), -450);
            box.Timer_Credits();
            QCOMPARE(scroll.y0(), 180);
            box.Timer_Credits();
            QCOMPARE(scroll.y0(), 179);
            box.close();
        }
    }

    void aboutButtonStopsTheBannerTimerWhileOpen()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.slideshow()->BannerTimer.isActive());
        bool bannerStopped = false, modal = false;
        // The click further down does not return while the box is open, so what holds during that
        // time has to be looked at from a timer started beforehand. The callback only records its
        // findings, and they are checked after the box is closed. Its Esc is what ends the modal
        // state; without it the test would hang.
        QTimer::singleShot(50, [&] {
            modal = QApplication::activeModalWidget() == test::control<TAboutBox>(&window, "AboutBox");
            bannerStopped = !window.slideshow()->BannerTimer.isActive();
            QTest::keyClick(test::control<TAboutBox>(&window, "AboutBox"), Qt::Key_Escape);
        });
        test::control<QToolButton>(&window, "About_Open_Button")->click();
        QVERIFY(modal);
        QVERIFY(bannerStopped);
        QVERIFY(window.slideshow()->BannerTimer.isActive());
        // The box is still found by name after closing, so the window keeps it, and its timer must
        // be stopped rather than gone with it.
        QVERIFY(!test::control<TAboutBox>(&window, "AboutBox")->CreditsTimer.isActive());
        QCOMPARE(test::control<QToolButton>(&window, "About_Open_Button")->toolTip(),
                 QStringLiteral("О программе"));
    }

    void referencePagesLoadOnTheirFirstShowingOnly()
    {
        // A copy of the demo's page with a long body, so that it scrolls.
        QTemporaryDir folder;
        const QString page = folder.filePath(QStringLiteral("Html/Slujbi/Spravka.html"));
        // The page is stored in Windows-1251 as the edition's pages are, so reading the heading
        // back in Cyrillic checks the decoding too.
        QByteArray body =
            toCp1251(QStringLiteral("<html><body><h1>Справочные службы</h1><pre>01 Пожарная</pre>"));
        for (int i = 0; i < 200; ++i)
            body += toCp1251(QStringLiteral("<p>Строка справки %1</p>").arg(i));
        QVERIFY(writeFile(page, body + "</body></html>"));

        ReferencePage view("HTML_SPR", QStringLiteral("Html/Slujbi/Spravka.html"));
        view.setFolder(ProgramFolder(folder.path()));
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Showing the view is not enough to load it; the page is read by loadOnce, which the owner
        // of the view calls.
        QVERIFY(!view.loaded());
        view.loadOnce();
        QVERIFY(view.loaded());
        QVERIFY(view.toPlainText().startsWith(QStringLiteral("Справочные службы"))); // Windows-1251 decoded
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(view.frameShape(), QFrame::NoFrame);
        QVERIFY(view.textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(view.document()->defaultFont().family(), QStringLiteral("Arial"));
        QVERIFY(view.document()->defaultStyleSheet().contains(QStringLiteral("Courier New")));

        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        const int scrolled = view.verticalScrollBar()->value();
        // The position must differ from the top, or a reload that jumped back to 0 would go
        // unnoticed in the comparison below.
        QVERIFY(scrolled > 0);
        // The file on disk now holds another page. A second loadOnce must keep both the old text
        // and the scroll position, which shows that the file is not read again.
        QVERIFY(writeFile(page, toCp1251(QStringLiteral("<html><body>Другая страница</body></html>"))));
        view.loadOnce();
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
        QVERIFY(view.toPlainText().startsWith(QStringLiteral("Справочные службы")));
    }

    void missingReferencePageIsToldAndTriedAgain()
    {
        QTemporaryDir folder;
        ReferencePage view("HTML_GOS", QStringLiteral("Html/Slujbi/Gosorgany.html"));
        view.setFolder(ProgramFolder(folder.path()));
        view.loadOnce();
        // A failed read leaves the view unloaded, although it now shows a message. That is what
        // lets the next loadOnce try again instead of returning at once.
        QVERIFY(!view.loaded());
        QVERIFY(view.toPlainText().contains(QStringLiteral("Страница не найдена")));
        QVERIFY(view.toPlainText().contains(QStringLiteral("Gosorgany.html")));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("Html/Slujbi/Gosorgany.html")),
                          toCp1251(QStringLiteral("<p>Администрация города</p>"))));
        view.loadOnce();
        QVERIFY(view.loaded());
        // The whole text is compared, so the earlier message must have been replaced and not added
        // to.
        QCOMPARE(view.toPlainText(), QStringLiteral("Администрация города"));
    }

    void referenceTabsShowTheirPagesWithoutTheStrip_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("view");
        QTest::newRow("Справочные службы") << 2 << "HTML_SPR";
        QTest::newRow("Государственные органы") << 3 << "HTML_GOS";
    }
    void referenceTabsShowTheirPagesWithoutTheStrip()
    {
        QFETCH(int, tab);
        QFETCH(QString, view);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = window.findChild<ReferencePage*>(view);
        QVERIFY(page);
        // Opening the window must not load the page; the switch to its tab a line later does.
        QVERIFY(!page->loaded());
        test::mainTabs(&window)->setCurrentIndex(tab);
        QVERIFY(page->loaded());
        QVERIFY(page->toPlainText().size() > 200);
        // The page numbers run one ahead of the tab indexes here: tab 2 is page 3 and tab 3 is
        // page 4.
        QCOMPARE(int(window.activePage()), tab == 2 ? 3 : 4);
        QVERIFY(test::control<QToolButton>(&window, "Print_Button")->isEnabled());
        QVERIFY(!test::control<QToolButton>(&window, "Save_Button")->isEnabled());
        QVERIFY(test::control<BannerStrip>(&window, "Banner_TL_Show")->isHidden());
        QVERIFY(!window.slideshow()->BannerTimer.isActive());
    }

    // Low and high are shares of the two parts' summed width, the minimums are pixels. For the
    // firms tab at a sum of 1000 pixels the left part may thus run from 400 to 650.
    void splittersKeepTheirRanges_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("minLeft");
        QTest::addColumn<int>("minRight");
        QTest::newRow("firms") << 0 << 0.40 << 0.65 << 355 << 310;
        QTest::newRow("rubrics") << 1 << 0.45 << 0.65 << 400 << 311;
        QTest::newRow("bookmarks") << 4 << 0.45 << 0.65 << 399 << 310;
    }
    void splittersKeepTheirRanges()
    {
        QFETCH(int, tab);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, minLeft);
        QFETCH(int, minRight);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        // The window is wide enough for the shares to bind before the pixel minimums do. For the
        // firms at a sum near 1390, 40 % is about 556 pixels, well above the 355 minimum, so the
        // drags below really test the shares.
        window.resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::mainTabs(&window)->setCurrentIndex(tab);
        QSplitter* split = tab == 0   ? test::firmsTab(&window)->splitter()
                           : tab == 1 ? test::activityTab(&window)->splitter()
                                      : test::favoritTab(&window)->splitter();
        QCOMPARE(split->widget(0)->minimumWidth(), minLeft);
        QCOMPARE(split->widget(1)->minimumWidth(), minRight);
        // Read anew at each use, because the sum changes with every resize. The splitter's handle
        // is not part of it.
        const auto total = [&] { return split->sizes()[0] + split->sizes()[1]; };
        QTRY_VERIFY(std::abs(split->sizes()[0] - 0.56 * total()) <= 1.0);

        // A drag past either bound stops at it.
        const auto drag = [&](int left) {
            split->setSizes({left, total() - left});
            Q_EMIT split->splitterMoved(left, 1);
        };
        drag(total() - minRight);
        // Both bounds round inwards, so the part never leaves its range by a fraction of a pixel.
        // With a sum of 1391 the firms' upper bound is 904.15 and stops at 904; the lower one is
        // 556.4 and stops at 557.
        QCOMPARE(split->sizes()[0], int(std::floor(high * total())));
        drag(minLeft);
        QCOMPARE(split->sizes()[0], int(std::ceil(low * total())));

        // A resize keeps the share within its range; at the smallest window the pixel minimums hold.
        drag(int(0.6 * total()));
        window.resize(1000, 700);
        QTRY_VERIFY(std::abs(split->sizes()[0] - 0.6 * total()) <= 1.0);
        window.resize(800, 600);
        QTRY_COMPARE(window.width(), 800);
        // Polling would not do here: the sizes from before the resize already satisfy the
        // minimums, so a retried check would pass at once on the old layout. The fixed wait lets
        // the new one settle.
        QTest::qWait(20);
        QVERIFY(split->sizes()[0] >= minLeft);
        QVERIFY(split->sizes()[1] >= minRight);
    }

    void panelsFollowTheirSplitParts()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* top = window.findChild<QWidget*>(QStringLiteral("Top_Panel"));
        QWidget* toolbar = window.findChild<QWidget*>(QStringLiteral("ToolBar_Main"));
        // The second width is a resize of a window already laid out, so the panels must follow a
        // change and not merely start out right.
        for (const int width : {1200, 950}) {
            window.resize(width, 700);
            QTRY_COMPARE(window.width(), width);
            QTest::qWait(20);
            QCOMPARE(toolbar->width(), top->width() - 3);
            auto* firms = test::firmsTab(&window)->splitter();
            QCOMPARE(window.findChild<QWidget*>(QStringLiteral("Search_Panel"))->width(),
                     firms->widget(0)->width());
            QCOMPARE(test::firmsTab(&window)->cardTabs()->width(), firms->widget(1)->width());
            // The rubrics page is opened before its widths are compared, so that it gets laid out
            // at the current window width. The first tab is put back at the end for the next
            // turn's checks of the firms page.
            test::mainTabs(&window)->setCurrentIndex(1);
            auto* rubrics = test::activityTab(&window)->splitter();
            QTRY_COMPARE(window.findChild<QWidget*>(QStringLiteral("Activity_Small_Panel"))->width(),
                         rubrics->widget(0)->width());
            test::mainTabs(&window)->setCurrentIndex(0);
        }
    }

    void toolbarKeepsEveryButtonAtTheSmallestWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800 px: the banner scaled down") << 800;
        QTest::newRow("1200 px: the banner at its own size") << 1200;
    }
    void toolbarKeepsEveryButtonAtTheSmallestWindow()
    {
        QFETCH(int, width);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.width(), width);
        QTest::qWait(20);
        QWidget* toolbar = window.findChild<QWidget*>(QStringLiteral("ToolBar_Main"));
        for (QToolButton* b : {test::control<QToolButton>(&window, "Search_Open_Button"),
                               test::control<QToolButton>(&window, "Print_Button"),
                               test::control<QToolButton>(&window, "Save_Button"),
                               test::control<QToolButton>(&window, "Help_Button"),
                               test::control<QToolButton>(&window, "About_Open_Button")}) {
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
            // A button cut off by the toolbar's edge still counts as visible, so its rectangle is
            // also compared in the toolbar's own coordinates.
            QVERIFY(toolbar->rect().contains(QRect(b->mapTo(toolbar, QPoint()), b->size())));
        }
        const QRect banner(test::control<QLabel>(&window, "Main_Banner")
                               ->mapTo(test::control<QWidget>(&window, "Podlojka"), QPoint()),
                           test::control<QLabel>(&window, "Main_Banner")->size());
        QVERIFY(test::control<QWidget>(&window, "Podlojka")->rect().contains(banner));
        QCOMPARE(banner.width(), std::min(450, test::control<QWidget>(&window, "Podlojka")->width()));
        // The banner's own size is 450 × 60, and multiplying crosswise compares the proportions
        // without dividing. The tolerance of 450 equals one pixel of height: at width 300 the
        // exact height is 40, and 41 gives a difference of 450, still accepted.
        QVERIFY(std::abs(banner.width() * 60 - banner.height() * 450) <= 450);
        // The left margin is compared with the right one. A rectangle's right() is its last pixel
        // inside, hence the extra 1: a 450-pixel banner in a width of 500 starts at 25 and ends at
        // 474, leaving 500 - 474 - 1 = 25. One pixel of difference is allowed for an odd
        // remainder.
        QVERIFY(std::abs(banner.left() -
                         (test::control<QWidget>(&window, "Podlojka")->width() - banner.right() - 1)) <= 1);
    }

    // The window carries the program's icon itself, at the sizes title bars and task switchers ask for.
    void windowHasTheProgramIcon()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        // Neither FormCreate nor show has been called, so the icon must be there as soon as the
        // window is constructed.
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        for (const int size : {16, 32, 48})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void firstSizeFitsAScreenNarrowerThanIt()
    {
        // The offscreen screen is 800 pixels wide, narrower than the first size of 892 × 613: the window
        // takes the screen's width and stays on it instead of hanging over both edges.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.width() < 892);
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        // The width never goes below the window's minimum of 800, and the height is 613 unless the
        // screen is lower. On a screen of 800 × 800 this gives 800 × 613.
        QCOMPARE(window.size(), QSize(std::max(800, screen.width()), std::min(613, screen.height())));
        QVERIFY(screen.contains(window.geometry()));
    }

    // The offscreen screen is 800 × 800 and the window's minimum 800 × 600.
    void savedPositionIsBoundedByTheScreen_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("on the monitor: kept") << QRect(0, 9, 800, 610) << QRect(0, 9, 800, 610);
        QTest::newRow("on no monitor: at the top-left corner with its size")
            << QRect(5000, 4000, 800, 640) << QRect(0, 0, 800, 640);
        QTest::newRow("a huge size on the monitor: the screen's")
            << QRect(0, 0, 32767, 32767) << QRect(0, 0, 800, 800);
        QTest::newRow("a huge size on no monitor: the screen's")
            << QRect(5000, 4000, 32767, 32767) << QRect(0, 0, 800, 800);
        // The saved bottom would be at 500 + 640 = 1140 on a screen 800 high. The size is kept and
        // the top moves to 800 - 640 = 160.
        QTest::newRow("hanging past the screen's bottom: moved up onto it")
            << QRect(0, 500, 800, 640) << QRect(0, 160, 800, 640);
    }
    void savedPositionIsBoundedByTheScreen()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, placed);
        // The expected rectangles hold for this screen only, so another screen size fails here
        // with a clear cause instead of in the comparison at the end.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
        // The state must be on disk before the window is created, since FormCreate places the
        // window from it. An empty answer from the write means success.
        QVERIFY(
            writeFormState(iniPath(), QStringLiteral("Form_MainFormState"), {true, false, saved}).isEmpty());
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        QCOMPARE(window.geometry(), placed);
    }

    void closedMaximisedReopensMaximisedAndRestoresTheNormalPosition()
    {
        // The offscreen frame is 2 px wide: a client area at x = 2 has its frame at the screen's edge.
        const QRect normal(2, 20, 800, 615);
        {
            TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
            QVERIFY(window.FormCreate());
            // The normal position is set before the window is maximised, so that there is one to
            // remember apart from the maximised size.
            window.setGeometry(normal);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
            // Closing is what writes the state. The block ends right after, so the first window is
            // gone before the second reads the file.
            QVERIFY(window.close());
        }
        const FormState written = readFormState(iniPath(), QStringLiteral("Form_MainFormState"), {});
        QVERIFY(written.saved);
        QVERIFY(written.maximized);
        // The rectangle stored is the one from before maximising. Saving the maximised size
        // instead would leave the reopened window nothing to return to.
        QCOMPARE(written.normal, normal);

        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isMaximized());
        window.showNormal();
        QTRY_COMPARE(window.geometry(), normal);
    }

    void aStateThatCannotBeWrittenIsToldAndClosingGoesOn()
    {
        TForm_Main window{ProgramFolder(m_demo), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The state file's name is taken by a folder, which cannot be read or replaced.
        QVERIFY(QDir().mkdir(iniPath()));
        BoxCloser closer;
        closer.arm();
        QVERIFY(window.close());
        // Removed before the checks, because a failed check leaves the test at once, and the file
        // removal in init cannot delete a folder that would then block later tests.
        QDir().rmdir(iniPath());
        QVERIFY(closer.seen);
        QVERIFY(closer.text.contains(QFileInfo(iniPath()).fileName()));
        // Takes what follows the first line break: "a\nb" gives "b". The message must thus name a
        // reason below its first line, not just the file.
        QVERIFY2(!closer.text.section(QLatin1Char('\n'), 1).trimmed().isEmpty(), qPrintable(closer.text));
        QVERIFY(!window.isVisible());
        // The path is free again and stays so: closing has not written the state by some later
        // attempt.
        QVERIFY(!QFile::exists(iniPath()));
    }
};

// Supplies main with a QApplication, which the widgets need. The class is declared in this source
// file, so its generated moc code has to be included after it for the test slots to be found.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
