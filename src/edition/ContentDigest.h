// The content digest of a directory database: SHA-256 over its rows in a canonical form, so two files
// with the same directory have the same digest whatever their rowids, page layout or insertion order,
// and an installed copy whose banner counters, last toolbar banner and announcement choices have moved
// still has the digest of the pristine edition.
//
// What is hashed: for each table that counts (see CanonicalRows), in name order, its name, the names of
// its content columns (sorted by name, the per-user columns left out), its number of rows, and its rows,
// each as the typed values of those columns, sorted by their row key and then by their bytes. The rows
// are hashed in chunks of kDigestChunkRows, each chunk's SHA-256 feeding the table's, so the chunks can be
// hashed side by side; the digest is the SHA-256 of a fixed prefix and the tables' digests in order.
// A large table is read in rowid ranges side by side, one at a time so that the memory is one table's;
// the small ones are read side by side, each on a thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "edition/CanonicalRows.h"

#include <functional>

namespace tl::edition {

constexpr int kDigestChunkRows = 1 << 16;

// The 32 bytes of the digest of the database at path, opened read-only. Throws DatabaseError.
QByteArray contentDigest(const QString& databasePath);

// Sees the rows of one table as the digest reads them. wants() is asked from the threads that read the
// table, at once, so it only looks; row() is then called from one thread for each wanted row, in rowid
// order.
class RowVisitor {
public:
    virtual ~RowVisitor() = default;
    virtual bool wants(const RowKey& key) const = 0;
    virtual void row(const RowKey& key, qint64 rowid) = 0;
};

// The digest, handing the rows of each table for which visitorFor gives a visitor (null: none) to it on
// the way, so a caller that must look at the rows anyway (the delta's apply) reads them once.
QByteArray contentDigest(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor);

} // namespace tl::edition
