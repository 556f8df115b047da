#include "directory/RubricList.h"

#include "core/Database.h"
#include "core/Parallel.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricFirmIndex.h"
#include "directory/RubricStatements.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

namespace tl {
namespace {

// Reads every row of st from the first: id, name cut to nameLength, and the third column when asked.
std::vector<ListRow> readRows(Statement& st, int nameLength, bool extra)
{
    std::vector<ListRow> out;
    while (st.next())
        out.push_back({static_cast<qint32>(st.integer(0)), st.text(1, nameLength), extra ? st.integer(2) : 0});
    // Leave no read pending on the file between two reads.
    st.reset();
    return out;
}

std::vector<ListRow> runRubrics(Statement& st, const QString* searchText)
{
    // SQLite refuses to bind to a statement that is still being stepped, so a kept statement is
    // reset first, even if an earlier read was cut short by an exception.
    st.reset();
    if (searchText)
        st.bind(":P", RubricQueries::searchPattern(*searchText));
    return readRows(st, RubricQueries::kRubricNameLength, true);
}

std::vector<ListRow> runRubricFirms(Statement& st, qint32 rubricId)
{
    st.reset();
    st.bind(":ACTIVITY", rubricId);
    return readRows(st, FirmDirectory::kNameLength, false);
}

// Each part of a ranged read covers at least this many rowids: below, a thread costs more than it saves.
// The reads wait on the file's pages more than on the processor, so up to four parts run at once
// even on two processors.
constexpr qint64 kRowidsPerPart = 4096;
constexpr int kMostParts = 4;

// The firm ids a firm-id statement gives, NULL and texts left out (no key equals them).
void readIds(Statement& st, std::vector<qint32>& ids)
{
    while (st.next()) {
        if (sqlite3_column_type(st.handle(), 0) != SQLITE_INTEGER)
            continue;
        const qint64 id = st.integer(0);
        if (id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max())
            ids.push_back(static_cast<qint32>(id));
    }
    st.reset();
}

// The rows of the directory as list rows, the names decoded on every processor for a long list.
std::vector<ListRow> listRows(const FirmDirectory& d, std::span<const quint32> rows)
{
    std::vector<ListRow> out(rows.size());
    const int parts = rows.size() < 16384 ? 1 : parallel::processorCount();
    parallel::run(parts, [&](int p) {
        for (size_t k = parallel::partBegin(rows.size(), parts, p); k < parallel::partBegin(rows.size(), parts, p + 1); ++k)
            out[k] = {d.id(static_cast<int>(rows[k])), d.name(static_cast<int>(rows[k])), 0};
    });
    return out;
}

} // namespace

QString RubricQueries::searchPattern(const QString& text)
{
    // An empty text gives "%%", which matches every name except NULL, whereas the full list also
    // returns rows with a NULL name.
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString RubricQueries::rubricHeaderPrefix() { return QStringLiteral("Виды деятельности"); }
QString RubricQueries::rubricFirmsHeaderPrefix() { return QStringLiteral("Наименование предприятия"); }

struct RubricQueries::Statements {
    Statement list, search, firms;
    std::optional<Statement> firmIds; // set while the directory stands for firms
    // Set where the rubric's rows may be read in rowid ranges, each on a connection of its own at once.
    std::optional<Statement> firstRowid, lastRowid;
    std::vector<std::unique_ptr<Database>> helpers; // opened on the first long read
    std::vector<Statement> ranged;                   // on data, then one per helper
    std::shared_ptr<const FirmDirectory> directory;
    std::shared_ptr<const RubricFirmIndex> index; // of directory
    Database& data;

    explicit Statements(Database& db)
        : list(db.prepare(rubricsql::rubricListStatement())),
          search(db.prepare(rubricsql::rubricSearchStatement())),
          firms(db.prepare(rubricsql::rubricFirmsStatement())),
          data(db)
    {
    }
};

RubricQueries::RubricQueries(Database& data) : m_st(std::make_unique<Statements>(data)) {}
RubricQueries::~RubricQueries() = default;

void RubricQueries::setDirectory(std::shared_ptr<const FirmDirectory> directory)
{
    m_st->firmIds.reset();
    m_st->firstRowid.reset();
    m_st->lastRowid.reset();
    m_st->ranged.clear();
    m_st->helpers.clear();
    m_st->directory.reset();
    m_st->index.reset();
    if (!directory || !directory->mapsFirmIds() || !rubricsql::plannedForDirectory(m_st->data))
        return;
    m_st->firmIds = m_st->data.prepare(rubricsql::rubricFirmIdsStatement());
    if (rubricsql::plannedInRanges(m_st->data)) {
        m_st->firstRowid = m_st->data.prepare(QStringLiteral("SELECT min(rowid) FROM ADDRESS_ACTIVITY"));
        m_st->lastRowid = m_st->data.prepare(QStringLiteral("SELECT max(rowid) FROM ADDRESS_ACTIVITY"));
        m_st->ranged.push_back(m_st->data.prepare(rubricsql::rubricFirmIdsInRangeStatement()));
    }
    m_st->directory = std::move(directory);
}

bool RubricQueries::readsFirmsInRanges() const { return !m_st->ranged.empty(); }

bool RubricQueries::readsFirmsFromDirectory() const { return m_st->directory != nullptr; }

void RubricQueries::setFirmIndex(std::shared_ptr<const RubricFirmIndex> index)
{
    m_st->index.reset();
    // The same object is required, not an equal one, because the index holds row numbers of that
    // very directory.
    if (index && m_st->directory && index->directory() == m_st->directory)
        m_st->index = std::move(index);
}

bool RubricQueries::readsFirmsFromIndex() const { return m_st->index != nullptr; }

std::vector<ListRow> RubricQueries::readRubrics(const QString* searchText)
{
    return runRubrics(searchText ? m_st->search : m_st->list, searchText);
}

std::vector<ListRow> RubricQueries::readRubricFirms(qint32 rubricId)
{
    if (!m_st->directory)
        return runRubricFirms(m_st->firms, rubricId);
    const FirmDirectory& d = *m_st->directory;
    if (m_st->index)
        return listRows(d, m_st->index->rows(rubricId));
    std::vector<qint32> ids;
    const auto rowid = [](Statement& st) {
        st.reset();
        const qint64 v = st.next() ? st.integer(0) : 0;
        st.reset();
        return v;
    };
    const qint64 first = readsFirmsInRanges() ? rowid(*m_st->firstRowid) : 0;
    const qint64 last = readsFirmsInRanges() ? rowid(*m_st->lastRowid) : 0;
    const int parts = static_cast<int>(std::clamp<qint64>((last - first) / kRowidsPerPart, 1, kMostParts));
    if (parts > 1) {
        // Consecutive rowid ranges, each read on a connection of its own: one after the other they are
        // the rubric's rows in the order the index holds them.
        while (static_cast<int>(m_st->ranged.size()) < parts) {
            m_st->helpers.push_back(std::make_unique<Database>(m_st->data.path(), Database::Access::ReadOnly));
            m_st->ranged.push_back(m_st->helpers.back()->prepare(rubricsql::rubricFirmIdsInRangeStatement()));
        }
        std::vector<std::vector<qint32>> got(static_cast<size_t>(parts));
        const qint64 span = last - first + 1;
        parallel::run(parts, [&](int p) {
            Statement& st = m_st->ranged[static_cast<size_t>(p)];
            st.reset();
            st.bind(":ACTIVITY", rubricId);
            st.bind(":LO", first + span * p / parts);
            st.bind(":HI", first + span * (p + 1) / parts - 1);
            readIds(st, got[static_cast<size_t>(p)]);
        });
        for (const auto& part : got)
            ids.insert(ids.end(), part.begin(), part.end());
    } else {
        Statement& st = *m_st->firmIds;
        st.reset();
        st.bind(":ACTIVITY", rubricId);
        readIds(st, ids);
    }
    const std::vector<quint32> rows = *d.rowsByNameInMeetOrder(ids);
    return listRows(d, rows);
}

std::vector<ListRow> readRubrics(Database& data, const QString* searchText)
{
    Statement st = data.prepare(searchText ? rubricsql::rubricSearchStatement() : rubricsql::rubricListStatement());
    return runRubrics(st, searchText);
}

std::vector<ListRow> readRubricFirms(Database& data, qint32 rubricId)
{
    Statement st = data.prepare(rubricsql::rubricFirmsStatement());
    return runRubricFirms(st, rubricId);
}

} // namespace tl
