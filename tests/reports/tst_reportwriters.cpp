// The report's pages and its files: the ending a save gets, the page layout (title, bands split across
// pages, footers), the plain text's bytes, the RTF's code page and italics, the PDF's Info entries and
// text, the CSV table, the write that never leaves a short file in place of a good one, and the text
// the painted pages carry: every line of every record, its notes in italics, long lines wrapped.
#include "core/Text.h"
#include "reports/ReferenceReports.h"
#include "reports/ReportExport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <set>
#include <unistd.h>

using namespace tl;

namespace {

// Each record has linesEach telephone lines, numbered from 00, and two blank lines, so the default
// gives five lines a record; the page test counts on that. With records at 0 the result is a title
// alone, which other tests fill or pass on.
ReportContent sample(int records, int linesEach = 3)
{
    ReportContent c;
    c.title.tagline = QStringLiteral("Деловой справочник");
    c.title.contactLines = {"Адрес", "Телефон", "Сайт", "E-mail"};
    c.title.dateLine = reportDateLine(QDate(2009, 3, 7));
    for (int i = 0; i < records; ++i) {
        c.records.ReportNames << QStringLiteral("Фирма %1").arg(i + 1);
        QString text;
        for (int j = 0; j < linesEach; ++j)
            text += QStringLiteral("  40-00-%1 <i>(факс)</i>\r\n").arg(j, 2, 10, QLatin1Char('0'));
        c.records.ReportTexts << text + QStringLiteral("\r\n\r\n");
    }
    return c;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Returns standard output alone. The result of the wait is not looked at: a program that fails to
// start or overruns the 60 seconds yields what it has printed so far, and the caller's checks then
// miss their text.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A page-sized device that keeps the text items painted on it: their text, italics and position (in
// the painter's coordinates), and where they and the filled rectangles land on the device.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        bool italic = false;
        bool bold = false;
        QPointF at;
        QRectF box; // on the device: the advance by the ascent and descent
    };
    explicit TextRecorder(int dpi) : m_dpi(dpi), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<Drawn> drawn;
    std::vector<QRectF> rects; // on the device

protected:
    // Describes an A4 page at m_dpi: at 300 that is 2480 by 3508 dots. Font metrics taken on this
    // device get their scale from here, so the layout and the tests measure alike.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return qRound(210 / 25.4 * m_dpi);
        case PdmHeight: return qRound(297 / 25.4 * m_dpi);
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return m_dpi;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawRects(const QRectF* r, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_owner->rects.push_back(painter()->transform().mapRect(r[i]));
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& ti) override
        {
            const QRectF box(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
            m_owner->drawn.push_back(
                {ti.text(), ti.font().italic(), ti.font().bold(), p, painter()->transform().mapRect(box)});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* m_owner;
    };
    int m_dpi;
    // Mutable because paintEngine() is const yet has to hand out a non-const pointer. The engine
    // points back to the recorder, which outlives it as its owner.
    mutable Engine m_engine;
};

// A device of the given resolution for the layout's metrics.
QImage metricsDevice(int dpi)
{
    QImage i(1, 1, QImage::Format_Mono);
    i.setDotsPerMeterX(qRound(dpi / 0.0254));
    i.setDotsPerMeterY(qRound(dpi / 0.0254));
    return i;
}

// Empty when the pages keep the layout's rules, else the first rule broken: every row ends above the
// footer; a name bar has the first rows of its text beside it (kRowsWithBar, or as many as the text
// shows); each record's lines follow one another, a wrapped line's rows going on where they broke off.
QString brokenPageRule(const ReportLayout& layout)
{
    using Kind = ReportLayout::Item::Kind;
    const auto& pages = layout.pages();
    // The rows of each line, from its pieces on every page.
    std::map<std::pair<int, int>, int> rows;
    for (const auto& page : pages)
        for (const auto& item : page.items)
            if (item.kind == Kind::TextLine)
                rows[{item.record, item.line}] += item.subLines;
    std::map<std::pair<int, int>, int> placed;
    int nextRecord = 0, nextLine = 0;
    for (int p = 0; p < int(pages.size()); ++p) {
        const auto& items = pages[p].items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            const QString where = QStringLiteral("page %1, record %2, line %3: ").arg(p + 1).arg(item.record).arg(item.line);
            const double height = item.kind == Kind::NameBar    ? layout.nameBarHeight()
                                  : item.kind == Kind::TextLine ? item.subLines * layout.lineHeight()
                                                                : 0;
            if (item.y + height > layout.bodyBottom() + 1e-6)
                return where + QStringLiteral("runs %1 past the bottom").arg(item.y + height - layout.bodyBottom());
            if (item.kind == Kind::NameBar) {
                if (item.record != nextRecord || (nextRecord > 0 && nextLine != layout.lines(nextRecord - 1).size()))
                    return where + QStringLiteral("a bar out of turn");
                ++nextRecord;
                nextLine = 0;
                const QStringList& lines = layout.lines(item.record);
                int last = int(lines.size()) - 1;
                while (last >= 0 && lines[last].isEmpty())
                    --last;
                int shown = 0;
                for (int j = 0; j <= last; ++j)
                    shown += rows[{item.record, j}];
                int beside = 0;
                for (std::size_t k = i + 1; k < items.size() && items[k].record == item.record; ++k)
                    if (items[k].line <= last)
                        beside += items[k].subLines;
                if (beside < std::min(shown, ReportLayout::kRowsWithBar))
                    return where + QStringLiteral("a bar with %1 of its %2 rows beside it").arg(beside).arg(shown);
            } else if (item.kind == Kind::TextLine) {
                int& done = placed[{item.record, item.line}];
                if (item.record != nextRecord - 1 || item.line != (done == 0 ? nextLine : nextLine - 1) ||
                    item.firstSubLine != done)
                    return where + QStringLiteral("rows out of turn");
                if (done == 0)
                    ++nextLine;
                done += item.subLines;
            }
        }
    }
    if (nextRecord != layout.content().records.size() || (nextRecord > 0 && nextLine != layout.lines(nextRecord - 1).size()))
        return QStringLiteral("lines left out");
    return {};
}

