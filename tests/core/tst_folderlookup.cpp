// The update apply's name lookup: the names ProgramFolder::file gives, from one listing per folder,
// kept true as the apply creates folders and files.
#include "core/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Makes the missing parent folders first, since opening a file for writing creates the file but
// not its folder. An existing file would be emptied.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFolderLookup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameNamesAsTheProgramFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected"); // below the folder

        QTest::newRow("spelt as installed") << "Banners/1.jpg" << "Banners/1.jpg";
        QTest::newRow("folder and file in other letter case") << "BANNERS/1.JPG" << "Banners/1.jpg";
        // Backslashes separate folders just as slashes do, and the result has slashes.
        QTest::newRow("backslashes") << "html\\slujbi\\SPRAVKA.html" << "Html/Slujbi/Spravka.html";
        // The part of the path that exists takes its spelling from the disk, and the part that
        // does not keeps the spelling asked for: banners becomes Banners, 7.jpg stays.
        QTest::newRow("new file in an installed folder") << "banners/7.jpg" << "Banners/7.jpg";
        QTest::newRow("new folder keeps its spelling") << "Map/Layers/Forest.dat" << "Map/Layers/Forest.dat";
        QTest::newRow("Cyrillic name in other letter case") << "Html/СПРАВКА.html"
                                                            << "Html/Справка.html";
        // Qt leaves dot files out of a listing unless asked for them, so a lookup working from
        // listings has to ask.
        QTest::newRow("hidden file") << ".HIDDEN" << ".hidden";
    }

    void sameNamesAsTheProgramFolder()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        for (const char* name :
             {"Banners/1.jpg", "Html/Slujbi/Spravka.html", "Html/Справка.html", "Map/Roads.dat", ".hidden"})
            touch(dir.filePath(QString::fromUtf8(name)));
        const ProgramFolder folder(dir.path());
        FolderLookup lookup(folder);
        // The folder's path ends in a slash, so the expected name is appended directly. The fixed
        // name comes first; the second check then holds the lookup to the answer of ProgramFolder
        // itself.
        QCOMPARE(lookup.file(relative), folder.path() + expected);
        QCOMPARE(lookup.file(relative), folder.file(relative));
    }

    // What the apply creates after a first lookup is found by the next one, in any letter case, as the
    // folder itself would answer.
    void createdNamesAreFound()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("Map/Roads.dat")));
        const ProgramFolder folder(dir.path());
        FolderLookup lookup(folder);

        // Layers does not exist yet, so this lookup settles the spelling of the new folder and
        // file, and may leave a listing of Map without them.
        const QString layer = lookup.file(QStringLiteral("Map/Layers/Forest.dat"));
        QDir().mkpath(QFileInfo(layer).path());
        // The lookup is told of the folder as soon as it is made and of the file after it, in the
        // order of creation.
        lookup.added(QFileInfo(layer).path());
        touch(layer);
        lookup.added(layer);

        // The second name was never created: its folders must take the spelling Map/Layers and its
        // file name stay as asked.
        for (const QString& relative :
             {QStringLiteral("MAP/LAYERS/forest.DAT"), QStringLiteral("map/layers/River.dat")}) {
            QCOMPARE(lookup.file(relative), folder.file(relative));
        }
        QCOMPARE(lookup.file(QStringLiteral("MAP/LAYERS/forest.DAT")), layer);
    }
};

QTEST_GUILESS_MAIN(TestFolderLookup)
#include "tst_folderlookup.moc"
