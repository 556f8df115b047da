// Work spread over the processors this process may run on: the directory's load and its name search
// split their rows into parts, one thread for each.
#pragma once

#include <cstddef>
#include <functional>

namespace tl::parallel {

// How many processors this process may run on (its affinity mask), at least 1.
int processorCount();

// Runs part(i) for every i in [0, parts), on up to processorCount() threads, the calling thread among
// them, and returns when all are done. An exception thrown by a part is rethrown here.
void run(int parts, const std::function<void(int)>& part);

// [begin, end) of part i when n items are cut into parts pieces of nearly equal size.
inline std::size_t partBegin(std::size_t n, int parts, int i)
{
    return n * static_cast<std::size_t>(i) / static_cast<std::size_t>(parts);
}

} // namespace tl::parallel
