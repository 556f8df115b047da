#include "directory/RubricList.h"

#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricFirmIndex.h"
#include "directory/RubricStatements.h"

#include <sqlite3.h>

#include <limits>
#include <optional>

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

} // namespace

QString RubricQueries::searchPattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString RubricQueries::rubricHeaderPrefix() { return QStringLiteral("Виды деятельности"); }
QString RubricQueries::rubricFirmsHeaderPrefix() { return QStringLiteral("Наименование предприятия"); }

struct RubricQueries::Statements {
    Statement list, search, firms;
    std::optional<Statement> firmIds; // set while the directory stands for firms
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
    m_st->directory.reset();
    m_st->index.reset();
    if (!directory || !directory->mapsFirmIds() || !rubricsql::plannedForDirectory(m_st->data))
        return;
    m_st->firmIds = m_st->data.prepare(rubricsql::rubricFirmIdsStatement());
    m_st->directory = std::move(directory);
}

bool RubricQueries::readsFirmsFromDirectory() const { return m_st->directory != nullptr; }

void RubricQueries::setFirmIndex(std::shared_ptr<const RubricFirmIndex> index)
{
    m_st->index.reset();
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
    if (m_st->index) {
        const std::span<const quint32> rows = m_st->index->rows(rubricId);
        std::vector<ListRow> out(rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            out[k] = {d.id(static_cast<int>(rows[k])), d.name(static_cast<int>(rows[k])), 0};
        return out;
    }
    Statement& st = *m_st->firmIds;
    st.reset();
    st.bind(":ACTIVITY", rubricId);
    std::vector<qint32> ids;
    while (st.next()) {
        // A NULL or a text no key equals joins no firm.
        if (sqlite3_column_type(st.handle(), 0) != SQLITE_INTEGER)
            continue;
        const qint64 id = st.integer(0);
        if (id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max())
            ids.push_back(static_cast<qint32>(id));
    }
    st.reset();
    const std::vector<quint32> rows = *d.rowsByNameInMeetOrder(ids);
    std::vector<ListRow> out;
    out.reserve(rows.size());
    for (const quint32 row : rows)
        out.push_back({d.id(static_cast<int>(row)), d.name(static_cast<int>(row)), 0});
    return out;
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
