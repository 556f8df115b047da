// The change log of the last applied update: a JSON file of its own ("ChangeLog.json") beside the
// User.dat the program uses, so User.dat files of every edition open as they are. It is written to a
// temporary name and renamed over the old log, so a kill leaves the old log or the new one.
#pragma once

#include "changes/EditionChanges.h"
#include "core/Problem.h"
#include "core/UpdateApply.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tl {

class ProgramFolder;
class UserFiles;

// Why a stored change log could not be read, or a log could not be stored.
enum class ChangeLogProblem {
    Unreadable, // the file cannot be opened; the detail is the system's reason
    NotJson,    // the detail is the parser's reason
    NotObject,
    Malformed,  // a firm list, an id or a field the log cannot hold
    NotWritten, // the file cannot be written; the detail is the system's reason
};

class ChangeLogStore {
public:
    static QString fileName(); // "ChangeLog.json"
    // The log beside the given User.dat.
    static QString pathBeside(const QString& userDatabase);
    // The log of a program folder: beside the User.dat its start-up opens.
    static QString pathFor(const ProgramFolder& folder);
    // The same for user files already placed: no check of the folder again.
    static QString pathFor(const UserFiles& user);

    static QByteArray toJson(const ChangeLog& log);
    // Empty (with why set) when the bytes are not a change log.
    static std::optional<ChangeLog> fromJson(const QByteArray& bytes,
                                             Problem<ChangeLogProblem>* why = nullptr);

    // Returns why it failed (NotWritten), or none.
    static std::optional<Problem<ChangeLogProblem>> write(const QString& path, const ChangeLog& log);
    // Empty (with why set) when the file cannot be read or holds no change log.
    static std::optional<ChangeLog> read(const QString& path, Problem<ChangeLogProblem>* why = nullptr);

    // The last name the log at path gives a closed firm, empty for a firm it does not name or when
    // there is no log. The log is read on the first call only: the bookmark lists ask for it only when
    // one shows a firm the directory no longer holds.
    static std::function<QString(qint32 id)> closedFirmNames(const QString& path);
};

// What the update apply calls before the new database takes the place of Data.dat: compares the two,
// and writes the log to logPath, edition being the day the update is applied. A comparison that fails
// (a damaged old file, say) writes a log that says why, so the last edition's log is not shown as this
// one's; what is returned says what failed (nothing when all went well). Never throws.
//
// An apply killed after the new database took its place runs again at the next start over a Data.dat
// that is already the new edition: the comparison then finds two equal editions, and a stored log whose
// new edition is this one is kept rather than replaced by an empty one.
QList<Problem<ComparisonProblem>> recordUpdateChanges(const QString& oldDatabase, const QString& newDatabase,
                                                      const QString& logPath, const QString& edition);

} // namespace tl

namespace tl {
// The comparison the start-up hands the update apply: records the changes into the folder's log with
// today's date as the edition.
UpdateComparison updateComparisonFor(const ProgramFolder& folder);
UpdateComparison updateComparisonFor(const UserFiles& user);
} // namespace tl
