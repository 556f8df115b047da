/*
 * Writes the difference between two databases as a compressed stream of records and applies such a
 * stream to a copy of the older one. writeBody puts down the two digests, the base's table sums,
 * the drops, the table records, the creates and an end tag. applyDelta reads the delta twice:
 * checkDelta walks it before the database is opened for writing, then the records are carried out
 * in one transaction while a RowSum per table is kept in step. guarded turns exceptions into the
 * result's problem. The writer, checkDelta and the apply must agree on the layout byte for byte.
 */
#include "edition/RowDelta.h"

#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/Parallel.h"
#include "edition/CanonicalRows.h"
#include "edition/ContentDigest.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>
#include <zstd.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace tl::edition {
namespace {

// These bytes stand uncompressed before the zstd frame, so DeltaReader can refuse another kind of
// file before it decompresses anything.
const char kMagic[8] = {'T', 'L', 'D', 'E', 'L', 'T', 'A', 2};
constexpr int kCompressionLevel = 9;
constexpr size_t kFlushBytes = size_t(4) << 20;
// The apply's page cache: a quarter of the database, within these bounds. The removals and additions
// walk the tables and indexes they touch; a country's file needs a larger cache than a city's to keep
// their pages from being read again.
constexpr qint64 kMinCacheKiB = 64 * 1024;
constexpr qint64 kMaxCacheKiB = 512 * 1024;

// The tags are ASCII, so they compare equal to the unsigned byte that DeltaReader::byte gives.
enum Tag : char { Drop = 'D', Table = 'T', Create = 'S', End = 'E' };
enum TableFlags : unsigned char { MadeAnew = 1 };

// Thrown inside this file for a delta that cannot be read as one; turned into a problem at the edge.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown when the copy turns out not to be the delta's base.
struct BaseDiffers {};
// Thrown for a failure of this machine's files.
struct FileFault : std::runtime_error {
    EditionProblem kind;
    FileFault(EditionProblem k, const QString& why) : std::runtime_error(why.toStdString()), kind(k) {}
};

// The view does not own its bytes; the array must live until the view has been used.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

QByteArray bytesOf(sqlite3_stmt* st, int column)
{
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
}

// Folds the sign into the lowest bit so that numbers near zero, negative ones too, stay short as
// varints: 0, -1, 1, -2 become 0, 1, 2, 3. For -2 the shift gives ...FC, and the XOR with all ones
// gives 3.
std::uint64_t zigzag(qint64 v)
{
    const auto u = static_cast<std::uint64_t>(v);
    return (u << 1) ^ (0 - (u >> 63));
}

// Undoes zigzag: for 3, z >> 1 is 1 and the low bit makes the mask all ones, so the XOR gives -2.
qint64 unzigzag(std::uint64_t z)
{
    return static_cast<qint64>((z >> 1) ^ (0 - (z & 1)));
}

// Sixteen bytes, the high half first and the top byte of each half first; DeltaReader::key takes
// them back in that order.
void appendKey(std::string& out, const RowKey& key)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(key.high >> shift));
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(key.low >> shift));
}

