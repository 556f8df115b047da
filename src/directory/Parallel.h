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

// Asks the kernel to back the whole huge pages within [p, p + bytes) with huge pages, before they are
// first written: a large buffer filled at every start then costs a page fault per 2 MiB instead of per
// 4 KiB, and the scattered reads of the rebuild miss the address cache far less. Small buffers, and
// systems without the advice, are left as they are.
void adviseHugePages(const void* p, std::size_t bytes);

// reserve(n) with the room advised as above.
template <class Buffer>
void reserveHuge(Buffer& buffer, std::size_t n)
{
    buffer.reserve(n);
    adviseHugePages(buffer.data(), n * sizeof(*buffer.data()));
}

// [begin, end) of part i when n items are cut into parts pieces of nearly equal size.
inline std::size_t partBegin(std::size_t n, int parts, int i)
{
    return n * static_cast<std::size_t>(i) / static_cast<std::size_t>(parts);
}

} // namespace tl::parallel
