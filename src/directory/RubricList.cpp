/*
 * Reads rubrics, and the firms of one rubric, as ListRow vectors. RubricQueries starts with the
 * three statements its constructor prepares; setDirectory may then move the firm reads to the
 * directory in memory, and setFirmIndex, called after it, to an index built beforehand.
 * readRubricFirms tries the index first, then the directory, then the full statement. The
 * directory is used only where the query plans show that it gives the same rows in the same order.
 * The free functions at the end share the row readers but prepare their statement on each call.
 */
#include "directory/RubricList.h"

#include "core/Database.h"
#include "directory/FirmDirectory.h"
#include "directory/RubricFirmIndex.h"

#include <QStringList>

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
    // DISTINCT covers the whole row, id and name together; the brackets only enclose the id. A
    // firm with three addresses under the rubric still comes out once.
    return QStringLiteral("SELECT DISTINCT(FIRM.ID), FIRM.NAME AS FIRM_NAME\n"
                          "FROM ADDRESS_ACTIVITY, ADDRESS,FIRM\n"
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY \n"
                          "AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID\n"
                          "AND FIRM.ID = ADDRESS.FIRM_ID\n"
                          "ORDER BY FIRM.NAME ASC");
}

QString RubricQueries::searchPattern(const QString& text)
{
    // An empty text gives "%%", which matches every name except NULL, whereas the full list also
    // returns rows with a NULL name.
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QString RubricQueries::rubricHeaderPrefix() { return QStringLiteral("Виды деятельности"); }
QString RubricQueries::rubricFirmsHeaderPrefix() { return QStringLiteral("Наименование предприятия"); }

QString RubricQueries::rubricFirmIdsStatement()
{
    // Keeps the joins and conditions of the firms statement but leaves out FIRM, DISTINCT and the
    // sort, so repeats and ids without a firm come through. directoryStandsForStatement compares
    // its plan with that of the full statement.
    return QStringLiteral("SELECT ADDRESS.FIRM_ID FROM ADDRESS_ACTIVITY, ADDRESS "
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID");
}

namespace {

QStringList planOf(Database& data, const QString& sql)
{
    // Each row of EXPLAIN QUERY PLAN describes one step, and its fourth column holds the readable
    // text.
    Statement st = data.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (st.next())
        lines << st.text(3);
    return lines;
}

// The statement meets the rubric's rows through an index on ACTIVITY_ID, each address by its key and
// each firm by its key, then drops repeats and sorts by name; its sort keeps the order of equal names
// as met. The id statement, planned alike, meets the same rows in the same order. Any other plan (no
// index, another join order) may order equal names otherwise: the statement then runs as written.
bool directoryStandsForStatement(Database& data)
{
    const QStringList firms = planOf(data, RubricQueries::rubricFirmsStatement());
    const QStringList ids = planOf(data, RubricQueries::rubricFirmIdsStatement());
    const QString address = QStringLiteral("SEARCH ADDRESS USING INTEGER PRIMARY KEY (rowid=?)");
    // Five steps are expected of the firms statement (three searches, then DISTINCT and ORDER BY)
    // and two of the id statement. The first steps must be equal, index name included, or the two
    // could meet the links in a different order. The texts are compared literally, so an engine
    // that words them differently simply gets the full statement.
    return firms.size() == 5 && ids.size() == 2 && firms[0] == ids[0] &&
           firms[0].startsWith(QLatin1String("SEARCH ADDRESS_ACTIVITY USING INDEX ")) &&
           firms[0].endsWith(QLatin1String(" (ACTIVITY_ID=?)")) && firms[1] == address && ids[1] == address &&
           firms[2] == QLatin1String("SEARCH FIRM USING INTEGER PRIMARY KEY (rowid=?)") &&
           firms[3] == QLatin1String("USE TEMP B-TREE FOR DISTINCT") &&
           firms[4] == QLatin1String("USE TEMP B-TREE FOR ORDER BY");
}

} // namespace

// firmIds is set whenever directory is, and index is only set beside the directory it was read
// for. data is kept because setDirectory examines plans and prepares a statement later, so the
// Database must outlive this object.
struct RubricQueries::Statements {
    Statement list, search, firms;
    std::optional<Statement> firmIds; // set while the directory stands for firms
    std::shared_ptr<const FirmDirectory> directory;
    std::shared_ptr<const RubricFirmIndex> index; // of directory
    Database& data;

    explicit Statements(Database& db)
        : list(db.prepare(rubricListStatement())),
          search(db.prepare(rubricSearchStatement())),
          firms(db.prepare(rubricFirmsStatement())),
          data(db)
    {
    }
};

RubricQueries::RubricQueries(Database& data) : m_st(std::make_unique<Statements>(data)) {}
RubricQueries::~RubricQueries() = default;

void RubricQueries::setDirectory(std::shared_ptr<const FirmDirectory> directory)
{
    // Everything is dropped before the checks, so each early return leaves the full statement in
    // use. The index goes too, since its rows refer to the old directory; setFirmIndex has to be
    // called again after this.
    m_st->firmIds.reset();
    m_st->directory.reset();
    m_st->index.reset();
    if (!directory || !directory->mapsFirmIds() || !directoryStandsForStatement(m_st->data))
        return;
    // Prepared before the directory is stored: if this throws, directory stays null and
    // readRubricFirms keeps to the full statement.
    m_st->firmIds = m_st->data.prepare(rubricFirmIdsStatement());
    m_st->directory = std::move(directory);
}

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

bool RubricQueries::plannedForDirectory(Database& data) { return directoryStandsForStatement(data); }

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
        // The directory's ids are 32-bit. Without this check 4294967297 would be narrowed to 1 and
        // list the wrong firm.
        if (id >= std::numeric_limits<qint32>::min() && id <= std::numeric_limits<qint32>::max())
            ids.push_back(static_cast<qint32>(id));
    }
    st.reset();
    // ids still holds repeats, in the order met, which decides the order of firms with equal
    // names; it must not be sorted beforehand.
    const std::vector<quint32> rows = *d.rowsByNameInMeetOrder(ids);
    std::vector<ListRow> out;
    out.reserve(rows.size());
    for (const quint32 row : rows)
        out.push_back({d.id(static_cast<int>(row)), d.name(static_cast<int>(row)), 0});
    return out;
}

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
