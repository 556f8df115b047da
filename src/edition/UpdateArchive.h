// The full update archive as the program takes it: "Data_Update.dat" at the top and, from an edition's
// program folder, the files below "Banners/", "Html/" and "Map/".
#pragma once

#include "edition/EditionProblem.h"

#include <QString>

namespace tl::edition {

// Writes archivePath (libzip writes it under a temporary name and renames it when complete) holding
// databasePath as "Data_Update.dat" and, when dataFolder is not empty, the plain files below its Banners,
// Html and Map folders (symbolic links are left out: the apply refuses them).
EditionOutcome writeUpdateArchive(const QString& databasePath, const QString& dataFolder, const QString& archivePath);

} // namespace tl::edition
