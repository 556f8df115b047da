// The update announcements of the directory database: the two dated SETTINGS rows ("Prg_Update",
// "Base_Update"), whether each is due at a given moment, their REMEMBER flags, and what the first
// showing of the window makes of them. The clock is passed in, so tests choose the moment.
#pragma once

#include "core/Problem.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tl {

class Database;
struct EditionSettings;

enum class UpdateKind { Program, Database };

// "Prg_Update" or "Base_Update", the NAME of the kind's row.
QString updateSettingName(UpdateKind kind);

// Where "now" comes from: the system's local time in the program, a fixed moment in tests.
using Clock = std::function<QDateTime()>;
Clock systemClock();

// Reads a Set text as a local moment: the edition's short date "dd.MM.yyyy" (one-digit day and month
// taken too), or ISO "yyyy-MM-dd", either optionally followed by a time "hh:mm" or "hh:mm:ss". A date
// alone means the start of that day. Nothing for any other text, nor for a year outside 1900–9999.
std::optional<QDateTime> parseUpdateDate(const QString& text);

struct UpdateRow {
    bool found = false;    // the row exists (and so does the table)
    QString set;           // the Set text, at most 15 characters
    bool remember = false; // REMEMBER: the user asked not to be shown the message again
};

// Why a row announces nothing: it is missing, or its Set is no date.
enum class DueProblem {
    NoRow,
    NotADate, // detail: the Set text
};

// Due from the moment in Set on: a moment equal to now is due. A missing row or a Set that is no date
// is not due; problem then says why (for scripts and the log).
struct DueCheck {
    bool due = false;
    std::optional<Problem<DueProblem>> problem;
};
DueCheck checkDue(const UpdateRow& row, const QDateTime& now);

// Where setRemember put the choice.
enum class RememberStore {
    Settings,    // the REMEMBER field of the SETTINGS row
    ChoicesFile, // the user's choices file: the directory database cannot be written
    Nowhere,     // the database cannot be written and has no row of the kind: nothing to remember
};

// Reads and writes the SETTINGS rows, with the name as a bound value.
//
// An installed edition's Data.dat (or one in a folder the user cannot write) refuses the REMEMBER
// write. The choice is then kept in a small file of the user's own (choicesFile), keyed by the kind
// and the row's Set text: the flag in SETTINGS belongs to the edition and goes with it, and so does a
// kept choice, since a new edition's announcement comes with a new Set and is shown again. A kept
// choice for the row's present Set is what read() reports, over the stored flag; a damaged or foreign
// file counts as no choice.
class UpdateSettings {
public:
    // choicesFile empty: nowhere to keep a choice, so a refused write fails as the database's error.
    explicit UpdateSettings(Database& data, QString choicesFile = {});

    // The first row of the kind; found is false when there is none or no SETTINGS table.
    UpdateRow read(UpdateKind kind);
    // Writes REMEMBER as "True" or "False" at once; where the database refuses every write, keeps the
    // choice in the choices file instead (written whole or not at all). Throws DatabaseError for any
    // other refusal (a lock held beyond the busy time-out is not read-only), std::runtime_error when
    // the choices file cannot be written.
    RememberStore setRemember(UpdateKind kind, bool remember);

    const QString& choicesFile() const { return m_choicesFile; }

private:
    RememberStore keepChoice(UpdateKind kind, bool remember);

    Database& m_data;
    QString m_choicesFile;
};

// What the first showing of the window shows. When a newer program is due the database row is not
// looked at (its fields stay false), so its button and dialog never show in that start.
struct UpdatePlan {
    DueCheck program;
    DueCheck database;
    bool programRemember = false;
    bool databaseRemember = false;
    bool programButton = false;
    bool databaseButton = false;
    bool programDialog = false;
    bool databaseDialog = false;
    bool databaseLookedAt = false;
};
UpdatePlan planUpdatePrompts(UpdateSettings& settings, const QDateTime& now);

// The archive of the database update and the publisher's page of a newer program, on the edition's
// host with its scheme. The host is taken only as a host name, an IPv4 address or an IPv6 address
// (in brackets when a port follows), with an optional ":port"; anything else (user info, a path, a
// query, blanks, line breaks) gives an empty address, since it would send the request elsewhere.
QString updateArchiveUrl(const EditionSettings& edition);
QString programPageUrl(const EditionSettings& edition);
// Why a publisherHost is not taken, in English, for scripts and the log; empty when it is.
QString publisherHostProblem(const QString& host);

} // namespace tl
