/*
 * Turns report content or a list of firms into the bytes of one format and hands them to
 * writeFileAtomically. The bytes are complete in memory before the target path is touched. CSV
 * takes its own route, straight from firm records, while the other formats go through a
 * ReportContent.
 */
#include "reports/ReportExport.h"

namespace tl {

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
    // No bytes for CSV here: its table needs records read with other options, which exportFirms()
    // does itself.
    case ExportKind::Csv:
    case ExportKind::None: break;
    }
    return {};
}

ExportResult exportContent(const ReportContent& content, ExportKind kind, const QString& path, const ExportInfo& info)
{
    ExportResult result;
    result.records = content.records.size();
    const QByteArray bytes = exportBytes(kind, content, info, &result.pages);
    result.ok = writeFileAtomically(path, bytes, &result.error);
    return result;
}

ExportResult exportFirms(ReportRecordReader& reader, const std::vector<ReportFirm>& firms, ExportKind kind,
                         const QString& path, const ReportTitle& title, const ExportInfo& info,
                         const ReportProgress& progress)
{
    if (kind == ExportKind::Csv) {
        std::vector<FirmRecord> records;
        records.reserve(firms.size());
        const int total = static_cast<int>(firms.size());
        ReportRecordReader::Options options;
        // These options are set before the first read because the table is built from full names
        // and the rubrics of each address.
        options.fullName = true;
        options.addressRubrics = true;
        ReportRecordReader::Batch batch(reader);
        for (int i = 0; i < total; ++i, batch.step()) {
            // Reported before the firm is read and counted from 1, so the first of three firms
            // gives (1, 3).
            if (progress)
                progress(i + 1, total);
            records.push_back(reader.read(firms[i].id, firms[i].name, options));
        }
        ExportResult result;
        // The page count keeps its initial 0, since a table is not laid out.
        result.records = total;
        result.ok = writeFileAtomically(path, csvExport(records), &result.error);
        return result;
    }
    ReportContent content;
    content.title = title;
    content.records = produceRecords(reader, firms, progress);
    return exportContent(content, kind, path, info);
}

} // namespace tl
