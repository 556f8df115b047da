/*
 * Turns a report or a list of firms into export output, either as bytes in memory or as a file on
 * disk. Both file exports pass a lambda to one shared helper, which opens the file, runs the
 * lambda and commits only if it succeeded. Text, RTF and PDF go through a single dispatcher fed by
 * a record stream, while the CSV table is written only from a firm list, in chunks of rows. The
 * page count travels back through a local variable that the lambda captures by reference.
 */
#include "reports/ReportExport.h"

#include "core/AtomicFile.h"
#include "core/SystemError.h"

#include <cerrno>

namespace tl {

bool writeReport(ExportKind kind, const ReportContent& content, RecordStream& records, const ExportInfo& info,
                 QIODevice& out, int* pages)
{
    // Plain text has no pages.
    if (pages)
        *pages = 0;
    // Csv and None fall through to false before anything reaches out, so callers check the kind
    // first when an empty file is acceptable.
    switch (kind) {
    case ExportKind::Text: return writeText(content, records, out);
    case ExportKind::Rtf: return writeRtf(content, records, info, out, pages);
    case ExportKind::Pdf: return writePdf(content, records, info, out, pages);
    case ExportKind::Csv:
    case ExportKind::None: break;
    }
    return false;
}

QByteArray exportBytes(ExportKind kind, const ReportContent& content, const ExportInfo& info, int* pages)
{
    switch (kind) {
    case ExportKind::Text:
        // Plain text has no pages.
        if (pages)
            *pages = 0;
        return textExport(content);
    case ExportKind::Rtf: return rtfExport(content, info, pages);
    case ExportKind::Pdf: return pdfExport(content, info, pages);
    case ExportKind::Csv:
    case ExportKind::None: break;
    }
    return {};
}

namespace {

// Writes the file through write(device) into a temporary file put in place when complete; the result's
// error is the system's reason for the first write that failed.
template <class Write>
ExportResult writeExportFile(const QString& path, Write&& write)
{
    ExportResult result;
    AtomicFile file(path);
    // The short-circuit fixes the order: write runs only on an opened file, and commit only after
    // write returned true, so a failed write never replaces the target.
    const bool ok = file.open() && write(file) && file.commit();
    // A write callback can return false while the file itself holds no error code; EIO then stands
    // in, so a failed result still carries a reason.
    if (!ok)
        result.error = systemErrorText(file.errorCode() != 0 ? file.errorCode() : EIO);
    result.ok = ok;
    return result;
}

} // namespace

ExportResult exportContent(const ReportContent& content, ExportKind kind, const QString& path, const ExportInfo& info)
{
    // Stays 0 if the file cannot be opened, because the lambda that fills it then never runs.
    int pages = 0;
    HeldRecordStream records(content.records);
    ExportResult result = writeExportFile(path, [&](QIODevice& out) {
        if (kind == ExportKind::Text || kind == ExportKind::Rtf || kind == ExportKind::Pdf)
            return writeReport(kind, content, records, info, out, &pages);
        // No format to write: an empty file, as before.
        return true;
    });
    result.records = content.records.size();
    result.pages = pages;
    return result;
}

ExportResult exportFirms(ReportRecordReader& reader, const std::vector<ReportFirm>& firms, ExportKind kind,
                         const QString& path, const ReportTitle& title, const ExportInfo& info,
                         const ReportProgress& progress, int chunkRecords)
{
    const int total = static_cast<int>(firms.size());
    int pages = 0;
    ExportResult result;
    if (kind == ExportKind::Csv) {
        result = writeExportFile(path, [&](QIODevice& out) {
            if (out.write(csvStart()) < 0)
                return false;
            ReportRecordReader::Options options;
            options.fullName = true;
            options.addressRubrics = true;
            std::vector<FirmRecord> records;
            ReportRecordReader::Batch batch(reader);
            // The step runs after each firm's read and any flush, but not when a failed write
            // leaves the loop early.
            for (int i = 0; i < total; ++i, batch.step()) {
                if (progress)
                    progress(i + 1, total);
                records.push_back(reader.read(firms[i].id, firms[i].name, options));
                // The second condition flushes the remainder: with 5 firms and chunkRecords 2,
                // rows go out after firms 2, 4 and 5. An empty list skips the loop and leaves only
                // the csvStart bytes.
                if (static_cast<int>(records.size()) >= chunkRecords || i + 1 == total) {
                    const QByteArray rows = csvRows(records);
                    if (out.write(rows) != rows.size())
                        return false;
                    records.clear();
                }
            }
            return true;
        });
    } else {
        // Only the title is filled in; the records reach the writer through the stream below,
        // which also takes over the progress calls and the chunk size.
        ReportContent content;
        content.title = title;
        FirmRecordStream records(reader, firms, progress, chunkRecords);
        result = writeExportFile(path, [&](QIODevice& out) {
            if (kind == ExportKind::Text || kind == ExportKind::Rtf || kind == ExportKind::Pdf)
                return writeReport(kind, content, records, info, out, &pages);
            return true;
        });
    }
    result.records = total;
    result.pages = pages;
    return result;
}

} // namespace tl
