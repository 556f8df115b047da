// The update dialogs and the main window's update prompts: the three dialogs' texts, sizes and check
// boxes (REMEMBER written at once), what the first showing opens for each combination of due rows,
// and the download through the database button against a server on 127.0.0.1, with the button
// disabled after a complete archive and enabled again after every other ending.
#include "Controls.h"
#include "DemoCity.h"
#include "NextEdition.h"
#include "Fixture.h"
#include "HttpTestServer.h"

#include "core/Database.h"
#include "ui/MainWindow.h"
#include "ui/UpdateActions.h"
#include "ui/dialogs/UpdateDialogs.h"
#include "ui/widgets/BannerSlideshow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>

using namespace tl;
using namespace tl::ui;
using Route = test::HttpTestServer::Route;
using Outcome = UpdateDownload::Outcome;

namespace {

// Runs action on each modal dialog as soon as it is open (rejects it when there is no action), and
// records which dialogs they were. Polls only while it lives.
struct OnModal {
    // Object names in the order the dialogs opened, which is what firstShowing compares.
    QStringList seen;
    std::function<void(QDialog*)> action;
    QTimer timer;
    // The dialog whose action is running. The timer goes on firing in any event loop the action
    // enters, and without this mark the action would start again on the same dialog.
    QDialog* handled = nullptr;
    // Has to be called before the code that opens a dialog, since that code blocks until the
    // dialog is closed. The connection keeps this, so the object must stay where it is; it ends
    // with the timer, a member.
    void arm()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == handled)
            return;
        // Set before the action runs, not after it, because the action itself may let the timer
        // fire.
        handled = dialog;
        seen << dialog->objectName();
        if (action)
            action(dialog);
        else
            dialog->reject();
        // Cleared again so that the same dialog object, shown a second time, is recorded and
        // handled once more.
        handled = nullptr;
    }
};

// Closes a modal dialog that no test action closed within a few seconds and remembers its name, so a
// test that leaves one open fails at once instead of hanging in the dialog's event loop.
class ModalWatchdog {
public:
    // Far longer than the 20 ms after which OnModal acts, so a dialog that a test does handle is
    // normally gone well before.
    static constexpr int kPatienceMs = 3000;

    // Watches from its construction on, for as long as the test object lives, with no call needed
    // from the tests.
    ModalWatchdog()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // The dialogs closed since the last call.
    QStringList takeLeftOpen() { return std::exchange(m_leftOpen, {}); }

private:
    // Times one dialog at a time. Any change of the active modal dialog, to another one or to
    // none, starts the clock anew.
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != m_watched) {
            m_watched = dialog;
            m_since.start();
            return;
        }
        // With a look every 50 ms, a dialog is closed roughly 3 seconds after it was first seen.
        if (dialog && m_since.elapsed() > kPatienceMs) {
            m_leftOpen << dialog->objectName();
            dialog->reject();
            // Forgotten at once: if the dialog should still be open at the next look, it counts as
            // new and gets another full period.
            m_watched = nullptr;
        }
    }

    QTimer m_timer;
    // Turns null when the dialog is deleted, so a new dialog that happens to get the same address
    // is not taken for the old one and does not inherit its time.
    QPointer<QDialog> m_watched;
    QElapsedTimer m_since;
    // Gathers names until cleanup() takes them, which is how a dialog closed here becomes a
    // failure of the test that left it open.
    QStringList m_leftOpen;
};

void pressEscape(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Escape);
}

// Builds the statements for a SETTINGS table with one row for the program and one for the
// database, each with its REMEMBER flag and its date. settings("False", "31.12.2099", "True",
// "01.01.2009") gives a program that is not due and a database that is due but remembered.
QStringList settings(const char* prgRemember, const char* prgSet, const char* baseRemember,
                     const char* baseSet)
{
    // The column name is quoted because SET is a keyword of SQL.
    return {QStringLiteral("CREATE TABLE SETTINGS (NAME text, REMEMBER text, \"Set\" text)"),
            QStringLiteral("INSERT INTO SETTINGS VALUES ('Prg_Update', '%1', '%2')")
                .arg(QLatin1String(prgRemember), QLatin1String(prgSet)),
            QStringLiteral("INSERT INTO SETTINGS VALUES ('Base_Update', '%1', '%2')")
                .arg(QLatin1String(baseRemember), QLatin1String(baseSet))};
}

