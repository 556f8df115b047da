// The rubric tab's two lists as rows: every rubric by name (or those whose name contains a text), and the
// firms that have at least one address filed under a rubric, by name.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace tl {

class Database;
class FirmDirectory;
class RubricFirmIndex;

// One row of a name list: the id, the name as the program reads it, and one further column (a rubric's
// PARENT_ID, read with every rubric but never shown; 0 for firms).
struct ListRow {
    qint32 id = 0;
    QString name;
    qint64 extra = 0;
};

// The rubric list and the firms of a rubric, with their statements prepared once: the rubric tab reads
// the firms of a rubric on every change of the selected rubric.
class RubricQueries {
public:
    static constexpr int kRubricNameLength = 80; // ACTIVITY.NAME is text (80)

    // "%" + text + "%": the text as typed, blanks kept, its '%' and '_' left active as wildcards.
    static QString searchPattern(const QString& text);

    // The names the two lists' headers begin with; the row count follows in brackets.
    static QString rubricHeaderPrefix();      // "Виды деятельности"
    static QString rubricFirmsHeaderPrefix(); // "Наименование предприятия"

    // Prepares the statements. Throws DatabaseError.
    explicit RubricQueries(Database& data);
    ~RubricQueries();
    RubricQueries(const RubricQueries&) = delete;
    RubricQueries& operator=(const RubricQueries&) = delete;

    // Every rubric (searchText null), or those whose name is LIKE "%" + *searchText + "%", by name bytes.
    // extra is PARENT_ID (NULL reads 0).
    std::vector<ListRow> readRubrics(const QString* searchText);
    // The firms with an address under the rubric, each once, by name bytes; empty for a rubric without
    // firms or an unknown id.
    std::vector<ListRow> readRubricFirms(qint32 rubricId);

    // Lets readRubricFirms take the names and their order from the directory in memory, reading only the
    // rubric's own rows, where the engine's plan for the statement shows that this gives its rows in
    // its order; elsewhere the statement runs as written. The directory must be that of the database.
    void setDirectory(std::shared_ptr<const FirmDirectory> directory);
    // True when readRubricFirms takes the firms from the directory.
    bool readsFirmsFromDirectory() const;
    // True when, taking them from the directory, it reads a long rubric's rows in rowid ranges on several
    // connections at once (the engine's plan for the ranges allowing).
    bool readsFirmsInRanges() const;
    // Lets readRubricFirms take each rubric's firms from the index, read for the directory set by
    // setDirectory(), with no read of the database; an index of another directory, or null, is not used.
    void setFirmIndex(std::shared_ptr<const RubricFirmIndex> index);
    // True when readRubricFirms takes the firms from the index.
    bool readsFirmsFromIndex() const;

private:
    struct Statements;
    std::unique_ptr<Statements> m_st;
};

// One-off reads that prepare their statement for the single call (the command line, tests).
std::vector<ListRow> readRubrics(Database& data, const QString* searchText);
std::vector<ListRow> readRubricFirms(Database& data, qint32 rubricId);

} // namespace tl
