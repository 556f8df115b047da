/*
 * Gives an edition problem two wordings from the same enumerator: a short English reason, and a
 * Russian sentence for the message box that groups many reasons into few. Both are plain switches
 * without state. The Russian one mostly drops the detail, using it to tell a missing manifest from
 * other missing files and to name the cause when the update could not be applied.
 */
#include "texts/EditionTexts.h"

namespace tl {

namespace {

// Adds the colon and the detail only when there is one, so "cannot read" with no detail does not
// end in a dangling colon.
QString withDetail(const QString& words, const QString& detail)
{
    return detail.isEmpty() ? words : words + QStringLiteral(": ") + detail;
}

} // namespace

QString EditionTexts::problem(const Problem<EditionProblem>& problem)
{
    switch (problem.kind) {
    case EditionProblem::CannotRead:
        return withDetail(QStringLiteral("cannot read"), problem.detail);
    case EditionProblem::CannotWrite:
        return withDetail(QStringLiteral("cannot write"), problem.detail);
    case EditionProblem::DatabaseFailed:
        return withDetail(QStringLiteral("the database refused"), problem.detail);
    case EditionProblem::NotADelta:
        return withDetail(QStringLiteral("not a delta of the directory"), problem.detail);
    case EditionProblem::DeltaDamaged:
        return withDetail(QStringLiteral("the delta is damaged"), problem.detail);
    case EditionProblem::BaseMismatch:
        // Kinds worded without withDetail() drop any detail they carry.
        return QStringLiteral("the delta is for another edition than the installed one");
    case EditionProblem::ResultMismatch:
        return QStringLiteral("the delta applied does not give the edition the manifest names");
    case EditionProblem::NotAManifest:
        return withDetail(QStringLiteral("not an edition manifest"), problem.detail);
    case EditionProblem::BadKey:
        return withDetail(QStringLiteral("not a key"), problem.detail);
    case EditionProblem::Unsigned:
        return QStringLiteral("the manifest is not signed");
    case EditionProblem::BadSignature:
        return QStringLiteral("the manifest's signature does not match the key");
    case EditionProblem::FileMissing:
        return withDetail(QStringLiteral("a file the manifest names is missing"), problem.detail);
    case EditionProblem::SizeMismatch:
        return withDetail(QStringLiteral("a file has another size than the manifest gives"), problem.detail);
    case EditionProblem::DigestMismatch:
        return withDetail(QStringLiteral("a file's SHA-256 is not the manifest's"), problem.detail);
    }
    return {};
}

QString EditionTexts::refusal(const Problem<EditionProblem>& problem)
{
    const QString refused = QStringLiteral("Обновление отклонено: ");
    switch (problem.kind) {
    // A missing signature, a wrong one and an unusable key read alike to the user; problem() keeps
    // them apart.
    case EditionProblem::Unsigned:
    case EditionProblem::BadSignature:
    case EditionProblem::BadKey:
        return refused + QStringLiteral("его подпись не совпадает с ключом издателя.");
    case EditionProblem::FileMissing:
        // The manifest itself: the site offers the edition without the publisher's signature.
        if (problem.detail == QLatin1String("Data_Update.json"))
            return refused + QStringLiteral("на сайте нет подписанного издателем описания обновления.");
        // Any other missing file shares the mismatch sentence: a missing "Map/1.png" reads as a
        // file that does not match the publisher's description.
        [[fallthrough]];
    case EditionProblem::SizeMismatch:
    case EditionProblem::DigestMismatch:
        return refused + QStringLiteral("файл не совпадает с описанием издателя.");
    case EditionProblem::NotAManifest:
        return refused + QStringLiteral("описание обновления повреждено.");
    case EditionProblem::NotADelta:
    case EditionProblem::DeltaDamaged:
    case EditionProblem::ResultMismatch:
        return refused + QStringLiteral("файл изменений повреждён.");
    case EditionProblem::BaseMismatch:
        return refused + QStringLiteral("оно подходит к другому изданию базы.");
    case EditionProblem::CannotRead:
    case EditionProblem::CannotWrite:
    case EditionProblem::DatabaseFailed:
        // These three are failures to read, write or use the database rather than a rejected
        // update, so the "Обновление отклонено" opening is left out.
        return QStringLiteral("Обновление не удалось применить: ") + problem.detail;
    }
    return {};
}

} // namespace tl