// Reads through a connection of its own, so it sees what has reached the file rather than what a
// dialog holds in memory. A name without a row gives an empty array.
QByteArray storedRemember(const QString& path, const char* name)
{
    Database db(path, Database::Access::ReadOnly);
    auto st = db.prepare(QStringLiteral("SELECT REMEMBER FROM SETTINGS WHERE NAME = :N"));
    st.bind(":N", QLatin1String(name));
    return st.next() ? st.bytes(0).toByteArray() : QByteArray();
}

// A window with the toolbar's two update buttons and the banner margin, as the main window has them.
struct Frame {
    // Declared first and so destroyed last, after the other members.
    QMainWindow window;
    UpdateButtons buttons;
    std::unique_ptr<Database> data;
    UpdateActions* actions = nullptr;
    // The update's dialogs, which belong to the window, by their object names.
    TDl_Prg_Form* prg() const { return test::control<TDl_Prg_Form>(&window, "Dl_Prg"); }
    TDl_Base_Form* base() const { return test::control<TDl_Base_Form>(&window, "Dl_Base"); }
    TDl_Success_Form* success() const { return test::control<TDl_Success_Form>(&window, "Dl_Success"); }
    TDownload_Form* downloadWindow() const { return test::control<TDownload_Form>(&window, "Web_Download"); }
    QStringList messages;
    // Addresses that would have gone to the browser. Like messages, the list is filled by a hook
    // set in the constructor, so no browser starts and no message box blocks a test.
    QStringList opened;

    // Builds the toolbar, opens the folder's Data.dat and shows the window. The update check is
    // left to the test, which can first set the address, the limits and the hooks on actions.
    Frame(const QString& folder, const EditionSettings& edition = EditionSettings::defaults())
    {
        window.resize(892, 613);
        auto* bar = window.addToolBar(QStringLiteral("main"));
        buttons.Podlojka_Margin = new QWidget(bar);
        // The width the margin keeps while no update button is shown; firstShowing expects 0 as
        // soon as one is.
        buttons.Podlojka_Margin->setFixedWidth(60);
        bar->addWidget(buttons.Podlojka_Margin);
        buttons.Prg_Update_Button = new QToolButton(bar);
        buttons.Base_Update_Button = new QToolButton(bar);
        // A widget in a toolbar is shown and hidden through the action addWidget() returns, so the
        // actions are kept beside the buttons.
        buttons.prgAction = bar->addWidget(buttons.Prg_Update_Button);
        buttons.baseAction = bar->addWidget(buttons.Base_Update_Button);
        // Both buttons start hidden, so one that is visible later was shown by the update check.
        buttons.prgAction->setVisible(false);
        buttons.baseAction->setVisible(false);
        data = std::make_unique<Database>(folder + QStringLiteral("/Data.dat"));
        actions = new UpdateActions(&window, buttons, *data, edition, ProgramFolder(folder));
        actions->showMessage = [this](const QString& text) { messages << text; };
        actions->openUrl = [this](const QString& url) { opened << url; };
        window.show();
    }
};

// Fills the array with a fixed pattern, the same on every run. The product alone would repeat
// every 256 bytes; the shifted index changes it every 512: byte 0 is 0, while byte 512 has a
// product whose low byte is 0 and becomes 1.
QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31) ^ (i >> 9));
    return bytes;
}

} // namespace

// Most tests write a small database into a folder of their own, put a Frame on it and let an
// OnModal answer the dialogs; the last two run the real main window on a demo city. The local
// server and the watchdog are shared by all of them, so request counts are compared with an
// earlier count where a path is used more than once.
class TestUpdateDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the folders "1", "2" and so on, so no test or data row meets the files of another.
    int m_folders = 0;
    test::HttpTestServer m_server;
    // The download keeps only what is an update archive.
    const QByteArray m_archive = test::zipArchive({{"Data_Update.dat", archiveBytes(256 * 1024 + 5)}});
    ModalWatchdog m_watchdog;

    // Returns the new folder, or an empty string when the database could not be written.
    QString folderWith(const QStringList& statements)
    {
        const QString folder = m_dir.filePath(QString::number(++m_folders));
        QDir().mkpath(folder);
        return test::writeDatabase(folder + QStringLiteral("/Data.dat"), statements) ? folder : QString();
    }

