// The commands of the update announcements, their check boxes and the database download.
#include "cli/CliContext.h"

namespace tl::cli {

CommandGroup updateCommands()
{
    return {"", {}};
}

} // namespace tl::cli
