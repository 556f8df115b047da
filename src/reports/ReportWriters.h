// The export writers: the report as plain text (Windows-1251), RTF (the pages as the layout shows
// them, header and footer as text), PDF (the layout's pages with Author, Subject and Creator in its
// Info dictionary), and the firms as a CSV table (one row per address, UTF-8 with a byte-order mark).
#pragma once

#include "reports/ReportLayout.h"
#include "reports/ReportRecord.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <vector>

namespace tl {

struct ExportInfo {
    QString author = QStringLiteral("Телмарис");
    QString subject = QStringLiteral("Отчёт Телмарис");
    QString creator; // the publisher's site
};

// Lines end in CR LF; no page breaks, the tags of the telephone notes dropped, empty lines kept.
// Characters without a Windows-1251 byte become '?'.
QByteArray textExport(const ReportContent& content);

// pages: the number of pages written.
QByteArray rtfExport(const ReportContent& content, const ExportInfo& info, int* pages = nullptr);
QByteArray pdfExport(const ReportContent& content, const ExportInfo& info, int* pages = nullptr);

// The same three writers taking their records a chunk at a time and writing to out as they go, so that
// a report of any length holds one chunk of records and the pages it is painting: content gives the
// title (and a reference report's text), its records are not read. The bytes are those of the writers
// above for the same records, however the stream cuts them. False when a write to out failed; the
// writer then stops.
bool writeText(const ReportContent& content, RecordStream& records, QIODevice& out);
bool writeRtf(const ReportContent& content, RecordStream& records, const ExportInfo& info, QIODevice& out,
              int* pages = nullptr);
bool writePdf(const ReportContent& content, RecordStream& records, const ExportInfo& info, QIODevice& out,
              int* pages = nullptr);

// The CSV columns, one row per address of each firm (a firm without addresses gives one row).
QStringList csvHeader();
QByteArray csvExport(const std::vector<FirmRecord>& firms);
// The start of the table (the byte-order mark and the header row) and the rows of some of its firms, in
// UTF-8: csvExport's bytes are the start followed by the rows of every firm, in any number of parts.
QByteArray csvStart();
QByteArray csvRows(const std::vector<FirmRecord>& firms);
// Any table in the same form as csvExport's: the header row, then the rows.
QByteArray csvTable(const QStringList& header, const std::vector<QStringList>& rows);
// One field as RFC 4180 quotes it, with ';' as the separator.
QString csvField(const QString& value);

// Adds Author and Subject to a PDF's Info dictionary as an incremental update, keeping the entries it
// has; the bytes unchanged when the PDF has no classic cross-reference table to update.
QByteArray withPdfInfo(const QByteArray& pdf, const ExportInfo& info);
// The update withPdfInfo appends, found from the PDF's first bytes (head, where the writer puts its Info
// dictionary), its last ones (tail, with the trailer) and its size; empty when there is none to make.
QByteArray pdfInfoUpdate(QByteArrayView head, QByteArrayView tail, qint64 size, const ExportInfo& info);

// The number of pages the report has as the PDF and the preview lay it out.
int reportPageCount(const ReportContent& content);

} // namespace tl
