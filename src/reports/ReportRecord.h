// The report record of one firm: its name and a multi-line text (addresses with their telephones,
// e-mail, sites, ownership form, additional information and rubrics), read from the directory
// database with the firm card's statements. The same reading gives the columns of the CSV export.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tl {

class Database;

struct RecordPhone {
    QString number;
    QString note; // empty when the telephone has none
};

struct RecordAddress {
    qint32 id = 0;
    QString line; // city, street, house, letter, office and note, at most 140 characters
    std::vector<RecordPhone> phones;
    QStringList rubrics; // this address's rubrics as stored, by name; read only when asked for
};

// Everything the report and the CSV export show of one firm.
struct FirmRecord {
    qint32 firmId = 0;
    QString name;
    QString fullName; // CSV only
    std::vector<RecordAddress> addresses;
    QStringList emails;
    QStringList sites;
    // Both from the inner join of FIRM with PRIVATE: a firm whose ownership id names no PRIVATE row has
    // neither.
    QString ownership;
    QString note;
    QStringList rubrics; // the rubrics of all addresses, each once, by name, as stored

    // The record text: every line followed by CR LF, ending in two empty lines. Telephone notes are
    // marked " <i>(" + note + ")</i>".
    QString text() const;
};

// The markup of a record text: the telephone notes' italics.
inline constexpr QStringView kItalicOn = u"<i>";
inline constexpr QStringView kItalicOff = u"</i>";

// A record line cut into runs of plain and italic text; the tags themselves are dropped.
struct TextRun {
    QString text;
    bool italic = false;
};
std::vector<TextRun> markupRuns(QStringView line);
// The line with its tags dropped (the plain-text export).
QString withoutMarkup(QStringView text);

// Reads records from the directory database; the statements are prepared once and reused.
class ReportRecordReader {
public:
    static constexpr int kAddressLineLength = 140;

    struct Options {
        bool fullName = false;       // read FIRM_FULL_NAME (the CSV export)
        bool addressRubrics = false; // read each address's own rubrics (the CSV export)
    };

    explicit ReportRecordReader(Database& data);
    ~ReportRecordReader();
    ReportRecordReader(const ReportRecordReader&) = delete;
    ReportRecordReader& operator=(const ReportRecordReader&) = delete;

    FirmRecord read(qint32 firmId, const QString& name, const Options& options);
    FirmRecord read(qint32 firmId, const QString& name) { return read(firmId, name, Options{}); }
    QString recordText(qint32 firmId) { return read(firmId, {}).text(); }

    // Reads of many records in a row share one read transaction each this many firms, so the engine
    // does not take and check its file lock again for every statement; between the batches another
    // connection's write gets its turn.
    static constexpr int kBatchFirms = 256;
    class Batch {
    public:
        explicit Batch(ReportRecordReader& reader);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Counts one firm read; ends the read transaction and begins the next every kBatchFirms.
        void step();

    private:
        void begin();
        void end() noexcept;
        Database& m_data;
        int m_count = 0;
        bool m_open = false;
    };

    // The connection the records are read from.
    Database& database() const { return m_data; }

    // The rubric statement over a list of count address ids, each a bound parameter.
    static QString rubricStatement(int count);

private:
    struct Statements;
    std::unique_ptr<Statements> m_st;
    Database& m_data;
};

} // namespace tl
