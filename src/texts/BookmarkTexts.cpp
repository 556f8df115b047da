/*
 * Turns the outcomes and refusals of the bookmark store into fixed Russian sentences. The
 * functions hold no state and build on one another: a problem reuses the status or the
 * duplicate-name text, and the marking function made for the store calls the one that words a
 * single missing firm.
 */
#include "texts/BookmarkTexts.h"

namespace tl {

QString BookmarkTexts::status(BookmarkStatus status)
{
    switch (status) {
    case BookmarkStatus::FirmAdded:
        return QStringLiteral("Фирма добавлена");
    case BookmarkStatus::FirmAlreadyThere:
        return QStringLiteral("Фирма в избранном уже есть!");
    case BookmarkStatus::FirmsAdded:
        return QStringLiteral("Фирмы добавлены");
    case BookmarkStatus::FirmsAlreadyThere:
        return QStringLiteral("Фирмы в избранном уже есть!");
    case BookmarkStatus::RubricAdded:
        return QStringLiteral("Рубрика добавлена");
    case BookmarkStatus::RubricAlreadyThere:
        return QStringLiteral("Рубрика в избранном уже есть!");
    case BookmarkStatus::RubricEmpty:
        return QStringLiteral("Рубрика пустая!");
    case BookmarkStatus::FirmDeleted:
        return QStringLiteral("Фирма удалена из избранного");
    case BookmarkStatus::NotSaved:
        return QStringLiteral("Не удалось сохранить избранное");
    }
    // Reached by a value no case names; without a default, compilers that check enum switches can
    // warn when a new status has no words.
    return {};
}

QString BookmarkTexts::problem(const Problem<BookmarkProblem>& problem)
{
    switch (problem.kind) {
    case BookmarkProblem::DuplicateName:
        return duplicateNameWarning();
    case BookmarkProblem::NotSaved:
        return status(BookmarkStatus::NotSaved) + QStringLiteral(": ") + problem.detail;
    }
    return {};
}

QString BookmarkTexts::duplicateNameWarning()
{
    return QStringLiteral("Такое название списка уже существует, введите пожалуйста другое название!");
}

QString BookmarkTexts::defaultListName()
{
    return QStringLiteral("По умолчанию");
}

QString BookmarkTexts::progressTitle()
{
    return QStringLiteral("Пожалуйста подождите, добавляем в избранное");
}

QString BookmarkTexts::progressText(int walked, int total)
{
    return QStringLiteral("Добавлено фирм: %1 из %2").arg(walked).arg(total);
}

QString BookmarkTexts::missingFirm(qint32 id, const QString& name)
{
    // The name is joined with + and not put through arg(), so a "%1" inside a firm's name stays as
    // it is.
    return (name.isEmpty() ? QStringLiteral("Фирма №%1").arg(id) : name) +
           QStringLiteral(" (нет в справочнике)");
}

BookmarkStore::MissingFirmName BookmarkTexts::missingFirmNames(BookmarkStore::MissingFirmName lastName)
{
    // The returned function owns lastName by move, so it can outlive this call. With no lastName,
    // id 17 gives "Фирма №17 (нет в справочнике)".
    return [lastName = std::move(lastName)](qint32 id) {
        return missingFirm(id, lastName ? lastName(id) : QString());
    };
}

} // namespace tl
