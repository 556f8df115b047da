// A second process for the update apply's tests, to be killed at chosen moments:
//   updateapply_helper apply FOLDER     applies the pending update of FOLDER, as a start does
//   updateapply_helper hold-write FILE  changes every NOTE row of the SQLite FILE inside one write
//                                       transaction, with a cache so small that changed pages reach
//                                       the file, prints "ready" and waits to be killed
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int holdWrite(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    const char* sql = "PRAGMA cache_size = 2; BEGIN; UPDATE NOTE SET NAME = 'changed ' || NAME;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "hold-write") == 0)
        return holdWrite(argv[2]);
    if (argc != 3 || std::strcmp(argv[1], "apply") != 0) {
        std::fprintf(stderr, "usage: updateapply_helper apply FOLDER | hold-write FILE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const tl::UpdateApplyResult result =
        tl::applyPendingUpdate(tl::ProgramFolder(QFile::decodeName(argv[2])));
    std::printf("%s\n", qPrintable(result.problem));
    return result.databaseReplaced ? 0 : 3;
}
