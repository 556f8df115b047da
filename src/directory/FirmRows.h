// The firm and note rows as FirmDirectory reads them from Data.dat, in table order, before they are put
// in list order. Internal to the directory's loading.
#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <vector>

namespace tl {

class Database;
class Statement;

namespace firmlist {

// How ORDER BY NAME orders the names: by their bytes, by their bytes with Latin letters folded, or by a
// collation of the engine's that only the engine can apply.
enum class Order { Bytes, LatinFolded, ByEngine };

// ORDER BY NAME follows the collating sequence declared for the column.
Order orderOf(Database& data);

constexpr qint64 kNoNote = std::numeric_limits<qint64>::min();

// FIRM rows as read, in table order.
struct Raw {
    std::vector<qint32> ids;
    std::vector<quint32> offsets{0};
    std::vector<quint8> flags;   // FirmDirectory::RowFlag per row
    std::vector<qint64> noteIds; // kNoNote: NULL
    QByteArray names;

    // rows: how many rows to make room for (a guess is fine).
    void read(Statement& st, size_t rows = 0);
    void append(Raw&& more);
};

// Every FIRM row in table order.
Raw readFirms(Database& data);
// Every FIRM row in the engine's ORDER BY NAME, for a collation only the engine knows. Without ORDER BY
// NAME the rows come in table order, which is also how the engine breaks ties between equal names.
Raw readFirmsByName(Database& data);

// NOTE rows with an id, ordered by (ID, rowid).
struct Notes {
    std::vector<qint64> ids;
    std::vector<quint32> offsets{0};
    std::vector<quint8> nulls;
    QByteArray texts;
};

// Notes in the order the join meets them for one NOTE_ID. Read on a connection of its own, so it can
// run while the firms are read and sorted.
Notes readNotes(const QString& path);

} // namespace firmlist
} // namespace tl
