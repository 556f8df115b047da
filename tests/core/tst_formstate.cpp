// The window state file and the place of the user's own files.
#include "core/FormState.h"
#include "core/ProgramFolder.h"
#include "core/UserData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace tl;

namespace {

// Given without brackets. The literal file texts in the tests below spell the same name out inside
// them, so a change here has to be made there as well.
const QString kSection = QStringLiteral("Form_MainFormState");

// A file that cannot be opened reads as empty, the same as an empty one, so a missing file shows
// up as a failed comparison with the expected bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so a second call on the same path replaces the content, which the
// partial.ini and User.dat tests rely on. The file is closed when f goes out of scope, so the code
// under test can read it straight after.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The tests share m_dir and keep apart by using a different file or folder name in it, so none
// depends on what another has left there. Those that need a folder with nothing else in it, or
// that change its permissions, make a QTemporaryDir of their own. A new test needs a name not yet
// used in m_dir.
class TestFormState : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void writtenStateReadsBack_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRect>("normal");
        QTest::newRow("normal window") << false << QRect(40, 30, 892, 613);
        QTest::newRow("maximised window keeps its normal rectangle") << true << QRect(100, 80, 900, 640);
        // The corner is negative and so is the right edge: -1500 + 800 = -700. Both have to
        // survive the trip through text.
        QTest::newRow("left of the primary monitor") << false << QRect(-1500, 20, 800, 600);
    }
    void writtenStateReadsBack()
    {
        QFETCH(bool, maximized);
        QFETCH(QRect, normal);
        const QString ini = m_dir.filePath(QStringLiteral("roundtrip.ini"));
        // An empty string is success; otherwise the result is the system's error text.
        QVERIFY(writeFormState(ini, kSection, {true, maximized, normal}).isEmpty());
        // The defaults differ from the written rectangle in each row, so a key that was not read
        // back would show up as 1, 2, 3 or 4 instead of passing unnoticed.
        const FormState s = readFormState(ini, kSection, FormState{false, false, QRect(1, 2, 3, 4)});
        QVERIFY(s.saved);
        QCOMPARE(s.maximized, maximized);
        QCOMPARE(s.normal, normal);
    }

    void fileHasTheSectionAndKeys()
    {
        const QString ini = m_dir.filePath(QStringLiteral("keys.ini"));
        QVERIFY(writeFormState(ini, kSection, {true, true, QRect(10, 20, 800, 600)}).isEmpty());
        // Right and Bottom are the edges just past the window: 10 + 800 = 810 and 20 + 600 = 620.
        // QRect::right() would give 809, so using it here would lose a pixel of width.
        QCOMPARE(readAll(ini), QByteArray("[Form_MainFormState]\nSaved=1\nMaximized=1\nLeft=10\nTop=20\n"
                                          "Right=810\nBottom=620\n"));
    }

    void missingFileOrKeysKeepTheDefaults()
    {
        const FormState defaults{false, false, QRect(50, 60, 892, 613)};
        const FormState none = readFormState(m_dir.filePath(QStringLiteral("none.ini")), kSection, defaults);
        QVERIFY(!none.saved);
        QCOMPARE(none.normal, defaults.normal);

        const QString ini = m_dir.filePath(QStringLiteral("partial.ini"));
        // The section name is in lower case and the lines end in CRLF; both must still be
        // understood. Top is not a number and counts as missing, so it stays at the default's 60.
        // Left gives 50 + 892 - 70 = 872 for the width.
        QVERIFY(writeAll(ini, "[form_mainformstate]\r\nSaved=1\r\nLeft=70\r\nTop=abc\r\n"));
        const FormState partial = readFormState(ini, kSection, defaults);
        QVERIFY(partial.saved);
        QVERIFY(!partial.maximized);
        // Left moves the corner; Right stays the default's, so the width shrinks by the move.
        QCOMPARE(partial.normal, QRect(70, 60, 872, 613));

        // Values past any screen, or a rectangle turned inside out, keep the defaults.
        QVERIFY(writeAll(ini, "[Form_MainFormState]\nSaved=1\nLeft=-2147483648\nRight=2147483647\n"
                              "Top=9999999999\nBottom=-5\n"));
        // Left and Right each fit in 32 bits, but the width between them, 4294967295, does not,
        // and Top does not fit even by itself. Only the rectangle falls back to the defaults;
        // Saved is still taken from the file.
        const FormState wild = readFormState(ini, kSection, defaults);
        QVERIFY(wild.saved);
        QCOMPARE(wild.normal, defaults.normal);
    }

    void otherSectionsAreKept()
    {
        const QString ini = m_dir.filePath(QStringLiteral("others.ini"));
        QVERIFY(writeAll(ini, "[Other]\nKey=value\n\n[Form_MainFormState]\nSaved=0\nOld=1\n[Last]\nA=1\n"));
        // The section is replaced as a whole and in its old place, not merged key by key: Old
        // goes, while the sections before and after it keep their text, blank line included.
        QVERIFY(writeFormState(ini, kSection, {true, false, QRect(0, 0, 800, 600)}).isEmpty());
        const QByteArray text = readAll(ini);
        QVERIFY(text.startsWith("[Other]\nKey=value\n\n[Form_MainFormState]\nSaved=1\n"));
        QVERIFY(text.endsWith("Bottom=600\n[Last]\nA=1\n"));
        QVERIFY(!text.contains("Old=1"));
    }

    void failedWriteLeavesTheOldFileWhole()
    {
        const QString ini = m_dir.filePath(QStringLiteral("kept.ini"));
        QVERIFY(writeFormState(ini, kSection, {true, false, QRect(1, 1, 800, 600)}).isEmpty());
        const QByteArray before = readAll(ini);
        // A disk that fills up after a few bytes: the file size limit makes the write come up short.
        struct sigaction ignore {}, old {};
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write fail with EFBIG instead.
        ignore.sa_handler = SIG_IGN;
        QVERIFY(sigaction(SIGXFSZ, &ignore, &old) == 0);
        rlimit limit{}, saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        limit = saved;
        // The section header with its line end is already 21 bytes, so no complete state file
        // fits. Only the soft limit is lowered, which lets the process raise it again afterwards.
        limit.rlim_cur = 20;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        const QString error = writeFormState(ini, kSection, {true, true, QRect(5, 5, 900, 700)});
        // Limit and signal are put back before the comparisons, because a failing QCOMPARE returns
        // at once and would leave both in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
        QCOMPARE(error, QString::fromLocal8Bit(strerror(EFBIG)));
        QCOMPARE(readAll(ini), before);
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("kept.ini*")}, QDir::Files),
                 QStringList{QStringLiteral("kept.ini")});

        // Missing parent folders are not created for the state file; the caller gets the reason
        // back.
        const QString nowhere = m_dir.filePath(QStringLiteral("no/such/folder/t.ini"));
        QCOMPARE(writeFormState(nowhere, kSection, {}), QString::fromLocal8Bit(strerror(ENOENT)));
    }

    void placeOnMonitors_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<bool>("frameAtCorner");
        // A default QSize is -1 by -1, so it asks for no minimum.
        const QSize none;
        QTest::newRow("on the primary monitor stays")
            << QRect(100, 50, 900, 650) << none << QRect(100, 50, 900, 650) << false;
        QTest::newRow("on the second monitor stays")
            << QRect(2000, 100, 800, 600) << none << QRect(2000, 100, 800, 600) << false;
        // The two monitors end at x = 3200, so a corner at 4000 is on neither.
        QTest::newRow("on a detached monitor goes to the top-left corner with its size")
            << QRect(4000, 300, 910, 640) << none << QRect(0, 0, 910, 640) << true;
        QTest::newRow("corner above the screens goes to the top-left corner")
            << QRect(100, -40, 800, 600) << none << QRect(0, 0, 800, 600) << true;
        // The corner alone decides: most of this window is visible, yet it is moved because x =
        // -20 is on no monitor.
        QTest::newRow("corner off screen with the rest on screen still moves")
            << QRect(-20, 10, 800, 600) << none << QRect(0, 0, 800, 600) << true;
        QTest::newRow("a huge size is bounded by the monitor it is on")
            << QRect(0, 0, 32767, 32767) << none << QRect(0, 0, 1920, 1080) << false;
        // The height is bounded by the area below the panel, 1024 - 30 = 994, and the top moves
        // down to 30.
        QTest::newRow("a huge size on the second monitor is bounded by that one")
            << QRect(1920, 0, 32767, 32767) << none << QRect(1920, 30, 1280, 994) << false;
        // The size is kept and the corner gives way: 1920 - 900 = 1020 and 1080 - 650 = 430.
        QTest::newRow("past the monitor's edge moves back onto it")
            << QRect(1500, 700, 900, 650) << none << QRect(1020, 430, 900, 650) << false;
        QTest::newRow("a huge size on no monitor is bounded by the one at the corner")
            << QRect(9000, 9000, 32767, 32767) << none << QRect(0, 0, 1920, 1080) << true;
        // The width is first bounded to 1920, then the minimum raises it to 2000, past the
        // screen's edge. The height of 1080 is above its minimum of 600 and stays.
        QTest::newRow("the minimum wins over a smaller screen")
            << QRect(0, 0, 32767, 32767) << QSize(2000, 600) << QRect(0, 0, 2000, 1080) << false;
        // The monitor is looked up by its full rectangle, which holds y = 10, and not by the
        // usable area, which starts at 30. Otherwise this window would be sent to the top-left
        // corner of the first monitor.
        QTest::newRow("a corner on the second monitor's panel is on that monitor, moved below the panel")
            << QRect(2000, 10, 800, 600) << none << QRect(2000, 30, 800, 600) << false;
    }
    void placeOnMonitors()
    {
        QFETCH(QRect, saved);
        QFETCH(QSize, minimum);
        QFETCH(QRect, placed);
        QFETCH(bool, frameAtCorner);
        // The second monitor has a panel of 30 pixels along its top.
        const QList<tl::Monitor> monitors = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
                                             {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)}};
        const tl::WindowPlace place = tl::placeOnMonitors(saved, monitors, minimum);
        QCOMPARE(place.rect, placed);
        QCOMPARE(place.frameAtCorner, frameAtCorner);
    }

    void writableFolderKeepsTheUserFilesInIt()
    {
        QVERIFY(folderWritable(m_dir.path()));
        QVERIFY(!folderWritable(m_dir.filePath(QStringLiteral("missing"))));
        const ProgramFolder folder(m_dir.path());
        // With true the program's folder is used and the other path is ignored.
        const UserFiles user(folder, true, m_dir.filePath(QStringLiteral("elsewhere")));
        QVERIFY(user.inProgramFolder());
        QCOMPARE(user.folder(), folder.path());
        QCOMPARE(user.formStateFile(QStringLiteral("telmaris")), folder.path() + QStringLiteral("telmaris.ini"));
    }

    void installedFolderKeepsTheUserFilesOutOfItWhoeverRuns()
    {
        // A user's own folder that can be written keeps them.
        const ProgramFolder own(m_dir.path());
        QVERIFY(programFolderWritable(own));
        QVERIFY(UserFiles::of(own).inProgramFolder());

        // An installed one does not, even for root, who could write there.
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("installed"));
        // The link sits in a folder this user can write, so the answer has to come from what it
        // points to.
        QVERIFY(QFile::link(QStringLiteral("/usr/share"), link));
        const ProgramFolder installed(link);
        QVERIFY(!programFolderWritable(installed));
        const UserFiles user = UserFiles::of(installed);
        QVERIFY(!user.inProgramFolder());
        QCOMPARE(user.folder(), userDataFolder() + QLatin1Char('/'));
        QCOMPARE(user.listOrderFile(), userDataFolder() + QStringLiteral("/telmaris-list-order.cache"));
    }

    void readOnlyFolderCopiesUserDatOnce()
    {
        QTemporaryDir edition;
        QVERIFY(writeAll(edition.filePath(QStringLiteral("User.dat")), "the edition's bookmarks"));
        const QString data = m_dir.filePath(QStringLiteral("userdata"));
        // With false the files go to the data folder, which does not exist yet: it has to be made
        // before the copy can be put there.
        const UserFiles user(ProgramFolder(edition.path()), false, data);
        QVERIFY(!user.inProgramFolder());
        QCOMPARE(user.folder(), data + QLatin1Char('/'));
        QCOMPARE(user.formStateFile(QStringLiteral("telmaris")), data + QStringLiteral("/telmaris.ini"));

        const QString copy = user.bookmarkDatabase();
        QCOMPARE(copy, data + QStringLiteral("/User.dat"));
        QCOMPARE(readAll(copy), QByteArray("the edition's bookmarks"));
        QVERIFY(QFileInfo(copy).isWritable());
        // Nothing but the copy may be in the folder, so no temporary file is left over from making
        // it.
        QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("User.dat")});

        // The user's bookmarks are theirs from then on: a later start keeps them.
        QVERIFY(writeAll(copy, "bookmarks the user made"));
        // A copy that exists is returned as it is. Copying again would overwrite the user's
        // bookmarks with the edition's.
        QCOMPARE(user.bookmarkDatabase(), copy);
        QCOMPARE(readAll(copy), QByteArray("bookmarks the user made"));
    }

    void missingEditionUserDatIsACauseNotACrash()
    {
        QTemporaryDir edition;
        const UserFiles user(ProgramFolder(edition.path()), false, m_dir.filePath(QStringLiteral("nocopy")));
        try {
            user.bookmarkDatabase();
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("User")));
        }
        // A file left here after the failure would be taken for the user's own copy at the next
        // call, and the edition's would then never be copied.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("nocopy/User.dat"))));
    }

    void readOnlyFolderIsToldByTrying()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into a folder whatever its mode says");
        QTemporaryDir dir;
        // The folder can be listed and entered, but nothing can be created in it.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!folderWritable(dir.path()));
        // Deleting an entry needs the write bit on its folder, so it is given back before dir
        // cleans up at the end of the test.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// Runs without a GUI application, so no display is needed; the monitors above are plain
// rectangles.
QTEST_GUILESS_MAIN(TestFormState)
#include "tst_formstate.moc"
