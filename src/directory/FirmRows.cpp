#include "directory/FirmRows.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "core/Text.h"
#include "directory/FirmDirectory.h"

#include <algorithm>

#include <sqlite3.h>

namespace tl::firmlist {
namespace {

// readBoolean(), quicker on the "True" and "False" nearly every row holds.
bool readStoredBoolean(QByteArrayView v)
{
    const auto lower = [&](qsizetype i) { return static_cast<char>(v[i] | 0x20); };
    if (v.size() == 4 && lower(0) == 't' && lower(1) == 'r' && lower(2) == 'u' && lower(3) == 'e')
        return true;
    if (v.size() == 5 && lower(0) == 'f' && lower(1) == 'a' && lower(2) == 'l' && lower(3) == 's' && lower(4) == 'e')
        return false;
    return readBoolean(v);
}

} // namespace

Order orderOf(Database& data)
{
    const QString collation = data.declaredCollation(QStringLiteral("FIRM"), QStringLiteral("NAME")).toUpper();
    if (collation == QLatin1String("BINARY") || collation == QLatin1String("SYSTEM"))
        return Order::Bytes;
    if (collation == QLatin1String("NOCASE") || collation == QLatin1String("SYSTEMNOCASE"))
        return Order::LatinFolded;
    return Order::ByEngine;
}

void Raw::read(Statement& st, size_t rows)
{
    parallel::reserveHuge(ids, rows);
    parallel::reserveHuge(offsets, rows + 1);
    parallel::reserveHuge(flags, rows);
    parallel::reserveHuge(noteIds, rows);
    parallel::reserveHuge(names, rows * 24);
    // The columns straight from the engine: this loop runs once per firm at every start, so it
    // reads what Statement's readers read, without their calls and checks. Each column is taken
    // once as a value, whose readers skip the connection's lock that every column reader takes;
    // no other thread uses the connection meanwhile.
    sqlite3_stmt* h = st.handle();
    while (st.next()) {
        ids.push_back(static_cast<qint32>(sqlite3_value_int64(sqlite3_column_value(h, 0))));
        // The type first: reading the text may convert the value.
        quint8 f = 0;
        sqlite3_value* name = sqlite3_column_value(h, 1);
        if (sqlite3_value_type(name) == SQLITE_NULL) {
            f |= FirmDirectory::kNameNull;
        } else if (const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(name))) {
            names.append(text, sqlite3_value_bytes(name));
        }
        offsets.push_back(static_cast<quint32>(names.size()));
        sqlite3_value* htmlValue = sqlite3_column_value(h, 2);
        const auto* html = reinterpret_cast<const char*>(sqlite3_value_text(htmlValue));
        if (html && readStoredBoolean(QByteArrayView(html, sqlite3_value_bytes(htmlValue))))
            f |= FirmDirectory::kHtml;
        flags.push_back(f);
        sqlite3_value* note = sqlite3_column_value(h, 3);
        noteIds.push_back(sqlite3_value_type(note) == SQLITE_NULL ? kNoNote : sqlite3_value_int64(note));
    }
}

void Raw::append(Raw&& more)
{
    const quint32 base = static_cast<quint32>(names.size());
    ids.insert(ids.end(), more.ids.begin(), more.ids.end());
    flags.insert(flags.end(), more.flags.begin(), more.flags.end());
    noteIds.insert(noteIds.end(), more.noteIds.begin(), more.noteIds.end());
    for (size_t i = 1; i < more.offsets.size(); ++i)
        offsets.push_back(base + more.offsets[i]);
    names.append(more.names);
}

namespace {

const QString kFirmColumns = QStringLiteral("SELECT ID, NAME, HTML_BOOL, NOTE_ID FROM FIRM ");

// How many rowids lie in [from, to] (rowids may be negative), at most 2^24: room to reserve for the rows
// there. A sparse range only reserves address space that is never touched.
size_t roomFor(qint64 from, qint64 to)
{
    if (to < from)
        return 0;
    return static_cast<size_t>(std::min<quint64>(static_cast<quint64>(to) - static_cast<quint64>(from), quint64(1) << 24) + 1);
}

// FIRM rows with rowid in [from, to], in table order, with room reserved for rows more.
Raw readFirmRange(Database& data, qint64 from, qint64 to, size_t more = 0)
{
    auto st = data.prepare(kFirmColumns + QStringLiteral("WHERE rowid BETWEEN :FROM AND :TO ORDER BY rowid"));
    st.bind(":FROM", from).bind(":TO", to);
    Raw raw;
    raw.read(st, roomFor(from, to) + more);
    return raw;
}

} // namespace

// A large table is read in two halves at once, the second on a connection of its own; the halves are
// joined in rowid order, so the result is the same.
Raw readFirms(Database& data)
{
    const auto range = data.rowidRange(QStringLiteral("FIRM"));
    if (!range)
        return readFirmRange(data, 0, -1);
    // Plain variables, not a structured binding: a lambda below captures hi, which clang 14 refuses.
    const qint64 lo = range->first, hi = range->second;
    if (roomFor(lo, hi) < 200000)
        return readFirmRange(data, lo, hi);
    const qint64 mid = static_cast<qint64>(static_cast<quint64>(lo) + (static_cast<quint64>(hi) - static_cast<quint64>(lo)) / 2);
    auto second = parallel::start([path = data.path(), mid, hi] {
        // Read-write, as every connection to Data.dat is, so a journal that another copy of the
        // program left by being killed meanwhile is played back instead of failing this read.
        Database other(path);
        return readFirmRange(other, mid + 1, hi);
    });
    // The first half has room for the second, which is then copied in once.
    Raw raw = readFirmRange(data, lo, mid, roomFor(mid + 1, hi));
    raw.append(second.get());
    return raw;
}

Raw readFirmsByName(Database& data)
{
    auto st = data.prepare(kFirmColumns + QStringLiteral("ORDER BY NAME ASC"));
    Raw raw;
    raw.read(st);
    return raw;
}

Notes readNotes(const QString& path)
{
    Database data(path);
    Notes notes;
    if (const auto range = data.rowidRange(QStringLiteral("NOTE"))) {
        // Room for the rowid range, as for the firms.
        const auto rows = static_cast<size_t>(std::min<quint64>(static_cast<quint64>(range->second) - static_cast<quint64>(range->first) + 1,
                                                                quint64(1) << 24));
        parallel::reserveHuge(notes.ids, rows);
        parallel::reserveHuge(notes.offsets, rows + 1);
        parallel::reserveHuge(notes.nulls, rows);
        parallel::reserveHuge(notes.texts, rows * 32);
    }
    auto st = data.prepare(QStringLiteral("SELECT ID, NAME FROM NOTE WHERE ID IS NOT NULL ORDER BY ID, rowid"));
    // As Raw::read: each column once as a value.
    sqlite3_stmt* h = st.handle();
    while (st.next()) {
        notes.ids.push_back(sqlite3_value_int64(sqlite3_column_value(h, 0)));
        sqlite3_value* text = sqlite3_column_value(h, 1);
        const bool null = sqlite3_value_type(text) == SQLITE_NULL;
        if (!null) {
            if (const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(text)))
                notes.texts.append(bytes, sqlite3_value_bytes(text));
        }
        notes.offsets.push_back(static_cast<quint32>(notes.texts.size()));
        notes.nulls.push_back(null ? 1 : 0);
    }
    // The texts and offsets stay with the directory: give back the room the guess left over.
    notes.texts.squeeze();
    notes.offsets.shrink_to_fit();
    notes.nulls.shrink_to_fit();
    return notes;
}

} // namespace tl::firmlist
