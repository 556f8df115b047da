// The row-level delta from one edition of the directory database to the next, and its apply.
//
// The tables have no primary keys, so a row is named by its content: the delta says, table by table,
// which rows go (by their 128-bit row key over the content columns, with how many of the equal rows go)
// and which rows come (whole, every column). A changed row is one that goes and one that comes. Rows
// that stay are not touched, so their per-user columns (banner counters, the last toolbar banner, the
// announcement choices) keep the installed copy's values.
//
// The file: the eight bytes "TLDELTA" 0x02, then one zstd stream holding
//   the content digest of the old edition (32 bytes) and of the new one (32 bytes),
//   the old edition's tables as its digest saw them (count, then per table its name, its content
//   columns, its number of rows and its RowSum's bytes),
//   records, each opened by a tag byte:
//     'D' type name      drop the index, view, trigger or table of that name (it is gone or changed)
//     'T' name flags ... a table: flags 1 means it is made anew (its CREATE TABLE statement follows;
//                        an old table of the name is dropped first). Then the number of columns and
//                        their names (the content columns first, in canonical order, then the per-user
//                        ones), how many of them are content columns, the removed rows (count, then
//                        per entry the row key as 16 bytes big-endian, the number of equal rows to
//                        remove and that many rowids the old edition gives them) and the added rows
//                        (count, then each row's rowid in the new edition and its typed values in
//                        column order)
//     'S' sql            create an index, view or trigger of the new edition
//     'E'                the end
// Strings and byte runs are a varint length and the bytes; rowids are zigzag varints; values are typed as
// CanonicalRows writes them.
//
// Why this form: whole rows with a content key need no key the tables lack and no knowledge of the
// schema beyond column names; equal rows (which the tables do have) are counted, not lost; the removals
// cost 16 bytes and a count whatever the row's size; and zstd over rows of a directory (repeated street
// names, similar telephones) is small. The engine's session extension needs primary keys; a binary diff
// of the files depends on page layout, which a vacuum or an insertion order changes wholesale. The
// rowids are hints: the apply looks a removed row up at its rowid and checks its key, and inserts an
// added row under the new edition's rowid where that is free, so a copy kept up to date by deltas
// keeps the publisher's rowids and the next delta's hints hold; a copy whose rowids moved is searched.
// The old edition's tables let the apply know the result's digest from the rows it removed and added
// (see RowSum), with no second read of the whole database.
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

// How the apply knows that the copy is the delta's base.
enum class BaseCheck {
    Read,    // the copy is read whole and its content digest compared with the delta's base
    Vouched, // the caller knows the copy's content digest is the delta's base (it compared them when it
             // chose the delta, or it keeps the digest of the edition it installed): the copy is not
             // read beyond the rows the delta removes; a removed row not found is a BaseMismatch
};

// Applies the delta at deltaPath to the database at databasePath, which must be a copy the caller may
// throw away: the copy's content digest must be the delta's base (else BaseMismatch), every change is
// made in one transaction, and the result's digest, carried from the base's by the rows removed and
// added, must be the delta's target (else ResultMismatch). A damaged delta, and with BaseCheck::Read a
// copy that is not the base, are refused before anything is written; the copy is written without a
// rollback journal (it is a copy: a journal would double the writes), so after any other problem it
// may hold part of the changes: discard it. The first form reads the base (BaseCheck::Read).
DeltaResult applyDelta(const QString& databasePath, const QString& deltaPath);
DeltaResult applyDelta(const QString& databasePath, const QString& deltaPath, BaseCheck check);

// The two digests at the head of a delta, without applying it.
DeltaResult readDeltaDigests(const QString& deltaPath);

} // namespace tl::edition
