/*
 * Builds the program folder in one run. The directory tables are written first, and the Directory
 * they return feeds the banners, buildings, map links, pages, map layers and bookmarks. Both
 * databases grow under .part names and are renamed near the end, so a failure before that leaves
 * the earlier databases in place. The parts draw from forks of one seeded generator, so the order
 * of the forks matters for getting the same bytes from the same seed.
 */
#include "DemoCity.h"

#include "Buildings.h"
#include "Bytes.h"
#include "CityLayout.h"
#include "Cursors.h"
#include "DemoKey.h"
#include "Directory.h"
#include "Files.h"
#include "MapLayers.h"
#include "MapLinks.h"
#include "Pages.h"
#include "Pictures.h"
#include "Random.h"
#include "SqlFile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <stdexcept>

namespace tl::demo {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Removes the unfinished files when building fails half-way.
struct PartFiles {
    QStringList paths;
    ~PartFiles()
    {
        for (const QString& p : paths)
            QFile::remove(p);
    }
};

// Fills Banners_Main_Tab with 12 to 15 pictures of advertisers in shuffled order and returns how
// many. The directory needs at least one advertiser, since their number is the divisor that picks
// each picture's firm.
int writeToolbarBanners(SqlFile& db, const Directory& directory, Random random)
{
    std::vector<const BannerPicture*> order;
    for (const BannerPicture& a : directory.advertisers)
        order.push_back(&a);
    random.shuffle(order);
    const int count = 12 + random.below(4);
    // The one row whose flag in the third column is true.
    const int last = random.below(count);
    SqlInsert ins(db, "INSERT INTO Banners_Main_Tab VALUES (?,?,?)");
    for (int k = 0; k < count; ++k) {
        // With fewer advertisers than banners the shuffled list starts over: with 5 of them,
        // banner 7 (k = 6) shows order[1] again.
        const BannerPicture& advertiser = *order[static_cast<size_t>(k) % order.size()];
        ins.add(k + 1).addBlob(drawToolbarBanner(advertiser, random)).addBoolean(k == last).run();
    }
    return count;
}

void writeBookmarks(const QString& path, const Directory& directory)
{
    SqlFile db(path);
    // No journal means no rollback, but the path given here is a .part file, which PartFiles
    // deletes when building fails.
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("BEGIN");
    db.exec("CREATE TABLE Favore_tab (ID INTEGER, NAME TEXT)");
    db.exec("CREATE TABLE Favore_firms (FIRM_ID INTEGER, Favore_ID INTEGER)");
    SqlInsert list(db, "INSERT INTO Favore_tab VALUES (?,?)");
    list.add(0).add(cp(QStringLiteral("По умолчанию"))).run();
    list.add(1).add(cp(QStringLiteral("Поставщики"))).run();
    SqlInsert firm(db, "INSERT INTO Favore_firms VALUES (?,?)");
    // The second value is the ID of a list in Favore_tab: 0 for these firms, 1 for the other
    // bookmarks below.
    for (const int id : directory.defaultBookmarks)
        firm.add(id).add(0).run();
    for (const int id : directory.otherBookmarks)
        firm.add(id).add(1).run();
    db.exec("COMMIT");
}

} // namespace

DemoCitySummary makeDemoCity(const DemoCityOptions& options)
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication, so either case is refused before any folder is made.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fail(QStringLiteral("the demo city draws its banners and needs a QGuiApplication"));
    if (options.outDir.isEmpty())
        fail(QStringLiteral("no output folder given"));
    if (options.firms < minimumDemoFirms || options.firms > maximumDemoFirms)
        fail(QStringLiteral("the number of firms must be from %1 to %2, not %3")
                 .arg(minimumDemoFirms)
                 .arg(maximumDemoFirms)
                 .arg(options.firms));

    const QString root = QDir(options.outDir).absolutePath();
    const QString banners = root + QStringLiteral("/Banners");
    const QString html = root + QStringLiteral("/Html");
    const QString slujbi = html + QStringLiteral("/Slujbi");
    makeFolder(root);
    makeFolder(banners);
    // Creates Html on the way, since makeFolder also makes the missing folders above the one it is
    // given.
    makeFolder(slujbi);

    Random random(options.seed);
    const QString dataPart = root + QStringLiteral("/Data.dat.part");
    const QString userPart = root + QStringLiteral("/User.dat.part");
    // Declared outside the database's block, so when an exception unwinds, the SqlFile is
    // destroyed before its file is removed. After a full run both names have been renamed away and
    // there is nothing left to delete.
    PartFiles parts{{dataPart, userPart}};

    DemoCitySummary summary;
    Directory directory;
    layout::CityBuildings buildings;
    {
        SqlFile db(dataPart);
        // A file being built needs no crash safety: it is renamed into place only when complete.
        db.exec("PRAGMA journal_mode=OFF");
        db.exec("PRAGMA synchronous=OFF");
        db.exec("PRAGMA locking_mode=EXCLUSIVE");
        // SQLite reads a negative size as KiB, so this is a page cache of 128 MiB.
        db.exec("PRAGMA cache_size=-131072");
        db.exec("PRAGMA temp_store=MEMORY");
        db.exec("BEGIN");
        createTables(db);
        // Has to come before the other writers: the plan, the own city's streets and the
        // advertisers they read are all in the Directory it returns.
        directory = writeDirectory(db, options.firms, random.fork(10), options.seed);
        summary.toolbarBanners = writeToolbarBanners(db, directory, random.fork(11));
        // From copies, so the pictures and pages drawn below keep their numbers.
        buildings = layout::buildCity(*directory.plan, directory.ownCityStreets, Random(random).fork(16));
        summary.mapHouses =
            writeMapLinks(db, directory.ownCityStreets, *directory.plan, buildings, Random(random).fork(15));
        createIndexes(db);
        db.exec("COMMIT");
        db.close();
    }
    summary.firms = directory.firms;
    summary.addresses = directory.addresses;
    summary.rubrics = directory.rubrics;
    summary.banners = directory.bannerRows;

    Random pictures = random.fork(12);
    for (const BannerPicture& b : directory.banners)
        writeFile(banners + QStringLiteral("/%1.jpg").arg(b.number), drawStripBanner(b, pictures));
    writeFirmPages(html, directory, random.fork(13));
    writeReferencePages(slujbi, directory, random.fork(14));

    writeMapLayers(root + QStringLiteral("/Map"), *directory.plan, buildings);
    summary.buildings = static_cast<int>(buildings.buildings.size());
    writeMapCursors(root + QStringLiteral("/Cursors"));

    writeBookmarks(userPart, directory);
    replaceFile(userPart, root + QStringLiteral("/User.dat"));
    // Data.dat last: whenever it is the new one, its pictures and pages are there too.
    replaceFile(dataPart, root + QStringLiteral("/Data.dat"));
    // The edition trusts the demo key, so the signed next edition can be tried on it.
    writeFile(root + QStringLiteral("/Edition.ini"),
              "[Edition]\nupdatePublicKey=" + demoKeyPair().publicKey.toBase64() + "\n");
    return summary;
}

} // namespace tl::demo