// The body, compressed as it grows and written through an AtomicFile.
class DeltaWriter {
public:
    explicit DeltaWriter(const QString& path) : m_file(path), m_cctx(ZSTD_createCCtx())
    {
        if (!m_cctx)
            throw std::bad_alloc();
        if (!m_file.open())
            throw FileFault(EditionProblem::CannotWrite, m_file.errorString());
        ZSTD_CCtx_setParameter(m_cctx.get(), ZSTD_c_compressionLevel, kCompressionLevel);
        // Finds repeats that lie far apart in the body. DeltaReader keeps zstd's default limit on
        // the window, so a larger window log set here would need the reader to raise its limit as
        // well.
        ZSTD_CCtx_setParameter(m_cctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
        // A damaged byte fails the checksum at the latest when the first pass of the apply reads to the end.
        ZSTD_CCtx_setParameter(m_cctx.get(), ZSTD_c_checksumFlag, 1);
        // Where the library was built with threads; an error only means one thread.
        ZSTD_CCtx_setParameter(m_cctx.get(), ZSTD_c_nbWorkers, std::min(parallel::processorCount(), 8));
        // Goes straight to the file and not through m_body, which would compress it.
        write(view(QByteArray(kMagic, sizeof kMagic)));
    }

    // Callers append to this string directly and may keep the reference across a flush, because
    // compress empties the same string and does not replace it. Its content and length do not
    // survive the flush.
    std::string& body() { return m_body; }
    void maybeFlush()
    {
        // A flush may fall anywhere in a record, since the pieces form one continuous stream. The
        // limit of 4 MiB is tested after an append, so the string can grow beyond it by the last
        // row or record.
        if (m_body.size() >= kFlushBytes)
            compress(ZSTD_e_continue);
    }
    void commit()
    {
        // ZSTD_e_end has to come before the file's commit: it writes out what zstd still holds
        // back and the frame's checksum.
        compress(ZSTD_e_end);
        if (!m_file.commit())
            throw FileFault(EditionProblem::CannotWrite, m_file.errorString());
    }

private:
    struct FreeCctx {
        void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
    };
    void write(std::string_view bytes)
    {
        if (m_file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw FileFault(EditionProblem::CannotWrite, m_file.errorString());
    }
    void compress(ZSTD_EndDirective mode)
    {
        ZSTD_inBuffer in{m_body.data(), m_body.size(), 0};
        std::string out(ZSTD_CStreamOutSize(), '\0');
        for (;;) {
            ZSTD_outBuffer buffer{out.data(), out.size(), 0};
            const size_t left = ZSTD_compressStream2(m_cctx.get(), &buffer, &in, mode);
            if (ZSTD_isError(left))
                throw FileFault(EditionProblem::CannotWrite, QString::fromUtf8(ZSTD_getErrorName(left)));
            write(std::string_view(out.data(), buffer.pos));
            // When ending, the loop runs until zstd reports nothing left to write. Otherwise it is
            // enough that the input is used up; zstd may keep part of the output for a later call.
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size)
                break;
        }
        m_body.clear();
    }

    AtomicFile m_file;
    std::unique_ptr<ZSTD_CCtx, FreeCctx> m_cctx;
    std::string m_body;
};

// The body, read as it is decompressed.
class DeltaReader {
public:
    explicit DeltaReader(const QString& path) : m_file(path), m_dctx(ZSTD_createDCtx())
    {
        if (!m_dctx)
            throw std::bad_alloc();
        if (!m_file.open(QIODevice::ReadOnly))
            throw FileFault(EditionProblem::CannotRead, m_file.errorString());
        char magic[sizeof kMagic];
        // A file shorter than the magic is refused in the same way. After this read the file
        // stands at the first byte of the zstd frame.
        if (m_file.read(magic, sizeof magic) != qint64(sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
            throw FileFault(EditionProblem::NotADelta, path);
        m_in.resize(ZSTD_DStreamInSize());
        m_out.resize(ZSTD_DStreamOutSize());
    }

    // A value may span several decompressed pieces, so it is copied in parts. refill brings at
    // least one byte or throws, so the loop moves forward, and a delta that ends inside a value
    // gives Damaged.
    void read(char* to, size_t n)
    {
        while (n > 0) {
            if (m_outPos == m_outSize)
                refill();
            const size_t take = std::min(n, m_outSize - m_outPos);
            std::memcpy(to, m_out.data() + m_outPos, take);
            m_outPos += take;
            to += take;
            n -= take;
        }
    }
    unsigned char byte()
    {
        char c;
        read(&c, 1);
        return static_cast<unsigned char>(c);
    }
    // Seven bits to a byte, the lowest first, with the top bit set while more follow: AC 02 is
    // 0x2C + (2 << 7) = 44 + 256 = 300. The shifts run from 0 to 63, so ten bytes are the longest
    // number taken.
    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            value |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return value;
        }
        throw Damaged("a number runs on too long");
    }
    // A count of things that each take at least one byte: never more than the delta could hold.
    std::uint64_t count()
    {
        const std::uint64_t n = varint();
        if (n > (std::uint64_t(1) << 40))
            throw Damaged("a count is out of range");
        return n;
    }
    QByteArray bytes()
    {
        const std::uint64_t n = count();
        // Tested before the array is made, so a damaged length cannot ask for more than 2 GiB of
        // memory.
        if (n > (std::uint64_t(1) << 31))
            throw Damaged("a value is longer than a database holds");
        QByteArray out(qsizetype(n), Qt::Uninitialized);
        read(out.data(), size_t(n));
        return out;
    }
    RowKey key()
    {
        unsigned char b[16];
        read(reinterpret_cast<char*>(b), sizeof b);
        RowKey key;
        for (int i = 0; i < 8; ++i) {
            key.high = (key.high << 8) | b[i];
            key.low = (key.low << 8) | b[8 + i];
        }
        return key;
    }
    // True when nothing follows the end record.
    bool atEnd()
    {
        // Bytes already decompressed but not read mean that something follows the end record.
        if (m_outPos < m_outSize)
            return false;
        // Asking for more makes zstd read on through the frame's checksum. If the file then runs
        // out with a last result of 0, the frame was complete. A checksum that fails leaves an
        // error code in m_lastResult, and a frame cut short leaves the size still wanted; neither
        // is 0.
        try {
            refill();
        } catch (const Damaged&) {
            return m_lastResult == 0;
        }
        return false;
    }

private:
    // Overwrites m_out, so it is called when that has been read to its end. zstd can take in input
    // without giving output, for example for a frame header, hence the loop until there is at
    // least one byte. Unused input stays in m_input for the next call.
    void refill()
    {
        for (;;) {
            if (m_input.pos == m_input.size) {
                const qint64 n = m_file.read(m_in.data(), qint64(m_in.size()));
                if (n < 0)
                    throw FileFault(EditionProblem::CannotRead, m_file.errorString());
                if (n == 0)
                    throw Damaged("the delta ends early");
                m_input = {m_in.data(), size_t(n), 0};
            }
            ZSTD_outBuffer out{m_out.data(), m_out.size(), 0};
            m_lastResult = ZSTD_decompressStream(m_dctx.get(), &out, &m_input);
            if (ZSTD_isError(m_lastResult))
                throw Damaged(ZSTD_getErrorName(m_lastResult));
            if (out.pos > 0) {
                m_outSize = out.pos;
                m_outPos = 0;
                return;
            }
        }
    }
    struct FreeDctx {
        void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
    };
    QFile m_file;
    std::unique_ptr<ZSTD_DCtx, FreeDctx> m_dctx;
    std::string m_in, m_out;
    ZSTD_inBuffer m_input{nullptr, 0, 0};
    size_t m_outPos = 0, m_outSize = 0;
    // Starts at a value other than 0 so that a file with nothing after the magic does not look
    // like a finished frame.
    size_t m_lastResult = 1;
};

struct SchemaObject {
    QByteArray type, name, table, sql;
};

QList<SchemaObject> schemaObjects(Database& db)
{
    QList<SchemaObject> objects;
    // SQLite stores no sql for the indexes it makes itself for UNIQUE and PRIMARY KEY. They come
    // and go with their table, so they are left out.
    RawQuery query(db, "SELECT type, name, tbl_name, sql FROM sqlite_master "
                       "WHERE type IN ('index', 'view', 'trigger') AND sql IS NOT NULL ORDER BY type, name");
    while (query.next())
        objects.append({bytesOf(query.get(), 0), bytesOf(query.get(), 1), bytesOf(query.get(), 2),
                        bytesOf(query.get(), 3)});
    return objects;
}

// Names are compared in lower case because SQLite does not tell the case of ASCII letters apart in
// them. The pointer points into tables and holds while that list is unchanged.
const TableShape* findTable(const QList<TableShape>& tables, const QByteArray& name)
{
    for (const TableShape& table : tables) {
        if (table.name.toLower() == name.toLower())
            return &table;
    }
    return nullptr;
}

// Matches by type and name but not by sql, so the caller can tell an object that changed from one
// that is gone.
const SchemaObject* findObject(const QList<SchemaObject>& objects, const SchemaObject& like)
{
    for (const SchemaObject& object : objects) {
        if (object.type == like.type && object.name.toLower() == like.name.toLower())
            return &object;
    }
    return nullptr;
}

using KeyedRows = std::vector<std::pair<RowKey, qint64>>;

// The row keys of a table's content columns with their rowids, sorted.
KeyedRows keyedRows(Database& db, const TableShape& table)
{
    KeyedRows keys;
    // The per-user columns are left out, so a row that differs from its counterpart in those alone
    // has the same key and counts as unchanged.
    RawQuery query(db, selectStatement(table.name, table.content, true));
    std::string row;
    const int columns = int(table.content.size());
    while (query.next()) {
        row.clear();
        // Column 0 is the rowid, so the content values start at 1.
        for (int c = 1; c <= columns; ++c)
            appendValue(row, query.get(), c);
        keys.emplace_back(rowKey(row), sqlite3_column_int64(query.get(), 0));
    }
    // Sorting the pairs puts rows of equal content side by side, the lower rowid first. The merge
    // in writeChangedTable depends on those runs.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The rows whose rowids are in only (sorted; every row without it), each its rowid and its values.
void writeRows(DeltaWriter& out, Database& db, const TableShape& table, const std::vector<qint64>* only)
{
    // The values go out in the order in which writeTableHead lists the names, content columns
    // first and then the per-user ones. The caller has already written the number of rows, so
    // exactly that many must match here.
    RawQuery query(db, selectStatement(table.name, table.content + table.perUser, true));
    const int columns = int(table.content.size() + table.perUser.size());
    while (query.next()) {
        const qint64 rowid = sqlite3_column_int64(query.get(), 0);
        if (only && !std::binary_search(only->begin(), only->end(), rowid))
            continue;
        appendVarint(out.body(), zigzag(rowid));
        for (int c = 1; c <= columns; ++c)
            appendValue(out.body(), query.get(), c);
        out.maybeFlush();
    }
}

void writeTableHead(std::string& body, const TableShape& table, bool madeAnew)
{
    // readTableHead reads the same fields in the same order. The names are followed by how many of
    // them, from the front, are content: with three content and two per-user columns the record
    // holds 5, the five names and then 3.
    body.push_back(Table);
    appendBytes(body, view(table.name));
    body.push_back(static_cast<char>(madeAnew ? MadeAnew : 0));
    if (madeAnew)
        appendBytes(body, view(table.createSql));
    appendVarint(body, size_t(table.content.size() + table.perUser.size()));
    for (const QByteArray& column : table.content + table.perUser)
        appendBytes(body, view(column));
    appendVarint(body, size_t(table.content.size()));
}

qint64 rowCount(Database& db, const QByteArray& table)
{
    RawQuery query(db, "SELECT count(*) FROM " + quotedName(table));
    return query.next() ? sqlite3_column_int64(query.get(), 0) : 0;
}

// One changed table: the rows whose keys are more often in old than in new go, the others come.
void writeChangedTable(DeltaWriter& out, Database& oldDb, Database& newDb, const TableShape& table,
                       DeltaSummary& summary)
{
    KeyedRows oldKeys, newKeys;
    // The two sides are read at once, one thread to each database connection, and each thread
    // fills its own vector.
    parallel::run(2, [&](int part) { (part == 0 ? oldKeys : newKeys) = keyedRows(part == 0 ? oldDb : newDb, table); });

    // Gathered apart from the body because the number of entries is written before them and is
    // known when the merge is done.
    std::string removed;
    qint64 removedEntries = 0;
    std::vector<qint64> added;
    size_t i = 0, j = 0;
    // A merge of two sorted lists: each turn takes the smaller of the next two keys and runs past
    // the rows that have it on both sides, so rows are compared by how often their content occurs.
    while (i < oldKeys.size() || j < newKeys.size()) {
        RowKey key;
        if (j == newKeys.size() || (i < oldKeys.size() && oldKeys[i].first < newKeys[j].first))
            key = oldKeys[i].first;
        else
            key = newKeys[j].first;
        size_t inOld = 0, inNew = 0;
        while (i < oldKeys.size() && oldKeys[i].first == key) {
            ++i;
            ++inOld;
        }
        const size_t firstNew = j;
        while (j < newKeys.size() && newKeys[j].first == key) {
            ++j;
            ++inNew;
        }
        // With a key three times in old and once in new, the entry says 2 and names the rowids of
        // the last two of the run.
        if (inOld > inNew) {
            // The rowids the base gives the rows that go, so the apply finds them without a search.
            appendKey(removed, key);
            appendVarint(removed, inOld - inNew);
            for (size_t k = i - (inOld - inNew); k < i; ++k)
                appendVarint(removed, zigzag(oldKeys[k].second));
            ++removedEntries;
            summary.removedRows += qint64(inOld - inNew);
        } else {
            // With a key once in old and three times in new, the first new row counts as the one
            // that stayed and the other two are added. With equal counts nothing is added.
            for (size_t k = firstNew + inOld; k < firstNew + inNew; ++k)
                added.push_back(newKeys[k].second);
        }
    }
    // A table without changes gets no record at all; the apply carries its sum over from the
    // base's list.
    if (removedEntries == 0 && added.empty())
        return;
    // writeRows finds the rowids by binary search, so they must be sorted.
    std::sort(added.begin(), added.end());
    writeTableHead(out.body(), table, false);
    appendVarint(out.body(), std::uint64_t(removedEntries));
    out.body() += removed;
    appendVarint(out.body(), std::uint64_t(added.size()));
    writeRows(out, newDb, table, &added);
    summary.addedRows += qint64(added.size());
}

void writeBody(DeltaWriter& out, Database& oldDb, Database& newDb, DeltaSummary& summary,
               const QList<TableDigest>& baseTables)
{
    // The records follow in the order in which applyDelta carries them out: drops, then tables
    // with their rows, then creates, so an index is built on rows that are already there.
    const QList<TableShape> oldTables = tableShapes(oldDb), newTables = tableShapes(newDb);
    const QList<SchemaObject> oldObjects = schemaObjects(oldDb), newObjects = schemaObjects(newDb);
    std::string& body = out.body();
    body.append(view(summary.baseDigest));
    body.append(view(summary.targetDigest));
    // The base's tables as its digest saw them, so the apply carries them to the result's digest.
    appendVarint(body, size_t(baseTables.size()));
    for (const TableDigest& table : baseTables) {
        appendBytes(body, view(table.name));
        appendVarint(body, size_t(table.content.size()));
        for (const QByteArray& column : table.content)
            appendBytes(body, view(column));
        appendVarint(body, std::uint64_t(table.rows));
        body.append(view(table.sum.bytes()));
    }

    QList<QByteArray> madeAnew; // lower-case names
    for (const TableShape& table : newTables) {
        const TableShape* old = findTable(oldTables, table.name);
        // A difference in the CREATE text, the columns or just the letter case of the name is
        // enough: the table is then dropped and filled again, not altered.
        if (!old || old->createSql != table.createSql || old->content != table.content
            || old->perUser != table.perUser || old->name != table.name)
            madeAnew.append(table.name.toLower());
    }
    // Indexes, views and triggers that are gone or changed go first, then the tables that are gone.
    for (const SchemaObject& object : oldObjects) {
        const SchemaObject* now = findObject(newObjects, object);
        // An index or trigger on a table made anew counts as changed even if its sql is the same,
        // because DROP TABLE takes it along.
        if (!now || now->sql != object.sql || madeAnew.contains(object.table.toLower())) {
            body.push_back(Drop);
            appendBytes(body, view(object.type));
            appendBytes(body, view(object.name));
            ++summary.objectsDropped;
        }
    }
    for (const TableShape& table : oldTables) {
        // findTable ignores case, so a table renamed in letter case alone gets no drop here; its
        // made-anew record drops the old one.
        if (!findTable(newTables, table.name)) {
            body.push_back(Drop);
            appendBytes(body, "table");
            appendBytes(body, view(table.name));
            ++summary.objectsDropped;
        }
    }
    for (const TableShape& table : newTables) {
        if (madeAnew.contains(table.name.toLower())) {
            writeTableHead(body, table, true);
            // No entries to remove. The field is written all the same, so both kinds of table
            // record have one layout, and checkDelta insists on 0 here.
            appendVarint(body, 0);
            const qint64 rows = rowCount(newDb, table.name);
            appendVarint(out.body(), std::uint64_t(rows));
            writeRows(out, newDb, table, nullptr);
            summary.addedRows += rows;
            ++summary.tablesMadeAnew;
        } else {
            writeChangedTable(out, oldDb, newDb, table, summary);
        }
        out.maybeFlush();
    }
    for (const SchemaObject& object : newObjects) {
        const SchemaObject* before = findObject(oldObjects, object);
        // The same test as in the loop of drops, seen from the other side. The two must stay
        // alike, or an object dropped with its table would not come back.
        if (!before || before->sql != object.sql || madeAnew.contains(object.table.toLower())) {
            out.body().push_back(Create);
            appendBytes(out.body(), view(object.sql));
        }
    }
    out.body().push_back(End);
}

// Runs one CREATE statement the delta brings: exactly one statement, of the expected kind, on a
// connection whose authorizer refuses ATTACH, so a delta can only shape this database.
void executeCreate(Database& db, const QByteArray& sql, std::initializer_list<const char*> kinds)
{
    // simplified() folds runs of white space, so "create   table x" passes as CREATE TABLE. This
    // form serves the test of the kind; the statement that runs is sql as it came.
    const QByteArray head = sql.trimmed().toUpper().simplified();
    bool known = false;
    for (const char* kind : kinds)
        known = known || head.startsWith(QByteArray("CREATE ") + kind);
    if (!known)
        throw Damaged("a schema statement is not a CREATE of its kind");
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &st, &tail) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        sqlite3_finalize(st);
        throw DatabaseError(why);
    }
    // tail points behind the first statement, so anything but white space there is a second one.
    // This is known before the step, and in that case nothing runs. st is null when the text holds
    // no statement.
    const bool single = st && QByteArray(tail).trimmed().isEmpty();
    const int rc = single ? sqlite3_step(st) : SQLITE_DONE;
    sqlite3_finalize(st);
    if (!single)
        throw Damaged("a schema statement is not one statement");
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db.handle())));
}

