// The firm list's order worked out from the rows: a stable radix sort of the names.
// Internal to the directory's loading.
#pragma once

#include "directory/FirmRows.h"

#include <QtGlobal>

#include <vector>

namespace tl::firmlist {

// The rows' list order: table rows by name, NULL names first, equal names in table order; the table
// order itself when the engine has sorted them.
std::vector<quint32> sortedOrder(const Raw& raw, Order order);

} // namespace tl::firmlist
