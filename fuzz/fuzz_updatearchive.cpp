// Fuzzes the check an update archive passes before anything of it is unpacked. The input is the
// archive's bytes. Any answer is fine (empty, or why the archive is refused); a crash, a sanitizer
// report or an exception is a finding. The check runs with the program's limits and with small ones,
// so the limit paths are reached by small inputs too.
#include "core/UpdateApply.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray archive = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tl::updateArchiveProblem(archive);
    tl::UpdateLimits small;
    small.maxEntries = 3;
    small.maxUnpackedBytes = 4096;
    (void)tl::updateArchiveProblem(archive, small);
    return 0;
}
