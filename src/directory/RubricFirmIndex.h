// The firms of every rubric held in memory as list rows, in the order the rubric-firms statement returns
// them, so that switching to a rubric is a lookup instead of a read of its links.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace tl {

class Database;
class FirmDirectory;

class RubricFirmIndex {
public:
    // Reads every link of ADDRESS_ACTIVITY to its address and firm (two table scans) and orders each
    // rubric's firms as rubricsql::rubricFirmsStatement() does. Null where the engine would meet
    // the rows otherwise than this reading assumes (see RubricFirmIndex.cpp), or when stop is set
    // meanwhile. Throws DatabaseError.
    static std::shared_ptr<const RubricFirmIndex> read(Database& data, std::shared_ptr<const FirmDirectory> directory,
                                                       const std::atomic<bool>* stop = nullptr);

    // The list rows of the rubric's firms in the statement's order; empty for an unknown rubric.
    std::span<const quint32> rows(qint32 rubricId) const;
    const std::shared_ptr<const FirmDirectory>& directory() const { return m_directory; }

private:
    std::shared_ptr<const FirmDirectory> m_directory;
    std::vector<qint32> m_rubrics;   // ascending
    std::vector<quint32> m_offsets;  // one more than m_rubrics: each rubric's range in m_rows
    std::vector<quint32> m_rows;
};

} // namespace tl
