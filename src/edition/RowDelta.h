// The row-level delta from one edition of the directory database to the next, and its apply.
//
// The tables have no primary keys, so a row is named by its content: the delta says, table by table,
// which rows go (by their 128-bit row key over the content columns, with how many of the equal rows go)
// and which rows come (whole, every column). A changed row is one that goes and one that comes. Rows
// that stay are not touched, so their per-user columns (banner counters, the last toolbar banner, the
// announcement choices) keep the installed copy's values.
//
// The file: the eight bytes "TLDELTA" 0x01, then one zstd stream holding
//   the content digest of the old edition (32 bytes) and of the new one (32 bytes),
//   records, each opened by a tag byte:
//     'D' type name      drop the index, view, trigger or table of that name (it is gone or changed)
//     'T' name flags ... a table: flags 1 means it is made anew (its CREATE TABLE statement follows;
//                        an old table of the name is dropped first). Then the number of columns and
//                        their names (the content columns first, in canonical order, then the per-user
//                        ones), how many of them are content columns, the removed rows (count, then
//                        per entry the row key as 16 bytes big-endian and the number of equal rows to
//                        remove) and the added rows (count, then each row's typed values in column order)
//     'S' sql            create an index, view or trigger of the new edition
//     'E'                the end
// Strings and byte runs are a varint length and the bytes; values are typed as CanonicalRows writes them.
//
// Why this form: whole rows with a content key need no key the tables lack and no knowledge of the
// schema beyond column names; equal rows (which the tables do have) are counted, not lost; the removals
// cost 16 bytes and a count whatever the row's size; and zstd over rows of a directory (repeated street
// names, similar telephones) is small. The engine's session extension needs primary keys; a binary diff
// of the files depends on page layout, which a vacuum or an insertion order changes wholesale.
#pragma once

#include "edition/EditionProblem.h"

#include <QByteArray>
#include <QString>

namespace tl::edition {

struct DeltaSummary {
    QByteArray baseDigest;   // content digest of the old edition
    QByteArray targetDigest; // content digest of the new edition
    qint64 removedRows = 0;
    qint64 addedRows = 0;
    int tablesMadeAnew = 0; // new tables, and tables whose columns changed
    int objectsDropped = 0; // tables, indexes, views and triggers dropped
};

struct DeltaResult {
    DeltaSummary summary;
    EditionOutcome problem; // none when the delta was written or applied
};

// Writes the delta that turns the database oldPath into newPath to outPath, replacing it whole or not at
// all. Both databases are only read.
DeltaResult writeDelta(const QString& oldPath, const QString& newPath, const QString& outPath);

// Applies the delta at deltaPath to the database at databasePath, which must be a copy the caller may
// throw away: the copy's content digest must be the delta's base (else BaseMismatch, nothing changed),
// every change is made in one transaction, and the result's digest must be the delta's target (else
// ResultMismatch, and the copy holds the delta's changes: discard it).
DeltaResult applyDelta(const QString& databasePath, const QString& deltaPath);

// The two digests at the head of a delta, without applying it.
DeltaResult readDeltaDigests(const QString& deltaPath);

} // namespace tl::edition
