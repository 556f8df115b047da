// The check an update's unpacked data files pass before the update apply puts them in place: every map
// layer the archive brings a file of reads with the map's own readers, and every banner picture loads.
// Map is the lowest library that has both the layer readers and QtGui's picture readers.
#pragma once

#include "core/UpdateApply.h"

#include <QString>

namespace tl::map {

// Why the staged files cannot be used (naming the file as installed and the fault), or empty. Suits
// UpdateFilesCheck.
QString stagedUpdateFilesProblem(const StagedUpdateFiles& staged);

} // namespace tl::map
