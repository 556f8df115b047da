// Fuzzes the directory snapshot's reader. The input is cut into eleven parts (FuzzInput.h): the
// figures (the row and note counts as two 4-byte numbers, a flags byte: ids ascending, names folded;
// the first id as 4 bytes), then the ten sections in the file's order. They are written as a snapshot
// with right hashes and the key of a small database, so every input reaches the checks of what the
// sections hold, and loaded; a snapshot taken is then used as the list uses it. The whole input is
// also read as a snapshot file as it stands. A refused snapshot is fine; a crash, a sanitizer report
// or an exception is a finding.
#include "FuzzInput.h"

#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/FirmListKey.h"
#include "directory/FirmListSnapshot.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

quint32 word(const QByteArray& bytes, int at)
{
    quint32 v = 0;
    for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
        v |= quint32(quint8(bytes[at + b])) << (8 * b);
    return v;
}

struct Setup {
    tl::fuzz::Scratch scratch;
    QString dataPath, snapshotPath, rawPath;
    std::unique_ptr<tl::Database> data;
    QByteArray key;

    Setup()
    {
        dataPath = scratch.write(QStringLiteral("Data.dat"), QByteArray());
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(dataPath).constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "CREATE TABLE FIRM (ID integer, NAME text, HTML_BOOL text, NOTE_ID integer);"
                         "CREATE TABLE NOTE (ID integer, NAME text);"
                         "INSERT INTO FIRM VALUES (1, 'b', 'True', 5), (2, 'a', 'False', NULL), (3, NULL, NULL, 5);"
                         "INSERT INTO NOTE VALUES (5, 'note'), (5, NULL);",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(db);
        data = std::make_unique<tl::Database>(dataPath);
        {
            tl::firmlist::ReadHold hold(*data);
            key = tl::firmlist::firmRowsKey(*data).value_or(QByteArray());
        }
        if (key.isEmpty())
            std::abort();
        snapshotPath = scratch.write(QStringLiteral("forged.snapshot"), QByteArray());
        rawPath = scratch.write(QStringLiteral("raw.snapshot"), QByteArray());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static Setup setup;
    using namespace tl::firmlist;

    setup.scratch.write(QStringLiteral("raw.snapshot"), QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)));
    (void)mapSnapshot(setup.rawPath, setup.key);

    const std::vector<QByteArray> parts = tl::fuzz::splitParts(bytes, size, 1 + kSectionCount);
    SnapshotContent content;
    const QByteArray& figures = parts[0];
    const quint8 flags = figures.size() > 8 ? quint8(figures[8]) : 0;
    content.figures = {word(figures, 0), word(figures, 4), (flags & 1) != 0, (flags & 2) != 0, qint32(word(figures, 9))};
    // The sections copied where their elements are aligned, as a mapping's are.
    std::vector<std::vector<quint32>> sections(kSectionCount);
    for (int s = 0; s < kSectionCount; ++s) {
        const QByteArray& part = parts[size_t(s) + 1];
        const qsizetype whole = part.size() - part.size() % sectionElementSize(Section(s));
        sections[size_t(s)].resize(size_t(whole + 3) / 4);
        if (whole > 0)
            std::memcpy(sections[size_t(s)].data(), part.constData(), size_t(whole));
        content.sections[size_t(s)] = {reinterpret_cast<const char*>(sections[size_t(s)].data()), quint64(whole)};
    }
    if (!writeSnapshot(setup.snapshotPath, setup.key, content))
        std::abort();
    const auto directory = tl::FirmDirectory::load(*setup.data, QString(), setup.snapshotPath);
    if (!directory->loadTimings().snapshotUsed) {
        tl::fuzz::refused("the sections hold no directory");
        return 0;
    }
    // What the list, the type-ahead, the search and the rubric firms read.
    for (int row = 0; row < directory->size(); ++row) {
        (void)directory->name(row);
        (void)directory->hasPage(row);
        (void)directory->rowOfId(directory->id(row));
    }
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("%"), QStringLiteral("_o%")})
        (void)directory->nameSearch(text);
    (void)directory->rowsByNameInMeetOrder({1, 2, 3, 1, -7});
    return 0;
}
