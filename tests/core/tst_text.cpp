// Windows-1251 codec and letter cases.
#include "core/Text.h"

#include <QTest>

using namespace tl;

// Checks the conversion between QString and Windows-1251 bytes, and the helpers for letter case
// and trimming. The tables hold known pairs, and each row is run in both directions, so the two
// functions of a pair must undo each other. The exception is a character the code page lacks,
// which is checked one way only.
class TestText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyByteSurvivesRoundTrip()
    {
        QByteArray all;
        // The counter is an int because a char could not reach 256. The range includes 0x98, which
        // Windows-1251 leaves unassigned; it too must come back unchanged.
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(toCp1251(fromCp1251(all)), all);
    }

    void knownCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Cyrillic capitals") << QStringLiteral("АЯ") << QByteArray("\xC0\xDF");
        QTest::newRow("Cyrillic small") << QStringLiteral("ая") << QByteArray("\xE0\xFF");
        // These two lie apart from the other Russian letters: capital and small differ by 0x10
        // here, but by 0x20 in the rows above.
        QTest::newRow("yo pair") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("numero sign") << QStringLiteral("№") << QByteArray("\xB9");
        QTest::newRow("Latin and digits") << QStringLiteral("Ab1") << QByteArray("Ab1");
        QTest::newRow("outside the code page") << QStringLiteral("日") << QByteArray("?");
    }
    void knownCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        // U+65E5 is the character that became a question mark, so it cannot be recovered from the
        // bytes.
        if (!text.contains(QChar(0x65E5)))
            QCOMPARE(fromCp1251(bytes), text);
    }

    void letterCases_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::newRow("Russian alphabet")
            << QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя") << QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
        QTest::newRow("other Cyrillic of the code page") << QStringLiteral("ђѓљњќћџўјґєіїѕ")
                                                        << QStringLiteral("ЂЃЉЊЌЋЏЎЈҐЄІЇЅ");
        QTest::newRow("Latin") << QStringLiteral("abc xyz") << QStringLiteral("ABC XYZ");
        // Full Unicode rules would turn the micro sign into a Greek capital, which the code page
        // lacks; here it must stay.
        QTest::newRow("signs unchanged") << QStringLiteral("№ 12-\"«»µ") << QStringLiteral("№ 12-\"«»µ");
    }
    void letterCases()
    {
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QCOMPARE(upperCase(lower), upper);
        QCOMPARE(lowerCase(upper), lower);
    }

    void charactersOutsideTheCodePageKeepTheirCase()
    {
        // German sharp s and Greek letters have no byte here: they are left alone, not mapped to '?'.
        QCOMPARE(upperCase(QStringLiteral("ßα")), QStringLiteral("ßα"));
    }

    void trimBlanksRemovesOnlyTheEnds()
    {
        // The tab counts as a blank at the end, while the space between the letters stays.
        QCOMPARE(trimBlanks(QStringLiteral("  А Б\t ")), QStringLiteral("А Б"));
        QCOMPARE(trimBlanks(QStringLiteral("   ")), QString());
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
