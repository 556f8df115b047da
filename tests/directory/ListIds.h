// The firm ids of an in-memory list and of a statement, in their order, for the tests that compare them.
#pragma once

#include "core/Database.h"
#include "directory/FirmDirectory.h"

#include <QList>
#include <QString>

namespace tl::test {

inline QList<qint32> allIds(const FirmDirectory& d)
{
    QList<qint32> ids;
    for (int row = 0; row < d.size(); ++row)
        ids << d.id(row);
    return ids;
}

// The first column of sql's rows; with p, bound to :P as "%p%".
inline QList<qint32> idsOfStatement(Database& db, const QString& sql, const QString* p = nullptr)
{
    auto st = db.prepare(sql);
    if (p)
        st.bind(":P", QStringLiteral("%") + *p + QStringLiteral("%"));
    QList<qint32> ids;
    while (st.next())
        ids << static_cast<qint32>(st.integer(0));
    return ids;
}

} // namespace tl::test
