// The change log's own words, as its report prints them and the window shows the same rows: each kind
// of bookmark change, each compared field, and the day of the update as a Russian date.
#pragma once

#include "changes/EditionChanges.h"

#include <QString>

namespace tl {

// "закрылась", "переехала", "новое название", "новый телефон", "новый e-mail", "новый сайт".
QString changeKindText(BookmarkChange::Kind kind);
QString fieldText(FieldChange::Field field); // "название", "адрес", "телефон", "e-mail", "сайт"

// The day an update was applied (the log's yyyy-MM-dd) as the change log shows it: "4 января 2027", the
// month in the genitive as a Russian date reads. A text that is no such date is shown as it is.
QString changeLogDateText(const QString& isoDate);

} // namespace tl
