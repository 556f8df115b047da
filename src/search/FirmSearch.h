// Running the extended search. The statement as written (LEFT JOINs and an OR over the whole
// directory) costs seconds at a million firms, so the addresses, telephones and rubric links are read
// once into compact memory and the search runs there, returning exactly the statement's rows in its
// order: each firm once, in the firm list's order (FIRM.NAME by its collation). Firms of one name come
// as the engine meets them: in table order, or with a rubric in the order of their rubric links, since
// the engine then reads the links of that rubric first.
#pragma once

#include "directory/FirmDirectory.h"
#include "search/SearchStatement.h"

#include <QByteArray>

#include <memory>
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

private:
    struct Address {
        qint64 id;
        qint64 firm;
        qint64 street;
        quint32 number, letters, office; // indices into the columns' values
        quint8 nulls;                    // kIdNull, kFirmNull, kStreetNull
    };
    enum : quint8 { kIdNull = 1, kFirmNull = 2, kStreetNull = 4 };

    // The directory rows of the firms with an address meeting every address condition. With a rubric,
    // rubricOrder gets those firms' ids in the order their rubric links are stored.
    std::vector<quint32> addressFirms(const SearchFields& fields, std::vector<qint64>* rubricOrder) const;

    void orderTiesByRubric(std::vector<quint32>& rows, const std::vector<qint64>& firmsInLinkOrder) const;

    std::shared_ptr<const FirmDirectory> m_directory;
    std::vector<std::pair<qint64, quint32>> m_rowsById; // (FIRM.ID, directory row), by id
    std::vector<Address> m_addresses;
    Column m_number, m_letters, m_office;
    std::vector<qint64> m_phoneAddress; // Phone.ADDRESS_ID per telephone, NULL ones left out
    std::vector<quint32> m_phoneOffsets;
    QByteArray m_phoneTexts;
    struct Link {
        qint64 rubric;
        quint32 position; // in table order
        qint64 address;
        auto operator<=>(const Link&) const = default;
    };
    std::vector<Link> m_links; // ADDRESS_ACTIVITY by rubric, then table order
    std::vector<qint64> m_streetIds, m_rubricIds;   // sorted
    bool m_exact = true;
    bool m_repeatedIds = false; // some FIRM.ID is held by more than one row
    bool m_foldedNames = false; // FIRM.NAME orders without Latin case
};

} // namespace tl
