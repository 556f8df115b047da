// The checks that decide whether the program may start on a program folder.
#pragma once

#include <QString>

namespace tl {

class Database;
class ProgramFolder;

// The first of "Data.dat" and "User.Dat" that the folder lacks, or empty when both exist. The engine is
// linked into the program, so no engine library is looked for.
QString missingInstallationFile(const ProgramFolder& folder);

// Every banner of Banners_Tab, in ascending BANNER_NAME order, has its picture "Banners\<n>.jpg";
// Banners_Tab has at least 33 rows and Banners_Main_Tab at least 10. Returns empty when complete,
// otherwise what is wrong (for logs and the command line; the user sees only the error dialog).
QString bannerSetProblem(Database& data, const ProgramFolder& folder);

} // namespace tl
