// A second process for the update apply's tests, to be killed at chosen moments:
//   updateapply_helper apply FOLDER [LOG [POINT]]     applies the pending update of FOLDER, as a start does
//   updateapply_helper rollback FOLDER LOG [POINT]    puts the previous base of FOLDER back
// With LOG the apply's comparison writes "changes up to " and the new edition's first firm name there.
// With POINT the process kills itself when the moves reach that point ("log written" is the comparison's
// own, just after it wrote the log).
#include "core/AtomicFile.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"
#include "texts/UpdateTexts.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool apply = argc >= 3 && argc <= 5 && std::strcmp(argv[1], "apply") == 0;
    const bool rollback = argc >= 4 && argc <= 5 && std::strcmp(argv[1], "rollback") == 0;
    if (!apply && !rollback) {
        std::fprintf(stderr, "usage: updateapply_helper apply FOLDER [LOG [POINT]] | rollback FOLDER LOG [POINT]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const tl::ProgramFolder folder(QFile::decodeName(argv[2]));
    const QString log = argc >= 4 ? QFile::decodeName(argv[3]) : QString();
    const QByteArray killAt = argc == 5 ? QByteArray(argv[4]) : QByteArray();
    const tl::MovePoint reached = [killAt](const char* point) {
        if (killAt == point)
            std::raise(SIGKILL);
    };

    if (rollback) {
        const tl::RollbackResult result = tl::rollbackUpdate(folder, log, reached);
        std::printf("%s\n", qPrintable(result.problem ? tl::UpdateTexts::rollbackProblem(*result.problem) : QString()));
        return result.rolledBack ? 0 : 3;
    }
    tl::UpdateLimits limits;
    limits.reached = reached;
    tl::UpdateComparison compare;
    if (!log.isEmpty()) {
        compare = [&](const QString&, const QString& newDatabase) -> QList<tl::Problem<tl::ComparisonProblem>> {
            tl::Database db(newDatabase, tl::Database::Access::ReadOnly);
            auto name = db.prepare(QStringLiteral("SELECT NAME FROM FIRM ORDER BY ID LIMIT 1"));
            const QByteArray edition = name.next() ? name.text(0).toUtf8() : QByteArray();
            if (tl::replaceFile(log, "changes up to " + edition) != 0)
                return {{tl::ComparisonProblem::NotWritten, QStringLiteral("cannot write the log")}};
            reached("log written");
            return {};
        };
    }
    const tl::UpdateApplyResult result = tl::applyPendingUpdate(folder, limits, compare, {}, log);
    std::printf("%s\n",
                qPrintable(result.problem ? tl::UpdateTexts::applyProblem(*result.problem, result.cause)
                                          : QString()));
    return result.databaseReplaced ? 0 : 3;
}
