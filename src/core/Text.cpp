/*
 * Converts between UTF-16 and Windows-1251, changes case within that code page and trims blanks.
 * kHighHalf is the single source for both directions: decoding indexes it, and encoding searches a
 * sorted inverse of it. Case is changed by encoding a character, mapping the byte and decoding the
 * result. One UTF-16 unit corresponds to one byte throughout, so the conversions and case changes
 * keep the length and can fill buffers allocated up front.
 */
#include "core/Text.h"

#include <algorithm>
#include <array>

namespace tl {
namespace {

// Unicode of the bytes 0x80..0xFF. 0x98 has no character in the code page and stays the C1 control of
// the same number, so every byte survives a round trip.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Lower-case byte -> upper-case byte for the letters of the code page outside ASCII and А-я.
constexpr std::array<std::pair<unsigned char, unsigned char>, 16> kOtherPairs = {{
    {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
    {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
    {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}, {0x00, 0x00},
}};

// Both directions of the case mapping, indexed by byte. Each table has 256 entries, so no unsigned
// char can fall outside it.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    constexpr CaseTables()
    {
        // Starting from the identity leaves digits, signs and other caseless bytes unchanged.
        for (int b = 0; b < 256; ++b)
            upper[b] = lower[b] = static_cast<unsigned char>(b);
        for (int b = 'a'; b <= 'z'; ++b) {
            upper[b] = static_cast<unsigned char>(b - 32);
            lower[b - 32] = static_cast<unsigned char>(b);
        }
        // The code page keeps А-Я and а-я 32 apart, as ASCII does its letters: 0xE0 (а) maps to
        // 0xC0 (А) and back.
        for (int b = 0xE0; b <= 0xFF; ++b) {
            upper[b] = static_cast<unsigned char>(b - 32);
            lower[b - 32] = static_cast<unsigned char>(b);
        }
        for (auto [lo, up] : kOtherPairs) {
            // The zero pair only fills the array and is no letter.
            if (lo == 0)
                continue;
            upper[lo] = up;
            lower[up] = lo;
        }
    }
};
// Built at compile time, so the tables are ready even for code that runs during static
// initialization.
constexpr CaseTables kCase;

// Unicode -> byte for the high half, as a sorted lookup built once.
struct Encoder {
    std::array<std::pair<char16_t, unsigned char>, 128> entries{};
    Encoder()
    {
        for (int i = 0; i < 128; ++i)
            entries[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
        // Pairs compare by character first, which is the order byteOf() needs for its binary
        // search.
        std::sort(entries.begin(), entries.end());
    }
    int byteOf(char16_t c) const
    {
        // The probe's byte 0 is below every stored byte, so the search lands on the entry for c
        // itself when there is one.
        auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char16_t, unsigned char>{c, 0});
        return (it != entries.end() && it->first == c) ? it->second : -1;
    }
};

// The byte for a character, or -1 when the code page has none. ASCII and А-я are computed
// directly; only the rest pay for the search.
int encodeChar(char16_t c)
{
    if (c < 0x80)
        return c;
    // These 64 letters are contiguous in both encodings: U+0430 gives 0x20 + 0xC0 = 0xE0.
    if (c >= 0x0410 && c <= 0x044F)
        return c - 0x0410 + 0xC0;
    static const Encoder encoder;
    return encoder.byteOf(c);
}

template <typename Map>
QString mapCase(QStringView text, const Map& table)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = encodeChar(c);
        // A character outside the code page is copied as it is, so surrogate pairs and foreign
        // letters survive, though their case does not change.
        if (b < 0) {
            dst[i] = QChar(c);
            continue;
        }
        const unsigned char m = table[static_cast<unsigned char>(b)];
        // For ё, U+0451 encodes to 0xB8, the upper table gives 0xA8, and kHighHalf[0x28] is
        // U+0401, Ё.
        dst[i] = QChar(m < 0x80 ? char16_t(m) : kHighHalf[m - 0x80]);
    }
    return out;
}

} // namespace

QByteArray toCp1251(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = encodeChar(text[i].unicode());
        // The replacement loses information: distinct foreign characters all become '?', and a
        // surrogate pair becomes two of them.
        dst[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

QString fromCp1251(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    // Plain char may be signed, and a byte from 0x80 up would then give a negative index.
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(src[i] < 0x80 ? char16_t(src[i]) : kHighHalf[src[i] - 0x80]);
    return out;
}

unsigned char upperCp1251(unsigned char byte) { return kCase.upper[byte]; }
unsigned char lowerCp1251(unsigned char byte) { return kCase.lower[byte]; }

QString upperCase(QStringView text) { return mapCase(text, kCase.upper); }
QString lowerCase(QStringView text) { return mapCase(text, kCase.lower); }

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    // Everything up to U+0020 counts as blank, including tabs, line breaks and other controls; the
    // no-break space U+00A0 does not.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    // For a text of blanks only, begin has already reached end, so this loop does not run and the
    // result is empty.
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace tl
