// The byte-wise LIKE of both connections: '%' any run of bytes, '_' exactly one byte, Latin letters
// folded, every other byte (Cyrillic included) compared exactly. SQLite's built-in LIKE decodes UTF-8 and
// would read every Windows-1251 letter as the same replacement character.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tl {

// True when text matches pattern; escape is the byte that makes the next pattern byte literal, or -1.
bool likeMatch(QByteArrayView pattern, QByteArrayView text, int escape = -1);

// A pattern prepared once and matched against many texts (the in-memory name search).
// "%literal%" without further wildcards takes a substring search; anything else the general matcher.
class LikePattern {
public:
    explicit LikePattern(QByteArray pattern);
    bool matches(QByteArrayView text) const;

private:
    QByteArray m_pattern;
    QByteArray m_foldedLiteral; // upper-cased inner literal when m_substring is set
    QByteArray m_tokens;        // the pattern's tokens, for the general matcher
    bool m_substring = false;
};

} // namespace tl
