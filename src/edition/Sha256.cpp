/*
 * Computes SHA-256 over bytes fed in pieces, through one of two engines picked at start-up: the
 * processor's SHA instructions or libsodium. Each hash copies that choice when constructed and
 * keeps to it, so only one of its two states is set up. On the accelerated path update() gathers
 * bytes into 64-byte blocks for compressBlocks(), and final() pads through update() itself before
 * writing the state out. That path resets nothing afterwards, so an object gives one digest.
 */
#include "edition/Sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tl::edition {
namespace {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#if defined(__x86_64__)

// _mm_load_si128 reads four constants at a time and faults on an address that is not 16-byte
// aligned.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

bool detectShaInstructions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

// The compression of whole 64-byte blocks with SHA-NI. The state is kept as the instructions want it
// (ABEF and CDGH) only inside; outside it is the standard eight words.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(std::uint32_t state[8], const unsigned char* data,
                                                                std::size_t blocks)
{
    // Reverses the bytes of each 32-bit word, as SHA-256 reads its message big-endian: bytes 61 62
    // 63 80 load as 0x80636261 and become 0x61626380.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = state0, cdghSaved = state1;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        for (int g = 0; g < 16; ++g) {
            __m128i message = _mm_add_epi32(w[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
            // Each instruction runs two rounds on the low two words of message and returns the new
            // ABEF; the old ABEF then serves as CDGH, so the two variables swap roles and are back
            // in place after the second call.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // The schedule: words 4(g+1).. from the four before, while the rounds run.
            if (g >= 3 && g <= 14) {
                // w is a ring of the last sixteen words: at g = 3, w[0] gives up words 0 to 3,
                // already through msg1 at g = 1, for words 16 to 19. At g = 14 the last words, 60
                // to 63, are made.
                __m128i& next = w[(g + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w[g % 4]);
            }
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            if (g >= 1 && g <= 12)
                w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

const bool kAccelerated = detectShaInstructions();

#else

const bool kAccelerated = false;
void compressBlocks(std::uint32_t*, const unsigned char*, std::size_t) {}

#endif

} // namespace

bool Sha256::accelerated()
{
    return kAccelerated;
}

Sha256::Sha256() : m_accelerated(kAccelerated)
{
    if (m_accelerated)
        std::memcpy(m_state, kInitial, sizeof m_state);
    else
        crypto_hash_sha256_init(&m_portable);
}

void Sha256::update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (!m_accelerated) {
        crypto_hash_sha256_update(&m_portable, p, size);
        return;
    }
    m_total += size;
    // With 50 bytes held and 100 given, 14 complete the block, 64 are compressed straight from the
    // input and 22 are kept.
    if (m_filled > 0) {
        const std::size_t take = std::min(size, sizeof m_block - m_filled);
        std::memcpy(m_block + m_filled, p, take);
        m_filled += take;
        p += take;
        size -= take;
        if (m_filled < sizeof m_block)
            return;
        compressBlocks(m_state, m_block, 1);
        m_filled = 0;
    }
    if (size >= 64) {
        compressBlocks(m_state, p, size / 64);
        p += size & ~std::size_t(63);
        size &= 63;
    }
    std::memcpy(m_block, p, size);
    m_filled = size;
}

void Sha256::final(unsigned char out[kBytes])
{
    if (!m_accelerated) {
        crypto_hash_sha256_final(&m_portable, out);
        return;
    }
    // Taken before the padding, because update() counts the padding into m_total too.
    const std::uint64_t bits = m_total * 8;
    unsigned char pad[72] = {0x80};
    // Fills up to 56 bytes modulo 64, leaving room for the length: 3 bytes held take 53, while 56
    // held take 64 and spill into a second block.
    const std::size_t padding = (m_filled < 56 ? 56 : 120) - m_filled;
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    update(pad, padding);
    update(length, sizeof length);
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(m_state[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(m_state[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(m_state[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(m_state[i]);
    }
}

} // namespace tl::edition
