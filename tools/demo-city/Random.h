// Pseudo-random numbers for the demo city. The generator and the ranges are our own, so a seed gives the
// same city with every compiler and standard library (std:: distributions promise no such thing).
#pragma once

#include <cstdint>
#include <iterator>
#include <utility>

namespace tl::demo {

// SplitMix64: small, fast and good enough for invented data.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next64()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t next32() { return static_cast<std::uint32_t>(next64() >> 32); }

    // 0 <= result < n, for n > 0 (multiply-shift; the bias is far below anything the data shows).
    int below(int n)
    {
        return static_cast<int>((static_cast<std::uint64_t>(next32()) * static_cast<std::uint32_t>(n)) >> 32);
    }
    // lo <= result <= hi.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // 0 <= result < 1, in steps of a millionth.
    double uniform() { return below(1'000'000) / 1'000'000.0; }
    // low <= result < high.
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // True in percent cases of a hundred.
    bool percent(int p) { return below(100) < p; }
    // True in p cases of a thousand.
    bool perMille(int p) { return below(1000) < p; }

    template <class C> const auto& pick(const C& items)
    {
        return items[below(static_cast<int>(std::size(items)))];
    }

    template <class C> void shuffle(C& items)
    {
        for (int i = static_cast<int>(std::size(items)) - 1; i > 0; --i)
            std::swap(items[i], items[below(i + 1)]);
    }

    // An independent stream, so one part of the city does not shift when another draws more numbers.
    Random fork(std::uint64_t salt) { return Random(next64() ^ (salt * 0xD1B54A32D192ED03ull)); }

private:
    std::uint64_t m_state;
};

} // namespace tl::demo
