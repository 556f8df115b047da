// Figures of this process read from /proc, for the start-up timing hook and the benchmarks.
#pragma once

namespace tl {

// Milliseconds since the kernel started this process, so the figure includes loading the program; -1
// when /proc cannot be read.
double msSinceProcessStart();

// The process's resident memory in megabytes (VmRSS); -1 when /proc cannot be read.
double residentMegabytes();

} // namespace tl
