// The byte-wise LIKE of both connections: '%' any run of bytes, '_' exactly one byte, Latin letters
// folded, every other byte (Cyrillic included) compared exactly. SQLite's built-in LIKE decodes UTF-8 and
// would read every Windows-1251 letter as the same replacement character.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>

namespace tl {

// True when text matches pattern; escape is the byte that makes the next pattern byte literal, or -1.
bool likeMatch(QByteArrayView pattern, QByteArrayView text, int escape = -1);

// A pattern prepared once and matched against many texts (the in-memory name search).
// "%literal%" without further wildcards takes a substring search, a pattern of only '%' and '_' a test of
// the length; anything else the general matcher.
class LikePattern {
public:
    explicit LikePattern(QByteArray pattern);
    bool matches(QByteArrayView text) const;

    // A "run" pattern is '%', then literal bytes and '_' with at least one byte no letter case folds,
    // then '%': it matches a text exactly when findRun() finds its run in that text. A scan of many
    // texts laid end to end can then search them all at once, checking where a found run lies.
    bool isRun() const { return m_runLength > 0; }
    qsizetype runLength() const { return m_runLength; }
    // No '_' and no Latin letter in the run: it is compared as plain bytes.
    bool isRunLiteral() const { return m_runLiteral; }
    // The run's first byte.
    char runByte() const { return m_run.isEmpty() ? '\0' : m_run.front(); }
    // The first start at or after from of the run within text, or -1.
    qsizetype findRun(QByteArrayView text, qsizetype from) const;

    // A pattern of only '%' and '_' asks nothing of a text but its length: at least wildcardLength()
    // bytes when it holds a '%', exactly that many when it holds none.
    bool isWildcardsOnly() const { return m_wildcardLength >= 0; }
    qsizetype wildcardLength() const { return m_wildcardLength; }
    bool matchesLength(qsizetype length) const
    {
        return m_wildcardAny ? length >= m_wildcardLength : length == m_wildcardLength;
    }

private:
    void prepareRun(const void* tokens, size_t count);

    QByteArray m_pattern;
    QByteArray m_foldedLiteral; // upper-cased inner literal when m_substring is set
    QByteArray m_tokens;        // the pattern's tokens, for the general matcher
    bool m_substring = false;
    // The run of a run pattern: folded bytes, '_' marked in m_runAny; the byte searched for first
    // (one no letter case folds) at m_anchor.
    QByteArray m_run;
    QByteArray m_runAny;
    qsizetype m_runLength = 0;
    qsizetype m_anchor = 0;
    qsizetype m_lastAnchor = 0; // the last byte no letter case folds; m_anchor when the run has one such
    bool m_runLiteral = false; // no '_' and no Latin letter: compared as plain bytes
    qsizetype m_wildcardLength = -1; // the number of '_' of a pattern of only '%' and '_', else -1
    bool m_wildcardAny = false;      // such a pattern holds a '%'
};

} // namespace tl
