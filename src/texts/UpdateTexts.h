// The words of a database update as a person or a script reads them: what the start-up's apply of a
// pending archive reports and why, why a download failed, and the message box that follows it. The
// window and the command line show the same words, so both take them from here.
#pragma once

#include "core/UpdateApply.h"
#include "update/UpdateDownload.h"
#include "update/UpdatePrompts.h"

#include <QString>

namespace tl {

class UpdateTexts {
public:
    // "update archive refused, nothing was put in place: " + why, why + "; the update archive is kept
    // for the next start", ... The cause says why, for the problems that have one.
    static QString applyProblem(const Problem<UpdateApplyProblem>& problem,
                                const std::optional<UpdateCause>& cause = {});
    // Why an archive was refused or kept: "entry \"x\" has an absolute path", "cannot put Map/Roads.dat in
    // place: No space left on device", ...
    static QString updateCause(const UpdateCause& cause);
    // What a rollback to the previous base did, as the window's message box and the command line's
    // message say it: "Прежняя база возвращена. ...", "Прежней базы нет", ...
    static QString rollbackOutcome(const RollbackResult& result);
    // The confirmation of "Вернуть прежнюю базу", naming both editions by the day their update was
    // applied (an empty date: the edition the program came with).
    static QString rollbackQuestion(const QString& currentEdition, const QString& previousEdition);
    // Why a rollback was refused, in English, for scripts and the log: "there is no Data.prev.dat", ...
    static QString rollbackProblem(const Problem<RollbackProblem>& problem);
    // Why an announcement row is not due, for scripts and the log: "no row", "Set \"скоро\" is not a date".
    static QString dueProblem(const Problem<DueProblem>& problem);
    // The text of the message box that follows a download's outcome; empty for a cancel. For
    // NotAnArchive it says what arrived instead ("Сервер прислал веб-страницу, ...").
    static QString downloadOutcome(UpdateDownload::Outcome outcome, const Arrival& arrival = {});
    // The same for a download that ran, with its figures: for NoDiskSpace the space it needed and the
    // space the disk had.
    static QString downloadOutcome(const UpdateDownload& download);
    // Why a download failed, in English, for scripts and the log: "HTTP status 404", "redirected to
    // another host: URL", ... The figures it names are the download's (its limits, sizes and target).
    static QString downloadProblem(const Problem<DownloadProblem>& problem, const UpdateDownload& download);
};

} // namespace tl
