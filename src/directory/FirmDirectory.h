// Every firm of the directory in list order (FIRM.NAME ascending), held compactly in memory, with the
// name search over firm names and notes.
//
// The list and the search return exactly the rows, in exactly the order, of the statements
// allFirmsStatement() and nameSearchStatement() below. Run as written those statements cost seconds at a
// million firms (the LEFT JOIN and the OR defeat the planner), so the rows are read once and searched here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

namespace tl {

class Database;

class FirmDirectory {
public:
    static constexpr int kNameLength = 100; // FIRM.NAME is text (100)

    // The statement of the full list and that of the name search (P bound as :P, "%" + text + "%").
    static QString allFirmsStatement();
    static QString nameSearchStatement();

    // Reads FIRM and NOTE. Throws DatabaseError.
    static std::shared_ptr<const FirmDirectory> load(Database& data);

    int size() const { return static_cast<int>(m_ids.size()); }
    qint32 id(int row) const { return m_ids[row]; }
    // The name as the program reads it: at most kNameLength characters.
    QString name(int row) const;
    // The stored bytes, uncut (what LIKE sees).
    QByteArrayView nameBytes(int row) const;
    bool hasPage(int row) const { return m_flags[row] & kHtml; }

    // Rows (indices into this list, in list order) whose name or note contains text under the byte-wise
    // LIKE; the text is used as given, with '%' and '_' active. A firm whose NOTE_ID names several NOTE
    // rows appears once per such row, as the join returns it.
    std::vector<quint32> nameSearch(const QString& text) const;

    // Per-row flags as stored in memory.
    enum RowFlag : quint8 { kHtml = 1, kNameNull = 2 };

private:
    struct NoteRun {
        qint32 first = -1; // index into m_noteOffsets; -1 when the firm has no note row
        qint32 count = 0;
    };

    std::vector<qint32> m_ids;
    std::vector<quint32> m_nameOffsets; // size()+1 offsets into m_names
    std::vector<quint8> m_flags;
    std::vector<NoteRun> m_notes;       // per row
    QByteArray m_names;

    // NOTE rows ordered by (ID, rowid), the order in which the join meets them.
    std::vector<quint32> m_noteOffsets; // one more than there are notes
    std::vector<quint8> m_noteNull;
    QByteArray m_noteTexts;
};

} // namespace tl
