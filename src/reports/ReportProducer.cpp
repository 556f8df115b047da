#include "reports/ReportProducer.h"

#include "core/Database.h"
#include "core/Parallel.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <future>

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

namespace {

// The texts of firms [from, to) on a connection of their own to the same file, so that a second
// processor reads them while the caller's thread reads the first part; done counts the firms read.
QStringList readOnOwnConnection(const QString& path, bool readOnly, const std::vector<ReportFirm>& firms,
                                std::size_t from, std::size_t to, std::atomic<int>& done)
{
    // The same access as the caller's connection: a read-write one plays back a journal that a killed
    // copy of the program left meanwhile instead of failing this read.
    Database data(path, readOnly ? Database::Access::ReadOnly : Database::Access::ReadWrite);
    ReportRecordReader reader(data);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(to - from));
    ReportRecordReader::Batch batch(reader);
    for (std::size_t i = from; i < to; ++i, batch.step()) {
        texts << reader.read(firms[i].id, firms[i].name).text();
        done.fetch_add(1, std::memory_order_release);
    }
    return texts;
}

} // namespace

ReportRecords produceRecords(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                             const ReportProgress& progress)
{
    ReportRecords records;
    const int total = static_cast<int>(firms.size());
    records.ReportNames.reserve(total);
    records.ReportTexts.reserve(total);
    for (const ReportFirm& f : firms)
        records.ReportNames << f.name;

    Database& data = reader.database();
    // Inside a transaction of the caller another connection would not see what it has not committed.
    const bool twoParts = total >= kParallelFirms && parallel::processorCount() >= 2 && !data.inTransaction() &&
                          QFileInfo(data.path()).isFile();
    const int mine = twoParts ? total / 2 : total;
    std::atomic<int> theirs{0};
    std::future<QStringList> second;
    if (twoParts)
        second = parallel::start(readOnOwnConnection, data.path(), data.isReadOnly(), std::cref(firms),
                                 static_cast<std::size_t>(mine), firms.size(), std::ref(theirs));

    int reported = 0;
    const auto report = [&](int done) {
        if (!progress)
            return;
        while (reported < done)
            progress(++reported, total);
    };
    try {
        ReportRecordReader::Batch batch(reader);
        for (int i = 0; i < mine; ++i, batch.step()) {
            report(i + 1 + theirs.load(std::memory_order_acquire));
            const ReportFirm& f = firms[i];
            records.ReportTexts << reader.read(f.id, f.name).text();
        }
    } catch (...) {
        if (second.valid())
            second.wait();
        throw;
    }
    if (twoParts) {
        while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            report(mine + theirs.load(std::memory_order_acquire));
        records.ReportTexts += second.get();
    }
    report(total);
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
