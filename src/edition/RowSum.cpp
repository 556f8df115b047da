#include "edition/RowSum.h"

#include "edition/Sha256.h"

#include <sodium.h>

#include <bit>
#include <cstring>

namespace tl::edition {
namespace {

// sodium_init picks the fastest ChaCha20 this processor runs; the stream is the same either way.
void initialiseOnce()
{
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

std::uint64_t littleEndian(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

RowSum::Number RowSum::numberOf(std::string_view row)
{
    initialiseOnce();
    unsigned char key[Sha256::kBytes];
    Sha256 hash;
    hash.update(row.data(), row.size());
    hash.final(key);
    static const unsigned char nonce[crypto_stream_chacha20_NONCEBYTES] = {};
    Number n;
    crypto_stream_chacha20(reinterpret_cast<unsigned char*>(n.data()), kBytes, nonce, key);
    if constexpr (std::endian::native != std::endian::little) {
        for (std::uint64_t& limb : n)
            limb = littleEndian(reinterpret_cast<const unsigned char*>(&limb));
    }
    return n;
}

void RowSum::addNumber(const Number& n, bool negated)
{
    // a - b = a + ~b + 1 modulo 2^4096: the complement's limbs and a first carry of one.
    __extension__ typedef unsigned __int128 Wide;
    std::uint64_t carry = negated ? 1 : 0;
    for (int i = 0; i < kLimbs; ++i) {
        const std::uint64_t b = negated ? ~n[size_t(i)] : n[size_t(i)];
        const Wide s = Wide(m_limbs[size_t(i)]) + b + carry;
        m_limbs[size_t(i)] = std::uint64_t(s);
        carry = std::uint64_t(s >> 64);
    }
}

void RowSum::Accumulator::add(std::string_view row)
{
    const Number n = numberOf(row);
    for (int i = 0; i < kLimbs; ++i)
        m_lanes[size_t(i)] += n[size_t(i)];
}

RowSum RowSum::Accumulator::sum() const
{
    // Lane i stands for its value times 2^(64 i); a lane's high half carries into the next limbs.
    RowSum out;
    Wide carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const Wide s = (m_lanes[size_t(i)] & ~std::uint64_t(0)) + carry;
        out.m_limbs[size_t(i)] = std::uint64_t(s);
        carry = (s >> 64) + (m_lanes[size_t(i)] >> 64);
    }
    return out;
}

QByteArray RowSum::bytes() const
{
    QByteArray out(kBytes, Qt::Uninitialized);
    for (int i = 0; i < kLimbs; ++i) {
        for (int b = 0; b < 8; ++b)
            out[8 * i + b] = char(m_limbs[size_t(i)] >> (8 * b));
    }
    return out;
}

bool RowSum::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() != kBytes)
        return false;
    for (int i = 0; i < kLimbs; ++i)
        m_limbs[size_t(i)] = littleEndian(reinterpret_cast<const unsigned char*>(bytes.constData()) + 8 * i);
    return true;
}

} // namespace tl::edition
