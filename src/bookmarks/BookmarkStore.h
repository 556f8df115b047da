// The bookmark store over User.dat: the bookmark lists (Favore_tab) and their firms (Favore_firms), the
// adds of one firm, a search result or a rubric with the status texts the window shows, and the firms
// of a list read from Data.dat.
#pragma once

#include "directory/RubricList.h"

#include <QSet>
#include <QString>

#include <functional>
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

// The outcome of the new-list dialog's "Добавить".
struct NewListResult {
    enum Outcome { Created, Duplicate, Empty };
    Outcome outcome = Empty;
    qint32 id = 0;     // the new list's id when Created
    QString name;      // the name as stored (trimmed) when Created
    QString message;   // the dialog's warning when Duplicate
    bool ok() const { return outcome == Created; }
};

// The outcome of a bulk add: the status panel's text and how many firms were inserted. When a statement
// failed part-way, error holds the engine's message; the firms inserted before it are committed and
// counted, and status is chosen from them as after a complete walk, except that a failure that kept
// nothing says so (notSaved) rather than that the firms were there already.
struct BulkAddResult {
    QString status;
    int added = 0;
    int walked = 0;
    QString error;
};

class BookmarkStore {
public:
    static constexpr qint32 kDefaultListId = 0;
    static constexpr int kNameLength = 25; // Favore_tab.NAME is text (25); the dialog's field holds 25

    static QString defaultListName();        // "По умолчанию"
    static QString duplicateNameWarning();   // Label_Fail's text
    // Status panel texts.
    static QString firmAdded();              // "Фирма добавлена"
    static QString firmAlreadyThere();       // "Фирма в избранном уже есть!"
    static QString firmsAdded();             // "Фирмы добавлены"
    static QString firmsAlreadyThere();      // "Фирмы в избранном уже есть!"
    static QString rubricAdded();            // "Рубрика добавлена"
    static QString rubricAlreadyThere();     // "Рубрика в избранном уже есть!"
    static QString rubricEmpty();            // "Рубрика пустая!"
    static QString firmDeleted();            // "Фирма удалена из избранного"
    // A bulk add that kept nothing because the file refused it (read-only, full, busy): the status
    // text, and the message that names the engine's reason.
    static QString notSaved(); // "Не удалось сохранить избранное"
    static QString notSavedMessage(const QString& reason); // notSaved() + ": " + reason
    // The progress panel of a bulk add: its fixed text and its count label.
    static QString progressTitle();          // "Пожалуйста подождите, добавляем в избранное"
    static QString progressText(int walked, int total); // "Добавлено фирм: " + i + " из " + N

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
    // not hold, once, by id, named missingFirmText(id, missingName(id)) (the change log's last name of
    // a closed firm; missingName may be empty).
    using MissingFirmName = std::function<QString(qint32 id)>;
    BookmarkRows shownRows(Database& data, qint32 list, const MissingFirmName& missingName = {});
    // A marked row's name: name + " (нет в справочнике)", or "Фирма №" + id when the name is empty.
    static QString missingFirmText(qint32 id, const QString& name);

    // True when Data.dat holds the firm (the lists offer only firms it holds).
    static bool firmExists(Database& data, qint32 firm);

    // One firm of a list's current row: "Фирма добавлена" or "Фирма в избранном уже есть!".
    QString addFirm(qint32 list, qint32 firm);
    // Every firm of a name search result, in list order: "Фирмы добавлены" or "Фирмы в избранном уже есть!".
    // progress(walked, total) is called before each firm is handled.
    using Progress = std::function<void(int walked, int total)>;
    BulkAddResult addFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress = {});
    // Every firm of a rubric (the rubric tab's firm list): "Рубрика добавлена", "Рубрика в избранном уже
    // есть!" or, for a rubric without firms, "Рубрика пустая!".
    BulkAddResult addRubricFirms(qint32 list, const std::vector<qint32>& firms, const Progress& progress = {});
    // Removes one bookmark: "Фирма удалена из избранного".
    QString deleteBookmark(qint32 list, qint32 firm);

private:
    // The firms of Data.dat among the ids, by name bytes.
    static std::vector<ListRow> firmsOf(Database& data, const std::vector<qint32>& ids);
    // The walk shared by the two bulk adds: one transaction, existence tests and inserts in it.
    BulkAddResult walk(qint32 list, const std::vector<qint32>& firms, const Progress& progress);

    Database& m_user;
};

} // namespace tl
