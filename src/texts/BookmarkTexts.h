// The words of the bookmarks as a person reads them: the status panel's texts for each outcome of the
// store, its refusals, the progress panel and the marked rows. The window and the command line show
// the same words, so both take them from here.
#pragma once

#include "bookmarks/BookmarkStore.h"

#include <QString>

namespace tl {

class BookmarkTexts {
public:
    static QString status(BookmarkStatus status); // "Фирма добавлена", "Рубрика пустая!", ...
    // DuplicateName: Label_Fail's text; NotSaved: "Не удалось сохранить избранное: " + the engine's reason.
    static QString problem(const Problem<BookmarkProblem>& problem);
    static QString duplicateNameWarning();
    static QString defaultListName(); // "По умолчанию"

    // The progress panel of a bulk add: its fixed text and its count label.
    static QString progressTitle(); // "Пожалуйста подождите, добавляем в избранное"
    static QString progressText(int walked, int total); // "Добавлено фирм: " + i + " из " + N

    // A row of a firm the directory no longer holds: name + " (нет в справочнике)", or "Фирма №" + id
    // when the name is empty.
    static QString missingFirm(qint32 id, const QString& name);
    // The names shownRows gives those rows, marked, from the last names lastName knows (may be empty).
    static BookmarkStore::MissingFirmName missingFirmNames(BookmarkStore::MissingFirmName lastName = {});
};

} // namespace tl
