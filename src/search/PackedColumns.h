// The extended search's compact columns: unsigned values of one width packed end to end, and
// telephones packed as their shape and digits with a LIKE matcher over them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <bit>
#include <optional>
#include <utility>
#include <vector>

namespace tl {
namespace search {

// Unsigned values of one width (0 to 64 bits) laid end to end in 64-bit words.
class PackedInts {
public:
    PackedInts() = default;
    explicit PackedInts(int width) : m_width(width) {}
    // The width that holds every value up to max.
    static int widthFor(quint64 max);

    // v must fit the width.
    void push_back(quint64 v);
    // Widens the values held when v does not fit.
    void append(quint64 v);
    void reserve(size_t n);
    quint64 operator[](size_t i) const
    {
        if (m_width == 0)
            return 0;
        const size_t bit = i * static_cast<size_t>(m_width);
        const size_t w = bit >> 6;
        const unsigned shift = bit & 63;
        // The next word's bits go above the first's without a branch on whether the value straddles
        // the two (which a scan meets at no steady rhythm); bits beyond the width are masked off.
        const quint64 next = w + 1 < m_words.size() ? m_words[w + 1] : 0;
        const quint64 v = (m_words[w] >> shift) | ((next << 1) << (63 - shift));
        return m_width == 64 ? v : v & ((quint64(1) << m_width) - 1);
    }
    // Bit j set when ok[value 64·block + j], for the values there are (the bits beyond are left to the
    // caller). A block of 64 values of width w fills exactly w words, so it is read in one pass.
    quint64 blockMask(size_t block, const quint8* ok) const;
    // The values of block 64·block on into out; how many there are.
    size_t decodeBlock(size_t block, quint64* out) const;
    size_t size() const { return m_size; }
    int width() const { return m_width; }
    size_t bytes() const { return m_words.capacity() * sizeof(quint64); }
    void shrink() { m_words.shrink_to_fit(); }

private:
    std::vector<quint64> m_words;
    int m_width = 0;
    size_t m_size = 0;
    size_t m_reserved = 0;
};

// Telephones as their shape (the text with every digit as a slot) and their digits, 4 bits each: a
// directory holds a handful of shapes ("(dddd) dd-dd-dd", "d-ddd-ddd-dddd"), so a telephone packs
// into the bits of its shape's number and of its digits. A text of too many digits, or of a shape
// beyond the first kMostShapes, is not packed.
class PhoneCodes {
public:
    static constexpr int kMostShapes = 256;
    static constexpr int kMostDigits = 14;

    // The shape (interned on first sight) and the digits, the first digit lowest.
    std::optional<std::pair<quint32, quint64>> encode(QByteArrayView text);
    // Once every telephone is encoded: the widths of the packed value.
    void finish();
    int width() const { return m_shapeBits + 4 * m_digits; }
    quint64 pack(quint32 shape, quint64 digits) const { return shape | (digits << m_shapeBits); }
    QByteArray text(quint64 packed) const;

    // A LIKE pattern of the telephone's shape ('%'s, then bytes and '_', then '%'s) matched against
    // packed telephones: each shape's places where the pattern fits, as digits to compare; any other
    // pattern is left to the byte-wise matcher (usable() false).
    class Matcher {
    public:
        Matcher(const PhoneCodes& codes, const QByteArray& pattern);
        bool usable() const { return m_usable; }
        bool matches(quint64 packed) const
        {
            const auto shape = static_cast<size_t>(packed & m_shapeMask);
            const quint64 digits = packed >> m_shapeBits;
            for (quint32 k = m_starts[shape]; k < m_starts[shape + 1]; ++k)
                if ((digits & m_masks[k]) == m_values[k])
                    return true;
            return false;
        }

    private:
        bool m_usable = false;
        int m_shapeBits = 0;
        quint64 m_shapeMask = 0;
        std::vector<quint32> m_starts;         // per shape, into the places
        std::vector<quint64> m_masks, m_values; // a place: the digits it fixes (mask 0: any)
    };

private:
    std::vector<QByteArray> m_shapes; // digits written as '0'
    std::vector<int> m_shapeDigits;
    QHash<QByteArray, quint32> m_index;
    QByteArray m_scratch;
    int m_shapeBits = 0, m_digits = 0;
};

} // namespace search

} // namespace tl
