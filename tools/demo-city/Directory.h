// The directory tables of the demo city's Data.dat: rubrics, streets, firms with their addresses,
// telephones, notes, e-mails and sites, and the banner placements. Also what the pictures, pages and
// bookmarks made after it need to know about the firms.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl::demo {

namespace layout {
struct CityPlan;
}

class Random;
class SqlFile;

// The text drawn on one banner picture.
struct BannerPicture {
    int number = 0; // BANNER_NAME, and the file name of the picture
    QString firm, rubric, address, phone;
};

// The content of one firm's extra-information page.
struct FirmPage {
    QString fileName; // HTML_PATH
    QString firm, fullName, rubric, address, phone, email, site;
};

// A street that addresses of the own city name, with the houses they give it, for the map link tables.
struct OwnCityStreet {
    struct House {
        int number = 0; // BUILDING_NUMBER, never 0
        QString letter; // BUILDING_CHAR as stored, often empty
    };
    int id = 0;                // STREET.ID
    QString name;              // STREET.NAME
    std::vector<House> houses; // distinct, by number; may be empty (addresses without a house number)
};

struct Directory {
    int firms = 0, addresses = 0, rubrics = 0, bannerRows = 0;
    std::vector<BannerPicture> banners;     // one per banner number
    std::vector<BannerPicture> advertisers; // one per advertising firm, for the toolbar banners
    std::vector<FirmPage> pages;
    std::vector<int> defaultBookmarks, otherBookmarks; // firm ids
    QString city;                                      // the directory's own city
    QStringList streets;                               // its streets, for the reference pages
    QString cityCode;                                  // telephone code of the own city
    std::vector<OwnCityStreet> ownCityStreets;         // by id
    std::shared_ptr<const layout::CityPlan> plan;      // the map the own city's house numbers come from
};

// Every table of Data.dat, empty. Indexes come after the data, which is much faster to build.
void createTables(SqlFile& db);
void createIndexes(SqlFile& db);

// Fills the directory tables with the given number of firms (at least minimumDemoFirms). The own city's
// streets are laid out by the plan of layoutSeed, and its addresses name houses that plan has.
Directory writeDirectory(SqlFile& db, int firms, Random random, quint32 layoutSeed);

} // namespace tl::demo
