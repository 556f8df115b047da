#include "directory/FirmDirectory.h"

#include "core/Database.h"
#include "core/Like.h"
#include "core/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace tl {
namespace {

enum class Order { Bytes, LatinFolded, ByEngine };

// ORDER BY NAME follows the collating sequence declared for the column.
Order orderOf(Database& data)
{
    const QString collation = data.declaredCollation(QStringLiteral("FIRM"), QStringLiteral("NAME")).toUpper();
    if (collation == QLatin1String("BINARY") || collation == QLatin1String("SYSTEM"))
        return Order::Bytes;
    if (collation == QLatin1String("NOCASE") || collation == QLatin1String("SYSTEMNOCASE"))
        return Order::LatinFolded;
    return Order::ByEngine;
}

inline unsigned char foldLatin(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

struct Raw {
    std::vector<qint32> ids;
    std::vector<quint32> offsets{0};
    std::vector<quint8> flags;
    std::vector<qint64> noteIds; // INT64_MIN: NULL
    QByteArray names;
};

constexpr qint64 kNoNote = std::numeric_limits<qint64>::min();

} // namespace

QString FirmDirectory::allFirmsStatement()
{
    return QStringLiteral("SELECT ID,NAME, HTML_BOOL\nFROM FIRM\nORDER BY NAME ASC");
}

QString FirmDirectory::nameSearchStatement()
{
    return QStringLiteral("SELECT FIRM.ID, FIRM.NAME, FIRM.HTML_BOOL From FIRM LEFT OUTER JOIN NOTE ON "
                          "(FIRM.NOTE_ID=NOTE.id) Where FIRM.name like :P Or NOTE.Name Like :P Order by FIRM.name asc");
}

std::shared_ptr<const FirmDirectory> FirmDirectory::load(Database& data)
{
    const Order order = orderOf(data);
    Raw raw;
    {
        // Without an ORDER BY NAME the rows come in table order, which is also how the engine breaks ties
        // between equal names, so a stable sort here gives the engine's order.
        auto st = data.prepare(order == Order::ByEngine
                                   ? QStringLiteral("SELECT ID, NAME, HTML_BOOL, NOTE_ID FROM FIRM ORDER BY NAME ASC")
                                   : QStringLiteral("SELECT ID, NAME, HTML_BOOL, NOTE_ID FROM FIRM ORDER BY rowid"));
        while (st.next()) {
            raw.ids.push_back(static_cast<qint32>(st.integer(0)));
            const QByteArrayView name = st.bytes(1);
            raw.names.append(name.data(), name.size());
            raw.offsets.push_back(static_cast<quint32>(raw.names.size()));
            quint8 f = 0;
            if (st.boolean(2))
                f |= kHtml;
            if (st.isNull(1))
                f |= kNameNull;
            raw.flags.push_back(f);
            raw.noteIds.push_back(st.isNull(3) ? kNoNote : st.integer(3));
        }
    }
    const size_t n = raw.ids.size();

    std::vector<quint32> perm(n);
    std::iota(perm.begin(), perm.end(), 0u);
    if (order != Order::ByEngine) {
        // Sort on an 8-byte prefix first; whole names are compared only when prefixes tie.
        const bool folded = order == Order::LatinFolded;
        std::vector<quint64> prefix(n);
        for (size_t i = 0; i < n; ++i) {
            quint64 key = 0;
            const quint32 b = raw.offsets[i], len = raw.offsets[i + 1] - b;
            for (quint32 k = 0; k < 8; ++k) {
                unsigned char c = k < len ? static_cast<unsigned char>(raw.names[b + k]) : 0;
                key = (key << 8) | (folded ? foldLatin(c) : c);
            }
            prefix[i] = key;
        }
        auto less = [&](quint32 x, quint32 y) {
            // NULL names sort before every text, the empty one included.
            const bool nx = raw.flags[x] & kNameNull, ny = raw.flags[y] & kNameNull;
            if (nx != ny)
                return nx;
            if (prefix[x] != prefix[y])
                return prefix[x] < prefix[y];
            const char* a = raw.names.constData() + raw.offsets[x];
            const char* b = raw.names.constData() + raw.offsets[y];
            const quint32 la = raw.offsets[x + 1] - raw.offsets[x], lb = raw.offsets[y + 1] - raw.offsets[y];
            const quint32 m = std::min(la, lb);
            int c = 0;
            if (folded) {
                for (quint32 k = 0; k < m && c == 0; ++k)
                    c = int(foldLatin(static_cast<unsigned char>(a[k]))) - int(foldLatin(static_cast<unsigned char>(b[k])));
            } else {
                c = std::memcmp(a, b, m);
            }
            if (c != 0)
                return c < 0;
            if (la != lb)
                return la < lb;
            return x < y; // ties keep table order
        };
        std::sort(perm.begin(), perm.end(), less);
    }

    auto dir = std::make_shared<FirmDirectory>();
    dir->m_ids.resize(n);
    dir->m_flags.resize(n);
    dir->m_nameOffsets.resize(n + 1);
    dir->m_names.reserve(raw.names.size());
    dir->m_nameOffsets[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint32 src = perm[i];
        dir->m_ids[i] = raw.ids[src];
        dir->m_flags[i] = raw.flags[src];
        dir->m_names.append(raw.names.constData() + raw.offsets[src], raw.offsets[src + 1] - raw.offsets[src]);
        dir->m_nameOffsets[i + 1] = static_cast<quint32>(dir->m_names.size());
    }

    // Notes, in the order the join meets them for one NOTE_ID.
    std::vector<qint64> noteIds;
    dir->m_noteOffsets.push_back(0);
    {
        auto st = data.prepare(QStringLiteral("SELECT ID, NAME FROM NOTE WHERE ID IS NOT NULL ORDER BY ID, rowid"));
        while (st.next()) {
            noteIds.push_back(st.integer(0));
            const QByteArrayView text = st.bytes(1);
            dir->m_noteTexts.append(text.data(), text.size());
            dir->m_noteOffsets.push_back(static_cast<quint32>(dir->m_noteTexts.size()));
            dir->m_noteNull.push_back(st.isNull(1) ? 1 : 0);
        }
    }
    dir->m_notes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const qint64 noteId = raw.noteIds[perm[i]];
        if (noteId == kNoNote)
            continue;
        const auto range = std::equal_range(noteIds.begin(), noteIds.end(), noteId);
        if (range.first != range.second) {
            dir->m_notes[i].first = static_cast<qint32>(range.first - noteIds.begin());
            dir->m_notes[i].count = static_cast<qint32>(range.second - range.first);
        }
    }
    return dir;
}