int refuseAttach(void*, int action, const char*, const char*, const char*, const char*)
{
    // SQLite asks this while it prepares a statement, so SQLITE_DENY makes the prepare fail before
    // anything has run.
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// The type bytes and the length of their values must stay those of skipValue, or the check and the
// apply would part ways in the stream.
void bindValue(DeltaReader& in, sqlite3_stmt* st, int index)
{
    switch (in.byte()) {
    case 0:
        sqlite3_bind_null(st, index);
        return;
    case 1: {
        const std::uint64_t z = in.varint();
        sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>((z >> 1) ^ (0 - (z & 1))));
        return;
    }
    case 2: {
        std::uint64_t bits = 0;
        // The double's 64 bits come with the top byte first whatever the machine's byte order, and
        // are then copied into the double unchanged.
        for (int k = 0; k < 8; ++k)
            bits = (bits << 8) | in.byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        sqlite3_bind_double(st, index, d);
        return;
    }
    case 3: {
        const QByteArray text = in.bytes();
        // SQLITE_TRANSIENT makes SQLite copy the text; the array is gone at the end of this case,
        // before the statement runs.
        sqlite3_bind_text64(st, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    case 4: {
        const QByteArray blob = in.bytes();
        sqlite3_bind_blob64(st, index, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        throw Damaged("a value has an unknown type");
    }
}

void readDigests(DeltaReader& in, DeltaSummary& summary)
{
    summary.baseDigest = QByteArray(32, Qt::Uninitialized);
    summary.targetDigest = QByteArray(32, Qt::Uninitialized);
    in.read(summary.baseDigest.data(), 32);
    in.read(summary.targetDigest.data(), 32);
}

// Has to consume exactly the bytes that bindValue would, since checkDelta uses it to get past rows
// without a database.
void skipValue(DeltaReader& in)
{
    switch (in.byte()) {
    case 0:
        return;
    case 1:
        in.varint();
        return;
    case 2: {
        char bits[8];
        in.read(bits, sizeof bits);
        return;
    }
    case 3:
    case 4:
        in.bytes();
        return;
    default:
        throw Damaged("a value has an unknown type");
    }
}

// The head of a table record.
struct TableHead {
    QByteArray name;
    bool madeAnew = false;
    QByteArray createSql;
    QList<QByteArray> columns;
    // How many of columns, counted from the front, are content; the ones after them are the
    // per-user columns.
    std::uint64_t contentColumns = 0;
};

TableHead readTableHead(DeltaReader& in)
{
    TableHead head;
    head.name = in.bytes();
    const unsigned char flags = in.byte();
    // An unknown flag may mean fields this code does not know, after which the rest of the record
    // would be read at the wrong place.
    if (flags & ~MadeAnew)
        throw Damaged("a table has unknown flags");
    head.madeAnew = flags & MadeAnew;
    if (head.madeAnew)
        head.createSql = in.bytes();
    const std::uint64_t columnCount = in.count();
    if (columnCount == 0 || columnCount > 32767)
        throw Damaged("a table has no columns or too many");
    for (std::uint64_t c = 0; c < columnCount; ++c)
        head.columns.append(in.bytes());
    head.contentColumns = in.count();
    if (head.contentColumns > columnCount)
        throw Damaged("a table has more content columns than columns");
    return head;
}

// Row keys with a count, in one flat table probed linearly: a search of a whole table asks it once for
// every row, so a lookup costs one cache line.
class KeyCounts {
public:
    struct Slot {
        RowKey key;
        std::uint64_t count = 0;
        // Kept apart from count because a count can fall to 0 while the slot stays occupied. If
        // such a slot counted as free, a probe would stop there and miss keys placed behind it.
        bool used = false;
    };

    // Tells whether keys were added, not whether counts remain; for the latter ask allZero.
    bool empty() const { return m_size == 0; }
    void add(const RowKey& key, std::uint64_t count)
    {
        // At most half the slots are filled, so a probe meets a free one and ends. The first key
        // makes 64 slots; the 33rd makes 128, since 2 * 33 is more than 64.
        if (2 * (m_size + 1) > m_slots.size())
            grow();
        Slot& slot = probe(m_slots, key);
        if (!slot.used) {
            slot = {key, 0, true};
            ++m_size;
        }
        slot.count += count;
    }
    // The pointer holds until the next add, which may move the slots.
    Slot* find(const RowKey& key)
    {
        if (m_slots.empty())
            return nullptr;
        Slot& slot = probe(m_slots, key);
        return slot.used ? &slot : nullptr;
    }
    const Slot* find(const RowKey& key) const { return const_cast<KeyCounts*>(this)->find(key); }
    bool allZero() const
    {
        return std::all_of(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return slot.count == 0; });
    }

private:
    static Slot& probe(std::vector<Slot>& slots, const RowKey& key)
    {
        // The mask replaces a modulo and needs a size that is a power of two, which grow keeps by
        // starting at 64 and doubling. The vector must not be empty here.
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(key.low ^ (key.high >> 7)) & mask;; i = (i + 1) & mask) {
            if (!slots[i].used || slots[i].key == key)
                return slots[i];
        }
    }
    void grow()
    {
        std::vector<Slot> bigger(std::max<size_t>(64, 2 * m_slots.size()));
        for (const Slot& slot : m_slots) {
            // The keys are placed afresh because a key's starting slot depends on the size of the
            // table.
            if (slot.used)
                probe(bigger, slot.key) = slot;
        }
        m_slots.swap(bigger);
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

// The base's tables as the delta gives them, in canonical order.
QList<TableDigest> readBaseTables(DeltaReader& in)
{
    QList<TableDigest> tables;
    const std::uint64_t count = in.count();
    for (std::uint64_t t = 0; t < count; ++t) {
        TableDigest table;
        table.name = in.bytes();
        const std::uint64_t columns = in.count();
        if (columns > 32767)
            throw Damaged("a table has too many columns");
        for (std::uint64_t c = 0; c < columns; ++c)
            table.content.append(in.bytes());
        // count() allows at most 2^40, so the cast to qint64 cannot overflow.
        table.rows = qint64(in.count());
        QByteArray sum(RowSum::kBytes, Qt::Uninitialized);
        in.read(sum.data(), size_t(sum.size()));
        table.sum.fromBytes(sum);
        tables.append(table);
    }
    return tables;
}

// A first pass over the whole delta, so a damaged stream (its checksum is checked as it ends) is
// refused before the copy is opened for writing. Gives the base's tables, checked against its digest.
QList<TableDigest> checkDelta(const QString& deltaPath)
{
    DeltaReader in(deltaPath);
    DeltaSummary summary;
    readDigests(in, summary);
    const QList<TableDigest> base = readBaseTables(in);
    // The apply computes the result's digest from these sums, so they must first be shown to
    // belong to the base's digest.
    if (digestOfTables(base) != summary.baseDigest)
        throw Damaged("the base's tables do not make its digest");
    QSet<QByteArray> seen;
    for (;;) {
        switch (in.byte()) {
        case Drop:
            in.bytes();
            in.bytes();
            break;
        case Table: {
            const TableHead head = readTableHead(in);
            // Lower case, as in applyDelta's map, so two spellings of one name count as the same
            // table.
            const QByteArray name = head.name.toLower();
            if (seen.contains(name))
                throw Damaged("a table comes twice");
            seen.insert(name);
            const std::uint64_t entries = in.count();
            if (entries > 0 && head.madeAnew)
                throw Damaged("a table made anew has rows to remove");
            // An entry is a key, the number of rows that go and that many rowids. The fields must
            // be walked just as applyTable reads them.
            for (std::uint64_t r = 0; r < entries; ++r) {
                in.key();
                const std::uint64_t rows = in.count();
                for (std::uint64_t k = 0; k < rows; ++k)
                    in.varint();
            }
            const std::uint64_t added = in.count();
            for (std::uint64_t r = 0; r < added; ++r) {
                in.varint();
                for (qsizetype c = 0; c < head.columns.size(); ++c)
                    skipValue(in);
            }
            break;
        }
        case Create:
            in.bytes();
            break;
        case End:
            // atEnd also makes zstd read and check the frame's checksum, so base is returned for a
            // stream that arrived whole.
            if (!in.atEnd())
                throw Damaged("bytes follow the end of the delta");
            return base;
        default:
            throw Damaged("a record has an unknown tag");
        }
    }
}

// One table record applied. The rows that go are looked up at the rowids the base gave them and taken
// when their key is the entry's; what is not found there is searched for in the whole table (a copy
// whose rowids moved, e.g. by a vacuum). Each row that goes is subtracted from the table's sum as it is
// stored, each row that comes added as the engine stored it, so the sum is the result's.
void applyTable(DeltaReader& in, Database& db, const TableHead& head, TableDigest& table, bool baseVouched,
                DeltaSummary& summary)
{
    const QList<QByteArray> content = head.columns.mid(0, qsizetype(head.contentColumns));
    const int columns = int(content.size());
    const QByteArray name = quotedName(head.name);
    // Builds the same bytes from a row as keyedRows did, so rowKey gives comparable keys. first is
    // where the content values start: 0 in a select without the rowid, 1 in one with it.
    const auto rowOf = [&](sqlite3_stmt* st, int first, std::string& row) {
        row.clear();
        for (int c = first; c < first + columns; ++c)
            appendValue(row, st, c);
    };

    std::string row;
    // How many rows of each key still have to go. The hints take from it first, and what they
    // leave is searched for in the whole table. If a key wants two rows, at 10 and 14, and the
    // second has moved to 9, the hint for 10 leaves a count of 1, and the scan then finds the row
    // at 9.
    KeyCounts leftover;
    const std::uint64_t removedEntries = in.count();
    if (removedEntries > 0) {
        // The hints in rowid order, so the table's pages, and the pages of indexes whose keys follow
        // the rowids, are walked once from start to end rather than at random.
        struct Hint {
            qint64 rowid;
            std::uint32_t entry;
        };
        std::vector<RowKey> keys;
        std::vector<Hint> hints;
        for (std::uint64_t r = 0; r < removedEntries; ++r) {
            keys.push_back(in.key());
            const std::uint64_t rows = in.count();
            for (std::uint64_t k = 0; k < rows; ++k)
                hints.push_back({unzigzag(in.varint()), std::uint32_t(r)});
            leftover.add(keys.back(), rows);
        }
        std::sort(hints.begin(), hints.end(), [](const Hint& a, const Hint& b) { return a.rowid < b.rowid; });
        RawQuery select(db, selectStatement(head.name, content) + " WHERE rowid = ?1");
        RawQuery remove(db, "DELETE FROM " + name + " WHERE rowid = ?1");
        qint64 found = 0;
        for (const Hint& hint : hints) {
            sqlite3_bind_int64(select.get(), 1, hint.rowid);
            const bool there = select.next();
            // The values are copied into row before the reset, which ends the statement's hold on
            // them.
            if (there)
                rowOf(select.get(), 0, row);
            sqlite3_reset(select.get());
            // A rowid that is gone or now holds another row is passed over; the entry's count
            // stays, so the scan below looks for the row.
            if (!there || rowKey(row) != keys[hint.entry])
                continue;
            KeyCounts::Slot* slot = leftover.find(keys[hint.entry]);
            if (slot->count == 0)
                continue; // the same rowid given twice
            --slot->count;
            sqlite3_bind_int64(remove.get(), 1, hint.rowid);
            remove.run();
            table.sum.subtract(row);
            ++found;
        }
        table.rows -= found;
        summary.removedRows += found;
        // The slots are still there with counts of 0, so the object is replaced to make empty()
        // true and spare the scan.
        if (leftover.allZero())
            leftover = {};
    }
    if (!leftover.empty()) {
        // The rowids are gathered first and deleted after the block has closed the scan, so the
        // select does not run over a table that is changing under it.
        std::vector<sqlite3_int64> gone;
        {
            RawQuery scan(db, selectStatement(head.name, content, true));
            while (scan.next()) {
                rowOf(scan.get(), 1, row);
                KeyCounts::Slot* slot = leftover.find(rowKey(row));
                if (slot && slot->count > 0) {
                    --slot->count;
                    gone.push_back(sqlite3_column_int64(scan.get(), 0));
                    table.sum.subtract(row);
                }
            }
        }
        // With a vouched base nobody has compared its digest, so missing rows mean that this is
        // another database. With BaseCheck::Read the digest has already matched, so the fault lies
        // in the delta.
        if (!leftover.allZero()) {
            if (baseVouched)
                throw BaseDiffers();
            throw Damaged("the delta removes rows the database does not hold");
        }
        RawQuery remove(db, "DELETE FROM " + name + " WHERE rowid = ?1");
        for (const sqlite3_int64 rowid : gone) {
            sqlite3_bind_int64(remove.get(), 1, rowid);
            remove.run();
        }
        table.rows -= qint64(gone.size());
        summary.removedRows += qint64(gone.size());
    }

    // The additions come after the removals, so a new row can take a rowid that a removed one has
    // just freed.
    const std::uint64_t addedRows = in.count();
    if (addedRows > 0) {
        // The row takes the rowid the new edition gives it where that is free, so the next edition's
        // delta finds it there; else the engine picks one. (Where the rowid is an INTEGER PRIMARY KEY
        // column, the column's value wins.)
        QByteArray sql = "INSERT INTO " + name + " (rowid, ";
        QByteArray values = ") VALUES (CASE WHEN EXISTS (SELECT 1 FROM " + name + " WHERE rowid = ?1) THEN NULL ELSE ?1 END, ";
        for (qsizetype c = 0; c < head.columns.size(); ++c) {
            sql += (c ? ", " : "") + quotedName(head.columns[c]);
            // Parameter 1 is the rowid, so column c is bound at c + 2: columns a and b give VALUES
            // (CASE ... END, ?2, ?3).
            values += (c ? ", ?" : "?") + QByteArray::number(c + 2);
        }
        QByteArray returning = " RETURNING ";
        for (int c = 0; c < columns; ++c)
            returning += (c ? ", " : "") + quotedName(content[c]);
        // RETURNING needs at least one expression; without content columns it gives a NULL that
        // rowOf does not read.
        if (columns == 0)
            returning += "NULL";
        RawQuery insert(db, sql + values + ")" + returning);
        for (std::uint64_t r = 0; r < addedRows; ++r) {
            sqlite3_bind_int64(insert.get(), 1, unzigzag(in.varint()));
            for (int c = 0; c < int(head.columns.size()); ++c)
                bindValue(in, insert.get(), c + 2);
            if (!insert.next())
                throw DatabaseError(QStringLiteral("a row was not inserted"));
            // RETURNING lists just the content columns, so they start at 0 here and the per-user
            // values stay out of the sum.
            rowOf(insert.get(), 0, row);
            table.sum.add(row);
            insert.run();
        }
        table.rows += qint64(addedRows);
        summary.addedRows += qint64(addedRows);
    }
}


// Puts the file's written pages on the disk; a failure is this machine's.
void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // errno is saved at once because close can change it.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw FileFault(EditionProblem::CannotWrite, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

Problem<EditionProblem> problemOf(EditionProblem kind, const QString& detail)
{
    return {kind, detail};
}

// Runs work, turning what it throws into the result's problem.
template <class Work>
DeltaResult guarded(DeltaResult result, Work&& work)
{
    // work fills result through a reference, so a summary counted before an exception is kept
    // beside the problem. Other exceptions, such as std::bad_alloc, go on to the caller.
    try {
        work(result);
    } catch (const BaseDiffers&) {
        result.problem = problemOf(EditionProblem::BaseMismatch, {});
    } catch (const Damaged& e) {
        result.problem = problemOf(EditionProblem::DeltaDamaged, QString::fromUtf8(e.what()));
    } catch (const FileFault& e) {
        result.problem = problemOf(e.kind, QString::fromLocal8Bit(e.what()));
    } catch (const DatabaseError& e) {
        result.problem = problemOf(EditionProblem::DatabaseFailed, e.message());
    }
    return result;
}

} // namespace

DeltaResult writeDelta(const QString& oldPath, const QString& newPath, const QString& outPath)
{
    return guarded({}, [&](DeltaResult& result) {
        // One after the other: each digest spreads over the processors itself, and two at once would
        // hold two editions' largest tables.
        const DigestParts base = contentDigestParts(oldPath);
        // The base's tables are wanted as well as its digest because they go into the delta; for
        // the new edition the digest is enough.
        result.summary.baseDigest = base.digest;
        result.summary.targetDigest = contentDigest(newPath);
        Database oldDb(oldPath, Database::Access::ReadOnly);
        Database newDb(newPath, Database::Access::ReadOnly);
        DeltaWriter out(outPath);
        writeBody(out, oldDb, newDb, result.summary, base.tables);
        out.commit();
    });
}

DeltaResult readDeltaDigests(const QString& deltaPath)
{
    // Reads the magic and the first 64 bytes of the body. Success says nothing about the rest,
    // whose checksum stands at the end.
    return guarded({}, [&](DeltaResult& result) {
        DeltaReader in(deltaPath);
        readDigests(in, result.summary);
    });
}

DeltaResult applyDelta(const QString& databasePath, const QString& deltaPath)
{
    return applyDelta(databasePath, deltaPath, BaseCheck::Read);
}

// Changes the file at databasePath in place and without a journal, so after a problem a rollback
// cannot be relied on to restore it. The caller passes a copy and discards it when the result
// holds a problem.
DeltaResult applyDelta(const QString& databasePath, const QString& deltaPath, BaseCheck check)
{
    return guarded({}, [&](DeltaResult& result) {
        DeltaSummary& summary = result.summary;
        const QList<TableDigest> base = checkDelta(deltaPath);
        // A DeltaReader moves forward only, so the second pass opens the delta again and steps
        // over the digests and base tables to reach the first record.
        DeltaReader in(deltaPath);
        readDigests(in, summary);
        readBaseTables(in);
        // This reads the whole database. With BaseCheck::Vouched it is skipped, and a wrong base
        // shows itself by rows that are missing or by the digest at the end.
        if (check == BaseCheck::Read && contentDigest(databasePath) != summary.baseDigest) {
            result.problem = problemOf(EditionProblem::BaseMismatch, {});
            return;
        }
        // The result's tables: the base's, changed as the records go.
        QHash<QByteArray, TableDigest> tables;
        for (const TableDigest& table : base)
            tables.insert(table.name.toLower(), table);

        Database db(databasePath);
        // The copy is thrown away unless the whole apply succeeds, so its writes need neither a journal
        // nor syncs on the way (the file is synced once at the end); the cache holds the indexes the
        // removals and additions walk.
        const qint64 cacheKiB = std::clamp(QFileInfo(databasePath).size() / 4096, kMinCacheKiB, kMaxCacheKiB);
        // A negative cache_size is in KiB, and bytes / 4096 is a quarter of the file in KiB: 1 GiB
        // gives 262144, which is 256 MiB, while 100 MiB gives 25600 and is raised to 65536. The
        // journal mode must be set before the transaction, since SQLite does not change it inside
        // one.
        executeRaw(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -" + QByteArray::number(cacheKiB));
        sqlite3_set_authorizer(db.handle(), refuseAttach, nullptr);
        // A trigger would change rows the records do not name, which the tables' sums would not see:
        // with one, the result is read whole instead.
        bool readResult = false;
        {
            RawQuery triggers(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'");
            readResult = triggers.next() && sqlite3_column_int64(triggers.get(), 0) > 0;
        }
        Transaction transaction(db);
        for (bool done = false; !done;) {
            switch (in.byte()) {
            case Drop: {
                const QByteArray type = in.bytes();
                const QByteArray name = in.bytes();
                // type goes into the SQL as it stands, so it has to be one of these four words;
                // the name is quoted.
                if (type != "table" && type != "index" && type != "view" && type != "trigger")
                    throw Damaged("a dropped object has an unknown type");
                executeRaw(db, "DROP " + type.toUpper() + " IF EXISTS " + quotedName(name));
                // A table left in the map would still count in the result's digest.
                if (type == "table")
                    tables.remove(name.toLower());
                ++summary.objectsDropped;
                break;
            }
            case Table: {
                const TableHead head = readTableHead(in);
                const QByteArray key = head.name.toLower();
                // A table made anew starts with no rows and an empty sum. For another one the
                // content columns must be those of the base, because the sum it carries was taken
                // over just those.
                if (head.madeAnew) {
                    executeRaw(db, "DROP TABLE IF EXISTS " + quotedName(head.name));
                    executeCreate(db, head.createSql, {"TABLE"});
                    tables.insert(key, {head.name, head.columns.mid(0, qsizetype(head.contentColumns)), 0, {}});
                    ++summary.tablesMadeAnew;
                } else if (!tables.contains(key)
                           || tables[key].content != head.columns.mid(0, qsizetype(head.contentColumns))) {
                    throw Damaged("a table's changes name columns its base does not have");
                }
                applyTable(in, db, head, tables[key], check == BaseCheck::Vouched, summary);
                break;
            }
            case Create: {
                const QByteArray sql = in.bytes();
                // TABLE is not among the kinds: a table comes with a table record, which also
                // enters it in the map.
                executeCreate(db, sql, {"INDEX", "UNIQUE INDEX", "VIEW", "TRIGGER"});
                break;
            }
            case End:
                done = true;
                break;
            default:
                throw Damaged("a record has an unknown tag");
            }
        }
        if (!in.atEnd())
            throw Damaged("bytes follow the end of the delta");
        if (!readResult) {
            // The hash map has no order of its own, and the digest depends on the order of the
            // tables, so they are sorted before they are hashed.
            QList<TableDigest> after = tables.values();
            std::sort(after.begin(), after.end(),
                      [](const TableDigest& a, const TableDigest& b) { return namesInOrder(a.name, b.name); });
            if (digestOfTables(after) != summary.targetDigest) {
                result.problem = problemOf(EditionProblem::ResultMismatch, {});
                return; // the copy is discarded
            }
        }
        transaction.commit();
        // Comes after the commit, because synchronous is OFF and SQLite itself does not sync the
        // pages it writes.
        syncFile(databasePath);
        // contentDigest opens the file by its path, so it has to wait for the commit to see the
        // new rows.
        if (readResult && contentDigest(databasePath) != summary.targetDigest)
            result.problem = problemOf(EditionProblem::ResultMismatch, {});
    });
}

} // namespace tl::edition
