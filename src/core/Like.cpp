/*
 * Matches byte strings against LIKE patterns, ignoring the letter case that foldLatin removes. A
 * pattern is first turned into tokens, which a general matcher walks with backtracking. The
 * pattern object does this once and also notes simpler shapes, wildcards only or a plain literal
 * between two '%', so that matching can take a shorter path. For a fixed-length run between two
 * '%' it also prepares a search that returns positions in a larger text.
 */
#include "core/Like.h"

#include "core/Text.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tl {
namespace {

// Any stands for '%', One for '_', and Never for a pattern that can match nothing.
enum class Kind : unsigned char { Any, One, Byte, Never };
struct Token {
    Kind kind;
    unsigned char byte; // folded, for Kind::Byte
};
// The pattern object stores tokens in a QByteArray and casts them back, which needs a type without
// padding that may start at any address.
static_assert(sizeof(Token) == 2 && alignof(Token) == 1, "tokens are kept as bytes");

// A negative escape turns escaping off. Otherwise the byte after the escape is taken literally,
// even if it is '%', '_' or the escape itself.
std::vector<Token> tokenize(QByteArrayView pattern, int escape)
{
    std::vector<Token> tokens;
    tokens.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        if (escape >= 0 && c == escape) {
            // An escape at the very end matches nothing, as in SQLite.
            if (i + 1 == pattern.size())
                return {Token{Kind::Never, 0}};
            tokens.push_back({Kind::Byte, foldLatin(static_cast<unsigned char>(pattern[++i]))});
        } else if (c == '%') {
            // Neighbouring '%' collapse into one token, so "%%a" gives two tokens. The shape tests
            // of the pattern object rely on this.
            if (tokens.empty() || tokens.back().kind != Kind::Any)
                tokens.push_back({Kind::Any, 0});
        } else if (c == '_') {
            tokens.push_back({Kind::One, 0});
        } else {
            tokens.push_back({Kind::Byte, foldLatin(c)});
        }
    }
    return tokens;
}

// Greedy match with one back-tracking point: the last '%' seen. This is complete for patterns made of
// '%', '_' and literal bytes, and linear in practice.
bool matchTokens(const Token* p, size_t count, QByteArrayView text)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = static_cast<size_t>(text.size());
    size_t pi = 0, ti = 0;
    size_t starP = SIZE_MAX, starT = 0;
    // Never is only produced as the sole token, so looking at the first one is enough.
    if (count > 0 && p[0].kind == Kind::Never)
        return false;
    while (ti < n) {
        if (pi < count && p[pi].kind == Kind::Any) {
            starP = pi++;
            starT = ti;
        } else if (pi < count && (p[pi].kind == Kind::One || p[pi].byte == foldLatin(t[ti]))) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            // On a mismatch the last '%' takes one more byte and matching resumes after it. For
            // "%ab" on "aab", 'a' matches, then 'b' fails on the second 'a'; the '%' takes the
            // first 'a', and "ab" matches the rest.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so the tokens left over must all be '%', which can match nothing.
    while (pi < count && p[pi].kind == Kind::Any)
        ++pi;
    return pi == count;
}

