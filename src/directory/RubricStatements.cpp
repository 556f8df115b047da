#include "directory/RubricStatements.h"

#include "core/Database.h"

#include <QStringList>

namespace tl::rubricsql {

QString rubricListStatement()
{
    return QStringLiteral("SELECT ID, NAME, PARENT_ID FROM ACTIVITY Order by name asc");
}

QString rubricSearchStatement()
{
    return QStringLiteral("SELECT ID, NAME, PARENT_ID FROM ACTIVITY Where name like :P Order by name asc");
}

QString rubricFirmsStatement()
{
    return QStringLiteral("SELECT DISTINCT(FIRM.ID), FIRM.NAME AS FIRM_NAME\n"
                          "FROM ADDRESS_ACTIVITY, ADDRESS,FIRM\n"
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY \n"
                          "AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID\n"
                          "AND FIRM.ID = ADDRESS.FIRM_ID\n"
                          "ORDER BY FIRM.NAME ASC");
}

QString rubricFirmIdsInRangeStatement()
{
    return QStringLiteral("SELECT ADDRESS.FIRM_ID FROM ADDRESS_ACTIVITY, ADDRESS "
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY AND ADDRESS_ACTIVITY.rowid BETWEEN :LO AND :HI "
                          "AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID");
}

QString rubricFirmIdsStatement()
{
    return QStringLiteral("SELECT ADDRESS.FIRM_ID FROM ADDRESS_ACTIVITY, ADDRESS "
                          "WHERE ADDRESS_ACTIVITY.ACTIVITY_ID = :ACTIVITY AND ADDRESS_ACTIVITY.ADDRESS_ID = ADDRESS.ID");
}

namespace {

QStringList planOf(Database& data, const QString& sql)
{
    Statement st = data.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (st.next())
        lines << st.text(3);
    return lines;
}

} // namespace

// The index the statement searches ADDRESS_ACTIVITY through, when it keys on ACTIVITY_ID alone, in
// ascending order and over every row: its entries for one rubric then follow the table's rowids, which
// is the order a scan of the table by rowid meets them in.
bool rubricIndexOrdersByRowid(Database& data)
{
    Statement plan = data.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + rubricsql::rubricFirmsStatement());
    if (!plan.next())
        return false;
    const QString line = plan.text(3);
    const QString prefix = QStringLiteral("SEARCH ADDRESS_ACTIVITY USING INDEX ");
    const QString suffix = QStringLiteral(" (ACTIVITY_ID=?)");
    if (!line.startsWith(prefix) || !line.endsWith(suffix))
        return false;
    const QString index = line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
    Statement keys = data.prepare(QStringLiteral("SELECT name, desc FROM pragma_index_xinfo(:I) WHERE key = 1"));
    keys.bind(":I", index);
    if (!keys.next() || keys.text(0).compare(QLatin1String("ACTIVITY_ID"), Qt::CaseInsensitive) != 0 || keys.integer(1) != 0 ||
        keys.next())
        return false;
    Statement partial = data.prepare(
        QStringLiteral("SELECT partial FROM pragma_index_list('ADDRESS_ACTIVITY') WHERE name = :I"));
    partial.bind(":I", index);
    return partial.next() && partial.integer(0) == 0;
}

// The statement meets the rubric's rows through an index on ACTIVITY_ID, each address by its key and
// each firm by its key, then drops repeats and sorts by name; its sort keeps the order of equal names
// as met. The id statement, planned alike, meets the same rows in the same order. Any other plan (no
// index, another join order) may order equal names otherwise: the statement then runs as written.
bool plannedForDirectory(Database& data)
{
    const QStringList firms = planOf(data, rubricFirmsStatement());
    const QStringList ids = planOf(data, rubricFirmIdsStatement());
    const QString address = QStringLiteral("SEARCH ADDRESS USING INTEGER PRIMARY KEY (rowid=?)");
    return firms.size() == 5 && ids.size() == 2 && firms[0] == ids[0] &&
           firms[0].startsWith(QLatin1String("SEARCH ADDRESS_ACTIVITY USING INDEX ")) &&
           firms[0].endsWith(QLatin1String(" (ACTIVITY_ID=?)")) && firms[1] == address && ids[1] == address &&
           firms[2] == QLatin1String("SEARCH FIRM USING INTEGER PRIMARY KEY (rowid=?)") &&
           firms[3] == QLatin1String("USE TEMP B-TREE FOR DISTINCT") &&
           firms[4] == QLatin1String("USE TEMP B-TREE FOR ORDER BY");
}

bool plannedInRanges(Database& data)
{
    const QStringList ids = planOf(data, rubricFirmIdsStatement());
    const QStringList ranged = planOf(data, rubricFirmIdsInRangeStatement());
    const QString suffix = QStringLiteral(" (ACTIVITY_ID=?)");
    if (ids.size() != 2 || ranged.size() != 2 || !ids[0].endsWith(suffix) || ranged[1] != ids[1])
        return false;
    const QString index = ids[0].left(ids[0].size() - suffix.size());
    return ranged[0] == index + QStringLiteral(" (ACTIVITY_ID=? AND rowid>? AND rowid<?)") &&
           rubricIndexOrdersByRowid(data);
}

} // namespace tl::rubricsql
