// The change log as a report: the same pages, preview and TXT/RTF/PDF writers as the firm reports, one
// record per firm (the bookmarks first, then the edition's new, closed and changed firms), and a CSV
// table with one row per change. What the window's filter hides is left out. The headings and lines
// are the document's own words, kept here as the firm reports' writers keep theirs.
#pragma once

#include "changes/EditionChanges.h"
#include "reports/ReportExport.h"
#include "reports/ReportLayout.h"

namespace tl {

ReportContent changeLogReport(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks,
                              const ChangeFilter& filter, const ReportTitle& title);
QByteArray changeLogCsv(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks,
                        const ChangeFilter& filter);

// Writes the report in the given format to path, renaming a complete file over it.
ExportResult exportChangeLog(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks,
                             const ChangeFilter& filter, const ReportTitle& title, ExportKind kind,
                             const QString& path, const ExportInfo& info);

} // namespace tl
