// The tables and columns of the directory database (Data.dat) that the program's statements read or
// write, in one list, and the check that a database has them all.
#pragma once

#include <QString>

namespace tl {

class Database;

// What is wrong with a directory database's schema for this program, or empty when it has every
// table and column the program reads.
QString directorySchemaProblem(Database& data);

} // namespace tl
