// The sum of a multiset of rows, the heart of the content digest: each row's canonical bytes are hashed
// (SHA-256) and the hash stretched (ChaCha20) into a 4096-bit number; a table's sum is the sum of its
// rows' numbers modulo 2^4096. A sum follows a change without the rows that stay: the rows that go are
// subtracted, the rows that come added, so the delta's apply knows the result's digest from the rows it
// touched alone.
//
// Why this form: a sum of plain 256-bit hashes falls to Wagner's generalised birthday (rows chosen so
// their hashes cancel cost about 2^(2*sqrt(256)) = 2^32 work); with a modulus of 2^4096 the same attack
// costs about 2^128, the bound AdHash's analysis (Bellare and Micciancio) and its successor LtHash rest
// on. The stretch is keyed by the row's SHA-256, so two rows have the same number only if their
// SHA-256 collide.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string_view>

namespace tl::edition {

class RowSum {
public:
    static constexpr int kLimbs = 64; // 4096 bits, least significant limb first
    static constexpr int kBytes = kLimbs * 8;

    void add(std::string_view row) { addNumber(numberOf(row), false); }
    void subtract(std::string_view row) { addNumber(numberOf(row), true); }
    void add(const RowSum& other) { addNumber(other.m_limbs, false); }
    void subtract(const RowSum& other) { addNumber(other.m_limbs, true); }

    // The sum as kBytes bytes, little-endian; fromBytes is its inverse (false for another size).
    QByteArray bytes() const;
    bool fromBytes(const QByteArray& bytes);

    friend bool operator==(const RowSum&, const RowSum&) = default;

    // Adds many rows faster than RowSum::add: each limb sums in 128 bits on its own, with no carry running
    // across the limbs, and the carries are made once, by sum().
    class Accumulator {
    public:
        void add(std::string_view row);
        RowSum sum() const;

    private:
        __extension__ typedef unsigned __int128 Wide;
        std::array<Wide, kLimbs> m_lanes{};
    };

private:
    using Number = std::array<std::uint64_t, kLimbs>;
    static Number numberOf(std::string_view row);
    void addNumber(const Number& n, bool negated);

    Number m_limbs{};
};

} // namespace tl::edition
