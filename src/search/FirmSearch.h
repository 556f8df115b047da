// Running the extended search. The statement as written (LEFT JOINs and an OR over the whole
// directory) costs seconds at a million firms, so the addresses, telephones and rubric links are read
// once into compact memory and the search runs there, returning exactly the statement's rows in its
// order: each firm once, in the firm list's order (FIRM.NAME by its collation). Firms of one name come
// as the engine meets them: in table order, or with a rubric in the order of their rubric links, since
// the engine then reads the links of that rubric first.
//
// Compact means no object per row: an address is a handful of small numbers packed into bits (its firm
// as a list row, its street, house and office as indices into their columns' distinct values), a
// telephone is its shape's number and its digits, and a rubric link is its address's key. Names
// and notes stay in the directory, which the search shares.
#pragma once

#include "directory/FirmDirectory.h"
#include "search/PackedColumns.h"
#include "search/SearchStatement.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace tl {

class Database;

// Runs the statement of buildSearchStatement as written and returns its rows as rows of the directory
// (the row with the firm's id and name). Slow on a big directory: the reference for the fast route.
std::vector<quint32> runSearchAsWritten(Database& data, const FirmDirectory& directory, const SearchFields& fields);

class FirmSearch {
public:
    // Reads ADDRESS, Phone, ADDRESS_ACTIVITY and the ids of STREET and ACTIVITY, each on a connection
    // of its own at once. Throws DatabaseError.
    static std::shared_ptr<const FirmSearch> load(const QString& dataPath, std::shared_ptr<const FirmDirectory> directory);

    // The rows of the directory the search finds, in list order. Falls back to the statement as
    // written on data where a column's collating sequence is not one whose comparisons are known here.
    std::vector<quint32> search(const SearchFields& fields, Database& data) const;

    const FirmDirectory& directory() const { return *m_directory; }
    // True when search() never needs the statement as written.
    bool exact() const { return m_exact; }
    // The bytes the search holds beside the directory.
    size_t bytes() const;

    // A stored value of an address column as the engine holds it, compared as the engine compares it.
    struct Value {
        enum Type : quint8 { Null, Integer, Real, Text } type = Null;
        qint64 integer = 0;
        double real = 0;
        QByteArray text;
        bool operator==(const Value&) const = default;
    };
    enum class Affinity { Integer, Real, Numeric, Text, Blob };
    enum class Collation { Binary, NoCase, RTrim };
    struct Column {
        Affinity affinity = Affinity::Blob;
        Collation collation = Collation::Binary;
        std::vector<Value> values; // distinct stored values; an address holds an index into them
    };
    // Whether stored = text parameter under the column's affinity and collating sequence.
    static bool equalsText(const Column& column, const Value& stored, const QByteArray& parameter);

    // Address ids as keys 0, 1, …: id - first when the ids are ADDRESS's own rowids (or run without a
    // gap), else the position among the distinct ids.
    struct Keys {
        qint64 first = 0;
        quint64 count = 0;
        std::vector<qint64> ids; // distinct, ascending; empty when a key is id - first
        std::optional<quint32> keyOf(qint64 id) const;
    };

    static constexpr quint64 kNoFirm = 0xFFFFFFFFu;

private:
    struct Load;
    // The list rows of a firm reference (a list row, or a position in m_byId).
    template <class F>
    void forEachRow(quint64 firm, F&& f) const;
    quint32 keyOfRecord(size_t r) const { return m_recordKeys.size() ? quint32(m_recordKeys[r]) : quint32(r); }
    // The packed telephones of a key: the first and how many.
    std::pair<size_t, size_t> phonesOf(quint32 key) const;

    // The records of the addresses meeting every address condition, ascending. Empty for an
    // impossible condition (a street or rubric no row has).
    std::vector<quint32> addressRecords(const SearchFields& fields) const;
    void orderTiesByRubric(std::vector<quint32>& rows, const std::vector<quint32>& records, qint64 rubric) const;

    std::shared_ptr<const FirmDirectory> m_directory;
    // Rows by FIRM.ID where the directory cannot map an id to its row: a firm reference is a position here.
    std::vector<quint32> m_byId;

    // One record per address row with a firm, by key (those with a NULL id last).
    Keys m_keys;
    size_t m_records = 0, m_keyed = 0; // records; those with an id
    search::PackedInts m_recordKeys;   // empty when record r has key r
    search::PackedInts m_firm, m_street, m_number, m_letters, m_office;
    std::vector<qint64> m_streetValues; // distinct STREET_IDs, NULL among them at m_streetNull
    std::optional<quint32> m_streetNull;
    Column m_numberColumn, m_lettersColumn, m_officeColumn;

    // Telephones by key: m_phoneCounts per key, m_phoneBlocks[b] the first telephone of key 64·b.
    search::PhoneCodes m_phoneCodes;
    search::PackedInts m_phones;
    search::PackedInts m_phoneCounts;
    std::vector<quint32> m_phoneBlocks;
    // Telephones not packed, with their keys.
    std::vector<quint32> m_textPhoneKeys, m_textPhoneOffsets;
    QByteArray m_textPhones;

    // ADDRESS_ACTIVITY: each rubric's links as keys, in table order.
    std::vector<qint64> m_linkRubrics; // ascending
    std::vector<search::PackedInts> m_links;

    std::vector<qint64> m_streetIds, m_rubricIds; // STREET and ACTIVITY, sorted
    bool m_exact = true;
    bool m_repeatedIds = false; // some FIRM.ID is held by more than one row
    bool m_foldedNames = false; // FIRM.NAME orders without Latin case
};

} // namespace tl
