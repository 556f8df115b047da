// Producing a report: which of the eight operations a page runs, the firms of its source (the selected
// firm, a search result, a rubric's firms, a bookmark list), the records built from them with the
// progress reported per firm, and MasterDS, the report's dataset over the two record lists.
#pragma once

#include "directory/RubricList.h" // ListRow
#include "reports/ReportRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tl {

enum class ReportOperation {
    ShowReportFirm,
    ShowReportFirms,
    SaveFirm,
    SaveFirms,
    ShowReportActivityFirms,
    SaveActivityFirms,
    ShowReportFavoreFirms,
    SaveFavoreFirms,
};

// pageKind: 0 alphabetical list, 1 rubric tab, 2 bookmarks tab. exporting: ExportFileName is set.
ReportOperation reportOperation(int pageKind, bool exporting, bool firmFilterActive);
const char* operationName(ReportOperation operation);
// One firm only (the selected row of the alphabetical list without a search).
bool isOneFirmOperation(ReportOperation operation);
bool isExportOperation(ReportOperation operation);

struct ReportFirm {
    qint32 id = 0;
    QString name;
};
// The firms of a list's rows, in the rows' order.
std::vector<ReportFirm> reportFirmsOf(const std::vector<ListRow>& rows);

// The record lists of one report, in the order of the source. ReportNames[i] and ReportTexts[i] make
// record i (0-based here; MasterDS counts from 1).
struct ReportRecords {
    QStringList ReportNames;
    QStringList ReportTexts;
    int size() const { return static_cast<int>(ReportNames.size()); }
    void clear() { ReportNames.clear(); ReportTexts.clear(); }
};

// The progress text of the list variants: "Обработанно фирм: " + i + " из " + n.
QString reportProgressText(int done, int total);

// progress(i, n) is called once per firm, on the calling thread and with i counting from 1 in order:
// before the firm's record is built, or, on a long list whose chunks are each read in two parts, the
// second on a connection of its own by another thread (kParallelFirms firms or more, two processors
// or more), as the records of both parts are done.
using ReportProgress = std::function<void(int done, int total)>;
inline constexpr int kParallelFirms = 1000;
ReportRecords produceRecords(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                             const ReportProgress& progress = {});

// How many records a writer takes at a time: enough for the reads of a chunk to be worth two threads,
// few enough that a chunk's records, lines and pages stay near ten megabytes whatever the report's length.
inline constexpr int kChunkRecords = 4096;

// The records of a report a chunk at a time, in the report's order, so that a writer holds one chunk
// and not the whole list.
class RecordStream {
public:
    virtual ~RecordStream() = default;
    // The next records in place of those chunk held; false, with chunk empty, when all were given.
    virtual bool next(ReportRecords& chunk) = 0;
};

// Chunks of records that are held already (a prepared report).
class HeldRecordStream final : public RecordStream {
public:
    explicit HeldRecordStream(const ReportRecords& records, int chunkRecords = kChunkRecords);
    bool next(ReportRecords& chunk) override;

private:
    const ReportRecords& m_records;
    int m_chunk;
    int m_at = 0;
};

// The records of firms read as they are asked for, with the progress of produceRecords; a long list's
// second connection is opened once and kept for the stream's life.
class FirmRecordStream final : public RecordStream {
public:
    FirmRecordStream(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                     const ReportProgress& progress = {}, int chunkRecords = kChunkRecords);
    ~FirmRecordStream() override;
    FirmRecordStream(const FirmRecordStream&) = delete;
    FirmRecordStream& operator=(const FirmRecordStream&) = delete;
    bool next(ReportRecords& chunk) override;

private:
    void report(int done);
    struct Helper;
    ReportRecordReader& m_reader;
    const std::vector<ReportFirm>& m_firms;
    ReportProgress m_progress;
    int m_chunk;
    int m_at = 0;
    int m_reported = 0;
    std::unique_ptr<Helper> m_helper; // the second part's connection, when the list is read in two
};

// The report's dataset: one cursor over the two lists, counted from 1.
class MasterDS {
public:
    explicit MasterDS(const ReportRecords& records) : m_records(records) {}
    void MasterDSFirst() { m_cursor = 1; }
    void MasterDSNext() { ++m_cursor; }
    void MasterDSPrior() { --m_cursor; }
    bool MasterDSCheckEOF() const { return m_cursor > m_records.size(); }
    // "Firm_name" or "Full_Address" of the record under the cursor; empty for any other field.
    QString MasterDSGetValue(const QString& field) const;
    int cursor() const { return m_cursor; }

private:
    const ReportRecords& m_records;
    int m_cursor = 1;
};

} // namespace tl