// The literal must already be folded; only the text is folded here. An empty literal is found in
// any text, and one longer than the text never enters the loop.
bool containsFolded(QByteArrayView text, QByteArrayView foldedLiteral)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* l = reinterpret_cast<const unsigned char*>(foldedLiteral.data());
    const qsizetype n = text.size(), m = foldedLiteral.size();
    if (m == 0)
        return true;
    const unsigned char first = l[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (foldLatin(t[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < m && foldLatin(t[i + j]) == l[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

} // namespace

bool likeMatch(QByteArrayView pattern, QByteArrayView text, int escape)
{
    const std::vector<Token> tokens = tokenize(pattern, escape);
    return matchTokens(tokens.data(), tokens.size(), text);
}

LikePattern::LikePattern(QByteArray pattern) : m_pattern(std::move(pattern))
{
    const auto tokens = tokenize(m_pattern, -1);
    // Kept, so matching many texts neither tokenizes nor allocates for each (threads matching at once
    // would otherwise queue on the allocator).
    m_tokens = QByteArray(reinterpret_cast<const char*>(tokens.data()), static_cast<qsizetype>(tokens.size() * sizeof(Token)));
    // Must come before the substring test below, whose loop can leave the constructor early.
    prepareRun(tokens.data(), tokens.size());
    qsizetype ones = 0;
    bool any = false, onlyWildcards = true;
    for (const Token& t : tokens) {
        if (t.kind == Kind::One)
            ++ones;
        else if (t.kind == Kind::Any)
            any = true;
        else
            onlyWildcards = false;
    }
    // Such a pattern depends on the text's length alone: "__%" records 2 with the flag set, "__"
    // records 2 without it. An empty pattern also lands here, with 0 and no flag.
    if (onlyWildcards) {
        m_wildcardLength = ones;
        m_wildcardAny = any;
    }
    // Only literal bytes may stand between the two '%'. A '_' there returns with m_substring still
    // unset, leaving the pattern to the general matcher.
    if (tokens.size() >= 2 && tokens.front().kind == Kind::Any && tokens.back().kind == Kind::Any) {
        QByteArray literal;
        for (size_t i = 1; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind != Kind::Byte)
                return;
            literal.append(static_cast<char>(tokens[i].byte));
        }
        m_foldedLiteral = literal;
        m_substring = true;
    }
}

// Describes what lies between the outer '%' as a run of fixed length. An anchor is a byte with no
// second letter case, so it can be searched for without folding. For the tokens 'A', '_', '1', '-'
// the length is 4, the anchors are at 2 and 3, and the run is not literal. Another '%' inside, or
// no anchor at all, leaves the fields untouched.
void LikePattern::prepareRun(const void* tokenData, size_t count)
{
    const auto* tokens = static_cast<const Token*>(tokenData);
    if (count < 3 || tokens[0].kind != Kind::Any || tokens[count - 1].kind != Kind::Any)
        return;
    QByteArray run, any;
    qsizetype anchor = -1, lastAnchor = -1;
    bool literal = true;
    for (size_t i = 1; i + 1 < count; ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::One) {
            run.append('\0');
            // Marks a position where any byte fits; the zero put into the run only keeps the
            // offsets aligned.
            any.append('\1');
            literal = false;
        } else if (t.kind == Kind::Byte) {
            const bool folds = t.byte >= 'A' && t.byte <= 'Z';
            if (folds) {
                literal = false;
            } else {
                if (anchor < 0)
                    anchor = run.size();
                lastAnchor = run.size();
            }
            run.append(static_cast<char>(t.byte));
            any.append('\0');
        } else {
            return;
        }
    }
    if (anchor < 0)
        return;
    m_run = run;
    m_runAny = any;
    m_runLength = run.size();
    m_anchor = anchor;
    m_lastAnchor = lastAnchor;
    m_runLiteral = literal;
}

// Returns the first start at or after from where the run lies whole in the text, or -1. It relies
// on the fields prepareRun sets, the anchor above all.
qsizetype LikePattern::findRun(QByteArrayView text, qsizetype from) const
{
    const char* t = text.data();
    const qsizetype n = text.size(), m = m_runLength;
    if (from < 0 || n - from < m)
        return -1;
    const auto* run = reinterpret_cast<const unsigned char*>(m_run.constData());
    const char* any = m_runAny.constData();
    // A literal run has neither '_' nor letters that fold, so its bytes can be compared directly.
    const auto runAt = [&](qsizetype start) {
        if (m_runLiteral)
            return std::memcmp(t + start, run, static_cast<size_t>(m)) == 0;
        for (qsizetype j = 0; j < m; ++j) {
            if (!any[j] && foldLatin(static_cast<unsigned char>(t[start + j])) != run[j])
                return false;
        }
        return true;
    };
#if defined(__SSE2__)
    if (m_lastAnchor > m_anchor) {
        // Two bytes of the run at once, sixteen starts a step: far fewer candidates than one byte gives
        // (a common letter is in most names), each then compared whole.
        const qsizetype a = m_anchor, b = m_lastAnchor, lastStart = n - m;
        const __m128i first = _mm_set1_epi8(static_cast<char>(run[a])), second = _mm_set1_epi8(static_cast<char>(run[b]));
        // Bit k of the result is set when both anchor bytes are in place for a run beginning at
        // start + k.
        const auto candidates = [&](qsizetype start) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + start + a));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + start + b));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second))));
        };
        qsizetype start = from;
        // Starts start .. start + 15 all lie at or before lastStart, so every byte loaded is in the text.
        for (; start + 31 <= lastStart; start += 32) {
            const unsigned low = candidates(start), high = candidates(start + 16);
            if ((low | high) == 0)
                continue;
            // Bits are taken lowest first and cleared one by one, so the leftmost match is
            // returned. Bit 2 of the high half becomes bit 18, which means start + 18.
            for (unsigned mask = low | (high << 16); mask != 0; mask &= mask - 1) {
                const qsizetype at = start + __builtin_ctz(mask);
                if (runAt(at))
                    return at;
            }
        }
        // Fewer than 32 starts are left, too few for a full step, so they are tried singly.
        for (; start <= lastStart; ++start) {
            if (t[start + a] == static_cast<char>(run[a]) && t[start + b] == static_cast<char>(run[b]) && runAt(start))
                return start;
        }
        return -1;
    }
#endif
    if (m_runLiteral) {
        const void* hit = memmem(t + from, static_cast<size_t>(n - from), m_run.constData(), static_cast<size_t>(m));
        return hit ? static_cast<const char*>(hit) - t : -1;
    }
    const char anchor = m_run[m_anchor];
    // Candidates are where the anchor byte lies m_anchor bytes into the run.
    for (qsizetype at = from + m_anchor; at + (m - m_anchor) <= n;) {
        // The length stops at the last place the anchor can hold with the run still fitting. With
        // n = 10, m = 4 and the anchor at 1, a search from 1 covers 7 bytes, 1 to 7.
        const void* hit = std::memchr(t + at, anchor, static_cast<size_t>(n - (m - m_anchor) - at + 1));
        if (!hit)
            return -1;
        const qsizetype start = static_cast<const char*>(hit) - t - m_anchor;
        if (runAt(start))
            return start;
        // Resumes one byte past the anchor just tried, so overlapping candidates are not missed.
        at = start + m_anchor + 1;
    }
    return -1;
}

// Takes the cheapest test the constructor prepared and falls back to the stored tokens. The byte
// count is divided by the token size to get the number of tokens.
bool LikePattern::matches(QByteArrayView text) const
{
    if (m_substring)
        return containsFolded(text, m_foldedLiteral);
    if (isWildcardsOnly())
        return matchesLength(text.size());
    return matchTokens(reinterpret_cast<const Token*>(m_tokens.constData()),
                       static_cast<size_t>(m_tokens.size()) / sizeof(Token), text);
}

} // namespace tl
