// The two fixed reference reports: reference services (Report_Html_Spr) and government bodies
// (Report_Html_Gos), each two pages of edition text under the title block and a heading bar.
#pragma once

#include "reports/ReportLayout.h"

namespace tl {

enum class ReferenceReport { Services, Government };

// "services" or "government"; false for any other name.
bool referenceReportByName(const QString& name, ReferenceReport& report);

// The content of Report_Html_Spr (margins 10 mm) or Report_Html_Gos (margins 5 mm): the title block
// without its date line, the heading, and the two pages of text.
ReportContent referenceReport(ReferenceReport report, const ReportTitle& title);
ReportContent Report_Html_Spr(const ReportTitle& title);
ReportContent Report_Html_Gos(const ReportTitle& title);

} // namespace tl
