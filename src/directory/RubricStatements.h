// The statements of the rubric tab's two lists as written, and the engine's plan that lets the firm list
// in memory stand for the firms of a rubric: what the rubric queries run and the rubric firm index agrees with.
#pragma once

#include <QString>

namespace tl {

class Database;

namespace rubricsql {

// The full list, the search (pattern bound as :P) and the firms of a rubric (rubric bound as :ACTIVITY).
QString rubricListStatement();
QString rubricSearchStatement();
QString rubricFirmsStatement();

// The firm-id statement run beside the directory: the rubric's rows joined to their addresses, in the
// order the engine meets them.
QString rubricFirmIdsStatement();

// The firm-id statement for the rubric's rows whose rowid lies in [:LO, :HI].
QString rubricFirmIdsInRangeStatement();

// True when the index the firm-id statement searches keys on ACTIVITY_ID alone, ascending and over every
// row, so that its entries for one rubric follow the table's rowids. Throws DatabaseError.
bool rubricIndexOrdersByRowid(Database& data);

// True when the ranged statement searches the same index, by rowid within the rubric, and the address
// as the firm-id statement does: the rows of consecutive ranges, one after the other, are then the rows
// of the firm-id statement in its order. Throws DatabaseError.
bool plannedInRanges(Database& data);

// True when the engine's plan for rubricFirmsStatement() lets the directory stand for it: the firm ids
// statement meets the same rows in the same order, and the firms statement only drops repeats and sorts
// them by name, keeping the order of equal names as met. Throws DatabaseError.
bool plannedForDirectory(Database& data);

} // namespace rubricsql
} // namespace tl
