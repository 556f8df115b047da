// Printing and saving in the window on a demo city: the buttons of every page kind, the firms each page
// prints (the selected firm, a search result, a rubric, a bookmark list, a fixed reference report), the
// wait window's progress, the banner timer held while a report is open, the save with its ending, and
// a failed save shown with the system's reason.
#include "Controls.h"
#include "WindowControls.h"
#include "DemoCity.h"
#include "core/ProgramFolder.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "ui/MainWindow.h"
#include "ui/ReportActions.h"
#include "ui/dialogs/ReportWindow.h"
#include "ui/pages/ActivityTab.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/BannerSlideshow.h"
#include "ui/widgets/ResultGrid.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl;
using namespace tl::ui;

class TestReports : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_demo;
    std::unique_ptr<TForm_Main> m_window;
    std::vector<ReportContent> m_previews;
    QStringList m_failures;
    bool m_bannerRanDuringPreview = true;

    // The window's pages, tabs and toolbar buttons, by their object names.
    Firms_Tab* firmsTab() const { return test::firmsTab(m_window.get()); }
    QTabWidget* mainTabs() const { return test::mainTabs(m_window.get()); }
    QToolButton* toolButton(const char* name) const
    {
        return test::control<QToolButton>(m_window.get(), name);
    }
    Activity_Tab* activityTab() const { return test::activityTab(m_window.get()); }
    Favorit_Tab* favoritTab() const { return test::favoritTab(m_window.get()); }
    QString m_progressSeen;

    TShowReport_Form* waitWindow() const
    {
        return test::control<TShowReport_Form>(m_window.get(), "TShowReport_Form");
    }
    ReportActions& actions() { return *test::control<ReportActions>(m_window.get(), "ReportActions"); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_demo = m_dir.filePath(QStringLiteral("demo"));
        demo::makeDemoCity({m_demo, 200, 7});
        m_window = std::make_unique<TForm_Main>(ProgramFolder(m_demo), EditionSettings::defaults());
        QVERIFY(m_window->FormCreate());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        actions().preview = [this](const ReportContent& c) {
            m_previews.push_back(c);
            m_bannerRanDuringPreview = m_window->slideshow()->BannerTimer.isActive();
            m_progressSeen = test::control<QLabel>(waitWindow(), "Label_Report_Firms_Added")->text();
        };
        actions().showFailure = [this](const QString& text) { m_failures << text; };
    }

    void buttonsFollowThePage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("save");
        QTest::addColumn<PageKind>("kind"); // the page the window takes as shown; not the screen order
        QTest::newRow("alphabetical list with firms") << 0 << true << true << PageKind::Firms;
        QTest::newRow("rubric tab with rubrics") << 1 << true << true << PageKind::Rubrics;
        QTest::newRow("reference services: print only") << 2 << true << false << PageKind::Services;
        QTest::newRow("government bodies: print only") << 3 << true << false << PageKind::Government;
        QTest::newRow("bookmarks with firms") << 4 << true << true << PageKind::Bookmarks;
    }

    void buttonsFollowThePage()
    {
        QFETCH(int, tab);
        QFETCH(bool, print);
        QFETCH(bool, save);
        QFETCH(PageKind, kind);
        mainTabs()->setCurrentIndex(tab);
        QCOMPARE(m_window->activePage(), kind);
        QCOMPARE(toolButton("Print_Button")->isEnabled(), print);
        QCOMPARE(toolButton("Save_Button")->isEnabled(), save);
    }

    void emptyListsDisableBoth()
    {
        mainTabs()->setCurrentIndex(0);
        Firms_Tab* tab = firmsTab();
        tab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("ЯЯЯЯЯЯЯЯ"));
        tab->NameSearch();
        QVERIFY(!toolButton("Print_Button")->isEnabled());
        QVERIFY(!toolButton("Save_Button")->isEnabled());
        tab->NameSearch(); // the button now cancels the search
        QVERIFY(toolButton("Print_Button")->isEnabled());
    }

    void printCoversThePagesFirms()
    {
        mainTabs()->setCurrentIndex(0);
        Firms_Tab* tab = firmsTab();
        QVERIFY(!firmsTab()->showsSearchResult());
        tab->firmGrid()->selectRow(3);
        m_previews.clear();
        QVERIFY(m_window->slideshow()->BannerTimer.isActive());
        toolButton("Print_Button")->click();
        QCOMPARE(m_previews.size(), size_t(1));
        // Without a search: the selected firm alone.
        QCOMPARE(m_previews[0].records.ReportNames, QStringList{tab->Query_Main()->firmName(3)});
        QVERIFY(!m_bannerRanDuringPreview);
        QVERIFY(m_window->slideshow()->BannerTimer.isActive());
        QVERIFY(waitWindow()->isHidden());

        // After a search: every firm found, in list order, with the wait window counting them.
        tab->findChild<QLineEdit*>(QStringLiteral("Find_edit"))->setText(QStringLiteral("а"));
        tab->NameSearch();
        QVERIFY(firmsTab()->showsSearchResult());
        const int found = tab->Query_Main()->rowCount();
        QVERIFY(found > 1);
        toolButton("Print_Button")->click();
        QCOMPARE(m_previews.back().records.size(), found);
        QCOMPARE(m_previews.back().records.ReportNames.back(), tab->Query_Main()->firmName(found - 1));
        QCOMPARE(m_progressSeen, QStringLiteral("Обработанно фирм: %1 из %1").arg(found));
        QVERIFY(m_previews.back().records.ReportTexts.back().endsWith(QStringLiteral("\r\n\r\n\r\n")));
        tab->NameSearch();

        // The rubric tab: the firms of the selected rubric.
        mainTabs()->setCurrentIndex(1);
        QTRY_VERIFY(activityTab()->Query_Activity_Firms()->rowCount() > 0);
        toolButton("Print_Button")->click();
        QCOMPARE(m_previews.back().records.size(), activityTab()->Query_Activity_Firms()->rowCount());

        // The bookmarks tab: the firms of the list shown.
        mainTabs()->setCurrentIndex(4);
        toolButton("Print_Button")->click();
        QCOMPARE(m_previews.back().records.size(), favoritTab()->Query_Select_Favore_Firms()->rowCount());

        // The government bodies page: the fixed report, no records.
        mainTabs()->setCurrentIndex(3);
        toolButton("Print_Button")->click();
        QCOMPARE(m_previews.back().kind, ReportContent::Kind::Reference);
        QCOMPARE(m_previews.back().heading, QStringLiteral("Государственные органы"));
        QCOMPARE(m_previews.back().fixedPages.size(), size_t(2));
        // No strip there: its timer stays stopped after the preview.
        QVERIFY(!m_window->slideshow()->BannerTimer.isActive());
        mainTabs()->setCurrentIndex(0);
    }

    void saveWritesTheFileWithItsEnding()
    {
        mainTabs()->setCurrentIndex(0);
        const QString name = m_dir.filePath(QStringLiteral("firm"));
        QVERIFY(actions().SaveTextDialogCanClose(name, 3));
        QVERIFY(QFile(name + QStringLiteral(".pdf")).size() > 1000);
        QCOMPARE(actions().lastRecordCount(), 1);
        QVERIFY(actions().ExportFileName.isEmpty());
        QCOMPARE(actions().ExportKind_, ExportKind::None);

        QVERIFY(actions().SaveTextDialogCanClose(name + QStringLiteral(".pdf"), 2));
        QVERIFY(QFile::exists(name + QStringLiteral(".pdf.rtf")));
        QVERIFY(actions().SaveTextDialogCanClose(name, 4));
        QVERIFY(QFile(name + QStringLiteral(".csv")).open(QIODevice::ReadOnly));

        // The ending names an existing file the dialog did not ask about: asked here, and kept when declined.
        bool asked = false;
        actions().confirmReplace = [&](const QString&) { asked = true; return false; };
        const qint64 before = QFile(name + QStringLiteral(".pdf")).size();
        QVERIFY(!actions().SaveTextDialogCanClose(name, 3));
        QVERIFY(asked);
        QCOMPARE(QFile(name + QStringLiteral(".pdf")).size(), before);
    }

    void failedSaveShowsTheReason()
    {
        m_failures.clear();
        // The folder "gone" does not exist, so the file cannot be created. The call still returns
        // true, letting the dialog close, and the failure is reported through showFailure instead.
        QVERIFY(actions().SaveTextDialogCanClose(m_dir.filePath(QStringLiteral("gone/report")), 1));
        QCOMPARE(m_failures.size(), 1);
        QVERIFY2(m_failures[0].endsWith(QStringLiteral(": No such file or directory")), qPrintable(m_failures[0]));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("gone/report.txt"))));
    }

    void waitWindowAndPreviewLook()
    {
        TShowReport_Form* form = waitWindow();
        QCOMPARE(form->size(), QSize(328, 109));
        QCOMPARE(test::control<QLabel>(form, "Blinking_Label")->text(),
                 QStringLiteral("Пожалуйста подождите"));
        QVERIFY(test::control<QLabel>(form, "Blinking_Label")->font().italic());
        QCOMPARE(form->TimerCloseForm.interval(), 76);

        QPrinter printer(QPrinter::HighResolution);
        ReportContent content;
        content.records.ReportNames << QStringLiteral("Фирма");
        content.records.ReportTexts << QStringLiteral("строка\r\n\r\n\r\n");
        std::unique_ptr<QPrintPreviewDialog> dialog(makeReportPreview(m_window.get(), &printer, content));
        auto* view = dialog->findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
        QVERIFY(!(dialog->windowState() & Qt::WindowMaximized));
        QVERIFY(printer.fullPage());
    }

    // The preview lays the report out again on the paper the page set-up picks: landscape A4 holds
    // fewer rows a page, so the same records take more pages than on portrait A4.
    void previewFollowsThePaper()
    {
        QPrinter printer(QPrinter::HighResolution);
        ReportContent content;
        for (int i = 0; i < 60; ++i) {
            content.records.ReportNames << QStringLiteral("Фирма %1").arg(i + 1);
            content.records.ReportTexts << QStringLiteral("строка\r\n").repeated(6) + QStringLiteral("\r\n\r\n");
        }
        std::unique_ptr<QPrintPreviewDialog> dialog(makeReportPreview(m_window.get(), &printer, content));
        auto* view = dialog->findChild<QPrintPreviewWidget*>();
        QVERIFY(view);
        view->updatePreview();
        const int portrait = view->pageCount();
        QVERIFY(portrait >= 2);
        printer.setPageOrientation(QPageLayout::Landscape);
        view->updatePreview();
        QVERIFY2(view->pageCount() > portrait, qPrintable(QStringLiteral("%1 and %2").arg(portrait).arg(view->pageCount())));
    }

    // Destroys the window while the application is running and m_dir still holds the folder it was
    // opened on.
    void cleanupTestCase() { m_window.reset(); }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
