// A child process for the kill tests: bulk-adds batches of firm ids to list 1 of a User.dat, one bulk
// add per batch, and reports each commit on standard output.
//
// usage: bookmark_writer USER_DAT BATCH_SIZE [BLOCK_AT_BATCH]
// Batch k adds the firms k * BATCH_SIZE + 1 .. (k + 1) * BATCH_SIZE and then prints "committed k".
// With BLOCK_AT_BATCH, that batch stops half-way through its walk, prints "blocked" and waits to be
// killed, its transaction open and part of its inserts already written to the file.
#include "bookmarks/BookmarkStore.h"
#include "core/Database.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int batchSize = std::atoi(argv[2]);
    const int blockAt = argc > 3 ? std::atoi(argv[3]) : -1;
    try {
        tl::Database user(QString::fromLocal8Bit(argv[1]));
        // A tiny page cache makes the engine spill changed pages into the file before the commit, so a
        // kill leaves a file that only the rollback journal can repair.
        user.execute(QStringLiteral("PRAGMA cache_size=4"));
        tl::BookmarkStore store(user);
        for (int k = 0;; ++k) {
            std::vector<qint32> firms(static_cast<size_t>(batchSize));
            for (int i = 0; i < batchSize; ++i)
                firms[static_cast<size_t>(i)] = k * batchSize + i + 1;
            const auto progress = [&](int walked, int) {
                if (k == blockAt && walked == batchSize / 2) {
                    std::fputs("blocked\n", stdout);
                    std::fflush(stdout);
                    std::this_thread::sleep_for(std::chrono::seconds(60));
                    std::exit(3);
                }
            };
            const tl::BulkAddResult r = store.addFirms(1, firms, progress);
            if (r.problem)
                return 1;
            std::printf("committed %d\n", k);
            std::fflush(stdout);
        }
    } catch (const tl::DatabaseError&) {
        return 1;
    }
}
