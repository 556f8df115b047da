// Fuzzes the byte-wise LIKE and checks its answers against a slow reference written from the rule
// itself: '%' any run of bytes, '_' exactly one byte, A-Z and a-z the same letter, every other byte
// only itself, the escape byte making the next pattern byte literal and matching nothing at the end.
// likeMatch, LikePattern (the prepared form, without escape) and the reference must agree.
//
// Input: byte 0 says whether an escape is used (bit 0), byte 1 is the escape byte, byte 2 the length
// of the pattern; the pattern follows and the text is the rest.
#include "core/Like.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

unsigned char fold(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The rule as a recursion over (pattern position, text position), remembered so that runs of '%'
// stay cheap: 0 unknown, 1 no, 2 yes.
class Reference {
public:
    Reference(const QByteArray& pattern, const QByteArray& text, int escape)
        : m_p(pattern), m_t(text), m_escape(escape), m_memo(size_t(pattern.size() + 1) * size_t(text.size() + 1))
    {
    }
    bool match() { return at(0, 0); }

private:
    bool at(qsizetype pi, qsizetype ti)
    {
        char& memo = m_memo[size_t(pi) * size_t(m_t.size() + 1) + size_t(ti)];
        if (memo == 0)
            memo = step(pi, ti) ? 2 : 1;
        return memo == 2;
    }
    bool step(qsizetype pi, qsizetype ti)
    {
        if (pi == m_p.size())
            return ti == m_t.size();
        const auto c = static_cast<unsigned char>(m_p[pi]);
        if (m_escape >= 0 && c == m_escape) {
            if (pi + 1 == m_p.size())
                return false;
            return ti < m_t.size() && fold(static_cast<unsigned char>(m_p[pi + 1])) ==
                                          fold(static_cast<unsigned char>(m_t[ti])) &&
                   at(pi + 2, ti + 1);
        }
        if (c == '%')
            return at(pi + 1, ti) || (ti < m_t.size() && at(pi, ti + 1));
        if (c == '_')
            return ti < m_t.size() && at(pi + 1, ti + 1);
        return ti < m_t.size() && fold(c) == fold(static_cast<unsigned char>(m_t[ti])) && at(pi + 1, ti + 1);
    }

    const QByteArray& m_p;
    const QByteArray& m_t;
    int m_escape;
    std::vector<char> m_memo;
};

[[noreturn]] void disagree(const char* what, const QByteArray& pattern, const QByteArray& text, int escape,
                           bool got, bool want)
{
    std::fprintf(stderr, "%s says %d, the rule says %d, for pattern %s text %s escape %d\n", what, got, want,
                 pattern.toHex().constData(), text.toHex().constData(), escape);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int escape = (data[0] & 1) ? data[1] : -1;
    const size_t patternLength = std::min<size_t>(data[2], size - 3);
    const QByteArray pattern(reinterpret_cast<const char*>(data + 3), qsizetype(patternLength));
    const QByteArray text(reinterpret_cast<const char*>(data + 3 + patternLength),
                          qsizetype(size - 3 - patternLength));

    const bool want = Reference(pattern, text, escape).match();
    const bool got = tl::likeMatch(pattern, text, escape);
    if (got != want)
        disagree("likeMatch", pattern, text, escape, got, want);
    if (escape < 0) {
        const bool prepared = tl::LikePattern(pattern).matches(text);
        if (prepared != want)
            disagree("LikePattern", pattern, text, escape, prepared, want);
    }
    return 0;
}
