// Producing a report: which of the eight operations a page runs, the firms of its source (the selected
// firm, a search result, a rubric's firms, a bookmark list), the records built from them with the
// progress reported per firm, and MasterDS, the report's dataset over the two record lists.
#pragma once

#include "reports/ReportRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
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
// before the firm's record is built, or, on a long list whose second part is read on a connection of
// its own by another thread (kParallelFirms firms or more, two processors or more), as the records
// of both parts are done.
using ReportProgress = std::function<void(int done, int total)>;
inline constexpr int kParallelFirms = 1000;
ReportRecords produceRecords(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                             const ReportProgress& progress = {});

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
