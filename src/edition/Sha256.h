// SHA-256 for the content digest: the processor's SHA instructions where it has them (a digest of a
// country's rows hashes gigabytes), libsodium's portable code elsewhere. Both give the same digest.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sodium.h>

namespace tl::edition {

class Sha256 {
public:
    static constexpr std::size_t kBytes = 32;

    Sha256();
    void update(const void* data, std::size_t size);
    void final(unsigned char out[kBytes]);

    // True when this processor's SHA instructions are used.
    static bool accelerated();

private:
    bool m_accelerated;
    crypto_hash_sha256_state m_portable;
    std::uint32_t m_state[8];
    unsigned char m_block[64];
    std::size_t m_filled = 0;
    std::uint64_t m_total = 0;
};

} // namespace tl::edition
