// What identifies the firm rows of Data.dat without reading them as rows: a digest of the pages of the
// FIRM and NOTE tables' trees, read as the file holds them. Internal to the directory's loading.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace tl {

class Database;

namespace firmlist {

// A fast 64-bit hash of bytes (four multiply-rotate lanes, then an avalanche): what keys the pages and
// checks a snapshot's sections. Not a defence against a forger, only against change and damage.
quint64 hashBytes(const void* bytes, std::size_t size, quint64 seed);

// Holds a read of the database open on this connection from its construction to its end: while it
// lasts, no other connection or process can commit a write, so the key and the rows read meanwhile
// (on any connection) describe the same state of the file.
class ReadHold {
public:
    explicit ReadHold(Database& data);
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    // Ends the read early.
    void release();

private:
    Database* m_data;
};

// The key of the rows of FIRM and NOTE as they stand: the file's page size, reserved bytes and text
// encoding, each table's statement and root page from the schema, and a digest over every page of both
// tables' trees (interior, leaf and overflow pages). Empty when in doubt (a write-ahead log, whose pages
// the file does not hold yet; a page of a kind a rowid table does not have; a page number outside the
// file): the caller then reads the rows. Call under a ReadHold that also covers the rows read after.
std::optional<QByteArray> firmRowsKey(Database& data);

} // namespace firmlist
} // namespace tl
