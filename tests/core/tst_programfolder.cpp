// The program folder: names resolved without regard to case, the --folder option, whether it is an
// installed program, the installation check and the edition's own settings.
#include "core/Edition.h"
#include "core/Installation.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {
// Makes an empty file at the path, with its missing parent folders first, since opening a file for
// writing does not create them. A failed open marks the running test as failed, but QVERIFY
// returns only from this helper, so the calling test goes on to its next line.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
} // namespace

// Every test that needs files works in a temporary folder of its own, so the tests share no state
// and may run in any order.
class TestProgramFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesResolveWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QString>("asNamed");
        QTest::newRow("User.Dat names User.dat") << "User.dat" << "User.Dat";
        QTest::newRow("backslashes and folders") << "banners/12.jpg" << "Banners\\12.jpg";
        QTest::newRow("deeper folders") << "Html/Slujbi/Spravka.html" << "HTML/slujbi/SPRAVKA.HTML";
    }
    void namesResolveWithoutRegardToCase()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, asNamed);
        QTemporaryDir dir;
        touch(dir.filePath(onDisk));
        const ProgramFolder folder(dir.path());
        // The closing separator is part of the contract: the next check appends a relative path to
        // path() directly.
        QVERIFY(folder.path().endsWith(QLatin1Char('/')));
        // The answer carries the spelling found on disk, not the one asked for: "Banners\12.jpg"
        // gives the folder's path followed by "banners/12.jpg".
        QCOMPARE(folder.file(asNamed), folder.path() + onDisk);
        QVERIFY(folder.exists(asNamed));
        QVERIFY(!folder.exists(asNamed + QStringLiteral(".missing")));
    }

    void folderOptionOrExecutableFolder()
    {
        QStringList args{QStringLiteral("prog"), QStringLiteral("firms"), QStringLiteral("--folder"), QStringLiteral("/data/city")};
        QCOMPARE(ProgramFolder::fromArguments(args, QStringLiteral("/opt/app")).path(), QStringLiteral("/data/city/"));
        // The option and its value are taken out of the caller's list, so four arguments become
        // two and "firms" follows the program name directly.
        QCOMPARE(args, (QStringList{QStringLiteral("prog"), QStringLiteral("firms")}));
        // Without the option the second argument, the executable's folder, is used, and it gains a
        // closing separator as well.
        QStringList none{QStringLiteral("prog")};
        QCOMPARE(ProgramFolder::fromArguments(none, QStringLiteral("/opt/app")).path(), QStringLiteral("/opt/app/"));
        QStringList joined{QStringLiteral("--folder=/srv/city")};
        QCOMPARE(ProgramFolder::fromArguments(joined, QStringLiteral("/opt/app")).path(), QStringLiteral("/srv/city/"));
    }

    void packageTreeIsUsrAndBelow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inTree");
        QTest::newRow("the package's folder") << "/usr/lib/telmaris" << true;
        QTest::newRow("with a trailing separator") << "/usr/lib/telmaris/" << true;
        QTest::newRow("/usr itself") << "/usr" << true;
        QTest::newRow("an administrator's install in /usr/local") << "/usr/local/lib/telmaris" << true;
        // Comparing bare prefixes would accept this one; the match has to end at a path separator
        // or at the end of the path.
        QTest::newRow("a name that only begins as /usr does") << "/usrdata/city" << false;
        QTest::newRow("a usr folder deeper down") << "/home/anna/usr/lib/telmaris" << false;
        // The ".." has to be resolved before the comparison: the text begins with /usr/, yet the
        // path leads to /home.
        QTest::newRow("up and out of /usr") << "/usr/../home/anna/city" << false;
        QTest::newRow("a user's folder") << "/home/anna/city" << false;
        QTest::newRow("a third-party tree") << "/opt/telmaris" << false;
        QTest::newRow("the root") << "/" << false;
    }
    void packageTreeIsUsrAndBelow()
    {
        QFETCH(QString, path);
        QFETCH(bool, inTree);
        QCOMPARE(isPackageTreePath(path), inTree);
    }

    void linksCountAsWhatTheyPointAt()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("city"));
        QVERIFY(QFile::link(QStringLiteral("/usr/share"), link));
        // The link's own path lies in the temporary folder, so only following it to /usr/share can
        // give true.
        QVERIFY(ProgramFolder(link).installed());
        // A file about to be made below the link: its nearest existing folder decides.
        QVERIFY(inPackageTree(link + QStringLiteral("/not/made/yet/Data.dat")));

        // --folder naming the user's own folder: not installed, made or not.
        QVERIFY(!ProgramFolder(dir.path()).installed());
        // None of the folders named here exist, so the search climbs to the temporary folder,
        // which is outside /usr.
        QVERIFY(!inPackageTree(dir.filePath(QStringLiteral("not/made/yet/Data.dat"))));
    }

    void installationCheckNamesTheFirstMissingFile()
    {
        QTemporaryDir dir;
        const ProgramFolder folder(dir.path());
        QCOMPARE(missingInstallationFile(folder), QStringLiteral("Data.dat"));
        touch(dir.filePath(QStringLiteral("User.dat")));
        // User.dat alone does not change the answer: Data.dat is still the file reported.
        QCOMPARE(missingInstallationFile(folder), QStringLiteral("Data.dat"));
        touch(dir.filePath(QStringLiteral("Data.dat")));
        // An empty name means that nothing is missing.
        QCOMPARE(missingInstallationFile(folder), QString()); // no engine library is required
    }

    void editionSettingsOverrideOnlyWhatTheyName()
    {
        QTemporaryDir dir;
        const ProgramFolder folder(dir.path());
        const EditionSettings defaults = EditionSettings::defaults();
        // There is no Edition.ini yet, so loading falls back to the defaults.
        QCOMPARE(EditionSettings::load(folder).publisherHost, defaults.publisherHost);
        QCOMPARE(defaults.errorFooterLines.size(), 4);
        QCOMPARE(defaults.contactLines.size(), 4);

        QFile ini(dir.filePath(QStringLiteral("Edition.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Edition]\npublisherHost=update.example.org\n"
                  "errorFooterLines=\"Maker\", \"tel. 1\", \"www.example.org\", \"mail@example.org\"\n");
        // Closing flushes the buffered text to disk; load() reads the file by its path and could
        // otherwise find it empty.
        ini.close();
        const EditionSettings e = EditionSettings::load(folder);
        QCOMPARE(e.publisherHost, QStringLiteral("update.example.org"));
        QCOMPARE(e.errorFooterLines, (QStringList{"Maker", "tel. 1", "www.example.org", "mail@example.org"}));
        // The file does not name contactLines, so the default lines stay although the same section
        // overrides two other settings.
        QCOMPARE(e.contactLines, defaults.contactLines);
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
