// One export from start to file, shared by the window and the command line: the records of a firm
// source, or a reference report, written in one of the four formats to a file beside which nothing
// short is ever left.
#pragma once

#include "reports/ReferenceReports.h"
#include "reports/ReportFile.h"
#include "reports/ReportProducer.h"
#include "reports/ReportWriters.h"

namespace tl {

struct ExportResult {
    bool ok = false;
    QString error; // the system's reason when the file could not be written
    int records = 0;
    int pages = 0; // the pages of the report as laid out; 0 for plain text and the CSV table
};

// The bytes of the report in the given format. The CSV table is built from records read with their
// full names and each address's rubrics.
QByteArray exportBytes(ExportKind kind, const ReportContent& content, const ExportInfo& info, int* pages);
// The report in the given format (text, RTF or PDF) written to out as its records come; false when a
// write failed or the kind is none of the three.
bool writeReport(ExportKind kind, const ReportContent& content, RecordStream& records, const ExportInfo& info,
                 QIODevice& out, int* pages);

// The records of the firms (progress once per firm), written to path in the given format as they are
// read: the export holds one chunk of records (chunkRecords firms) at a time, whatever the list's length.
ExportResult exportFirms(ReportRecordReader& reader, const std::vector<ReportFirm>& firms, ExportKind kind,
                         const QString& path, const ReportTitle& title, const ExportInfo& info,
                         const ReportProgress& progress = {}, int chunkRecords = kChunkRecords);
// A prepared report (records or a reference report) written to path.
ExportResult exportContent(const ReportContent& content, ExportKind kind, const QString& path,
                           const ExportInfo& info);

} // namespace tl
