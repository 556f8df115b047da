#include "directory/RubricList.h"

#include "core/Database.h"
#include "directory/FirmDirectory.h"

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

QString RubricQueries::rubricListStatement()
{
    return QStringLiteral("SELECT ID, NAME, PARENT_ID FROM ACTIVITY Order by name asc");
}

QString RubricQueries::rubricSearchStatement()
{
    return QStringLiteral("SELECT ID, NAME, PARENT_ID FROM ACTIVITY Where name like :P Order by name asc");
}

QString RubricQueries::rubricFirmsStatement()
{
    return QStringLiteral("SELECT DISTINCT(FIRM.ID), FIRM.NAME AS FIRM_NAME\n"
                          "FROM ADDRESS_ACTIVITY, ADDRESS,FIRM\n"
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY \n"
                          "AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID\n"
                          "AND FIRM.ID = ADDRESS.FIRM_ID\n"
                          "ORDER BY FIRM.NAME ASC");
}

QString RubricQueries::searchPattern(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString RubricQueries::rubricHeaderPrefix() { return QStringLiteral("Виды деятельности"); }
QString RubricQueries::rubricFirmsHeaderPrefix() { return QStringLiteral("Наименование предприятия"); }

struct RubricQueries::Statements {
    Statement list, search, firms;

    explicit Statements(Database& data)
        : list(data.prepare(rubricListStatement())),
          search(data.prepare(rubricSearchStatement())),
          firms(data.prepare(rubricFirmsStatement()))
    {
    }
};

RubricQueries::RubricQueries(Database& data) : m_st(std::make_unique<Statements>(data)) {}
RubricQueries::~RubricQueries() = default;

std::vector<ListRow> RubricQueries::readRubrics(const QString* searchText)
{
    return runRubrics(searchText ? m_st->search : m_st->list, searchText);
}

std::vector<ListRow> RubricQueries::readRubricFirms(qint32 rubricId) { return runRubricFirms(m_st->firms, rubricId); }

std::vector<ListRow> readRubrics(Database& data, const QString* searchText)
{
    Statement st = data.prepare(searchText ? RubricQueries::rubricSearchStatement() : RubricQueries::rubricListStatement());
    return runRubrics(st, searchText);
}

std::vector<ListRow> readRubricFirms(Database& data, qint32 rubricId)
{
    Statement st = data.prepare(RubricQueries::rubricFirmsStatement());
    return runRubricFirms(st, rubricId);
}

} // namespace tl
