// The next edition of a demo city: the same directory a year later, with some firms closed, some new,
// some moved, some with re-numbered telephones or new e-mails and sites, and one renamed under its id;
// the same for the same seed. It is written as an update would bring it: Data_Update.dat and the
// archive Data_Update.zip that holds it.
#pragma once

#include <QString>

namespace tl::demo {

struct NextEditionSummary {
    int firms = 0, closed = 0, added = 0, moved = 0, renumbered = 0, contacts = 0, renamed = 0;
    QString database; // Data_Update.dat
    QString archive;  // Data_Update.zip
};

// Reads fromDir's Data.dat (left as it is) and writes the next edition into outDir (created when
// missing). Throws std::runtime_error with a clear message.
NextEditionSummary makeNextEdition(const QString& fromDir, const QString& outDir, quint32 seed);

// Packs a database as an update archive: one entry "Data_Update.dat". Throws std::runtime_error.
void writeUpdateArchive(const QString& databasePath, const QString& archivePath);

} // namespace tl::demo
