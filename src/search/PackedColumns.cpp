#include "search/PackedColumns.h"

#include "core/Text.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace search {

int PackedInts::widthFor(quint64 max)
{
    return max == 0 ? 0 : 64 - std::countl_zero(max);
}

void PackedInts::push_back(quint64 v)
{
    if (m_width > 0) {
        const size_t bit = m_size * static_cast<size_t>(m_width);
        const size_t w = bit >> 6;
        const unsigned shift = bit & 63;
        if (w >= m_words.size())
            m_words.push_back(0);
        m_words[w] |= v << shift;
        if (shift + static_cast<unsigned>(m_width) > 64)
            m_words.push_back(v >> (64 - shift));
    }
    ++m_size;
}

void PackedInts::append(quint64 v)
{
    if (widthFor(v) > m_width) {
        PackedInts wider(widthFor(v));
        wider.reserve(std::max<size_t>(m_size, m_reserved));
        for (size_t i = 0; i < m_size; ++i)
            wider.push_back((*this)[i]);
        wider.m_reserved = m_reserved;
        *this = std::move(wider);
    }
    push_back(v);
}

quint64 PackedInts::blockMask(size_t block, const quint8* ok) const
{
    if (m_width == 0)
        return ok[0] ? ~quint64(0) : 0;
    const size_t first = block * static_cast<size_t>(m_width);
    if (first >= m_words.size())
        return 0;
    const quint64* p = m_words.data() + first;
    const size_t words = m_words.size() - first;
    const auto width = static_cast<unsigned>(m_width);
    const quint64 mask = m_width == 64 ? ~quint64(0) : (quint64(1) << m_width) - 1;
    quint64 bits = 0;
    unsigned bit = 0;
    for (unsigned j = 0; j < 64; ++j, bit += width) {
        const size_t w = bit >> 6;
        if (w >= words)
            break;
        const unsigned shift = bit & 63;
        quint64 v = p[w] >> shift;
        if (shift + width > 64 && w + 1 < words)
            v |= p[w + 1] << (64 - shift);
        bits |= quint64(ok[v & mask]) << j;
    }
    return bits;
}

size_t PackedInts::decodeBlock(size_t block, quint64* out) const
{
    const size_t begin = 64 * block;
    const size_t count = begin < m_size ? std::min<size_t>(m_size - begin, 64) : 0;
    if (m_width == 0) {
        std::fill(out, out + count, 0);
        return count;
    }
    const quint64* p = m_words.data() + block * static_cast<size_t>(m_width);
    const auto width = static_cast<unsigned>(m_width);
    const quint64 mask = m_width == 64 ? ~quint64(0) : (quint64(1) << m_width) - 1;
    unsigned bit = 0;
    for (size_t j = 0; j < count; ++j, bit += width) {
        const unsigned shift = bit & 63;
        quint64 v = p[bit >> 6] >> shift;
        if (shift + width > 64)
            v |= p[(bit >> 6) + 1] << (64 - shift);
        out[j] = v & mask;
    }
    return count;
}

void PackedInts::reserve(size_t n)
{
    m_reserved = n;
    m_words.reserve((n * static_cast<size_t>(m_width) + 63) / 64 + 1);
}

std::optional<std::pair<quint32, quint64>> PhoneCodes::encode(QByteArrayView text)
{
    // The shape is written into a buffer kept from call to call: no allocation per telephone.
    QByteArray& shape = m_scratch;
    shape.resize(text.size());
    if (!text.isEmpty())
        std::memcpy(shape.data(), text.data(), static_cast<size_t>(text.size()));
    quint64 digits = 0;
    int count = 0;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        if (shape[i] < '0' || shape[i] > '9')
            continue;
        if (count == kMostDigits)
            return std::nullopt;
        digits |= quint64(shape[i] - '0') << (4 * count++);
        shape[i] = '0';
    }
    auto it = m_index.constFind(shape);
    if (it == m_index.constEnd()) {
        if (static_cast<int>(m_shapes.size()) == kMostShapes)
            return std::nullopt;
        it = m_index.insert(shape, static_cast<quint32>(m_shapes.size()));
        m_shapes.push_back(shape);
        m_shapeDigits.push_back(count);
    }
    return std::make_pair(*it, digits);
}

void PhoneCodes::finish()
{
    m_index.clear();
    m_index.squeeze();
    m_shapeBits = PackedInts::widthFor(m_shapes.empty() ? 0 : m_shapes.size() - 1);
    m_digits = m_shapeDigits.empty() ? 0 : *std::max_element(m_shapeDigits.begin(), m_shapeDigits.end());
}

QByteArray PhoneCodes::text(quint64 packed) const
{
    QByteArray out = m_shapes[static_cast<size_t>(packed & ((quint64(1) << m_shapeBits) - 1))];
    quint64 digits = packed >> m_shapeBits;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == '0') {
            out[i] = static_cast<char>('0' + (digits & 15));
            digits >>= 4;
        }
    }
    return out;
}

PhoneCodes::Matcher::Matcher(const PhoneCodes& codes, const QByteArray& pattern)
    : m_shapeBits(codes.m_shapeBits), m_shapeMask((quint64(1) << codes.m_shapeBits) - 1)
{
    qsizetype b = 0, e = pattern.size();
    while (b < e && pattern[b] == '%')
        ++b;
    while (e > b && pattern[e - 1] == '%')
        --e;
    const bool atStart = b == 0, atEnd = e == pattern.size();
    const QByteArrayView body = QByteArrayView(pattern).sliced(b, e - b);
    if (body.contains('%'))
        return; // a '%' inside: the byte-wise matcher
    m_usable = true;
    const auto m = body.size();
    m_starts.push_back(0);
    for (const QByteArray& shape : codes.m_shapes) {
        const auto length = shape.size();
        std::vector<int> slot(static_cast<size_t>(length), -1); // digit number of each position
        for (qsizetype i = 0, d = 0; i < length; ++i)
            if (shape[i] == '0')
                slot[static_cast<size_t>(i)] = static_cast<int>(d++);
        for (qsizetype at = 0; at + m <= length; ++at) {
            if ((atStart && at != 0) || (atEnd && at + m != length))
                continue;
            quint64 mask = 0, value = 0;
            bool fits = true;
            for (qsizetype k = 0; k < m && fits; ++k) {
                const char c = body[k];
                if (c == '_')
                    continue;
                const int d = slot[static_cast<size_t>(at + k)];
                if (d >= 0) {
                    fits = c >= '0' && c <= '9';
                    mask |= quint64(15) << (4 * d);
                    value |= quint64(c - '0') << (4 * d);
                } else {
                    fits = foldLatin(static_cast<unsigned char>(c)) == foldLatin(static_cast<unsigned char>(shape[at + k]));
                }
            }
            if (fits) {
                m_masks.push_back(mask);
                m_values.push_back(value & mask);
                if (mask == 0)
                    break; // the shape always matches: one place says so
            }
        }
        m_starts.push_back(static_cast<quint32>(m_masks.size()));
    }
}

} // namespace search

} // namespace tl