// Comparisons drop spaces because a wrapped line may lose the one at the break; the letters and
// their order still count.
QString withoutSpaces(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

// Records of every shape a page border meets: one taller than a page, lines that wrap, a name wider
// than the band, a record without text, and short ones of varying length, so that over ~12 pages bars
// land at every height of a page's foot.
ReportContent mixedRecords()
{
    ReportContent c = sample(0);
    const QString longLine = QString(QStringLiteral("очень длинная строка дополнительной информации ")).repeated(6);
    for (int i = 0; i < 150; ++i) {
        QString name = QStringLiteral("Фирма %1").arg(i + 1);
        QString text;
        if (i == 3)
            text = QStringLiteral("строка\r\n").repeated(120);
        else if (i % 7 == 1)
            text = QStringLiteral("Лазурьевск\r\n") + longLine + QStringLiteral("\r\n  40-00-01 <i>(факс)</i>\r\n");
        else if (i % 11 == 5)
            text = longLine + QStringLiteral("\r\n");
        else if (i == 20)
            name = QStringLiteral("ООО «Очень длинное наименование» ").repeated(8);
        for (int j = 0; j < i % 5; ++j)
            text += QStringLiteral("  40-%1-%2\r\n").arg(i).arg(j);
        c.records.ReportNames << name;
        c.records.ReportTexts << text + QStringLiteral("\r\n\r\n");
    }
    return c;
}

// A device that takes the first limit bytes and refuses the rest, as a disk that fills up.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    qint64 taken = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (taken + size > m_limit)
            return -1;
        taken += size;
        return size;
    }

private:
    qint64 m_limit;
};

// The PDF with its creation time blanked: two runs a second apart differ there alone.
QByteArray undated(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("D:\\d+Z"));
    return QString::fromLatin1(pdf).replace(date, QStringLiteral("D:0Z")).toLatin1();
}

} // namespace

