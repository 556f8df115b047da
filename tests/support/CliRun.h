// Running one of the project's programs from a test: its exit code and the JSON document it printed on
// standard output (an empty object when it printed none, or did not end within the time allowed).
#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace tl::test {

struct Run {
    int code = -1;
    QJsonObject json;
};

// Blocking waits for the program; ServingEvents keeps this process's event loop running meanwhile, for
// a test that serves the program itself (an HTTP server in the test).
enum class Wait { Blocking, ServingEvents };

inline Run run(const QString& program, const QStringList& args, Wait wait = Wait::Blocking)
{
    constexpr int kTimeoutMs = 120000;
    QProcess p;
    p.start(program, args);
    if (wait == Wait::Blocking) {
        if (!p.waitForFinished(kTimeoutMs))
            return {};
    } else {
        if (!p.waitForStarted(10000))
            return {};
        QElapsedTimer clock;
        clock.start();
        while (p.state() != QProcess::NotRunning && clock.elapsed() < kTimeoutMs)
            QTest::qWait(10);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return {};
        }
    }
    return {p.exitCode(), QJsonDocument::fromJson(p.readAllStandardOutput()).object()};
}

#ifdef TELMARIS_CLI
// telmaris-cli on a program folder.
inline Run cli(const QString& folder, const QStringList& args, Wait wait = Wait::Blocking)
{
    return run(QStringLiteral(TELMARIS_CLI), QStringList{QStringLiteral("--folder"), folder} + args, wait);
}
#endif

#ifdef TELMARIS_DEMO_CITY
// A demo city of `firms` firms, made from `seed`, in the program folder `dir`.
inline bool makeCity(const QString& dir, int firms, int seed)
{
    return run(QStringLiteral(TELMARIS_DEMO_CITY),
               {QStringLiteral("--out"), dir, QStringLiteral("--firms"), QString::number(firms),
                QStringLiteral("--seed"), QString::number(seed)})
               .code == 0;
}
#endif

} // namespace tl::test
