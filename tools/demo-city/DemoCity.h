// The demo city: a complete program folder of an invented city (Data.dat, User.dat, banner pictures,
// firm pages, reference pages, the map layers and cursors), the same bytes for the same seed and size.
#pragma once

#include <QString>

namespace tl::demo {

struct DemoCityOptions {
    QString outDir;
    int firms = 3000;
    quint32 seed = 1;
};

struct DemoCitySummary {
    int firms = 0, addresses = 0, rubrics = 0, banners = 0, toolbarBanners = 0;
    int mapHouses = 0; // MAP_LINK_TAB rows
    int buildings = 0; // on the map
};

constexpr int minimumDemoFirms = 100; // room for the unusual firms and the advertisers
constexpr int maximumDemoFirms = 10'000'000;

// Writes the folder (created when missing). Files of an earlier run are replaced; other files in the
// folder are left alone. Needs a QGuiApplication, since it draws the banners. Throws std::runtime_error
// with a clear message on bad options or when the folder cannot be written.
DemoCitySummary makeDemoCity(const DemoCityOptions& options);

} // namespace tl::demo
