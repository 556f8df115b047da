#include "bookmarks/BookmarkStore.h"

#include "core/Database.h"
#include "core/Text.h"
#include "directory/FirmDirectory.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace tl {
namespace {

const QString kInsertBookmark = QStringLiteral("INSERT INTO Favore_Firms (Firm_Id,Favore_Id) VALUES (:F,:L)");

Problem<BookmarkProblem> notSaved(const QString& reason)
{
    return {BookmarkProblem::NotSaved, reason};
}

} // namespace

QString BookmarkStore::listFirmsStatement()
{
    return QStringLiteral("SELECT ID,NAME FROM Firm Where id in (SELECT ID FROM temp.Favore_List_Ids) ORDER BY NAME ASC");
}

BookmarkStore::BookmarkStore(Database& user) : m_user(user) {}

std::vector<BookmarkList> BookmarkStore::lists()
{
    std::vector<BookmarkList> out;
    auto st = m_user.prepare(QStringLiteral("SELECT id,name FROM Favore_tab order by name asc"));
    while (st.next())
        out.push_back({static_cast<qint32>(st.integer(0)), st.text(1, kNameLength)});
    return out;
}

NewListResult BookmarkStore::createList(const QString& typedName)
{
    NewListResult r;
    const QString name = trimBlanks(QStringView(typedName).left(kNameLength));
    if (name.isEmpty())
        return r;

    // The largest id and the uniqueness test are read under the write lock, so the insert that follows
    // cannot race another writer to the same id or name.
    Transaction transaction(m_user);
    {
        qint64 largest = 0;
        {
            auto st = m_user.prepare(QStringLiteral("SELECT id,name FROM Favore_tab order by id desc"));
            if (st.next())
                largest = st.integer(0);
        }
        auto same = m_user.prepare(QStringLiteral("SELECT id,name FROM Favore_tab Where name = :NAME"));
        same.bind(":NAME", name);
        if (same.next()) {
            r.outcome = NewListResult::Duplicate;
            return r;
        }
        const qint32 id = static_cast<qint32>(largest + 1);
        auto insert = m_user.prepare(QStringLiteral("INSERT INTO Favore_tab (Id,Name) VALUES (:ID,:NAME)"));
        insert.bind(":ID", id).bind(":NAME", name).run();
        transaction.commit();
        r.outcome = NewListResult::Created;
        r.id = id;
        r.name = name;
        return r;
    }
}

bool BookmarkStore::removeList(qint32 list)
{
    if (list == kDefaultListId)
        return false;
    // Both deletes or neither: bookmarks left behind would reappear in the next list given this id.
    Transaction transaction(m_user);
    m_user.prepare(QStringLiteral("DELETE FROM Favore_tab WHERE ID = :L")).bind(":L", list).run();
    clearList(list);
    transaction.commit();
    return true;
}

void BookmarkStore::clearList(qint32 list)
{
    m_user.prepare(QStringLiteral("DELETE FROM Favore_firms WHERE Favore_ID = :L")).bind(":L", list).run();
}

bool BookmarkStore::contains(qint32 list, qint32 firm)
{
    auto st = m_user.prepare(QStringLiteral("SELECT Firm_ID FROM Favore_Firms WHERE FIRM_ID = :F AND Favore_ID = :L"));
    st.bind(":F", firm).bind(":L", list);
    return st.next();
}

void BookmarkStore::insert(qint32 list, qint32 firm)
{
    m_user.prepare(kInsertBookmark).bind(":F", firm).bind(":L", list).run();
}

std::vector<qint32> BookmarkStore::firmIds(qint32 list)
{
    std::vector<qint32> out;
    auto st = m_user.prepare(QStringLiteral("SELECT Firm_ID FROM Favore_Firms Where Favore_id =:L"));
    st.bind(":L", list);
    while (st.next())
        out.push_back(static_cast<qint32>(st.integer(0)));
    return out;
}

std::vector<ListRow> BookmarkStore::listFirms(Database& data, qint32 list)
{
    return firmsOf(data, firmIds(list));
}

std::vector<ListRow> BookmarkStore::firmsOf(Database& data, const std::vector<qint32>& ids)
{
    std::vector<ListRow> rows;
    if (ids.empty())
        return rows; // an empty IN list selects nothing

    // The ids reach Data.dat as bound values in a temporary table of that connection (the temporary
    // schema is writable even on a read-only connection). A savepoint, unlike BEGIN, also works when
    // the connection is inside a transaction already, and keeps the temporary writes to one journal.
    data.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Favore_List_Ids (ID INTEGER PRIMARY KEY)"));
    data.execute(QStringLiteral("SAVEPOINT favore_list"));
    try {
        data.execute(QStringLiteral("DELETE FROM temp.Favore_List_Ids"));
        {
            auto add = data.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.Favore_List_Ids (ID) VALUES (:ID)"));
            for (const qint32 id : ids) {
                add.bind(":ID", id).run();
                add.reset();
            }
        }
        {
            auto st = data.prepare(listFirmsStatement());
            while (st.next())
                rows.push_back({static_cast<qint32>(st.integer(0)), st.text(1, FirmDirectory::kNameLength), 0});
        }
        data.execute(QStringLiteral("DELETE FROM temp.Favore_List_Ids"));
        data.execute(QStringLiteral("RELEASE favore_list"));
    } catch (...) {
        try {
            data.execute(QStringLiteral("ROLLBACK TO favore_list"));
            data.execute(QStringLiteral("RELEASE favore_list"));
        } catch (const DatabaseError&) {
        }
        throw;
    }
    return rows;
}

