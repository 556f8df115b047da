// HTML pages of the demo city's program folder, written in Windows-1251 with their charset meta tag:
// the firms' extra-information pages (Html/<HTML_PATH>) and the two reference pages (Html/Slujbi/).
#pragma once

#include <QString>

namespace tl::demo {

class Random;
struct Directory;

// Each throws std::runtime_error when a file cannot be written.
void writeFirmPages(const QString& htmlDir, const Directory& directory, Random random);
void writeReferencePages(const QString& slujbiDir, const Directory& directory, Random random);

} // namespace tl::demo
