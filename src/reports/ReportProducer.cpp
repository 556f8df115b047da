#include "reports/ReportProducer.h"

namespace tl {

ReportOperation reportOperation(int pageKind, bool exporting, bool firmFilterActive)
{
    switch (pageKind) {
    case 1: return exporting ? ReportOperation::SaveActivityFirms : ReportOperation::ShowReportActivityFirms;
    case 2: return exporting ? ReportOperation::SaveFavoreFirms : ReportOperation::ShowReportFavoreFirms;
    default:
        if (exporting)
            return firmFilterActive ? ReportOperation::SaveFirms : ReportOperation::SaveFirm;
        return firmFilterActive ? ReportOperation::ShowReportFirms : ReportOperation::ShowReportFirm;
    }
}

const char* operationName(ReportOperation operation)
{
    switch (operation) {
    case ReportOperation::ShowReportFirm: return "ShowReportFirm";
    case ReportOperation::ShowReportFirms: return "ShowReportFirms";
    case ReportOperation::SaveFirm: return "SaveFirm";
    case ReportOperation::SaveFirms: return "SaveFirms";
    case ReportOperation::ShowReportActivityFirms: return "ShowReportActivityFirms";
    case ReportOperation::SaveActivityFirms: return "SaveActivityFirms";
    case ReportOperation::ShowReportFavoreFirms: return "ShowReportFavoreFirms";
    case ReportOperation::SaveFavoreFirms: return "SaveFavoreFirms";
    }
    return "";
}

bool isOneFirmOperation(ReportOperation operation)
{
    return operation == ReportOperation::ShowReportFirm || operation == ReportOperation::SaveFirm;
}

bool isExportOperation(ReportOperation operation)
{
    switch (operation) {
    case ReportOperation::SaveFirm:
    case ReportOperation::SaveFirms:
    case ReportOperation::SaveActivityFirms:
    case ReportOperation::SaveFavoreFirms: return true;
    default: return false;
    }
}

QString reportProgressText(int done, int total)
{
    return QStringLiteral("Обработанно фирм: %1 из %2").arg(done).arg(total);
}

ReportRecords produceRecords(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                             const ReportProgress& progress)
{
    ReportRecords records;
    const int total = static_cast<int>(firms.size());
    records.ReportNames.reserve(total);
    records.ReportTexts.reserve(total);
    ReportRecordReader::Batch batch(reader);
    for (int i = 0; i < total; ++i, batch.step()) {
        if (progress)
            progress(i + 1, total);
        const ReportFirm& f = firms[i];
        records.ReportNames << f.name;
        records.ReportTexts << reader.read(f.id, f.name).text();
    }
    return records;
}

QString MasterDS::MasterDSGetValue(const QString& field) const
{
    if (m_cursor < 1 || m_cursor > m_records.size())
        return {};
    if (field == QLatin1String("Firm_name"))
        return m_records.ReportNames[m_cursor - 1];
    if (field == QLatin1String("Full_Address"))
        return m_records.ReportTexts[m_cursor - 1];
    return {};
}

} // namespace tl
