// The start-up log: its lines, its place under the user's data folder, its size limit, and that a log
// that cannot be written changes nothing for the caller.
#include "core/StartupLog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

QList<QByteArray> linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestStartupLog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theLogLivesInTheUsersDataFolder()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QCOMPARE(startupLogPath(), base + QStringLiteral("/Telmaris/telmaris.log"));
    }

    void eachFailureAppendsOneStampedLine()
    {
        // The folder does not exist yet: the first line makes it.
        const QString path = m_dir.filePath(QStringLiteral("new/folder/telmaris.log"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(appendStartupLog(QStringLiteral("Program folder: D\nmissing banner picture Banners/7.jpg"), path));
        QVERIFY(appendStartupLog(QStringLiteral("Таблица RUBRIC: no such table"), path));
        const QList<QByteArray> lines = linesOf(path);
        QCOMPARE(lines.size(), 2);

        const QRegularExpression shape(
            QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:Z|[+-]\d\d:\d\d)) (.*)$)"));
        const auto first = shape.match(QString::fromUtf8(lines[0]));
        QVERIFY2(first.hasMatch(), lines[0].constData());
        const QDateTime stamp = QDateTime::fromString(first.captured(1), Qt::ISODate);
        QVERIFY(stamp.isValid());
        QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTime().addSecs(1));
        // The cause stays on its one line.
        QCOMPARE(first.captured(2), QStringLiteral("Program folder: D | missing banner picture Banners/7.jpg"));
        QVERIFY(QString::fromUtf8(lines[1]).endsWith(QStringLiteral(" Таблица RUBRIC: no such table")));
    }

    void theLogNeverPassesItsLimit_data()
    {
        QTest::addColumn<int>("earlierBytes");
        QTest::newRow("a log filled line by line") << 0;
        QTest::newRow("a log already far past the limit") << 200000;
    }
    void theLogNeverPassesItsLimit()
    {
        QFETCH(int, earlierBytes);
        const QString path = m_dir.filePath(QStringLiteral("limit-%1.log").arg(earlierBytes));
        constexpr qint64 limit = 4096;
        if (earlierBytes > 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int n = 0; f.size() < earlierBytes; ++n)
                f.write(QByteArray("an old line ") + QByteArray::number(n) + '\n');
        }
        for (int n = 0; n < 500; ++n) {
            QVERIFY(appendStartupLog(QStringLiteral("failure %1").arg(n), path, limit));
            QVERIFY2(QFileInfo(path).size() <= limit, qPrintable(QString::number(QFileInfo(path).size())));
        }
        const QList<QByteArray> lines = linesOf(path);
        // The newest lines are kept whole, in order, ending with the last one; the oldest are gone.
        QVERIFY(lines.size() > 20);
        QVERIFY(lines.last().endsWith(" failure 499"));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].endsWith(" failure " + QByteArray::number(500 - lines.size() + i)),
                     lines[i].constData());
    }

    void aLogThatCannotBeWrittenChangesNothing()
    {
        // A file where the log's folder should be: no folder can be made, nothing is written, no throw.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!appendStartupLog(QStringLiteral("cause"), blocker + QStringLiteral("/Telmaris/telmaris.log")));
        QCOMPARE(QFileInfo(blocker).size(), 0);
        QVERIFY(!appendStartupLog(QStringLiteral("cause"), QString()));
    }
};

QTEST_GUILESS_MAIN(TestStartupLog)
#include "tst_startuplog.moc"
