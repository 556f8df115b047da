// What changed from one edition of the directory to the next: firms compared by ID with their name,
// addresses, telephones, e-mails and sites; the firms of the user's bookmark lists among them; and the
// filter of the change-log window, which matches names as the firm list's name search does.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tl {

class Database;

// One field of a firm that differs between the editions. A list field (addresses, telephones, e-mails,
// sites) holds its values sorted and joined by "; ".
struct FieldChange {
    enum class Field { Name, Address, Phone, Email, Site };
    Field field = Field::Name;
    QString oldValue;
    QString newValue;
};

struct FirmChange {
    qint32 id = 0;
    QString name;   // the name in the new edition; a closed firm's last name
    QString rubric; // the first rubric of its addresses, as the edition files it
    // For a changed firm, what differs; for a closed one, its last addresses and telephones (old values
    // only); empty for a new firm.
    std::vector<FieldChange> changes;
};

struct ChangeLog {
    QString edition;    // when the update was applied (yyyy-MM-dd)
    QString problem;    // why the comparison could not be made; the lists are then empty
    QString oldDigest;  // a digest of each edition's compared content: equal digests, equal editions
    QString newDigest;
    std::vector<FirmChange> added;
    std::vector<FirmChange> closed;
    std::vector<FirmChange> changed;

    bool empty() const { return added.empty() && closed.empty() && changed.empty(); }
    // The firm of any of the three lists by id, or null.
    const FirmChange* closedFirm(qint32 id) const;
};

// Compares two directory databases (both must exist and have the directory's tables). The lists are in
// the order of the stored name bytes, then id, as the firm list orders them. Throws DatabaseError.
// The two files are read at once on two threads.
// Reads each edition twice: first a digest of every firm (a 64-bit hash of its name and an order-free
// sum of 64-bit hashes for each list field, with the lengths of the texts), then the texts of only the
// firms whose digests differ. A firm is taken as unchanged when its hashes and lengths all agree.
ChangeLog compareEditions(const QString& oldDatabase, const QString& newDatabase);

// Hands back to the system the memory a comparison and its log have freed: the texts are read on
// several threads, and the allocator would keep what each thread freed for that thread's next use.
// The update apply calls it once the log is written and gone.
void releaseFreedMemory();

// A firm of a bookmark list that closed, moved (an address of its changed or was removed), was renamed,
// or changed a telephone, e-mail or site: one row for each such change.
struct BookmarkChange {
    enum class Kind { Closed, Moved, Name, Phone, Email, Site };
    QString list;
    qint32 listId = 0;
    qint32 id = 0;
    QString name;
    Kind kind = Kind::Closed;
    QString oldValue;
    QString newValue;
};

// The bookmarks of User.dat (user) that the log touches, by list (selector order), then firm name.
std::vector<BookmarkChange> bookmarkChanges(const ChangeLog& log, Database& user);

// The words a change has in the command line's JSON and a field in the stored log and the JSON (the
// words a person reads are ChangeLogWords.h's).
QString changeKindKey(BookmarkChange::Kind kind); // "closed", "moved", "name", "phone", "email", "site"
QString fieldKey(FieldChange::Field field);       // "name", "address", "phone", "email", "site"
bool fieldFromKey(const QString& key, FieldChange::Field& field);

// The window's filter: the typed text matched as the firm list's name search matches it ("%" + text +
// "%" over the name's Windows-1251 bytes, Latin letters folded, Cyrillic ones compared exactly, typed
// wildcards active). An empty (or blank) text matches every name.
class ChangeFilter {
public:
    explicit ChangeFilter(const QString& typed = {});
    bool matches(const QString& name) const;
    bool isEmpty() const { return m_pattern.isEmpty(); }

private:
    QByteArray m_pattern;
};

} // namespace tl
