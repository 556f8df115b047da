// The change-log window: its filter, the firm it hands to the firm list, its print and save through the
// report layout; and the round trip in the main window: a demo city, its next edition applied at the
// start, the log opened through the window's entry point, and the bookmark of a closed firm marked.
#include "Controls.h"
#include "WindowControls.h"
#include "bookmarks/BookmarkStore.h"
#include "changes/ChangeLogModel.h"
#include "changes/ChangeLogStore.h"
#include "changes/ChangeLogWords.h"
#include "core/Database.h"
#include "core/Edition.h"
#include "core/ProgramFolder.h"
#include "directory/FirmListModel.h"
#include "directory/ListRowsModel.h"
#include "ui/MainWindow.h"
#include "ui/UpdateActions.h"
#include "ui/dialogs/ChangeLogWindow.h"
#include "ui/dialogs/UpdateDialogs.h"
#include "ui/pages/FavoritTab.h"
#include "ui/pages/FirmsTab.h"
#include "ui/widgets/ResultGrid.h"

#include "DemoCity.h"
#include "NextEdition.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using namespace tl::ui;

namespace {

// Four firms with distinct ids: 10 and 11 new, 20 closed, 30 changed. The tests read these counts
// and this order directly. The unfiltered row expects 2, 1 and 1, and the grid tests take row 0 or
// row 1 by position, so adding or reordering a firm here changes expected values in several tests.
ChangeLog sampleLog()
{
    ChangeLog log;
    log.edition = QStringLiteral("2026-12-24");
    log.added = {{10, QStringLiteral("Аптека Новая"), QStringLiteral("Аптеки"), {}},
                 {11, QStringLiteral("Бюро Medic"), QStringLiteral("Клиники"), {}}};
    // A closed firm carries only the old value of its field, the new one being empty. The grid
    // then shows "адрес: ул. Ленина 5", while the changed firm below has both values and shows
    // them joined by an arrow.
    log.closed = {{20,
                   QStringLiteral("Аптека Старая"),
                   QStringLiteral("Аптеки"),
                   {{FieldChange::Field::Address, QStringLiteral("ул. Ленина 5"), {}}}}};
    log.changed = {{30,
                    QStringLiteral("Клиника Мед"),
                    QStringLiteral("Клиники"),
                    {{FieldChange::Field::Phone, QStringLiteral("22-33-44"), QStringLiteral("22-33-45")}}}};
    return log;
}

// Both rows refer to firms of sampleLog by id: 20, which closed, and 30, whose telephone changed.
// The closed one must stay first, because the tests treat row 0 as the firm without a card and row
// 1 as the one that opens.
std::vector<BookmarkChange> sampleBookmarks()
{
    return {{QStringLiteral("Поставщики"),
             1,
             20,
             QStringLiteral("Аптека Старая"),
             BookmarkChange::Kind::Closed,
             QStringLiteral("ул. Ленина 5"),
             {}},
            {QStringLiteral("Поставщики"), 1, 30, QStringLiteral("Клиника Мед"), BookmarkChange::Kind::Phone,
             QStringLiteral("22-33-44"), QStringLiteral("22-33-45")}};
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// check the size as well as the content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens a row of the log's grid named grid, as a double click or Enter does.
void activateRow(const QWidget* log, const char* grid, int row)
{
    // The grid's own signal is emitted, so the window needs neither to be shown nor to have the
    // focus. Column 0 stands for the whole row.
    QTableView* view = test::control<QTableView>(log, grid);
    Q_EMIT view->activated(view->model()->index(row, 0));
}

} // namespace

// Most tests build a window of their own and feed it the sample log, so no filter or callback
// carries over between them. Only the temporary folder is shared: the save test writes files named
// "log" plus an ending there, and the round trip uses the subfolders "city" and "next".
class TestChangeLog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // In test mode QStandardPaths points its writable locations at separate test folders, so a run
    // does not touch the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void filterFollowsTheSearchBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("rows"); // bookmarks, new, closed, changed
        QTest::addColumn<QString>("newTab");
        QTest::newRow("nothing typed: everything") << "" << QList<int>{2, 2, 1, 1} << "Новые (2)";
        // The capital letter is left out on purpose, since Cyrillic case counts: "птека" is found
        // in "Аптека Старая" (a bookmark and a closed firm) and in "Аптека Новая", but not in
        // "Клиника Мед". One of two new firms is left, so the tab says "1 из 2" instead of the
        // plain total.
        QTest::newRow("part of names") << "птека" << QList<int>{1, 1, 1, 0} << "Новые (1 из 2)";
        QTest::newRow("Latin letters fold") << "MEDIC" << QList<int>{0, 1, 0, 0} << "Новые (1 из 2)";
        QTest::newRow("Cyrillic case counts") << "АПТЕКА" << QList<int>{0, 0, 0, 0} << "Новые (0 из 2)";
    }

    void filterFollowsTheSearchBox()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, rows);
        QFETCH(QString, newTab);
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(sampleLog(), sampleBookmarks());
        // The counts are read straight after the text is set, with no event processing between, so
        // the filter has to act at once. A delayed filter would need a wait here.
        test::control<QLineEdit>(&window, "Search_Edit")->setText(typed);
        QList<int> shown;
        // The parts are listed in the order of the "rows" column of the data table; the two must
        // change together.
        for (auto part : {ChangeLogModel::Part::Bookmarks, ChangeLogModel::Part::New,
                          ChangeLogModel::Part::Closed, ChangeLogModel::Part::Changed})
            shown << window.model(part)->rowCount();
        QCOMPARE(shown, rows);
        // The tab of the new firms comes first, hence index 0.
        QCOMPARE(test::control<QTabWidget>(&window, "Edition_Tabs")->tabText(0), newTab);
    }

    // Each grid's column titles and its first row, the firm's name first and one cell under each title.
    void gridsShowTheirColumns_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("firstRow");
        // This grid gives the old and the new value a column each, so a closed firm leaves "Стало"
        // empty. The closed and changed grids put the same values into one text.
        QTest::newRow("bookmarks") << "Bookmarks_Grid"
                                   << QStringList{"Фирма", "Список", "Изменение", "Было", "Стало"}
                                   << QStringList{"Аптека Старая", "Поставщики", "закрылась", "ул. Ленина 5", ""};
        QTest::newRow("new firms") << "New_Grid" << QStringList{"Фирма", "Рубрика"}
                                   << QStringList{"Аптека Новая", "Аптеки"};
        QTest::newRow("closed firms") << "Closed_Grid"
                                      << QStringList{"Фирма", "Рубрика", "Последние адрес и телефоны"}
                                      << QStringList{"Аптека Старая", "Аптеки", "адрес: ул. Ленина 5"};
        QTest::newRow("changed firms") << "Changed_Grid" << QStringList{"Фирма", "Рубрика", "Что изменилось"}
                                       << QStringList{"Клиника Мед", "Клиники", "телефон: 22-33-44 → 22-33-45"};
    }
    void gridsShowTheirColumns()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, firstRow);
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(sampleLog(), sampleBookmarks());
        const auto* view = window.findChild<QTableView*>(grid);
        QVERIFY(view);
        const QAbstractItemModel* model = view->model();
        QStringList shownTitles, shownRow;
        // The loop runs over the model's own column count, not over the expected titles, so a
        // column added to the model makes both comparisons fail.
        for (int c = 0; c < model->columnCount(); ++c) {
            shownTitles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            shownRow << model->index(0, c).data().toString();
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownRow, firstRow);
    }

    void aFirmOfTheDirectoryOpensItsCard()
    {
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(sampleLog(), sampleBookmarks());
        QSignalSpy chosen(&window, &ChangeLogWindow::firmChosen);
        activateRow(&window, "New_Grid", 1);
        activateRow(&window, "Bookmarks_Grid", 1);
        // A closed firm has no card, in either part.
        activateRow(&window, "Closed_Grid", 0);
        activateRow(&window, "Bookmarks_Grid", 0);
        // Four rows were activated and two signals came: row 1 of the new firms is id 11 and row 1
        // of the bookmarks is id 30. The count shows that both activations of closed firm 20 sent
        // nothing.
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen[0][0].toInt(), 11);
        QCOMPARE(chosen[1][0].toInt(), 30);
    }

    void printsWhatTheFilterShows()
    {
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(sampleLog(), sampleBookmarks());
        ReportContent printed;
        // Print_ButtonClick hands the finished content to this callback, and the test keeps a copy
        // to inspect once the click returns.
        window.preview = [&](const ReportContent& c) { printed = c; };
        test::control<QLineEdit>(&window, "Search_Edit")->setText(QStringLiteral("Аптека"));
        window.Print_ButtonClick();
        // The summary, the closed bookmark, the new and the closed firm of that name.
        QCOMPARE(printed.records.ReportNames,
                 QStringList({QStringLiteral("Что изменилось в издании 24 декабря 2026"),
                              QStringLiteral("Аптека Старая"), QStringLiteral("Аптека Новая"),
                              QStringLiteral("Аптека Старая")}));
        // The texts run parallel to the names compared above: index 1 is the bookmark's entry and
        // index 3 the closed firm's, though both bear the same name.
        QVERIFY(printed.records.ReportTexts[1].contains(QStringLiteral("«Поставщики»: закрылась")));
        QVERIFY(printed.records.ReportTexts[3].contains(QStringLiteral("Был адрес: ул. Ленина 5")));
    }

    void savesInEveryFormat_data()
    {
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QByteArray>("starts");
        // Plain text has no signature to look for. Every array starts with an empty one, so for
        // this row the size check below is what proves that something was written.
        QTest::newRow("plain text") << 1 << ".txt" << QByteArray();
        QTest::newRow("RTF") << 2 << ".rtf" << QByteArray("{\\rtf1");
        QTest::newRow("PDF") << 3 << ".pdf" << QByteArray("%PDF");
        // These three bytes are the UTF-8 byte order mark.
        QTest::newRow("CSV") << 4 << ".csv" << QByteArray("\xEF\xBB\xBF");
    }

    void savesInEveryFormat()
    {
        QFETCH(int, filterIndex);
        QFETCH(QString, ending);
        QFETCH(QByteArray, starts);
        QCOMPARE(requiredEnding(exportKindOfFilter(filterIndex)), ending);
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(sampleLog(), sampleBookmarks());
        QString failure;
        window.showFailure = [&](const QString& text) { failure = text; };
        // Takes the place of the file dialog: the chosen format goes back through the reference,
        // and the name has no ending. The file is later read with the ending added, so the save
        // itself must append it.
        window.askFile = [&](int& index) {
            index = filterIndex;
            return m_dir.filePath(QStringLiteral("log"));
        };
        window.Save_ButtonClick();
        // Checked before the file is read, so that a failed save reports its own message and not
        // just missing bytes.
        QCOMPARE(failure, QString());
        const QByteArray bytes = readFile(m_dir.filePath(QStringLiteral("log")) + ending);
        QVERIFY(bytes.startsWith(starts));
        QVERIFY(bytes.size() > 100);
        // The CSV line has seven fields, the fourth empty for this bookmark, and ends with a
        // carriage return and line feed.
        if (ending == QLatin1String(".csv")) {
            const QString text = QString::fromUtf8(bytes);
            QVERIFY(text.contains(
                QStringLiteral("Закладки;Поставщики;Клиника Мед;;новый телефон;22-33-44;22-33-45\r\n")));
        }
    }

    // The day of the update reads as a Russian date, the month in the genitive.
    void datesReadTheRussianWay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("January") << "2027-01-04" << "4 января 2027";
        QTest::newRow("May, whose genitive differs most") << "2027-05-01" << "1 мая 2027";
        QTest::newRow("March") << "2026-03-08" << "8 марта 2026";
        QTest::newRow("December, two-digit day") << "2026-12-24" << "24 декабря 2026";
        QTest::newRow("no date stays as it is") << "soon" << "soon";
        // The text has the form of a date, but February has no 30th day, so it must come back
        // unchanged and not roll over into March.
        QTest::newRow("an impossible day stays as it is") << "2027-02-30" << "2027-02-30";
    }
    void datesReadTheRussianWay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(changeLogDateText(stored), shown);
        ChangeLog log = sampleLog();
        log.edition = stored;
        ChangeLogWindow window(EditionSettings::defaults());
        window.setLog(log, {});
        QVERIFY2(test::control<QLabel>(&window, "Summary_Label")
                     ->text()
                     .startsWith(QStringLiteral("Обновление от %1:").arg(shown)),
                 qPrintable(test::control<QLabel>(&window, "Summary_Label")->text()));
    }

    // The window's first size is wider than the offscreen screen (800 pixels): it opens within the
    // screen, its buttons on it.
    void opensWithinTheScreen()
    {
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        ChangeLogWindow window(EditionSettings::defaults(), &owner);
        window.setLog(sampleLog(), sampleBookmarks());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Guards the test itself: if the first size already fitted the screen, the checks after
        // showing would prove nothing.
        QVERIFY(window.width() > screen.width());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(screen.contains(window.frameGeometry()));
        // The button's position is relative to its parent, so it is mapped to window coordinates
        // before being compared with the window's rectangle.
        const QRect save(test::control<QPushButton>(&window, "Save_Button")->mapTo(&window, QPoint()),
                         test::control<QPushButton>(&window, "Save_Button")->size());
        QVERIFY(window.rect().contains(save));
    }

    void aFailedComparisonSaysSo()
    {
        ChangeLogWindow window(EditionSettings::defaults());
        ChangeLog log;
        // The label must show its fixed Russian sentence, not this English text.
        log.problem = QStringLiteral("the editions could not be compared: malformed");
        window.setLog(log, {});
        QCOMPARE(test::control<QLabel>(&window, "Summary_Label")->text(),
                 QStringLiteral("Изменения этого обновления определить не удалось."));
    }

    void roundTripInTheMainWindow()
    {
        const QString folder = m_dir.filePath(QStringLiteral("city"));
        demo::makeDemoCity({folder, 400, 5});
        const demo::NextEditionSummary next =
            demo::makeNextEdition(folder, m_dir.filePath(QStringLiteral("next")), 1);
        QVERIFY(next.closed > 0 && next.added > 0);
        // A closed firm, bookmarked before the update.
        const ChangeLog expected = compareEditions(folder + QStringLiteral("/Data.dat"), next.database);
        // Calling front() on an empty vector is undefined, so both lists are checked first. The
        // comparison has to be made before the main window starts, while Data.dat still holds the
        // old edition.
        QVERIFY(!expected.closed.empty() && !expected.added.empty());
        const FirmChange closed = expected.closed.front();
        {
            // The block ends the life of this Database before the main window is created on the
            // same folder.
            Database user(folder + QStringLiteral("/User.dat"));
            BookmarkStore(user).insert(BookmarkStore::kDefaultListId, closed.id);
        }
        // The archive must lie in the program folder under this name before the window starts, or
        // there is no update to apply.
        QVERIFY(QFile::copy(next.archive, folder + QStringLiteral("/Data_Update.zip")));

        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        QVERIFY(window.changeLogAvailable());
        // The first showing says the database was updated, with the link to the change log; the link
        // closes the dialog and opens the log.
        TDl_Success_Form* success = test::control<TDl_Success_Form>(&window, "Dl_Success");
        bool linkShown = false;
        QTimer poll;
        // A timer also fires inside an event loop run by the dialog itself, so the link can be
        // followed even if showing the window does not return until the dialog closes.
        connect(&poll, &QTimer::timeout, &window, [&] {
            if (!success->isVisible())
                return;
            // Stopped before the link is followed, so that events processed meanwhile cannot
            // follow it a second time. The stopped timer also tells the test below that the dialog
            // was seen.
            poll.stop();
            // Read before the link is activated, because activating it closes the dialog and hides
            // the label.
            linkShown = test::control<QLabel>(success, "ChangeLog_Link")->isVisible();
            Q_EMIT test::control<QLabel>(success, "ChangeLog_Link")
                ->linkActivated(QStringLiteral("#changes"));
        });
        poll.start(10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!poll.isActive());
        QVERIFY(linkShown);
        QTRY_VERIFY(window.changeLogWindow()->isVisible());
        // The database button stays on the toolbar with the log in its menu.
        QVERIFY(!test::control<QToolButton>(&window, "Base_Update_Button")->isHidden());
        QVERIFY(test::control<QToolButton>(&window, "Base_Update_Button")->menu());

        // The bookmarks tab keeps the closed firm's bookmark, marked, under its last name.
        ListRowsModel* bookmarks = test::favoritTab(&window)->Query_Select_Favore_Firms();
        // The row is searched for by firm id, so the test does not depend on how the tab sorts its
        // bookmarks; -1 means not found.
        int marked = -1;
        for (int r = 0; r < bookmarks->rowCount(); ++r) {
            if (bookmarks->id(r) == closed.id)
                marked = r;
        }
        QVERIFY(marked >= 0);
        QVERIFY(bookmarks->isMarked(marked));
        // The name comes from the comparison made before the update, since the new edition no
        // longer contains the firm.
        QCOMPARE(bookmarks->name(marked), Favorit_Tab::missingFirmText(closed.id, closed.name));

        ChangeLogWindow* log = window.changeLogWindow();
        QCOMPARE(log->model(ChangeLogModel::Part::Closed)->totalCount(), int(expected.closed.size()));
        ChangeLogModel* touched = log->model(ChangeLogModel::Part::Bookmarks);
        bool seen = false;
        // One row must meet both conditions: it belongs to the closed firm, and it is reported as
        // not in the directory.
        for (int r = 0; r < touched->rowCount(); ++r)
            seen = seen || (touched->firmId(r) == closed.id && !touched->inDirectory(r));
        QVERIFY(seen);

        // A new firm opens in the firm list, as a banner click does.
        const qint32 added = expected.added.front().id;
        // Row 0 is taken to be the first added firm of the comparison, so this relies on the grid
        // keeping the comparison's order.
        activateRow(log, "New_Grid", 0);
        QCOMPARE(test::mainTabs(&window)->currentIndex(), 0);
        const int row = test::firmsTab(&window)->firmGrid()->currentIndex().row();
        // The firm list must have made the new firm its current row, not merely have come to the
        // front.
        QCOMPARE(test::firmsTab(&window)->Query_Main()->rowOfFirm(added), row);
    }
};

QTEST_MAIN(TestChangeLog)
#include "tst_changelog.moc"
