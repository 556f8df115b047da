/*
 * Turns text into Windows-1251 bytes and back, and reshapes such bytes: sentence case, names with
 * initials, zero-padded numbers and Latin spellings. The cp overloads end in the QString one, so
 * toCp1251 is where text becomes bytes. The case functions work byte for byte and keep the length,
 * while translit may lengthen its input, as one letter can give three.
 */
#include "Bytes.h"

#include "core/Text.h"

#include <QStringList>

#include <algorithm>

namespace tl::demo {

namespace {

// The Cyrillic letters А to я fill 0xC0 to 0xFF; Ё and ё lie apart from them at 0xA8 and 0xB8.
bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

} // namespace

Bytes cp(const QString& text)
{
    const QByteArray b = toCp1251(text);
    return Bytes(b.constData(), static_cast<size_t>(b.size()));
}

Bytes cp(const char* utf8)
{
    return cp(QString::fromUtf8(utf8));
}

std::vector<Bytes> cp(words::List list)
{
    std::vector<Bytes> out;
    out.reserve(list.size());
    for (const char* w : list)
        out.push_back(cp(w));
    return out;
}

std::vector<Bytes> cpSplit(const char* utf8, char separator)
{
    std::vector<Bytes> out;
    for (const QString& part : QString::fromUtf8(utf8).split(QLatin1Char(separator), Qt::SkipEmptyParts))
        out.push_back(cp(part));
    return out;
}

QString text(std::string_view bytes)
{
    return fromCp1251(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void appendNumber(Bytes& out, long long value, size_t width)
{
    const std::string digits = std::to_string(value);
    // Without this test the unsigned difference would wrap for a number wider than width; 7 at
    // width 3 gives 007.
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

Bytes number(long long value)
{
    Bytes out;
    appendNumber(out, value);
    return out;
}

Bytes sentenceCase(std::string_view s)
{
    Bytes out;
    out.reserve(s.size());
    // Blanks and digits leave the flag set, so the capital waits for the first letter.
    bool capital = true;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            capital = true;
            out += ch;
        } else if (isLetter(c)) {
            out += static_cast<char>(capital ? upperCp1251(c) : lowerCp1251(c));
            capital = false;
        } else {
            out += ch;
        }
    }
    return out;
}

Bytes personCase(std::string_view s)
{
    // With no blank, find gives npos and min makes it the full length, so the whole string counts
    // as the surname.
    const size_t blank = std::min(s.find(' '), s.size());
    return sentenceCase(s.substr(0, blank)) + Bytes(s.substr(blank));
}

Bytes translit(std::string_view s, size_t limit)
{
    static const char* const kCyrillic[32] = {"a",  "b",  "v",  "g",   "d", "e", "zh", "z", "i",  "y", "k",
                                              "l",  "m",  "n",  "o",   "p", "r", "s",  "t", "u",  "f", "h",
                                              "ts", "ch", "sh", "sch", "",  "y", "",   "e", "yu", "ya"};
    Bytes out;
    for (const char ch : s) {
        const unsigned char c = lowerCp1251(static_cast<unsigned char>(ch));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else if (c >= 0xE0)
            out += kCyrillic[c - 0xE0];
        else if (c == 0xB8) // ё
            out += 'e';
        else if (!out.empty() && out.back() != '-')
            out += '-';
        if (out.size() >= limit)
            break;
    }
    // A letter spelt with several Latin ones can overshoot the limit, and the cut may leave a
    // hyphen at the end.
    out.resize(std::min(out.size(), limit));
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? Bytes("firm") : out;
}

} // namespace tl::demo
