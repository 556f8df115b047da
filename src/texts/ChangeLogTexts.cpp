/*
 * Maps enumerators of the change log to words: Russian column titles for the grids, English
 * reasons for problems. The functions are stateless; the one for a list of comparison problems
 * hands a log that was not written to the one for a single problem, so both word it alike.
 */
#include "texts/ChangeLogTexts.h"

namespace tl {

// The order of the titles is the order of the grid's columns, so a change here must go with the
// cells the model gives for that part.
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
    return {};
}

QString ChangeLogTexts::problem(const Problem<ChangeLogProblem>& problem, const QString& path)
{
    switch (problem.kind) {
    case ChangeLogProblem::Unreadable:
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a place marker.
        return QStringLiteral("cannot read %1: %2").arg(path, problem.detail);
    case ChangeLogProblem::NotJson:
        return QStringLiteral("the change log is not JSON (%1)").arg(problem.detail);
    case ChangeLogProblem::NotObject:
        return QStringLiteral("the change log is not a JSON object");
    case ChangeLogProblem::Malformed:
        return QStringLiteral("the change log's firm lists are malformed");
    case ChangeLogProblem::NotWritten:
        return QStringLiteral("cannot write %1: %2").arg(path, problem.detail);
    }
    return {};
}

QString ChangeLogTexts::comparisonProblems(const QList<Problem<ComparisonProblem>>& problems,
                                           const QString& logPath)
{
    QStringList told;
    for (const Problem<ComparisonProblem>& problem : problems) {
        switch (problem.kind) {
        case ComparisonProblem::NotCompared:
        case ComparisonProblem::Failed:
            told << problem.detail;
            break;
        case ComparisonProblem::NotWritten:
            // The class name is needed because the loop variable problem hides the method of that
            // name.
            told << ChangeLogTexts::problem({ChangeLogProblem::NotWritten, problem.detail}, logPath);
            break;
        case ComparisonProblem::WriteFailed:
            told << QStringLiteral("cannot write the change log: %1").arg(problem.detail);
            break;
        case ComparisonProblem::FailedOddly:
            told << QStringLiteral("the comparison of the editions failed");
            break;
        }
    }
    return told.join(QStringLiteral("; "));
}

} // namespace tl
