// Small databases for tests, written with the engine directly (the program never creates database files).
// Statements are given as UTF-8 and reach the file as Windows-1251, as an edition stores them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tl::test {

// Creates (or extends) the SQLite file at path by running the statements; fails the test on an error.
bool writeDatabase(const QString& path, const QStringList& statements);

// The tables of the firm list: FIRM and NOTE, empty.
QStringList firmTables(const QString& nameDeclaration = QStringLiteral("NAME text"));

// The other tables the firm card reads (PRIVATE, FIRM_FULL_NAME, ADDRESS, CITY, STREET, Phone,
// Phone_Note, EMAIL, WWW, ACTIVITY, ADDRESS_ACTIVITY and the map link tables), empty.
QStringList cardTables();

// Leaves the SQLite file at path with a hot journal, as a program killed in the middle of a write does:
// a forked child runs the statements (which must write more than a tiny page cache holds, so changed
// pages reach the file before any commit) in one transaction and is killed with SIGKILL there. True
// when the child was killed and the journal is beside the file.
bool killMidWrite(const QString& path, const char* statements);

// The bytes of a ZIP archive holding the entries (name, content), stored uncompressed; empty on a
// failure. A fixture for what a download receives; the apply's own tests build theirs in place.
QByteArray zipArchive(const QList<std::pair<QByteArray, QByteArray>>& entries);

} // namespace tl::test
