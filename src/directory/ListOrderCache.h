// The firm list's order at the last start, kept in a file beside the data so the next start can skip the
// sort. What it reads is only a guess: FirmDirectory lays the rows out in it and checks that they are in
// the list's order before it keeps it. Internal to the directory's loading.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tl::firmlist {

// The stored order for n rows sorted as kind (a firmlist::Order), when the file holds one that names only
// rows of the table; false otherwise.
bool readStoredOrder(const QString& path, quint32 kind, size_t n, std::vector<quint32>& perm);
// Written whole under a temporary name and then renamed, so a reader meets the old file or the new one.
// A failure leaves the next start to sort again.
void writeStoredOrder(const QString& path, quint32 kind, const std::vector<quint32>& perm);

} // namespace tl::firmlist
