#include "core/Schema.h"

#include "core/Database.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace tl {
namespace {

struct Table {
    const char* name;
    std::vector<const char*> columns;
};

// Every table and column named by a statement over Data.dat: the firm list and name search, the
// card, the rubric lists, the street list and search, the banner choice, the toolbar banner and the
// banner check at start. Keep it in step with those statements.
const std::vector<Table> kRequired = {
    {"FIRM", {"ID", "NAME", "HTML_BOOL", "HTML_PATH", "NOTE_ID", "PRIVATE_ID"}},
    {"NOTE", {"ID", "NAME"}},
    {"PRIVATE", {"ID", "NAME"}},
    {"FIRM_FULL_NAME", {"FIRM_ID", "FULL_NAME"}},
    {"ADDRESS",
     {"ID", "FIRM_ID", "STREET_ID", "BUILDING_NUMBER", "BUILDING_CHAR", "OFFICE", "NOTE", "CITY_ID"}},
    {"CITY", {"ID", "NAME"}},
    {"STREET", {"ID", "NAME"}},
    {"Phone", {"ADDRESS_ID", "NAME", "NOTE_ID"}},
    {"Phone_Note", {"ID", "NAME"}},
    {"EMAIL", {"FIRM_ID", "NAME"}},
    {"WWW", {"FIRM_ID", "NAME"}},
    {"ACTIVITY", {"ID", "NAME", "PARENT_ID"}},
    {"ADDRESS_ACTIVITY", {"ADDRESS_ID", "ACTIVITY_ID", "BANNER_BOOL"}},
    {"Banners_Tab",
     {"BANNER_NAME", "ADDRESS_ID", "ACTIVITY_ID", "BANNER_PRIORITY", "COUNTER", "COUNTER1", "COUNTER2"}},
    {"Banners_Main_Tab", {"ID", "Image", "Last"}},
    {"MAP_STREET_NAMES", {"ID", "NAME", "X", "Y"}},
};

// The card marks a firm's buildings only when MAP_LINK_TAB is there; an edition without it has no
// buildings to mark. When it is there, its statement also joins the other two link tables.
const char* const kMapLinkTable = "MAP_LINK_TAB";
const std::vector<Table> kMapLinkTables = {
    {kMapLinkTable, {"ID", "prefix_id", "street_id", "NUMBER", "X", "Y"}},
    {"MAP_STREET_PREFIX_LINKS", {"ID"}},
    {"MAP_STREET_LINKS", {"ID", "NAME"}},
};

// The case-folded column names of a table or view; empty when there is none. The engine matches
// table and column names without regard to ASCII case, which is all these names use.
QSet<QString> columnsOf(Database& data, const char* table)
{
    auto st = data.prepare(QStringLiteral("SELECT name FROM pragma_table_info(:TABLE)"));
    st.bind(":TABLE", QString::fromLatin1(table));
    QSet<QString> columns;
    while (st.next())
        columns.insert(st.text(0).toCaseFolded());
    return columns;
}

QString tableProblem(Database& data, const Table& table)
{
    const QSet<QString> columns = columnsOf(data, table.name);
    if (columns.isEmpty())
        return QStringLiteral("the table %1 is missing").arg(QLatin1String(table.name));
    QStringList missing;
    for (const char* column : table.columns) {
        if (!columns.contains(QString::fromLatin1(column).toCaseFolded()))
            missing << QLatin1String(column);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("the table %1 has no column %2")
        .arg(QLatin1String(table.name), missing.join(QStringLiteral(", ")));
}

QString firstProblem(Database& data, const std::vector<Table>& tables)
{
    for (const Table& table : tables) {
        if (QString why = tableProblem(data, table); !why.isEmpty())
            return why;
    }
    return {};
}

} // namespace

QString directorySchemaProblem(Database& data)
{
    if (QString why = firstProblem(data, kRequired); !why.isEmpty())
        return why;
    if (columnsOf(data, kMapLinkTable).isEmpty())
        return {};
    return firstProblem(data, kMapLinkTables);
}

} // namespace tl