private Q_SLOTS:
    // Sets up the routes for downloadThroughTheButton. Its path "/nothing" gets none, which is
    // what makes that row a file not found.
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.route("/Data_Update.zip", Route{200, m_archive, true, -1, false, {}});
        // This route and "/stall" hold the same archive as the good one, so their failures come
        // from the way the bytes arrive and not from the content.
        m_server.route("/short", Route{200, m_archive, true, 1000, false, {}});
        m_server.route("/stall", Route{200, m_archive, true, 4096, true, {}});
        m_server.route("/not-zip", Route{200, QByteArray(1234, 'x'), true, -1, false, {}});
    }

    // Fails the test that has just run if the watchdog had to close one of its dialogs. Taking the
    // names also empties the list, so the next test is not blamed for them.
    void cleanup()
    {
        const QStringList leftOpen = m_watchdog.takeLeftOpen();
        QVERIFY2(leftOpen.isEmpty(), qPrintable(QStringLiteral("left open: ") + leftOpen.join(QStringLiteral(", "))));
    }

    void dialogsLookAsTheyShould()
    {
        const QString folder = folderWith(settings("False", "01.01.2000", "False", "01.01.2000"));
        Frame f(folder);
        QCOMPARE(f.prg()->size(), QSize(377, 163));
        QCOMPARE(f.base()->size(), QSize(377, 153));
        QCOMPARE(f.success()->size(), QSize(269, 153));
        // Without a frame there is no title bar to drag, which is why moving the dialog by its
        // surface is checked below.
        for (QDialog* d : std::initializer_list<QDialog*>{f.prg(), f.base(), f.success()})
            QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);

        QCOMPARE(test::control<QLabel>(f.prg(), "Title_Label")->text(),
                 QStringLiteral("На сайте www.telmaris.ru доступна новая версия справочника."));
        QCOMPARE(test::control<QLabel>(f.prg(), "Link_Label")->toolTip(), QStringLiteral("Открыть сайт"));
        QCOMPARE(test::control<QLabel>(f.base(), "Title_Label")->text(),
                 QStringLiteral("На сайте www.telmaris.ru имеется обновление базы данных!"));
        QCOMPARE(test::control<QLabel>(f.base(), "Size_Label")->text(),
                 QStringLiteral("Размер файла ~ 2,5 Мб"));
        QCOMPARE(test::control<QCheckBox>(f.base(), "CheckBox_Remember")->text(),
                 QStringLiteral("Больше не показывать это сообщение"));
        QCOMPARE(test::control<QPushButton>(f.base(), "Download_Button")->text(),
                 QStringLiteral("Загрузить"));
        QVERIFY(test::control<QPushButton>(f.base(), "Download_Button")->isDefault());
        QVERIFY(test::control<QPushButton>(f.prg(), "Close_Button")->isDefault());

        // The link opens the publisher's page in the browser.
        f.prg()->show();
        // The text of the signal is deliberately a wrong address: the page that opens must be the
        // dialog's own, not the one the label reports.
        Q_EMIT test::control<QLabel>(f.prg(), "Link_Label")->linkActivated(QStringLiteral("ignored"));
        QCOMPARE(f.opened, QStringList{QStringLiteral("https://www.telmaris.ru/index.cfm?Part=7")});
        // Centred on the window, and moved by dragging.
        QTRY_VERIFY(f.prg()->isVisible());
        QCOMPARE(f.prg()->frameGeometry().center(), f.window.frameGeometry().center());
        const QPoint before = f.prg()->pos();
        QTest::mousePress(f.prg(), Qt::LeftButton, {}, QPoint(5, 5));
        // Built by hand so that the move carries the held left button. The pointer goes from (5,
        // 5) to (45, 25), and the dialog has to follow by (40, 20).
        QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), f.prg()->mapToGlobal(QPointF(45, 25)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.prg(), &move);
        QCOMPARE(f.prg()->pos(), before + QPoint(40, 20));
        pressEscape(f.prg());
        QVERIFY(!f.prg()->isVisible());

        // Every text is shown whole, at the desktop's font and at a larger one: the dialog grows when its
        // first size would cut one.
        const QFont desktopFont = QApplication::font();
        QFont larger = desktopFont;
        // A desktop font of 10 points becomes 16.
        larger.setPointSizeF(desktopFont.pointSizeF() * 1.6);
        for (const QFont& font : {desktopFont, larger}) {
            for (BorderlessDialog* d : std::initializer_list<BorderlessDialog*>{f.prg(), f.base()}) {
                d->setFont(font);
                d->show();
                QTRY_VERIFY(d->isVisible());
                for (const QLabel* l : d->findChildren<QLabel*>()) {
                    // Hidden labels take no part in what the user sees, so their sizes are not
                    // judged.
                    if (!l->isVisible())
                        continue;
                    // A label that wraps its text needs a height that depends on its width; for
                    // the others the size hint is enough.
                    const int needed =
                        l->hasHeightForWidth() ? l->heightForWidth(l->width()) : l->sizeHint().height();
                    QVERIFY2(needed <= l->height(), qPrintable(l->text()));
                    // The label's rectangle is turned into the dialog's coordinates first, as the
                    // label may sit inside another widget.
                    QVERIFY2(d->rect().contains(QRect(l->mapTo(d, QPoint()), l->size())), qPrintable(l->text()));
                }
                for (const QCheckBox* c : d->findChildren<QCheckBox*>()) {
                    QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->text()));
                    QVERIFY2(d->rect().contains(QRect(c->mapTo(d, QPoint()), c->size())), qPrintable(c->text()));
                }
                // Growing has a limit too: the larger dialog must still fit on the screen, window
                // borders included.
                QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(d->frameGeometry()));
                // Closed again, so each font is tested on a newly shown dialog.
                pressEscape(d);
            }
        }
    }

    void successDialogTellsWhetherTheDatabaseWasReplaced_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replaced") << true;
        QTest::newRow("could not be replaced") << false;
    }

    void successDialogTellsWhetherTheDatabaseWasReplaced()
    {
        QFETCH(bool, replaced);
        QWidget window;
        TDl_Success_Form form(&window);
        // Has to come before show(): the second value decides which of the two labels appears.
        form.setArchiveApplied(true, replaced);
        form.show();
        QCOMPARE(test::control<QLabel>(&form, "Success_Label")->isVisible(), replaced);
        QCOMPARE(test::control<QLabel>(&form, "Warning_Label")->isVisible(), !replaced);
        QCOMPARE(test::control<QLabel>(&form, "Success_Label")->text(),
                 QStringLiteral("База данных обновлена."));
        QCOMPARE(test::control<QLabel>(&form, "Warning_Label")->text(),
                 QStringLiteral("База данных не обновлена!\n"
                                "Необходимы административные права \n"
                                "для перезаписи старой базы данных\n"
                                "В Windows Vista по умолчанию запущен UAC\n"
                                "который запрещает перезапись файлов"));
        // The whole warning fits the dialog.
        QVERIFY(form.rect().contains(
            QRect(test::control<QLabel>(&form, "Warning_Label")->mapTo(&form, QPoint(0, 0)),
                  test::control<QLabel>(&form, "Warning_Label")->sizeHint())));
        pressEscape(&form);
        QVERIFY(!form.isVisible());
        // False in both rows, so the result reported by the dialog does not outlive its closing.
        QCOMPARE(form.databaseReplaced(), false);
    }

    // Dates in 2099 are not due and dates in 2009 are. The expected dialogs are listed in the
    // order they open.
    void firstShowing_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("archiveFound");
        QTest::addColumn<bool>("prgButton");
        QTest::addColumn<bool>("baseButton");
        QTest::addColumn<QStringList>("dialogs");

        QTest::newRow("nothing due") << settings("False", "31.12.2099", "False", "31.12.2099") << false
                                     << false << false << QStringList();
        QTest::newRow("database due") << settings("False", "31.12.2099", "False", "01.01.2009") << false
                                      << false << true << QStringList{"Dl_Base"};
        // The program's update goes first: with both rows due only its button and its dialog
        // appear.
        QTest::newRow("program due hides the database, due too")
            << settings("False", "01.01.2009", "False", "01.01.2009") << false << true << false
            << QStringList{"Dl_Prg"};
        QTest::newRow("program remembered: its button, no dialog")
            << settings("True", "01.01.2009", "False", "01.01.2009") << false << true << false
            << QStringList();
        QTest::newRow("database remembered: its button, no dialog")
            << settings("False", "31.12.2099", "True", "01.01.2009") << false << false << true
            << QStringList();
        // "31.02.2009" has the form of a date but names no day, so it is treated like "soon":
        // nothing is due.
        QTest::newRow("a Set that is no date")
            << settings("False", "soon", "False", "31.02.2009") << false << false << false << QStringList();
        QTest::newRow("archive applied at this start: the result last")
            << settings("False", "01.01.2009", "False", "31.12.2099") << true << true << false
            << QStringList{"Dl_Prg", "Dl_Success"};
    }

    void firstShowing()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, archiveFound);
        QFETCH(bool, prgButton);
        QFETCH(bool, baseButton);
        QFETCH(QStringList, dialogs);
        const QString folder = folderWith(statements);
        Frame f(folder);
        // Told before the check runs, as the check shows the result dialog after the prompts.
        f.actions->setArchiveApplied(archiveFound, archiveFound);
        OnModal closer;
        // No action is set, so each dialog is rejected as soon as it is seen and the check can go
        // on to the next one.
        closer.arm();
        f.actions->runUpdateCheck();
        QCOMPARE(closer.seen, dialogs);
        QCOMPARE(f.buttons.prgAction->isVisible(), prgButton);
        QCOMPARE(f.buttons.baseAction->isVisible(), baseButton);
        // The margin gives up its 60 pixels when either button is shown and keeps them when none
        // is.
        QCOMPARE(f.buttons.Podlojka_Margin->width(), prgButton || baseButton ? 0 : 60);
        QVERIFY(f.messages.isEmpty()); // closing the database dialog downloads nothing
    }

    void checkBoxesWriteRememberAtOnce()
    {
        // Both flags are stored as "True", so the different behaviour of the two dialogs shows:
        // one reads its flag, the other does not.
        const QString folder = folderWith(settings("True", "01.01.2009", "True", "01.01.2009"));
        const QString data = folder + QStringLiteral("/Data.dat");
        Frame f(folder);

        // The database dialog shows the stored flag; un-ticking writes "False" though it then closes.
        OnModal base;
        // Noted inside the action and checked after it, since the box can be read in its opened
        // state only while the dialog is up.
        bool ticked = false;
        base.action = [&](QDialog*) {
            ticked = test::control<QCheckBox>(f.base(), "CheckBox_Remember")->isChecked();
            test::control<QCheckBox>(f.base(), "CheckBox_Remember")->click();
            // Read while the dialog is still open, which proves that the click itself writes and
            // not the closing.
            QCOMPARE(storedRemember(data, "Base_Update"), QByteArray("False"));
            test::control<QPushButton>(f.base(), "Close_Button")->click();
        };
        base.arm();
        // Blocks until the action above has clicked the close button.
        f.actions->Base_Update_ButtonClick();
        QVERIFY(ticked);
        QCOMPARE(base.seen, QStringList{"Dl_Base"});
        QCOMPARE(f.actions->DownloadChosen, false);
        QCOMPARE(storedRemember(data, "Base_Update"), QByteArray("False"));

        // The program dialog opens unticked whatever is stored; ticking writes "True".
        f.prg()->show();
        // The row still says "True" here, so an unticked box shows that the stored flag is not
        // read.
        QVERIFY(!test::control<QCheckBox>(f.prg(), "CheckBox_Remember")->isChecked());
        // Two clicks tick and untick the box. The stored "True" becomes "False" only through the
        // second one, so the comparison sees a real change.
        test::control<QCheckBox>(f.prg(), "CheckBox_Remember")->click();
        test::control<QCheckBox>(f.prg(), "CheckBox_Remember")->click();
        QCOMPARE(storedRemember(data, "Prg_Update"), QByteArray("False"));
        test::control<QCheckBox>(f.prg(), "CheckBox_Remember")->click();
        QCOMPARE(storedRemember(data, "Prg_Update"), QByteArray("True"));
        f.prg()->reject();

        // The program button opens the page, no dialog.
        f.actions->Prg_Update_ButtonClick();
        QCOMPARE(f.opened, QStringList{QStringLiteral("https://www.telmaris.ru/index.cfm?Part=7")});
    }

    // The outcome None marks the row in which no download begins; the others name the outcome the
    // signal must carry. An empty message means that the user is told nothing.
    void downloadThroughTheButton_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");

        const QString failed =
            QStringLiteral("Не найден путь к файлу обновления. Попытайтесь произвести загрузку позже.");
        QTest::newRow("complete") << "/Data_Update.zip" << true << false << int(Outcome::Complete)
                                  << "Обновления вступять в силу при следующем запуске программы.";
        QTest::newRow("not found") << "/nothing" << true << false << int(Outcome::Failed) << failed;
        QTest::newRow("cut short") << "/short" << true << false << int(Outcome::Failed) << failed;
        QTest::newRow("stalled server") << "/stall" << true << false << int(Outcome::Failed) << failed;
        // The message counts the 1234 bytes of the route, with a no-break space between the
        // thousands.
        QTest::newRow("bytes that are no archive")
            << "/not-zip" << true << false << int(Outcome::NotAnArchive)
            << QStringLiteral("Сервер прислал 1\u00a0234 байта, но это не архив ZIP. "
                              "Попытайтесь произвести загрузку позже.");
        QTest::newRow("cancelled in the download window")
            << "/stall" << true << true << int(Outcome::Cancelled) << "";
        // The path is the good one, so nothing but the connection test can stop this download.
        QTest::newRow("no connection") << "/Data_Update.zip" << false << false << int(Outcome::None)
                                       << "Отсутствует подключение к интернету.";
    }

    void downloadThroughTheButton()
    {
        QFETCH(QString, path);
        QFETCH(bool, connected);
        QFETCH(bool, cancel);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        // Only the database is due, so its dialog is the one that opens.
        const QString folder = folderWith(settings("False", "31.12.2099", "False", "01.01.2009"));
        Frame f(folder);
        f.actions->archiveUrl = m_server.url(path);
        f.actions->connectionTest = [connected] { return connected; };
        // Short enough for the stalled row to end well within the 10 seconds waited below.
        f.actions->limits.stallTimeout = std::chrono::milliseconds(300);
        // The server is shared and two paths occur in more than one row, so the count before the
        // start is what to compare with.
        const int requests = m_server.requests(path.toUtf8());
        // Created before the start, so an early end cannot be missed.
        QSignalSpy ended(f.actions, &UpdateActions::downloadEnded);

        OnModal closer;
        // Accepts the download in the database dialog and rejects any other modal dialog.
        closer.action = [&](QDialog* d) {
            if (d == f.base())
                test::control<QPushButton>(f.base(), "Download_Button")->click();
            else
                d->reject();
        };
        closer.arm();
        f.actions->runUpdateCheck(); // the database dialog, "Загрузить"
        // Without a connection nothing may have been asked of the server, and the button stays
        // enabled for another try.
        if (outcome == int(Outcome::None)) {
            QCOMPARE(m_server.requests(path.toUtf8()), requests);
            QVERIFY(f.buttons.Base_Update_Button->isEnabled());
            QCOMPARE(f.messages, QStringList{message});
            return;
        }
        QVERIFY(!f.buttons.Base_Update_Button->isEnabled());
        QVERIFY(f.downloadWindow()->isVisible());
        QCOMPARE(test::control<QPushButton>(f.downloadWindow(), "Cancel_Button")->text(),
                 QStringLiteral("Отменить"));
        if (cancel) {
            // Waits for the first bytes, so the cancel hits a transfer that is really under way.
            // The stalled route keeps it from completing meanwhile.
            QTRY_VERIFY(f.actions->download()->ReceivedSize > 0);
            QVERIFY(f.downloadWindow()->windowTitle().startsWith(QStringLiteral("Загружаем ")));
            test::control<QPushButton>(f.downloadWindow(), "Cancel_Button")->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000); // a cancel ends at once
        QCOMPARE(ended.first().first().value<Outcome>(), Outcome(outcome));
        QVERIFY(!f.downloadWindow()->isVisible());
        QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The choice is cleared after every ending, so a later closing of the dialog does not
        // count as a download.
        QCOMPARE(f.actions->DownloadChosen, false);
        const QString archive = folder + QStringLiteral("/Data_Update.zip");
        // Only a complete archive stays in the folder, under the name Data_Update.zip, and its
        // button stays disabled. Any other ending enables the button and leaves no file of that
        // name.
        if (outcome == int(Outcome::Complete)) {
            QVERIFY(!f.buttons.Base_Update_Button->isEnabled());
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == m_archive);
        } else {
            QVERIFY(f.buttons.Base_Update_Button->isEnabled());
            QVERIFY(!QFile::exists(archive));
        }
    }

    // A signed edition's "Загрузить": the manifest first, then the delta it vouches for, since the
    // installed database is the delta's base; the download window names the delta and counts its size.
    void signedEditionDownloadsTheDelta()
    {
        const QString folder = m_dir.filePath(QStringLiteral("signed"));
        demo::makeDemoCity({folder, 200, 7});
        {
            Database data(folder + QStringLiteral("/Data.dat"));
            // Puts the date in the past so that the prompt opens. The block closes this connection
            // before the next edition is made from the folder.
            data.execute(QStringLiteral("UPDATE SETTINGS SET \"Set\" = '01.01.2009' WHERE NAME = 'Base_Update'"));
        }
        const demo::NextEditionSummary next = demo::makeNextEdition(folder, m_dir.filePath(QStringLiteral("signed-next")), 7);
        const auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray delta = bytes(next.delta);
        m_server.route("/signed/Data_Update.json", {200, bytes(next.manifest), true, -1, false, {}});
        m_server.route("/signed/Data_Update.delta", {200, delta, true, -1, false, {}});
        // The full archive is offered as well, so the count of 0 requests below shows that the
        // delta was preferred, not that the archive was missing.
        m_server.route("/signed/Data_Update.zip", {200, bytes(next.archive), true, -1, false, {}});
        // Loaded from the folder instead of taking the defaults, because the public key that makes
        // an edition signed comes from there.
        const EditionSettings edition = EditionSettings::load(ProgramFolder(folder));
        QVERIFY(!edition.updatePublicKey.isEmpty());

        Frame f(folder, edition);
        // Only the archive's address is set; the manifest and the delta are found beside it.
        f.actions->archiveUrl = m_server.url(QStringLiteral("/signed/Data_Update.zip"));
        f.actions->connectionTest = [] { return true; };
        QSignalSpy ended(f.actions, &UpdateActions::downloadEnded);
        QString fileShown;
        // The label is copied at each progress signal, so the last text shown during the download
        // can be checked after its end.
        connect(f.actions->download(), &UpdateDownload::progress, this, [&] {
            fileShown = test::control<QLabel>(f.downloadWindow(), "File_Label")->text();
        });
        OnModal closer;
        closer.action = [&](QDialog* d) {
            if (d == f.base())
                test::control<QPushButton>(f.base(), "Download_Button")->click();
            else
                d->reject();
        };
        closer.arm();
        f.actions->runUpdateCheck();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(ended.first().first().value<Outcome>(), Outcome::Complete);
        QCOMPARE(f.messages, QStringList{QStringLiteral("Обновления вступять в силу при следующем запуске программы.")});
        QVERIFY2(fileShown.startsWith(QStringLiteral("Data_Update.delta ")), qPrintable(fileShown));
        // The size counted against is that of the delta, not of the full archive.
        QCOMPARE(f.actions->download()->ExpectedSize, delta.size());
        QCOMPARE(m_server.requests("/signed/Data_Update.zip"), 0);
        // Delta and manifest both stay in the folder for the next start, and no full archive lies
        // beside them.
        QVERIFY(bytes(folder + QStringLiteral("/Data_Update.delta")) == delta);
        QVERIFY(QFile::exists(folder + QStringLiteral("/Data_Update.json")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data_Update.zip")));
    }

    void mainWindowAnnouncesAtItsFirstShowing()
    {
        // Sends Qt's standard paths to test locations, so the run does not touch the user's own
        // files.
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = m_dir.filePath(QStringLiteral("demo"));
        demo::makeDemoCity({folder, 200, 7});
        {
            Database data(folder + QStringLiteral("/Data.dat"));
            // Due but remembered: the button has to appear without a dialog, which nothing here
            // would close except the watchdog.
            data.execute(QStringLiteral("UPDATE SETTINGS SET \"Set\" = '01.01.2009', REMEMBER = 'True' "
                                        "WHERE NAME = 'Base_Update'"));
        }
        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        QVERIFY(!test::control<QToolButton>(&window, "Base_Update_Button")->isVisible());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The button is waited for, since the check belongs to the first showing and may run after
        // show() has returned.
        QTRY_VERIFY(test::control<QToolButton>(&window, "Base_Update_Button")->isVisible());
        QVERIFY(!test::control<QToolButton>(&window, "Prg_Update_Button")->isVisible());
        QCOMPARE(test::control<QWidget>(&window, "Podlojka_Margin")->width(), 0);
        QCOMPARE(test::control<QToolButton>(&window, "Base_Update_Button")->toolTip(),
                 QStringLiteral("Обновить базу"));
        // Left of "Содержание".
        QVERIFY(test::control<QToolButton>(&window, "Base_Update_Button")->x() < test::control<QToolButton>(&window, "Help_Button")->x());
        // No update has kept a base here: no step back is offered.
        QVERIFY(!test::control<UpdateActions>(&window, "UpdateActions")->rollbackAction());
    }

    // A window started by the apply of the next edition offers the step back in the button's menu. The
    // confirmation names both editions; a "no" changes nothing, a "yes" puts the installed edition back
    // for the next start and is not offered again, nor the log that went with the newer edition. The
    // window goes on with the base it opened, and its banner counters no longer reach the file now in
    // place.
    void rollbackFromTheButtonsMenu()
    {
        // Set here again, so the test can also be run alone.
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = m_dir.filePath(QStringLiteral("rollback"));
        demo::makeDemoCity({folder, 200, 8});
        const QString data = folder + QStringLiteral("/Data.dat");
        const demo::NextEditionSummary next =
            demo::makeNextEdition(folder, m_dir.filePath(QStringLiteral("rollback-next")), 8);
        // The archive has to lie in the folder before the window is created, for it to be applied
        // at this start.
        QVERIFY(QFile::copy(next.archive, folder + QStringLiteral("/Data_Update.zip")));

        TForm_Main window{ProgramFolder(folder), EditionSettings::defaults()};
        QVERIFY(window.FormCreate());
        UpdateActions* actions = test::control<UpdateActions>(&window, "UpdateActions");
        QStringList messages;
        actions->showMessage = [&](const QString& text) { messages << text; };
        QStringList questions;
        bool answer = false;
        // Answers in place of a message box. The variable is captured by reference, so the test
        // can turn the "no" into a "yes" between two triggers.
        actions->confirm = [&](const QString& text) {
            questions << text;
            return answer;
        };
        QVERIFY(actions->rollbackAction());
        QStringList entries;
        for (const QAction* action : test::control<QToolButton>(&window, "Base_Update_Button")->menu()->actions())
            entries << action->text();
        QCOMPARE(entries, QStringList({QStringLiteral("Что изменилось"), QStringLiteral("Вернуть прежнюю базу")}));

        actions->rollbackAction()->trigger();
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("(с которой программа установлена) вместо нынешней "
                                                       "(обновление от ")),
                 qPrintable(questions[0]));
        QVERIFY(messages.isEmpty());
        // After a "no" the previous database must still be there to go back to.
        QVERIFY(QFile::exists(folder + QStringLiteral("/Data.prev.dat")));

        answer = true;
        actions->rollbackAction()->trigger();
        QCOMPARE(messages, QStringList(QStringLiteral(
                               "Прежняя база возвращена. Программа откроет её при следующем запуске.")));
        QVERIFY(!actions->rollbackAction()->isVisible());
        // The installed edition has no change log: with nothing left in its menu the button goes.
        for (const QAction* action : test::control<QToolButton>(&window, "Base_Update_Button")->menu()->actions())
            QVERIFY2(!action->isVisible(), qPrintable(action->text()));
        QVERIFY(test::control<QToolButton>(&window, "Base_Update_Button")->isHidden());
        // The kept file is used up by the step back, which is why it cannot be offered twice.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Data.prev.dat")));
        // Opened after the step back, so the connection reads the file now in place and not the
        // one the window still holds.
        Database back(data, Database::Access::ReadOnly);
        auto firms = back.prepare(QStringLiteral("SELECT count(*) FROM FIRM"));
        QVERIFY(firms.next());
        // The number of firms the demo city was made with, so the installed edition is back.
        QCOMPARE(firms.integer(0), 200);
        // Banner choices go on without an error, counted in memory: the file in place stays as it came back.
        auto counters = back.prepare(QStringLiteral("SELECT sum(COUNTER) FROM Banners_Tab"));
        QVERIFY(counters.next());
        const qint64 carried = counters.integer(0);
        // The same statement runs again below: it has to be reset first, which also ends its read
        // of the file.
        counters.reset();
        // Three banner choices, which would raise the sum of the counters if they still reached
        // the file.
        for (int i = 0; i < 3; ++i)
            window.slideshow()->RapidLoadNextImage();
        QVERIFY(counters.next());
        QCOMPARE(counters.integer(0), carried);
        // A journal beside the database would be the trace of a write to it.
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("-journal")));
    }
};

QTEST_MAIN(TestUpdateDialogs)
#include "tst_updatedialogs.moc"
