// A second process for the update apply's tests, to be killed at chosen moments:
//   updateapply_helper apply FOLDER     applies the pending update of FOLDER, as a start does
#include "core/ProgramFolder.h"
#include "core/UpdateApply.h"
#include "texts/UpdateTexts.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "apply") != 0) {
        std::fprintf(stderr, "usage: updateapply_helper apply FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const tl::UpdateApplyResult result =
        tl::applyPendingUpdate(tl::ProgramFolder(QFile::decodeName(argv[2])));
    std::printf("%s\n",
                qPrintable(result.problem ? tl::UpdateTexts::applyProblem(*result.problem, result.cause)
                                          : QString()));
    return result.databaseReplaced ? 0 : 3;
}
