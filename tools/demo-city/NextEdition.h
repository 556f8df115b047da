// The next edition of a demo city: the same directory a year later, with some firms closed, some new,
// some moved, some with re-numbered telephones or new e-mails and sites, and one renamed under its id;
// the same for the same seed. It is written as an update would bring it: Data_Update.dat, the archive
// Data_Update.zip that holds it, the delta Data_Update.delta from the city's Data.dat, the manifest
// Data_Update.json signed with the demo key, and that key's public.key to check them with.
#pragma once

#include <QString>

namespace tl::demo {

struct NextEditionSummary {
    int firms = 0, closed = 0, added = 0, moved = 0, renumbered = 0, contacts = 0, renamed = 0;
    QString database; // Data_Update.dat
    QString archive;  // Data_Update.zip
    QString delta;    // Data_Update.delta
    QString manifest; // Data_Update.json
};

// Reads fromDir's Data.dat (left as it is) and writes the next edition into outDir (created when
// missing). Throws std::runtime_error with a clear message.
NextEditionSummary makeNextEdition(const QString& fromDir, const QString& outDir, quint32 seed);

} // namespace tl::demo