class TestReportWriters : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Kinds run 1 text, 2 RTF, 3 PDF, 4 table. A name that already has the kind's ending, in
    // capitals or not, is kept; otherwise the ending is added after whatever is there and replaces
    // nothing.
    void endings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result");
        QTest::newRow("no ending saved as PDF gets .pdf") << "report" << 3 << "report.pdf";
        QTest::newRow("capital .PDF saved as PDF is kept") << "REPORT.PDF" << 3 << "REPORT.PDF";
        QTest::newRow(".pdf saved as RTF gets .rtf after it") << "a.pdf" << 2 << "a.pdf.rtf";
        QTest::newRow("plain text ending kept") << "list.txt" << 1 << "list.txt";
        // Three characters cannot hold a four-character ending, so the name counts as having none.
        QTest::newRow("name under four characters") << "txt" << 1 << "txt.txt";
        QTest::newRow("the table gets .csv") << "firms.Csv" << 4 << "firms.Csv";
    }

    void endings()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, result);
        QCOMPARE(withExportEnding(name, static_cast<ExportKind>(kind)), result);
    }

    void filtersInTheirOrder()
    {
        QCOMPARE(exportFilters(), (QStringList{"Текстовый файл TXT (*.txt)", "Текст в формате RTF (*.rtf)",
                                               "Текст в формате PDF (*.pdf)", "Таблица CSV (*.csv)"}));
        // Filters are counted from 1 in the order listed above, so 2 is the RTF entry and 4 the
        // CSV one.
        QCOMPARE(exportKindOfFilter(2), ExportKind::Rtf);
        QCOMPARE(exportKindOfFilter(4), ExportKind::Csv);
    }

    void dateLine()
    {
        QCOMPARE(reportDateLine(QDate(2009, 3, 7)), QStringLiteral("Дата: Март 07, 2009"));
    }

    void bandsSplitAcrossPagesWithAFooterOnEach()
    {
        // One record taller than a page, then many short ones.
        ReportContent c = sample(60);
        c.records.ReportTexts[0] = QString(QStringLiteral("строка\r\n")).repeated(120);
        // The image is there for its resolution alone: 300 / 0.0254 rounds to 11811 dots per
        // metre, which reads back as 300 dpi. Nothing is painted on it.
        const QImage device = [] {
            QImage i(1, 1, QImage::Format_Mono);
            i.setDotsPerMeterX(qRound(300 / 0.0254));
            i.setDotsPerMeterY(qRound(300 / 0.0254));
            return i;
        }();
        ReportLayout layout(c);
        layout.paginate(&device);
        QVERIFY(layout.pageCount() >= 3);
        QCOMPARE(layout.pages()[0].items.front().kind, ReportLayout::Item::Kind::Title);
        // The first record's text goes on over page 2: that page starts with a line, not a bar.
        QCOMPARE(layout.pages()[1].items.front().kind, ReportLayout::Item::Kind::TextLine);
        QCOMPARE(layout.pages()[1].items.front().record, 0);
        // The page height in dots, about 3507.9; each item must begin above it.
        const double bottom = 297 / 25.4 * 300;
        int lines = 0;
        for (const auto& page : layout.pages()) {
            // No bar is left alone at the foot of a page.
            QVERIFY(page.items.back().kind != ReportLayout::Item::Kind::NameBar);
            for (const auto& item : page.items) {
                QVERIFY(item.y < bottom);
                // Adding subLines instead of 1 lets an item that stands for several lines count in
                // full. The first record brings 120 lines and the other 59 bring 3 + 2 blank ones
                // each, 415 in all.
                if (item.kind == ReportLayout::Item::Kind::TextLine)
                    lines += item.subLines;
            }
        }
        // Every line of every record is placed once, the equal texts of neighbours included.
        QCOMPARE(lines, 120 + 59 * 5);
    }

    void bandsKeepTheirRowsOnThePage_data()
    {
        const QString longLine = QString(QStringLiteral("информация ")).repeated(40);
        QTest::addColumn<QStringList>("band");
        QTest::newRow("an address with its telephones and rubrics")
            << QStringList{"Лазурьевск, ул. Причальная, 36-58", "  (4235) 54-24-57", "  (4235) 64-78-55",
                           "Форма собственности: ООО", "Виды деятельности:", "  автомойки", "", ""};
        QTest::newRow("a first line that wraps") << QStringList{longLine, "  (4235) 54-24-57", "", ""};
        QTest::newRow("a wrapped line after the first") << QStringList{"Лазурьевск", longLine, "", ""};
        QTest::newRow("one line of text") << QStringList{"Лазурьевск", "", ""};
        QTest::newRow("no text at all") << QStringList{"", ""};
        QTest::newRow("a wrapped line taller than a page") << QStringList{longLine.repeated(30), "", ""};
    }

    // The band under test follows a record of n one-row lines, for every n that puts its bar anywhere
    // from the top of page 1 to the top of page 2; another band follows it.
    void bandsKeepTheirRowsOnThePage()
    {
        QFETCH(QStringList, band);
        const QImage device = metricsDevice(300);
        for (int n = 0; n < 90; ++n) {
            ReportContent c = sample(0);
            c.records.ReportNames << QStringLiteral("Фирма 1") << QStringLiteral("Фирма 2") << QStringLiteral("Фирма 3");
            c.records.ReportTexts << QStringLiteral("строка\r\n").repeated(n)
                                  << band.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")
                                  << QStringLiteral("  40-00-01\r\n  40-00-02\r\n\r\n\r\n");
            ReportLayout layout(c);
            layout.paginate(&device);
            const QString broken = brokenPageRule(layout);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("after %1 lines, %2").arg(n).arg(broken)));
        }
    }

    void pagesFitTheirPaper_data()
    {
        QTest::addColumn<int>("size"); // a QPageSize::PageSizeId
        QTest::addColumn<QSizeF>("customMm");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("scale"); // 0: below 1, as far as the paper needs
        QTest::newRow("A4 portrait, the report's own paper") << int(QPageSize::A4) << QSizeF() << false << 1.0;
        QTest::newRow("A4 landscape: wider, shorter") << int(QPageSize::A4) << QSizeF() << true << 1.0;
        QTest::newRow("Letter: a little wider, shorter") << int(QPageSize::Letter) << QSizeF() << false << 1.0;
        QTest::newRow("A3: wider and taller") << int(QPageSize::A3) << QSizeF() << false << 1.0;
        QTest::newRow("A5 landscape: as wide as A4, half its height") << int(QPageSize::A5) << QSizeF() << true << 1.0;
        QTest::newRow("A5: narrower, drawn smaller to its width")
            << int(QPageSize::A5) << QSizeF() << false << (148.0 - 2 * 5) / (210 - 2 * 5);
        QTest::newRow("a strip too short for the title and one band")
            << int(QPageSize::Custom) << QSizeF(200, 25) << false << 0.0;
    }

    // On any paper every text and bar lies inside the margins, each page of records has its footer in
    // the paper's bottom right corner, the bands keep their rules and lose no row, and A4 portrait is
    // laid out exactly as on a device without pages.
    void pagesFitTheirPaper()
    {
        QFETCH(int, size);
        QFETCH(QSizeF, customMm);
        QFETCH(bool, landscape);
        QFETCH(double, scale);
        const QPageSize pageSize = size == QPageSize::Custom ? QPageSize(customMm, QPageSize::Millimeter)
                                                             : QPageSize(static_cast<QPageSize::PageSizeId>(size));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));

        // A record taller than any page, records with a line that wraps, a name wider than the band.
        ReportContent records = sample(40);
        records.records.ReportTexts[0] = QStringLiteral("строка\r\n").repeated(120);
        const QString longLine = QString(QStringLiteral("очень длинная строка дополнительной информации ")).repeated(6);
        for (int i = 1; i < 40; i += 3)
            records.records.ReportTexts[i] = QStringLiteral("Лазурьевск\r\n") + longLine +
                                             QStringLiteral("\r\n  40-00-01 <i>(факс)</i>\r\n\r\n");
        records.records.ReportNames[2] = QStringLiteral("ООО «Очень длинное наименование» ").repeated(8);
        const ReportContent reference = referenceReport(ReferenceReport::Government, sample(0).title);

        for (const ReportContent* c : {static_cast<const ReportContent*>(&records), &reference}) {
            const bool ofRecords = c->kind == ReportContent::Kind::Records;
            ReportLayout layout(*c);
            layout.paginate(&writer);
            if (scale > 0)
                QCOMPARE(layout.scale(), scale);
            else
                QVERIFY2(layout.scale() < 1, qPrintable(QString::number(layout.scale())));
            const QSizeF paper = writer.pageLayout().fullRectPixels(300).size();
            // Within a point: the writer rounds its pixels from whole points.
            QVERIFY(std::abs(layout.paperSize().width() - paper.width()) < 300.0 / 72);
            QVERIFY(std::abs(layout.paperSize().height() - paper.height()) < 300.0 / 72);
            if (ofRecords) {
                QVERIFY(layout.pageCount() >= 3);
                const QString broken = brokenPageRule(layout);
                QVERIFY2(broken.isEmpty(), qPrintable(broken));
            }
            if (size == QPageSize::A4 && !landscape) {
                const QImage a4 = metricsDevice(300);
                ReportLayout plain(*c);
                plain.paginate(&a4);
                QCOMPARE(layout.pageCount(), plain.pageCount());
                QCOMPARE(layout.bodyBottom(), plain.bodyBottom());
                for (int p = 0; p < plain.pageCount(); ++p) {
                    const auto& mine = layout.pages()[p].items;
                    const auto& theirs = plain.pages()[p].items;
                    QCOMPARE(mine.size(), theirs.size());
                    for (std::size_t i = 0; i < mine.size(); ++i) {
                        QCOMPARE(mine[i].kind, theirs[i].kind);
                        QCOMPARE(mine[i].record, theirs[i].record);
                        QCOMPARE(mine[i].line, theirs[i].line);
                        QCOMPARE(mine[i].subLines, theirs[i].subLines);
                        QVERIFY(mine[i].y == theirs[i].y);
                    }
                }
            }

            const double margin = c->marginMm / 25.4 * 300;
            // A device pixel of slack for the rounding of the boxes.
            const QRectF inside =
                QRectF(QPointF(0, 0), layout.paperSize()).adjusted(margin - 1, margin - 1, 1 - margin, 1 - margin);
            for (int p = 0; p < layout.pageCount(); ++p) {
                TextRecorder device(300);
                {
                    QPainter painter(&device);
                    layout.paintPage(painter, p);
                }
                const QString where = QStringLiteral("%1, page %2: ").arg(ofRecords ? "records" : "reference").arg(p + 1);
                int footers = 0;
                for (const auto& d : device.drawn) {
                    const QString box = QStringLiteral("%1 at %2, %3 to %4, %5")
                                            .arg(d.text.left(30))
                                            .arg(d.box.left())
                                            .arg(d.box.top())
                                            .arg(d.box.right())
                                            .arg(d.box.bottom());
                    QVERIFY2(inside.contains(d.box), qPrintable(where + box + QStringLiteral(" off the paper")));
                    if (d.text == ReportLayout::footerText(p + 1)) {
                        ++footers;
                        QVERIFY2(inside.bottom() - d.box.bottom() < 2 && inside.right() - d.box.right() < 2,
                                 qPrintable(where + box + QStringLiteral(" is not the paper's footer")));
                    }
                }
                QCOMPARE(footers, ofRecords ? 1 : 0);
                for (const QRectF& r : device.rects)
                    QVERIFY2(inside.contains(r), qPrintable(where + QStringLiteral("a bar off the paper")));
            }
        }
    }

    void paintedPagesCarryEveryLineOfEveryRecord_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("a short report, measured on one thread") << 40;
        // From 1,000 records the second half's lines are measured on another thread.
        QTest::newRow("a long report, measured in two halves") << 1100;
    }

    void paintedPagesCarryEveryLineOfEveryRecord()
    {
        QFETCH(int, records);
        // Records of different shapes, so that a line measured for one record and drawn for another
        // would show: one-row lines, lines of a plain, an italic and a plain run, and long lines that
        // wrap, at different places in each record; enough of them to cross pages.
        const QString longLine = QString(QStringLiteral("очень длинная строка дополнительной информации ")).repeated(6);
        ReportContent c = sample(0);
        for (int i = 0; i < records; ++i) {
            c.records.ReportNames << QStringLiteral("Фирма %1").arg(i + 1);
            QStringList lines{QStringLiteral("Лазурьевск, ул. Светланская, %1").arg(i)};
            // The long line has 282 characters. It comes second in records 0, 3, 6 and so on,
            // later in records 1, 4, 7, and is missing from 2, 5, 8.
            if (i % 3 == 0)
                lines << longLine;
            lines << QStringLiteral("  40-00-%1 <i>(факс)</i>").arg(i, 2, 10, QLatin1Char('0'));
            if (i % 2 == 0)
                lines << QStringLiteral("  40-01-%1 <i>(приёмная)</i> и склад").arg(i, 2, 10, QLatin1Char('0'));
            if (i % 3 == 1)
                lines << longLine;
            lines << QStringLiteral("Виды деятельности:") << QStringLiteral("  кафе") << QString() << QString();
            c.records.ReportTexts << lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        }
        TextRecorder device(300);
        ReportLayout layout(c);
        // Pagination measures on the same device that is painted later, so line breaks and run
        // positions rest on the same font metrics.
        layout.paginate(&device);
        QVERIFY(layout.pageCount() >= 3);
        {
            // The inner block ends the painter before the recording is read. The pages are painted
            // one after another on one device, so drawn holds them in page order.
            QPainter painter(&device);
            for (int p = 0; p < layout.pageCount(); ++p)
                layout.paintPage(painter, p);
        }

        // The drawn text between one firm's name bar and the next is the firm's record text without
        // its tags; the footers of the pages it crosses aside.
        const auto& drawn = device.drawn;
        std::vector<std::size_t> bars;
        // A name bar is known by its bold type and its prefix. The number of bars is checked next,
        // so a missing bar, or one repeated on a continued page, fails before bars[r] is used as
        // an index.
        for (std::size_t k = 0; k < drawn.size(); ++k)
            if (drawn[k].bold && drawn[k].text.startsWith(QStringLiteral("Фирма ")))
                bars.push_back(k);
        QCOMPARE(bars.size(), std::size_t(records));
        int italics = 0, wrappedLongLines = 0;
        for (int r = 0; r < records; ++r) {
            QCOMPARE(drawn[bars[r]].text, c.records.ReportNames[r]);
            // The last record has no following bar, so its text runs to the end of the recording.
            const std::size_t end = r + 1 < records ? bars[r + 1] : drawn.size();
            QString text;
            std::set<double> longRows;
            for (std::size_t k = bars[r] + 1; k < end; ++k) {
                if (drawn[k].text.startsWith(QStringLiteral("Страница ")))
                    continue;
                text += drawn[k].text;
                if (drawn[k].italic) {
                    ++italics;
                    QVERIFY2(drawn[k].text == QStringLiteral("(факс)") || drawn[k].text == QStringLiteral("(приёмная)"),
                             qPrintable(drawn[k].text));
                    // A note shares its row with the entry drawn just before it. k - 1 is valid
                    // because k starts one past the name bar.
                    QCOMPARE(drawn[k].at.y(), drawn[k - 1].at.y());
                }
                // Distinct y values count the rows the long line was broken into. The word occurs
                // six times in that line, so it can turn up on several rows.
                if (drawn[k].text.contains(QStringLiteral("длинная")))
                    longRows.insert(drawn[k].at.y());
            }
            QCOMPARE(withoutSpaces(text), withoutSpaces(withoutMarkup(c.records.ReportTexts[r]).remove(QStringLiteral("\r\n"))));
            if (!longRows.empty()) {
                QVERIFY2(longRows.size() >= 2, qPrintable(QString::number(r)));
                ++wrappedLongLines;
            }
        }
        // Each record has one факс note, and those with an even index have a second note: 40
        // records give 40 + 20 = 60. A note split into two entries would also upset this count.
        QCOMPARE(italics, records + (records + 1) / 2);
        // Records with i % 3 == 2 have no long line: 40 - 13 leaves 27, and 1100 - 366 leaves 734.
        QCOMPARE(wrappedLongLines, records - records / 3);

        // Runs side by side: each starts where the one before it ends, as the device measures them.
        for (std::size_t k = 1; k + 1 < drawn.size(); ++k) {
            // Leaves just the notes with plain text after them on the same row, since both
            // neighbours are measured below. The loop bounds keep k - 1 and k + 1 in range.
            if (!drawn[k].italic || drawn[k + 1].italic || drawn[k + 1].at.y() != drawn[k].at.y())
                continue;
            // This font has to equal the one the pages are drawn with, hinting included, or the
            // computed widths would not match the recorded positions.
            QFont plain(QStringLiteral("Arial"));
            plain.setPointSizeF(ReportLayout::kTextPx * 0.75);
            plain.setHintingPreference(QFont::PreferNoHinting);
            QFont italic = plain;
            italic.setItalic(true);
            const double before = QFontMetricsF(plain, &device).horizontalAdvance(drawn[k - 1].text);
            const double note = QFontMetricsF(italic, &device).horizontalAdvance(drawn[k].text);
            // The distance between two starting points must equal the width of the first run, to
            // within a hundredth of a dot.
            QVERIFY(std::abs(drawn[k].at.x() - drawn[k - 1].at.x() - before) < 0.01);
            QVERIFY(std::abs(drawn[k + 1].at.x() - drawn[k].at.x() - note) < 0.01);
        }
    }

    void paintedReferencePagesCarryTheirLines()
    {
        const ReportContent c = referenceReport(ReferenceReport::Services, sample(0).title);
        TextRecorder device(300);
        ReportLayout layout(c);
        layout.paginate(&device);
        QCOMPARE(layout.pageCount(), 2);
        for (int p = 0; p < 2; ++p) {
            // Emptied for each page, so the check below sees that page's text alone.
            device.drawn.clear();
            {
                QPainter painter(&device);
                layout.paintPage(painter, p);
            }
            QString text;
            for (const auto& d : device.drawn)
                text += d.text;
            // The fixed lines must close the page: headings may be painted before them, but a
            // footer after them would fail.
            QVERIFY(withoutSpaces(text).endsWith(withoutSpaces(withoutMarkup(c.fixedPages[p].join(QString())))));
        }
    }

    void chunkedExportsEqualTheWholeOnes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("chunk");
        for (const auto& [kind, name] : {std::pair{ExportKind::Text, "text"}, std::pair{ExportKind::Rtf, "RTF"},
                                         std::pair{ExportKind::Pdf, "PDF"}}) {
            QTest::addRow("%s, one record a chunk: every bar at a chunk's start", name) << int(kind) << 1;
            QTest::addRow("%s, 7 records a chunk: borders inside pages and bands", name) << int(kind) << 7;
            QTest::addRow("%s, 64 records a chunk: pages of several chunks", name) << int(kind) << 64;
        }
    }

    // The file written from records that come a chunk at a time is the file of the whole list, byte for
    // byte: where a band goes does not depend on where a chunk ended, and no page is painted before its
    // last band is placed.
    void chunkedExportsEqualTheWholeOnes()
    {
        QFETCH(int, kind);
        QFETCH(int, chunk);
        const ReportContent c = mixedRecords();
        const ExportInfo info{QStringLiteral("Телмарис"), QStringLiteral("Отчёт"), QStringLiteral("www.telmaris.ru")};
        const auto written = [&](int chunkRecords, int* pages) {
            HeldRecordStream records(c.records, chunkRecords);
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            [&] { QVERIFY(writeReport(static_cast<ExportKind>(kind), c, records, info, out, pages)); }();
            return static_cast<ExportKind>(kind) == ExportKind::Pdf ? undated(bytes) : bytes;
        };
        int wholePages = 0, chunkedPages = 0;
        const QByteArray whole = written(c.records.size(), &wholePages);
        const QByteArray chunked = written(chunk, &chunkedPages);
        QCOMPARE(chunkedPages, wholePages);
        if (static_cast<ExportKind>(kind) != ExportKind::Text)
            QVERIFY2(wholePages >= 10, qPrintable(QString::number(wholePages)));
        QCOMPARE(chunked.size(), whole.size());
        QVERIFY(chunked == whole);
        // The functions that return the bytes give the same.
        int pages = 0;
        const QByteArray bytes = exportBytes(static_cast<ExportKind>(kind), c, info, &pages);
        QVERIFY((static_cast<ExportKind>(kind) == ExportKind::Pdf ? undated(bytes) : bytes) == whole);
        QCOMPARE(pages, wholePages);
    }

    void aFailedWriteStopsTheExport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("share"); // of the whole file that is written before the writes fail
        for (const auto& [kind, name] : {std::pair{ExportKind::Text, "text"}, std::pair{ExportKind::Rtf, "RTF"},
                                         std::pair{ExportKind::Pdf, "PDF"}}) {
            QTest::addRow("%s, nothing written", name) << int(kind) << 0.0;
            QTest::addRow("%s, full half-way", name) << int(kind) << 0.5;
            QTest::addRow("%s, the last bytes refused", name) << int(kind) << 0.999;
        }
    }

    // A write that fails, at any point of the file, makes the writer report the failure and return (the
    // PDF's painting thread and the reading one stop each other).
    void aFailedWriteStopsTheExport()
    {
        QFETCH(int, kind);
        QFETCH(double, share);
        const ReportContent c = mixedRecords();
        const qint64 whole = exportBytes(static_cast<ExportKind>(kind), c, {}, nullptr).size();
        FillingDevice device(static_cast<qint64>(whole * share));
        HeldRecordStream records(c.records, 3);
        QVERIFY(!writeReport(static_cast<ExportKind>(kind), c, records, {}, device, nullptr));
        QVERIFY(device.taken < whole);
    }

    // A layout fed in chunks keeps only the page it is filling and the records it shows once the pages
    // before it are dropped, and its pages are those of the whole list.
    void chunkedLayoutHoldsOnlyWhatItHasStillToPaint()
    {
        const ReportContent c = mixedRecords();
        const QImage device = metricsDevice(300);
        ReportLayout whole(c);
        whole.paginate(&device);

        ReportContent head = c;
        head.records.clear();
        ReportLayout streamed(head);
        streamed.begin(&device);
        constexpr int kChunk = 10;
        int dropped = 0;
        HeldRecordStream records(c.records, kChunk);
        ReportRecords chunk;
        const auto sameItems = [&](int p) {
            const auto& mine = streamed.pages()[static_cast<std::size_t>(p - streamed.firstHeldPage())].items;
            const auto& theirs = whole.pages()[static_cast<std::size_t>(p)].items;
            QCOMPARE(mine.size(), theirs.size());
            for (std::size_t i = 0; i < mine.size(); ++i) {
                QCOMPARE(mine[i].record, theirs[i].record);
                QCOMPARE(mine[i].line, theirs[i].line);
                QCOMPARE(mine[i].firstSubLine, theirs[i].firstSubLine);
                QVERIFY(mine[i].y == theirs[i].y);
            }
        };
        while (records.next(chunk)) {
            streamed.addRecords(chunk);
            for (int p = dropped; p < streamed.donePages(); ++p)
                sameItems(p);
            dropped = streamed.donePages();
            streamed.dropPagesBefore(dropped);
            QCOMPARE(streamed.firstHeldPage(), dropped);
            QCOMPARE(int(streamed.pages().size()), 1);
            // The records held are those the last page shows, and the chunk's later ones.
            const auto& items = streamed.pages().front().items;
            const auto shown = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.record >= 0; });
            QCOMPARE(streamed.firstHeldRecord(), shown == items.end() ? streamed.recordCount() : shown->record);
            QVERIFY(streamed.recordCount() - streamed.firstHeldRecord() <= kChunk + 40);
        }
        streamed.finish();
        QCOMPARE(streamed.donePages(), whole.pageCount());
        for (int p = dropped; p < streamed.pageCount(); ++p)
            sameItems(p);
    }

    void plainTextIsWindows1251()
    {
        const QByteArray bytes = textExport(sample(2));
        QVERIFY(bytes.startsWith(toCp1251(u"Телмарис\r\nДеловой справочник\r\n")));
        QVERIFY(bytes.contains(toCp1251(u"Фирма 2\r\n  40-00-00 (факс)\r\n")));
        QVERIFY(!bytes.contains("<i>"));
        // Page breaks leave no form feed in the plain text.
        QVERIFY(!bytes.contains('\f'));
        // Cyrillic letters take one byte in Windows-1251 and two in UTF-8, so the same text must
        // grow when it is encoded again.
        QCOMPARE(fromCp1251(bytes).toUtf8().size() > bytes.size(), true); // single bytes per letter
    }

    void rtfUsesTheCodePageAndItalics()
    {
        ReportContent c = sample(1);
        c.records.ReportNames[0] = QStringLiteral("Фирма {A} \\ € ☺");
        int pages = 0;
        const QByteArray rtf = rtfExport(c, {QStringLiteral("Телмарис"), QStringLiteral("Отчёт Телмарис"),
                                             QStringLiteral("www.telmaris.ru")},
                                         &pages);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
        QVERIFY(rtf.contains("\\'d4\\'e8\\'f0\\'ec\\'e0 \\{A\\} \\\\ \\'88 \\u9786?")); // Фирма, €, ☺
        QVERIFY(rtf.contains("{\\i (\\'f4\\'e0\\'ea\\'f1)}"));
        QVERIFY(rtf.contains("{\\footer"));
        QVERIFY(rtf.contains("www.telmaris.ru"));
        // The first line keeps the bar's band together with the line after it; the others do not.
        QVERIFY(rtf.contains("\\keepn   40-00-00"));
        QVERIFY(rtf.contains("\\ri57   40-00-01"));
        QCOMPARE(pages, 1);
        QCOMPARE(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
    }

    void rtfCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("rtf");
        QTest::newRow("я, the code page's last byte") << QStringLiteral("я") << QByteArray("\\'ff");
        QTest::newRow("Ё and ё") << QStringLiteral("Ёё") << QByteArray("\\'a8\\'b8");
        QTest::newRow("the euro sign of the code page") << QStringLiteral("€") << QByteArray("\\'88");
        QTest::newRow("outside the code page, below U+8000") << QStringLiteral("☺") << QByteArray("\\u9786?");
        QTest::newRow("U+8000 and above as a signed number")
            << QStringLiteral("中가\uFFFD") << QByteArray("\\u20013?\\u-21504?\\u-3?");
        QTest::newRow("a character beyond U+FFFF by its two halves")
            << QStringLiteral("😀") << QByteArray("\\u-10179?\\u-8704?");
        QTest::newRow("the control words' own characters") << QStringLiteral("{\\}") << QByteArray("\\{\\\\\\}");
    }

    void rtfCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, rtf);
        ReportContent c = sample(1);
        c.records.ReportNames[0] = QStringLiteral("<") + text + QStringLiteral(">");
        QVERIFY2(rtfExport(c, {}).contains("<" + rtf + ">"), rtf.constData());
    }

    void pdfCarriesItsInfoAndText()
    {
        // The values end up as Author, Subject and Creator in this order, as the pdfinfo checks
        // below show.
        const ExportInfo info{QStringLiteral("Телмарис"), QStringLiteral("Отчёт Телмарис"), QStringLiteral("www.telmaris.ru")};
        int pages = 0;
        const QByteArray pdf = pdfExport(sample(80), info, &pages);
        QVERIFY(pages >= 2);
        // In a PDF trailer /Prev points back to an earlier cross-reference section, as in a file
        // extended by an appended update.
        QVERIFY(pdf.contains("/Prev"));
        const QString path = m_dir.filePath(QStringLiteral("r.pdf"));
        QVERIFY(writeFileAtomically(path, pdf, nullptr));
        // QSKIP leaves the function here, so the checks above still count on a machine without the
        // tool.
        if (tool("pdfinfo").isEmpty())
            QSKIP("pdfinfo is not installed");
        const QString meta = runTool(tool("pdfinfo"), {path});
        // The runs of spaces come from pdfinfo's column layout and are part of the match.
        QVERIFY2(meta.contains(QStringLiteral("Author:          Телмарис")), qPrintable(meta));
        QVERIFY(meta.contains(QStringLiteral("Subject:         Отчёт Телмарис")));
        QVERIFY(meta.contains(QStringLiteral("Creator:         www.telmaris.ru")));
        QVERIFY(meta.contains(QStringLiteral("Pages:           %1").arg(pages)));
        // The closing "-" sends the text to standard output, where runTool reads it; -layout keeps
        // a telephone and its note on one line.
        const QString text = runTool(tool("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("Страница 1")));
        QVERIFY(text.contains(QStringLiteral("Страница %1").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("Фирма 80")));
        QVERIFY(text.contains(QStringLiteral("40-00-02 (факс)")));
        QVERIFY(text.contains(QStringLiteral("Дата: Март 07, 2009")));
    }

    void referenceReportsHaveTwoPages_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("heading");
        QTest::newRow("reference services") << int(ReferenceReport::Services) << "Справочные службы";
        QTest::newRow("government bodies") << int(ReferenceReport::Government) << "Государственные органы";
    }

    void referenceReportsHaveTwoPages()
    {
        QFETCH(int, which);
        QFETCH(QString, heading);
        const ReportContent c = referenceReport(static_cast<ReferenceReport>(which), sample(0).title);
        QCOMPARE(c.heading, heading);
        // The title passed in has a date, so an empty line here shows that referenceReport leaves
        // it out.
        QVERIFY(c.title.dateLine.isEmpty());
        QCOMPARE(reportPageCount(c), 2);
    }

    void csvRowsPerAddress()
    {
        FirmRecord a;
        a.name = QStringLiteral("ООО \"Альфа\"; филиал");
        a.fullName = QStringLiteral("Общество");
        a.addresses = {{1, QStringLiteral("Лазурьевск, ул. Светланская, 12"), {{"40-00-01", {}}, {"40-00-02", "факс"}}, {"Кафе"}},
                       {2, QStringLiteral("Лазурьевск"), {}, {}}};
        a.emails = {"a@b.ru"};
        FirmRecord b;
        b.name = QStringLiteral("Бета");
        b.note = QStringLiteral("две\nстроки");
        const QByteArray csv = csvExport({a, b});
        // The UTF-8 byte order mark; mid(3) below takes these three bytes off before the rows are
        // read.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        // Splitting at CR LF leaves the single LF in the second firm's note inside its row.
        const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(rows.size(), 5); // header, two addresses, one firm without addresses, the final break
        QCOMPARE(rows[0], csvHeader().join(QLatin1Char(';')));
        // The name is quoted because it holds quotes and a semicolon, and its own quotes are
        // doubled. Commas need no quoting, since the separator is the semicolon.
        QCOMPARE(rows[1], QStringLiteral("\"ООО \"\"Альфа\"\"; филиал\";Общество;Лазурьевск, ул. Светланская, 12;"
                                         "40-00-01, 40-00-02 (факс);a@b.ru;;;;Кафе"));
        // Nine fields, eight separators: a firm without addresses still gets a row, with its note
        // in the eighth field, quoted for the line break.
        QCOMPARE(rows[3], QStringLiteral("Бета;;;;;;;\"две\nстроки\";"));
        QCOMPARE(rows[4], QString());
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain text as it is") << "ООО Альфа" << "ООО Альфа";
        QTest::newRow("blanks kept, unquoted") << " a b " << " a b ";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("a separator") << "a;b" << "\"a;b\"";
        QTest::newRow("a quote without a separator, doubled") << "ООО \"Альфа\"" << "\"ООО \"\"Альфа\"\"\"";
        QTest::newRow("a quote alone") << "\"" << "\"\"\"\"";
        QTest::newRow("a line feed") << "две\nстроки" << "\"две\nстроки\"";
        QTest::newRow("a carriage return") << "a\rb" << "\"a\rb\"";
        QTest::newRow("a comma is no separator here") << "a, b" << "a, b";
    }

    void csvFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(csvField(value), field);
    }

    // The target is replaced by a new file, never written into: a hard link to the old target keeps the
    // old content, and the new file keeps the old one's modes.
    void atomicWriteReplacesTheTargetWhole()
    {
        const QString target = m_dir.filePath(QStringLiteral("linked.txt"));
        const QString link = m_dir.filePath(QStringLiteral("linked-old.txt"));
        QVERIFY(writeFileAtomically(target, "old content", nullptr));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        QString error;
        QVERIFY2(writeFileAtomically(target, "new", &error), qPrintable(error));
        QCOMPARE(readAll(target), QByteArray("new"));
        QCOMPARE(readAll(link), QByteArray("old content"));
        QCOMPARE(QFileInfo(target).permissions(), QFileInfo(link).permissions());
    }

    void atomicWriteFailsWithTheSystemsReason()
    {
        QString error;
        // The directory "gone" does not exist, which gives the system's reason expected below.
        const QString gone = m_dir.filePath(QStringLiteral("gone/r.txt"));
        QVERIFY(!writeFileAtomically(gone, "x", &error));
        QCOMPARE(error, QStringLiteral("No such file or directory"));
        QVERIFY(exportFailureText(gone, error).startsWith(QStringLiteral("Не удалось сохранить файл ")));

        // A good file is replaced whole, and a failed replacement leaves the target as it was.
        const QString good = m_dir.filePath(QStringLiteral("good.txt"));
        QVERIFY(writeFileAtomically(good, "first", &error));
        QVERIFY(writeFileAtomically(good, "second", &error));
        QCOMPARE(readAll(good), QByteArray("second"));
        const QString asDir = m_dir.filePath(QStringLiteral("dir.txt"));
        // A file cannot take the place of a directory, so this write fails at a path that already
        // exists.
        QVERIFY(QDir().mkdir(asDir));
        QVERIFY(!writeFileAtomically(asDir, "x", &error));
        QVERIFY(QFileInfo(asDir).isDir());
        // No temporary file stays behind.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".XXXX")).size(), 0);
        // QDir::Hidden is needed to list dot files on Unix; without it a leftover with a leading
        // dot would go unseen.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));

        // Root may write whatever the permission bits say, so the failure expected here would not
        // occur.
        if (geteuid() != 0) {
            const QString locked = m_dir.filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(locked));
            // Read and search rights without write: no file can be created inside. The directory
            // stays empty, so m_dir can still be removed at the end.
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(!writeFileAtomically(locked + QStringLiteral("/r.txt"), "x", &error));
            QCOMPARE(error, QStringLiteral("Permission denied"));
        }
    }
};

// Fonts and font metrics need a GUI application object, which the guiless form of this macro would
// not create.
QTEST_MAIN(TestReportWriters)
#include "tst_reportwriters.moc"
