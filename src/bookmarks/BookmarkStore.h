// The bookmark store over User.dat: the bookmark lists (Favore_tab) and their firms (Favore_firms), the
// adds of one firm, a search result or a rubric with the outcome the window's status panel reports, and
// the firms of a list read from Data.dat.
#pragma once

#include "core/Problem.h"
#include "directory/RubricList.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tl {

class Database;

struct BookmarkList {
    qint32 id = 0;
    QString name;
};

// A list as the bookmarks tab shows it (and the command line and the report from that tab): the firms
// the directory holds, then the bookmarks of firms it no longer holds (a firm that closed), marked.
struct BookmarkRows {
    std::vector<ListRow> rows;
    QSet<qint32> missing; // the ids of the rows whose firm the directory no longer holds
};

// What an add or a removal of bookmarks did, as the status panel reports it. The words for each are
// the front ends' (one table the window and the command line share).
enum class BookmarkStatus {
    FirmAdded,
    FirmAlreadyThere,
    FirmsAdded,
    FirmsAlreadyThere,
    RubricAdded,
    RubricAlreadyThere,
    RubricEmpty,
    FirmDeleted,
    NotSaved, // a bulk add that kept nothing because the file refused it (read-only, full, busy)
};

// Why a bookmark operation was refused.
enum class BookmarkProblem {
    DuplicateName, // a new list named exactly as an existing one (letter case counts)
    NotSaved,      // User.dat refused the writes; the detail is the engine's message
};

// The outcome of the new-list dialog's "Добавить".
struct NewListResult {
    enum Outcome { Created, Duplicate, Empty };
    Outcome outcome = Empty;
    qint32 id = 0;     // the new list's id when Created
    QString name;      // the name as stored (trimmed) when Created
    bool ok() const { return outcome == Created; }
};

// The outcome of a bulk add: the status panel's outcome and how many firms were inserted. When a
// statement failed part-way, problem holds NotSaved with the engine's message; the firms inserted before
// it are committed and counted, and status is chosen from them as after a complete walk, except that a
// failure that kept nothing says so (NotSaved) rather than that the firms were there already.
struct BulkAddResult {
    BookmarkStatus status = BookmarkStatus::NotSaved;
    int added = 0;
    int walked = 0;
    std::optional<Problem<BookmarkProblem>> problem;
};

class BookmarkStore {
public:
    static constexpr qint32 kDefaultListId = 0;
    static constexpr int kNameLength = 25; // Favore_tab.NAME is text (25); the dialog's field holds 25

    // The statement of the firms of a list on Data.dat. The ids of the list are passed through a
    // temporary table of that connection, in place of the literal IN list.
    static QString listFirmsStatement();

    // user is the FavoreBase connection to User.dat.
    explicit BookmarkStore(Database& user);

    // Every list in the selector's order: by the stored bytes of the name.
    std::vector<BookmarkList> lists();

    // The dialog's new list: the name as the field holds it (its first 25 characters), trimmed; refused
    // when empty or when a list of exactly that name exists (letter case counts). The new id is the
    // largest id in use + 1.
    NewListResult createList(const QString& typedName);

    // The list and all its bookmarks, in one transaction. The default list is never removed: false.
    bool removeList(qint32 list);
    // Every bookmark of the list; the list stays.
    void clearList(qint32 list);

    // The existence test and the insert of one bookmark, as single statements.
    bool contains(qint32 list, qint32 firm);
    void insert(qint32 list, qint32 firm);

    // The firm ids of a list in the order the engine returns them.
    std::vector<qint32> firmIds(qint32 list);
    // The firms of a list that the directory holds, by name bytes (NAME cut to 100 characters).
    // Bookmarks of firms missing from Data.dat give no row and stay stored.
    std::vector<ListRow> listFirms(Database& data, qint32 list);

    // The rows of a list as the tab shows them: listFirms, then each bookmark of a firm Data.dat does
    // not hold, once, by id, under the name shownName(id) gives it (the front end marks it, with the
    // change log's last name of a closed firm where there is one).
    using MissingFirmName = std::function<QString(qint32 id)>;
    BookmarkRows shownRows(Database& data, qint32 list, const MissingFirmName& shownName);

    // True when Data.dat holds the firm (the lists offer only firms it holds).
    static bool firmExists(Database& data, qint32 firm);

    // One firm of a list's current row: FirmAdded or FirmAlreadyThere.
    BookmarkStatus addFirm(qint32 list, qint32 firm);
    // Every firm of a name search result, in list order: FirmsAdded or FirmsAlreadyThere.
    // progress(walked, total) is called before each firm is handled.
    using Progress = std::function<void(int walked, int total)>;
    BulkAddResult addFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress = {});
    // Every firm of a rubric (the rubric tab's firm list): RubricAdded, RubricAlreadyThere or, for a
    // rubric without firms, RubricEmpty.
    BulkAddResult addRubricFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress = {});
    // Removes one bookmark: FirmDeleted.
    BookmarkStatus deleteBookmark(qint32 list, qint32 firm);

private:
    // The firms of Data.dat among the ids, by name bytes.
    static std::vector<ListRow> firmsOf(Database& data, const std::vector<qint32>& ids);
    // The walk shared by the two bulk adds: one transaction, existence tests and inserts in it.
    BulkAddResult walk(qint32 list, const std::vector<qint32>& firms, const Progress& progress);

    Database& m_user;
};

} // namespace tl
