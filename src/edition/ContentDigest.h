// The content digest of a directory database: a digest of its rows in a canonical form, so two files
// with the same directory have the same digest whatever their rowids, page layout or insertion order,
// and an installed copy whose banner counters, last toolbar banner and announcement choices have moved
// still has the digest of the pristine edition.
//
// What is hashed: for each table that counts (see CanonicalRows), in name order, the SHA-256 of its
// name, the names of its content columns (sorted by name, the per-user columns left out), its number of
// rows and the RowSum of its rows, each row as the typed values of those columns; the digest is the
// SHA-256 of a fixed prefix and the tables' hashes in order. A sum needs no order, so the rows are read
// in rowid ranges side by side and streamed, never held; and the delta's apply carries a table's sum
// from the base to the result by the rows it removes and adds, without reading the rows that stay.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "edition/CanonicalRows.h"
#include "edition/RowSum.h"

#include <functional>

namespace tl::edition {

// The 32 bytes of the digest of the database at path, opened read-only. Throws DatabaseError.
QByteArray contentDigest(const QString& databasePath);

// One table's share of the digest.
struct TableDigest {
    QByteArray name;
    QList<QByteArray> content; // its content columns, in canonical order
    qint64 rows = 0;
    RowSum sum;
};

// The digest with the tables it was made of, in canonical order.
struct DigestParts {
    QByteArray digest;
    QList<TableDigest> tables;
};
DigestParts contentDigestParts(const QString& databasePath);

// The digest of tables given in canonical order (sorted as tableShapes sorts them).
QByteArray digestOfTables(const QList<TableDigest>& tables);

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
// the way, so a caller that must look at the rows anyway reads them once.
QByteArray contentDigest(const QString& databasePath, const std::function<RowVisitor*(const QByteArray& table)>& visitorFor);

} // namespace tl::edition
