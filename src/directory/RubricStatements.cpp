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

} // namespace tl::rubricsql
