#include "Fixture.h"

#include "core/Text.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

namespace tl::test {

bool writeDatabase(const QString& path, const QStringList& statements)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        qWarning("cannot create %s", qPrintable(path));
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    for (const QString& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db, toCp1251(sql).constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            qWarning("%s: %s", qPrintable(sql), error);
            sqlite3_free(error);
            ok = false;
            break;
        }
    }
    sqlite3_close(db);
    return ok;
}

QStringList firmTables(const QString& nameDeclaration)
{
    return {
        QStringLiteral("CREATE TABLE FIRM (ID integer, %1, HTML_BOOL text, HTML_PATH text, NOTE_ID integer, "
                       "NOTE text, PRIVATE_ID integer)").arg(nameDeclaration),
        QStringLiteral("CREATE TABLE NOTE (ID integer, NAME text)"),
    };
}

} // namespace tl::test
