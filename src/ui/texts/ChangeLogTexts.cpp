/*
 * Picks the column titles of a change-log grid by a switch on the part; every filled list opens
 * with the firm column.
 */
#include "ui/texts/ChangeLogTexts.h"

namespace tl {

QStringList ChangeLogTexts::columns(ChangeLogModel::Part part)
{
    const QString firm = QStringLiteral("Фирма");
    const QString rubric = QStringLiteral("Рубрика");
    switch (part) {
    case ChangeLogModel::Part::Bookmarks:
        return {firm, QStringLiteral("Список"), QStringLiteral("Изменение"), QStringLiteral("Было"),
                QStringLiteral("Стало")};
    case ChangeLogModel::Part::New:
        return {firm, rubric};
    case ChangeLogModel::Part::Closed:
        return {firm, rubric, QStringLiteral("Последние адрес и телефоны")};
    case ChangeLogModel::Part::Changed:
        return {firm, rubric, QStringLiteral("Что изменилось")};
    }
    // Reached by a value outside the four cases; the grid then gets no titles.
    return {};
}

} // namespace tl
