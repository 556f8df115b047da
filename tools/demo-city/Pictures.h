// Banner pictures of the demo city, drawn with the advertiser's name and rubric in varied colours:
// strip banners (454 x 208, files under Banners/) and toolbar banners (450 x 60, stored in Data.dat).
#pragma once

#include <QByteArray>

namespace tl::demo {

class Random;
struct BannerPicture;

// JPEG bytes. Needs a QGuiApplication (fonts).
QByteArray drawStripBanner(const BannerPicture& banner, Random& random);
QByteArray drawToolbarBanner(const BannerPicture& banner, Random& random);

} // namespace tl::demo
