/*
 * Names the operation a report page runs and turns a list of firms into parallel lists of names
 * and texts. FirmRecordStream reads the firms chunk by chunk; on a long list it splits a chunk
 * between the calling thread and a helper thread with its own connection. The two threads share
 * the firm list, which both only read, and an atomic count that feeds the progress, reported on
 * the calling thread. produceRecords gathers the whole stream into one set, which HeldRecordStream
 * can hand out in chunks and MasterDS can walk by cursor.
 */
#include "reports/ReportProducer.h"

#include "core/Database.h"
#include "core/Parallel.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

namespace tl {

// Page kinds 1 and 2 ignore firmFilterActive; it decides between one firm and several only for the
// remaining kinds, so (0, true, true) gives SaveFirms and (0, true, false) gives SaveFirm.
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

std::vector<ReportFirm> reportFirmsOf(const std::vector<ListRow>& rows)
{
    std::vector<ReportFirm> firms;
    firms.reserve(rows.size());
    for (const ListRow& r : rows)
        firms.push_back({r.id, r.name});
    return firms;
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

// A chunk size below 1 is raised to 1, since an empty chunk would end the stream at once. The
// records are held by reference and must outlive the stream.
HeldRecordStream::HeldRecordStream(const ReportRecords& records, int chunkRecords)
    : m_records(records), m_chunk(std::max(1, chunkRecords))
{
}

bool HeldRecordStream::next(ReportRecords& chunk)
{
    // With 10000 records and chunks of 4096 the calls give 4096, 4096 and 1808 records, then n is
    // 0 and the stream ends with empty lists.
    const int n = std::min(m_chunk, m_records.size() - m_at);
    chunk.ReportNames = m_records.ReportNames.mid(m_at, n);
    chunk.ReportTexts = m_records.ReportTexts.mid(m_at, n);
    m_at += n;
    return n > 0;
}

// The connection of a long list's second parts, to the same file, so that a second processor reads them
// while the caller's thread reads the first. Opened by the first part it reads and then used by one part
// at a time.
struct FirmRecordStream::Helper {
    QString path;
    bool readOnly = false;
    // Declared before reader, which is built on it, so that destruction in reverse order ends the
    // reader first.
    std::unique_ptr<Database> data;
    std::unique_ptr<ReportRecordReader> reader;
    std::future<QStringList> part;
    std::atomic<int> done{0}; // firms of the running part read so far

    // The texts of firms [from, to); done counts them.
    QStringList read(const std::vector<ReportFirm>& firms, std::size_t from, std::size_t to)
    {
        if (!data) {
            // The same access as the caller's connection: a read-write one plays back a journal that a
            // killed copy of the program left meanwhile instead of failing this read.
            data = std::make_unique<Database>(path, readOnly ? Database::Access::ReadOnly : Database::Access::ReadWrite);
            reader = std::make_unique<ReportRecordReader>(*data);
        }
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(to - from));
        ReportRecordReader::Batch batch(*reader);
        for (std::size_t i = from; i < to; ++i, batch.step()) {
            texts << reader->read(firms[i].id, firms[i].name).text();
            done.fetch_add(1, std::memory_order_release);
        }
        return texts;
    }
};

FirmRecordStream::FirmRecordStream(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                                   const ReportProgress& progress, int chunkRecords)
    : m_reader(reader), m_firms(firms), m_progress(progress), m_chunk(std::max(1, chunkRecords))
{
    Database& data = reader.database();
    // Inside a transaction of the caller another connection would not see what it has not committed.
    if (static_cast<int>(firms.size()) >= kParallelFirms && parallel::processorCount() >= 2 && !data.inTransaction() &&
        QFileInfo(data.path()).isFile()) {
        // The length test looks at the whole list, not at a chunk. Only the path and access are
        // noted here; the connection is opened on the helper thread.
        m_helper = std::make_unique<Helper>();
        m_helper->path = data.path();
        m_helper->readOnly = data.isReadOnly();
    }
}

FirmRecordStream::~FirmRecordStream()
{
    // The part is still valid here only if next left by an exception before fetching it, for
    // example from the progress callback. The running task uses this object and the helper, so
    // neither may go before it ends.
    if (m_helper && m_helper->part.valid())
        m_helper->part.wait();
}

void FirmRecordStream::report(int done)
{
    if (!m_progress)
        return;
    const int total = static_cast<int>(m_firms.size());
    // Gives each number between the last report and done: with 5 reported and done at 8 it calls
    // 6, 7 and 8. A done that is not higher makes no call.
    while (m_reported < done)
        m_progress(++m_reported, total);
}

bool FirmRecordStream::next(ReportRecords& chunk)
{
    chunk.clear();
    const int total = static_cast<int>(m_firms.size());
    const int from = m_at;
    const int n = std::min(m_chunk, total - from);
    if (n <= 0) {
        report(total);
        return false;
    }
    m_at += n;
    chunk.ReportNames.reserve(n);
    chunk.ReportTexts.reserve(n);
    for (int i = from; i < from + n; ++i)
        chunk.ReportNames << m_firms[i].name;

    // A chunk too short for two threads to pay is read here alone.
    const int mine = m_helper && n >= 2 ? n / 2 : n;
    // A chunk of 5 leaves 2 firms here and 3 to the helper; a chunk of 1 is not split, so mine
    // equals n and helper is null.
    Helper* const helper = mine < n ? m_helper.get() : nullptr;
    if (helper) {
        // Reset before the part starts, or the previous chunk's count would be added to this
        // chunk's progress.
        helper->done.store(0, std::memory_order_relaxed);
        helper->part = parallel::start([helper, this, from, mine, n] {
            return helper->read(m_firms, static_cast<std::size_t>(from + mine), static_cast<std::size_t>(from + n));
        });
    }
    const auto theirs = [helper] { return helper ? helper->done.load(std::memory_order_acquire) : 0; };
    try {
        // The batch lives only inside the try block, so it is gone before this thread waits for
        // the helper.
        ReportRecordReader::Batch batch(m_reader);
        for (int i = from; i < from + mine; ++i, batch.step()) {
            report(i + 1 + theirs());
            chunk.ReportTexts << m_reader.read(m_firms[i].id, m_firms[i].name).text();
        }
    } catch (...) {
        // The task still reads m_firms and the helper's connection, so it must end before the
        // exception reaches a caller who may destroy them.
        if (helper)
            helper->part.wait();
        throw;
    }
    if (helper) {
        // Waiting in short steps lets this thread go on reporting the helper's firms as they are
        // finished.
        while (helper->part.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            report(from + mine + theirs());
        // The helper's texts belong to the chunk's last firms, so they must follow this thread's
        // own to stay in line with ReportNames. An exception thrown in the helper is rethrown
        // here.
        chunk.ReportTexts += helper->part.get();
    }
    // Covers firms the helper finished after the last look at its count.
    report(from + n);
    return true;
}

ReportRecords produceRecords(ReportRecordReader& reader, const std::vector<ReportFirm>& firms,
                             const ReportProgress& progress)
{
    ReportRecords records;
    records.ReportNames.reserve(static_cast<qsizetype>(firms.size()));
    records.ReportTexts.reserve(static_cast<qsizetype>(firms.size()));
    // The whole list as one chunk: it is held whole anyway, and its two parts are started once.
    FirmRecordStream stream(reader, firms, progress, std::max<int>(kChunkRecords, static_cast<int>(firms.size())));
    ReportRecords chunk;
    while (stream.next(chunk)) {
        records.ReportNames += chunk.ReportNames;
        records.ReportTexts += chunk.ReportTexts;
    }
    return records;
}

QString MasterDS::MasterDSGetValue(const QString& field) const
{
    // Moving the cursor does not check bounds, so it may stand at 0 or beyond the last record;
    // both give an empty value.
    if (m_cursor < 1 || m_cursor > m_records.size())
        return {};
    if (field == QLatin1String("Firm_name"))
        return m_records.ReportNames[m_cursor - 1];
    if (field == QLatin1String("Full_Address"))
        return m_records.ReportTexts[m_cursor - 1];
    return {};
}

} // namespace tl
