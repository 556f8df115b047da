/*
 * Writes the change log out in two shapes: report records for the page formats and a flat table
 * for CSV. Both take the bookmarks first, then the new, closed and changed firms, and drop the
 * entries whose firm name the filter refuses. exportChangeLog picks the shape from the export kind
 * and hands the result to the matching writer.
 */
#include "changes/ChangeLogReport.h"

#include "changes/ChangeLogWords.h"

#include "reports/ReportFile.h"
#include "reports/ReportWriters.h"

namespace tl {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString textOf(const QStringList& lines)
{
    // Every line ends in CR LF, and an empty line parts the record from the next.
    return lines.join(kCrLf) + kCrLf + kCrLf;
}

// Gives the rubric, when there is one, and then one line per change. A closed firm's lines hold
// the old value alone, the others both the old and the new.
QStringList changeLines(const FirmChange& firm, bool closed)
{
    QStringList lines;
    if (!firm.rubric.isEmpty())
        lines << QStringLiteral("Рубрика: ") + firm.rubric;
    for (const FieldChange& c : firm.changes) {
        if (closed)
            lines << QStringLiteral("Был %1: %2").arg(fieldText(c.field), c.oldValue);
        else
            lines << QStringLiteral("%1: было «%2», стало «%3»").arg(fieldText(c.field), c.oldValue, c.newValue);
    }
    return lines;
}

// Lets one loop handle the three firm lists. The firms pointer does not own its vector: it points
// into the caller's log, which must outlive the section.
struct Section {
    QString title;
    const std::vector<FirmChange>* firms;
    bool closed;
};

} // namespace

ReportContent changeLogReport(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks,
                              const ChangeFilter& filter, const ReportTitle& title)
{
    ReportContent content;
    content.title = title;
    ReportRecords& r = content.records;
    // Names and texts are parallel lists matched by position, so each record must be appended to
    // both at once.
    const auto add = [&](const QString& name, const QStringList& lines) {
        r.ReportNames << name;
        r.ReportTexts << textOf(lines);
    };
    // The first record sums up the edition and is added whatever the filter says. Its counts are
    // those of the whole log, so they can exceed the number of firm records below. When the log
    // carries a problem, one sentence saying the changes could not be determined replaces the
    // counts.
    add(QStringLiteral("Что изменилось в издании %1").arg(changeLogDateText(log.edition)),
        log.problem.isEmpty()
            ? QStringList{QStringLiteral("Новых фирм: %1").arg(log.added.size()),
                          QStringLiteral("Закрылись: %1").arg(log.closed.size()),
                          QStringLiteral("Изменились: %1").arg(log.changed.size())}
            : QStringList{QStringLiteral("Изменения этого обновления определить не удалось.")});
    for (const BookmarkChange& b : bookmarks) {
        if (!filter.matches(b.name))
            continue;
        QStringList lines{QStringLiteral("Закладка в списке «%1»: %2").arg(b.list, changeKindText(b.kind))};
        // An empty side gets no line, so a bookmark change with only an old value shows that value
        // alone.
        if (!b.oldValue.isEmpty())
            lines << QStringLiteral("Было: ") + b.oldValue;
        if (!b.newValue.isEmpty())
            lines << QStringLiteral("Стало: ") + b.newValue;
        add(b.name, lines);
    }
    for (const Section& s : {Section{QStringLiteral("новая фирма"), &log.added, false},
                             Section{QStringLiteral("закрылась"), &log.closed, true},
                             Section{QStringLiteral("изменилась"), &log.changed, false}}) {
        for (const FirmChange& firm : *s.firms) {
            if (!filter.matches(firm.name))
                continue;
            add(firm.name, QStringList{QStringLiteral("Фирма ") + s.title} + changeLines(firm, s.closed));
        }
    }
    return content;
}

QByteArray changeLogCsv(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks, const ChangeFilter& filter)
{
    std::vector<QStringList> rows;
    for (const BookmarkChange& b : bookmarks) {
        // The fourth cell, the rubric, stays empty for bookmarks, as the list cell does for firms;
        // each row must keep the seven cells of the header.
        if (filter.matches(b.name))
            rows.push_back({QStringLiteral("Закладки"), b.list, b.name, {}, changeKindText(b.kind), b.oldValue, b.newValue});
    }
    for (const Section& s : {Section{QStringLiteral("Новые фирмы"), &log.added, false},
                             Section{QStringLiteral("Закрылись"), &log.closed, true},
                             Section{QStringLiteral("Изменились"), &log.changed, false}}) {
        for (const FirmChange& firm : *s.firms) {
            if (!filter.matches(firm.name))
                continue;
            // A closed firm takes one row however many fields it had, with the old values joined
            // in the old-value column and no field names. With three changes a closed firm gives
            // one row and a changed firm gives three. A firm without changes also comes here,
            // since the loop below would give it no row at all.
            if (firm.changes.empty() || s.closed) {
                QStringList last;
                for (const FieldChange& c : firm.changes)
                    last << c.oldValue;
                rows.push_back({s.title, {}, firm.name, firm.rubric, {}, last.join(QStringLiteral("; ")), {}});
                continue;
            }
            for (const FieldChange& c : firm.changes)
                rows.push_back({s.title, {}, firm.name, firm.rubric, fieldText(c.field), c.oldValue, c.newValue});
        }
    }
    return csvTable({QStringLiteral("Раздел"), QStringLiteral("Список"), QStringLiteral("Фирма"),
                     QStringLiteral("Рубрика"), QStringLiteral("Изменение"), QStringLiteral("Было"),
                     QStringLiteral("Стало")},
                    rows);
}

ExportResult exportChangeLog(const ChangeLog& log, const std::vector<BookmarkChange>& bookmarks,
                             const ChangeFilter& filter, const ReportTitle& title, ExportKind kind,
                             const QString& path, const ExportInfo& info)
{
    // The CSV table has no place for the title or the export info, so those two arguments matter
    // only to the other formats.
    if (kind != ExportKind::Csv)
        return exportContent(changeLogReport(log, bookmarks, filter, title), kind, path, info);
    ExportResult result;
    // A failed write comes back as ok being false, with the reason placed in result.error by the
    // writer.
    result.ok = writeFileAtomically(path, changeLogCsv(log, bookmarks, filter), &result.error);
    return result;
}

} // namespace tl
