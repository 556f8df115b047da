// telmaris-cli's map render on a demo city: the same view with and without antialiased shapes.
#include "CliRun.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using tl::test::cli;
using tl::test::Run;

class TestCliMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void antialiasingSmoothsTheShapesOfTheSameView_data();
    void antialiasingSmoothsTheShapesOfTheSameView();

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

void TestCliMap::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("city"));
    QVERIFY(tl::test::makeCity(m_folder, 1500, 5));
}

void TestCliMap::antialiasingSmoothsTheShapesOfTheSameView_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("at 100 %") << QStringLiteral("1");
    QTest::newRow("at 200 %") << QStringLiteral("2");
}

// The view, its scale rules and its labels stay as they are; the shapes' edges take shades between
// their colours and those under them, where without it each pixel has one of the style's colours.
void TestCliMap::antialiasingSmoothsTheShapesOfTheSameView()
{
    QFETCH(QString, scale);
    std::array<QImage, 2> images;
    std::array<Run, 2> runs;
    for (int antialiased = 0; antialiased < 2; ++antialiased) {
        const QString png = m_dir.filePath(QStringLiteral("map%1.png").arg(antialiased));
        QStringList args{
            QStringLiteral("map"),    QStringLiteral("render"),  QStringLiteral("--out"),   png,
            QStringLiteral("--size"), QStringLiteral("400x300"), QStringLiteral("--scale"), scale};
        if (!antialiased)
            args << QStringLiteral("--aliased");
        runs[size_t(antialiased)] = cli(m_folder, args);
        QCOMPARE(runs[size_t(antialiased)].code, 0);
        images[size_t(antialiased)] = QImage(png);
    }
    QCOMPARE(images[1].size(), images[0].size());
    QCOMPARE(runs[1].json, runs[0].json);
    // Pixels that differ, and the colours the antialiased picture has that the other has not.
    int differ = 0;
    QSet<QRgb> aliased, shades;
    for (int y = 0; y < images[0].height(); ++y)
        for (int x = 0; x < images[0].width(); ++x)
            aliased.insert(images[0].pixel(x, y));
    for (int y = 0; y < images[0].height(); ++y)
        for (int x = 0; x < images[0].width(); ++x) {
            const QRgb c = images[1].pixel(x, y);
            differ += c != images[0].pixel(x, y);
            if (!aliased.contains(c))
                shades.insert(c);
        }
    const int pixels = images[0].width() * images[0].height();
    QVERIFY2(differ > pixels / 100 && differ < pixels / 2, qPrintable(QString::number(differ)));
    QVERIFY2(shades.size() > 200, qPrintable(QString::number(shades.size())));
}

QTEST_GUILESS_MAIN(TestCliMap)
#include "tst_cli_map.moc"
