// The commands of the extended search and its pick lists.
#include "cli/CliContext.h"

namespace tl::cli {

CommandGroup searchCommands()
{
    return {"", {}};
}

} // namespace tl::cli
