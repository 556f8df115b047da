// Every firm of the directory in list order (FIRM.NAME ascending), held compactly in memory, with the
// name search over firm names and notes.
//
// The list and the search return exactly the rows, in exactly the order, of the statements
// allFirmsStatement() and nameSearchStatement() below. Run as written those statements cost seconds at a
// million firms (the LEFT JOIN and the OR defeat the planner), so the rows are read once and searched here.
#pragma once

#include "directory/FirmListColumn.h"
#include "directory/FirmListSnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace tl {

class Database;

class FirmDirectory {
public:
    static constexpr int kNameLength = 100; // FIRM.NAME is text (100)

    FirmDirectory() = default;
    ~FirmDirectory();
    FirmDirectory(const FirmDirectory&) = delete;
    FirmDirectory& operator=(const FirmDirectory&) = delete;

    // The statement of the full list and that of the name search (P bound as :P, "%" + text + "%").
    static QString allFirmsStatement();
    static QString nameSearchStatement();

    // Reads FIRM and NOTE. Throws DatabaseError.
    static std::shared_ptr<const FirmDirectory> load(Database& data);
    // As load(data), taking the list order from orderFile, which an earlier load wrote, when that order
    // proves to sort the rows read now (each row once, every name after the one before it, equal names
    // in table order); otherwise the rows are sorted and the file is written anew on a thread of its
    // own, which the directory waits for when it is destroyed. The list is the same either way.
    static std::shared_ptr<const FirmDirectory> load(Database& data, const QString& orderFile);
    // As load(data, orderFile), and first, the directory kept in snapshotFile by an earlier load, mapped
    // rather than read, when its key still matches the firm and note rows of data (FirmListKey.h): such a
    // start reads no rows. Otherwise the rows are read as above, under one read of the file with the key,
    // and the snapshot is written anew on a thread of its own that yields to every other thread; the
    // directory waits for it when it is destroyed. The list is the same either way.
    static std::shared_ptr<const FirmDirectory> load(Database& data, const QString& orderFile, const QString& snapshotFile);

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

    // The list rows of the firms with the given ids, each once, ordered as a statement that meets the
    // firms in the order of ids and sorts them by name: by name as the list is, and among equal names
    // the firm met first before the others. Ids the directory lacks are left out. Empty when the
    // directory cannot stand for that statement: FIRM.ID is not the table's ascending key, or the names
    // are ordered by a collation of the engine's.
    std::optional<std::vector<quint32>> rowsByNameInMeetOrder(const std::vector<qint32>& ids) const;
    // True when rowsByNameInMeetOrder() answers.
    bool mapsFirmIds() const { return m_idsAscending; }
    // The list row of the firm with this id; empty when the directory lacks it or !mapsFirmIds().
    std::optional<quint32> rowOfId(qint32 id) const;
    // List rows in the order a statement meets their firms, repeats included, turned into the rows that
    // statement returns when it drops the repeats and sorts by name (see rowsByNameInMeetOrder()).
    std::vector<quint32> rowsByNameFromMeetOrder(const std::vector<quint32>& metRows) const;

    // Per-row flags as stored in memory.
    enum RowFlag : quint8 { kHtml = 1, kNameNull = 2 };

    // How long each step of load() took, in milliseconds, for benchmarks of start-up.
    struct LoadTimings {
        double readFirms = 0; // FIRM rows read (the notes are read meanwhile on a thread of their own)
        double sort = 0;      // the rows put in list order
        double waitNotes = 0; // waiting for the notes' read after the sort
        double rebuild = 0;   // ids, flags, names and note links laid out in list order
        double idIndex = 0;   // the list row of each id
        double trim = 0;      // freed heap handed back
        double checkOrder = 0;        // a stored order checked against the rows
        bool storedOrderUsed = false; // the list order came from the order file
        double key = 0;               // the key of the rows worked out from the file's pages
        double snapshot = 0;          // the snapshot mapped and checked
        bool snapshotUsed = false;    // the directory came from the snapshot: no rows were read
    };
    const LoadTimings& loadTimings() const { return m_timings; }

private:
    static std::shared_ptr<FirmDirectory> loadRows(Database& data, const QString& orderFile = {},
                                                   const QString& snapshotFile = {});
    // The directory in the snapshot's sections, when they hold one: counts that agree, offsets that
    // ascend within their texts, links within their tables. Null otherwise.
    static std::shared_ptr<FirmDirectory> fromSnapshot(firmlist::SnapshotContent&& content);
    // The directory's columns as a snapshot's sections, pointing into this directory.
    firmlist::SnapshotContent snapshotContent() const;
    // True when the rows, laid out in list order from the table rows tableRows, are in the list's order.
    bool inListOrder(const std::vector<quint32>& tableRows) const;

    enum NoteFlag : quint8 { kNoteNull = 1, kNoteContinues = 2 };

    // The columns are the load's own memory, or a mapped snapshot's, which m_names and m_noteTexts
    // then only point into (QByteArray::fromRawData).
    std::shared_ptr<const void> m_mapping; // the snapshot mapped, or null
    firmlist::Column<qint32> m_ids;
    firmlist::Column<quint32> m_nameOffsets; // size()+1 offsets into m_names
    firmlist::Column<quint8> m_flags;
    // Per row: the index of the firm's first note row, or -1 when it has none. The notes of one NOTE_ID
    // follow it, each marked kNoteContinues.
    firmlist::Column<qint32> m_notes;
    QByteArray m_names;

    // NOTE rows ordered by (ID, rowid), the order in which the join meets them.
    firmlist::Column<quint32> m_noteOffsets; // one more than there are notes
    firmlist::Column<quint8> m_noteFlags;    // NoteFlag per note
    QByteArray m_noteTexts;

    // The list row of each FIRM row in table order, when the ids ascend in that order (an INTEGER
    // PRIMARY KEY does); m_tableIds holds those ids unless they run without a gap from m_firstId.
    bool m_idsAscending = false;
    bool m_folded = false; // names ordered with Latin letters folded
    qint32 m_firstId = 0;
    firmlist::Column<quint32> m_rowOfTable;
    firmlist::Column<qint32> m_tableIds;

    LoadTimings m_timings;
    // Declared last, so they are destroyed first: the writes they wait for read the columns above.
    std::shared_future<void> m_orderSaved;    // the order file being written
    std::shared_future<void> m_snapshotSaved; // the snapshot being written
    std::shared_ptr<firmlist::WriterPriority> m_snapshotPriority; // its thread's priority

    // Rows a and b by their names in the list's order: NULL first, then the (Latin-folded where the list
    // folds) bytes, a name before its continuations. Below, at or above zero.
    int compareNames(quint32 a, quint32 b) const;
    bool sameName(quint32 a, quint32 b) const;
};

} // namespace tl
