// The commands of report records and the report files.
#include "cli/CliContext.h"

namespace tl::cli {

CommandGroup reportCommands()
{
    return {"", {}};
}

} // namespace tl::cli