QString FirmDirectory::name(int row) const
{
    return fromCp1251(nameBytes(row).first(std::min<qsizetype>(nameBytes(row).size(), kNameLength)));
}

QByteArrayView FirmDirectory::nameBytes(int row) const
{
    return QByteArrayView(m_names.constData() + m_nameOffsets[row], m_nameOffsets[row + 1] - m_nameOffsets[row]);
}

std::vector<quint32> FirmDirectory::nameSearch(const QString& text) const
{
    const LikePattern pattern(toCp1251(QStringLiteral("%") + text + QStringLiteral("%")));

    const size_t notes = m_noteNull.size();
    std::vector<quint8> noteMatches(notes);
    for (size_t k = 0; k < notes; ++k) {
        const QByteArrayView note(m_noteTexts.constData() + m_noteOffsets[k], m_noteOffsets[k + 1] - m_noteOffsets[k]);
        noteMatches[k] = !m_noteNull[k] && pattern.matches(note);
    }

    std::vector<quint32> rows;
    const int n = size();
    for (int row = 0; row < n; ++row) {
        const bool nameMatches = !(m_flags[row] & kNameNull) && pattern.matches(nameBytes(row));
        const NoteRun run = m_notes[row];
        if (run.count == 0) {
            if (nameMatches)
                rows.push_back(static_cast<quint32>(row));
            continue;
        }
        for (qint32 k = run.first; k < run.first + run.count; ++k) {
            if (nameMatches || noteMatches[k])
                rows.push_back(static_cast<quint32>(row));
        }
    }
    return rows;
}

} // namespace tl