BookmarkRows BookmarkStore::shownRows(Database& data, qint32 list, const MissingFirmName& shownName)
{
    // The ids are read once, so a bookmark another window adds meanwhile is not taken for a missing firm.
    std::vector<qint32> ids = firmIds(list);
    BookmarkRows shown;
    shown.rows = firmsOf(data, ids);
    QSet<qint32> present;
    for (const ListRow& row : shown.rows)
        present.insert(row.id);
    std::sort(ids.begin(), ids.end());
    for (const qint32 id : ids) {
        if (present.contains(id) || shown.missing.contains(id))
            continue;
        shown.missing.insert(id);
        shown.rows.push_back({id, shownName(id), 0});
    }
    return shown;
}

bool BookmarkStore::firmExists(Database& data, qint32 firm)
{
    auto st = data.prepare(QStringLiteral("SELECT 1 FROM FIRM WHERE ID = :ID"));
    st.bind(":ID", firm);
    return st.next();
}

BookmarkStatus BookmarkStore::addFirm(qint32 list, qint32 firm)
{
    // The test and the insert under one write lock: another window adding the same firm meanwhile
    // cannot store it twice.
    Transaction transaction(m_user);
    if (contains(list, firm))
        return BookmarkStatus::FirmAlreadyThere;
    insert(list, firm);
    transaction.commit();
    return BookmarkStatus::FirmAdded;
}

BulkAddResult BookmarkStore::walk(qint32 list, const std::vector<qint32>& firms, const Progress& progress)
{
    BulkAddResult r;
    const int total = static_cast<int>(firms.size());
    // The list's bookmarks are read before the inserts: the write lock is taken first, or a second
    // writer would make the walk fail at its first insert instead of being waited for.
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(m_user);
    } catch (const DatabaseError& e) {
        r.problem = notSaved(e.message());
        return r;
    }
    try {
        // The list's bookmarks are read once, under the write lock: the existence test of each firm then
        // answers from this set exactly as the statement would (a firm met twice in the walk is found
        // the second time), without scanning Favore_firms once per firm.
        std::unordered_set<qint32> present;
        for (const qint32 id : firmIds(list))
            present.insert(id);
        auto insert = m_user.prepare(kInsertBookmark);
        insert.bind(":L", list);
        for (const qint32 firm : firms) {
            if (progress)
                progress(r.walked, total);
            if (!present.contains(firm)) {
                insert.bind(":F", firm).run();
                insert.reset();
                present.insert(firm);
                ++r.added;
            }
            ++r.walked;
        }
    } catch (const DatabaseError& e) {
        r.problem = notSaved(e.message());
    } catch (const std::exception& e) {
        r.problem = notSaved(QString::fromLocal8Bit(e.what()));
    }

    // What was inserted before a failure is kept, as it would be had every insert been committed alone.
    if (!m_user.inTransaction()) {
        // The engine rolled the transaction back itself (a full disk, for one): nothing was kept.
        r.added = 0;
        return r;
    }
    try {
        transaction->commit();
    } catch (const DatabaseError& e) {
        if (!r.problem)
            r.problem = notSaved(e.message());
        r.added = 0;
    }
    return r;
}

BulkAddResult BookmarkStore::addFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress)
{
    BulkAddResult r = walk(list, firms, progress);
    r.status = r.added > 0 ? BookmarkStatus::FirmsAdded
               : r.problem ? BookmarkStatus::NotSaved
                           : BookmarkStatus::FirmsAlreadyThere;
    return r;
}

BulkAddResult BookmarkStore::addRubricFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress)
{
    BulkAddResult r = walk(list, firms, progress);
    r.status = r.added > 0     ? BookmarkStatus::RubricAdded
               : r.problem     ? BookmarkStatus::NotSaved
               : firms.empty() ? BookmarkStatus::RubricEmpty
                               : BookmarkStatus::RubricAlreadyThere;
    return r;
}

BookmarkStatus BookmarkStore::deleteBookmark(qint32 list, qint32 firm)
{
    m_user.prepare(QStringLiteral("DELETE FROM Favore_Firms WHERE FIRM_ID = :F AND Favore_ID = :L"))
        .bind(":F", firm)
        .bind(":L", list)
        .run();
    return BookmarkStatus::FirmDeleted;
}

} // namespace tl
