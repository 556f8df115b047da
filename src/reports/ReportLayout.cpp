#include "reports/ReportLayout.h"

#include "core/Edition.h"
#include "core/Parallel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <future>

namespace tl {
namespace {

const QString kFamily = QStringLiteral("Arial");
constexpr double kTitleBlockMm = 91;   // the product's block on the left of the title
constexpr double kContactsFromMm = 110; // where the contact lines begin, from the left margin
constexpr double kPadMm = 1;           // the text's distance from the band's edges
const QColor kBarColour(240, 240, 240);
const QColor kHeadingColour(245, 245, 245);
const QColor kHeadingBorder(228, 228, 228);
// A line measured this much of the width or less is drawn on one row without a text layout; the
// margin covers the rounding between measured and drawn advances.
constexpr double kFitShare = 0.98;

// Arial at a size given in pixels at 96 dpi, as points, so each device scales it to its resolution.
QFont arial(int px, bool bold = false, bool italic = false)
{
    QFont f(kFamily);
    // A pixel is 1/96 inch and a point 1/72, so 13 px become 9.75 pt, which a 600 dpi device draws
    // as 81.25 dots.
    f.setPointSizeF(px * 0.75);
    f.setBold(bold);
    f.setItalic(italic);
    // The pages are the same on the screen, the printer and in the PDF, whose text is not hinted.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Joins the runs into plain and returns one range per italic run. The start is taken before the
// run is appended: "Tel " followed by an italic "day" gives the range 4, length 3.
QList<QTextLayout::FormatRange> italicRanges(const std::vector<TextRun>& runs, QString& plain)
{
    QList<QTextLayout::FormatRange> ranges;
    plain.clear();
    for (const TextRun& r : runs) {
        if (r.italic) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(plain.size());
            range.length = static_cast<int>(r.text.size());
            range.format.setFontItalic(true);
            ranges << range;
        }
        plain += r.text;
    }
    return ranges;
}

// Lays a line out in rows of the given width; the caller draws or counts them.
void layOut(QTextLayout& layout, double width)
{
    QTextOption option;
    // A word wider than the row is broken inside instead of running past the band's edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // createLine hands out the text row by row and returns an invalid line when nothing is left,
    // which is the only way out of the loop.
    for (;;) {
        QTextLine row = layout.createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
}

} // namespace

QString reportDateLine(const QDate& date)
{
    // The standalone form is the nominative that the line needs, not the genitive used inside a
    // Russian date.
    QString month = QLocale(QLocale::Russian).standaloneMonthName(date.month(), QLocale::LongFormat);
    // QLocale gives an empty name for a month outside 1 to 12, and that has no first letter to
    // raise.
    if (!month.isEmpty())
        month[0] = month[0].toUpper();
    return QStringLiteral("Дата: ") + month + QLatin1Char(' ') +
           QStringLiteral("%1, %2").arg(date.day(), 2, 10, QLatin1Char('0')).arg(date.year());
}

ReportTitle ReportTitle::fromEdition(const EditionSettings& edition, const QDate& date)
{
    ReportTitle t;
    t.tagline = edition.reportTagline;
    t.contactLines = edition.contactLines;
    // An invalid date leaves dateLine empty, and titleHeight and paintPage then leave out its row.
    if (date.isValid())
        t.dateLine = reportDateLine(date);
    return t;
}

// The two trailing spaces count in the advance by which paintPage right-aligns the text, so they
// hold the number off the margin.
QString ReportLayout::footerText(int page)
{
    return QStringLiteral("Страница %1  ").arg(page);
}

// "A\r\nB\r\n" splits into "A", "B" and an empty tail, which is dropped. Just one tail goes, so
// "A\r\n\r\n" keeps its blank line, and an empty text gives no lines at all.
QStringList ReportLayout::recordLines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

ReportLayout::ReportLayout(ReportContent content) : m_content(std::move(content)) {}

// Touches no member, so measureRecords can call it on its second thread. The metrics are bound to
// the device and give advances in its units.
ReportLayout::Face ReportLayout::makeFace(int px, const QPaintDevice* device)
{
    Face f;
    f.plain = arial(px);
    f.italic = arial(px, false, true);
    f.plainMetrics = std::make_unique<QFontMetricsF>(f.plain, device);
    f.italicMetrics = std::make_unique<QFontMetricsF>(f.italic, device);
    return f;
}

const ReportLayout::Face& ReportLayout::face(int px) const
{
    auto found = m_faces.find(px);
    // A face is made on first use. std::map does not move its elements when others are added, so
    // the returned reference, and the font addresses paintPage compares, hold until paginate
    // clears the map.
    if (found == m_faces.end())
        found = m_faces.emplace(px, makeFace(px, m_device)).first;
    return found->second;
}

double ReportLayout::cachedAdvance(const Face& f, const TextRun& run)
{
    // The same text has different widths in the two styles, hence two caches. They are filled
    // through a const Face without a lock, so a Face belongs to one thread at a time.
    QHash<QString, double>& cache = run.italic ? f.italicAdvances : f.plainAdvances;
    if (const auto found = cache.constFind(run.text); found != cache.cend())
        return *found;
    const double advance = (run.italic ? f.italicMetrics : f.plainMetrics)->horizontalAdvance(run.text);
    if (cache.size() >= kAdvanceCacheSize)
        cache.clear();
    cache.insert(run.text, advance);
    return advance;
}

const QGlyphRun* ReportLayout::shapedRun(const Face& f, const TextRun& run) const
{
    QHash<QString, Shaped>& cache = run.italic ? f.italicRuns : f.plainRuns;
    auto found = cache.find(run.text);
    if (found == cache.end()) {
        // Seen once: drawn as text, as most texts are seen once (names, addresses, telephones).
        if (cache.size() >= kShapedCacheSize)
            cache.clear();
        cache.insert(run.text, Shaped{});
        return nullptr;
    }
    if (!found->shaped) {
        found->shaped = true;
        // Seen again: it recurs (a rubric, a heading, an ownership form). Shaped once with the layout
        // drawText uses, its glyphs are drawn from now on at the same positions. A text that needs a
        // fallback font for some character (several glyph runs) stays drawn as text.
        QTextLayout layout(run.text, run.italic ? f.italic : f.plain, const_cast<QPaintDevice*>(m_device));
        layout.beginLayout();
        QTextLine row = layout.createLine();
        row.setLineWidth(1e9);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1) {
            QList<QPointF> positions = runs.front().positions();
            // From the row's top to the baseline, which is where the run is drawn.
            for (QPointF& p : positions)
                p.ry() -= row.ascent();
            found->glyphs = runs.front();
            found->glyphs.setPositions(positions);
            found->usable = true;
        }
    }
    return found->usable ? &found->glyphs : nullptr;
}

double ReportLayout::runAdvance(const TextRun& run, int px) const
{
    return cachedAdvance(face(px), run);
}

// The same sum that measureLineWith compares with the width, so the fallback in paintPage decides
// as pagination would.
double ReportLayout::runsAdvance(const std::vector<TextRun>& runs, int px) const
{
    double advance = 0;
    for (const TextRun& r : runs)
        advance += runAdvance(r, px);
    return advance;
}

// Appends exactly one fit per call and returns the number of rows, at least 1. Results go only to
// the caller's vectors and the given face, which lets two threads measure at once.
int ReportLayout::measureLineWith(const Face& f, const QPaintDevice* device, const QString& line, double width,
                                  std::vector<LineFit>& fits, std::vector<double>& advances)
{
    LineFit fit;
    if (line.isEmpty()) {
        // An empty line gets a fit too, or the fits of the lines after it would shift by one. It
        // takes up a row though nothing is drawn.
        fits.push_back(fit);
        return 1;
    }
    const std::vector<TextRun> runs = markupRuns(line);
    double advance = 0;
    // A single run starts at the left edge and needs no stored advance, so firstAdvance stays -1
    // for it.
    if (runs.size() > 1)
        fit.firstAdvance = static_cast<int>(advances.size());
    for (const TextRun& r : runs) {
        const double a = cachedAdvance(f, r);
        if (runs.size() > 1)
            advances.push_back(a);
        advance += a;
    }
    // With a width of 1000 the limit is 980: a line of 975 is one row, while one of 990 goes
    // through the text layout even if that ends in one row too.
    fit.oneRow = advance <= width * kFitShare;
    fits.push_back(fit);
    if (fit.oneRow)
        return 1;
    QString plain;
    const auto ranges = italicRanges(runs, plain);
    // The layout is given the same device as the metrics, so rows break at the resolution they are
    // painted at.
    QTextLayout layout(plain, f.plain, const_cast<QPaintDevice*>(device));
    layout.setFormats(ranges);
    layOut(layout, width);
    return std::max(1, layout.lineCount());
}

// Used for the fixed pages; it appends straight to m_fits, so the caller must note the size of
// m_fits before a page's first line.
int ReportLayout::measureLine(const QString& line, double width, int px)
{
    return measureLineWith(face(px), m_device, line, width, m_fits, m_runAdvances);
}

void ReportLayout::measureRecordWith(const Face& f, const QPaintDevice* device, double width, HeldRecord& record)
{
    record.fits.reserve(static_cast<std::size_t>(record.lines.size()));
    record.rows.reserve(static_cast<std::size_t>(record.lines.size()));
    for (const QString& line : record.lines)
        record.rows.push_back(measureLineWith(f, device, line, width, record.fits, record.advances));
}

void ReportLayout::measureRecords(std::size_t from, std::size_t to)
{
    const std::size_t n = to - from;
    const bool twoParts = n >= static_cast<std::size_t>(kParallelRecords) && parallel::processorCount() >= 2;
    const std::size_t mid = twoParts ? from + n / 2 : to;
    const double width = m_width;
    std::future<void> second;
    if (twoParts) {
        // Fonts are made, used and dropped on the thread that measures with them; the device is only
        // asked for its resolution. Each thread fills records of its own.
        second = parallel::start([this, mid, to, width] {
            const Face f = makeFace(kTextPx, m_device);
            for (std::size_t r = mid; r < to; ++r)
                measureRecordWith(f, m_device, width, m_records[r]);
        });
    }
    try {
        const Face& f = face(kTextPx);
        for (std::size_t r = from; r < mid; ++r)
            measureRecordWith(f, m_device, width, m_records[r]);
    } catch (...) {
        if (second.valid())
            second.wait();
        throw;
    }
    if (second.valid())
        second.get();
}

ReportLayout::FitRef ReportLayout::fitOf(const Item& item) const
{
    if (item.kind == Item::Kind::TextLine && item.record >= m_firstRecord && item.record < recordCount()) {
        const HeldRecord& r = held(item.record);
        if (item.line >= 0 && static_cast<std::size_t>(item.line) < r.fits.size())
            return {&r.fits[static_cast<std::size_t>(item.line)], &r.advances};
        return {};
    }
    if (item.kind == Item::Kind::FixedLine && item.section >= 0 &&
        static_cast<std::size_t>(item.section) < m_sectionFits.size()) {
        const std::size_t at = static_cast<std::size_t>(m_sectionFits[item.section] + item.line);
        if (at < m_fits.size())
            return {&m_fits[at], &m_runAdvances};
    }
    return {};
}

// The taller of the two columns plus 4 mm. Three contact lines and a date count as four rows. The
// fonts must match those of the title in paintPage, or the block would run into what follows.
double ReportLayout::titleHeight() const
{
    const ReportTitle& t = m_content.title;
    const double left = QFontMetricsF(arial(kProductPx, true), m_device).height() +
                        QFontMetricsF(arial(kTaglinePx, true), m_device).height();
    const int rightLines = static_cast<int>(t.contactLines.size()) + (t.dateLine.isEmpty() ? 0 : 1);
    const double right = rightLines * QFontMetricsF(arial(kContactPx), m_device).height();
    return std::max(left, right) + mm(4);
}

QSizeF ReportLayout::paperSizeMm(const QPaintDevice* device)
{
    if (const auto* paged = dynamic_cast<const QPagedPaintDevice*>(device)) {
        const QSizeF size = paged->pageLayout().fullRect(QPageLayout::Millimeter).size();
        if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0)
            return size;
    }
    return {kPageWidthMm, kPageHeightMm};
}

QTransform ReportLayout::paperTransform() const
{
    QTransform t;
    if (m_scale < 1) {
        // The top-left margin corner stays where it is, so the margins keep their size on the paper.
        const double corner = mm(m_content.marginMm) * (1 - m_scale);
        t.translate(corner, corner);
        t.scale(m_scale, m_scale);
    }
    return t;
}

void ReportLayout::paginate(const QPaintDevice* device)
{
    begin(device);
    if (m_content.kind == ReportContent::Kind::Records)
        addRecords(m_content.records);
    finish();
}

void ReportLayout::newPage()
{
    m_pages.emplace_back();
    m_y = m_top;
}

void ReportLayout::begin(const QPaintDevice* device)
{
    m_device = device;
    m_faces.clear();
    m_dpi = device->logicalDpiY();
    m_pages.clear();
    m_firstPage = 0;
    m_records.clear();
    m_firstRecord = 0;
    m_finished = false;
    m_fits.clear();
    m_runAdvances.clear();
    m_sectionFits.clear();
    m_textLine = QFontMetricsF(arial(kTextPx), device).height();
    m_barHeight = QFontMetricsF(arial(kNamePx, true), device).height() + mm(1);
    m_fixedLine = QFontMetricsF(arial(kFixedPx), device).height();
    m_headingHeight = QFontMetricsF(arial(kHeadingPx), device).height() + mm(3);

    const double margin = mm(m_content.marginMm);
    m_width = mm(kPageWidthMm) - 2 * margin - 2 * mm(kPadMm);
    m_top = margin;
    const bool footer = m_content.kind == ReportContent::Kind::Records;
    const double footerHeight = footer ? QFontMetricsF(arial(kFooterPx), device).height() + mm(1) : 0;

    // The paper; one no larger than its margins holds no page and is laid out as A4.
    QSizeF paperMm = paperSizeMm(device);
    if (paperMm.width() <= 2 * m_content.marginMm || paperMm.height() <= 2 * m_content.marginMm)
        paperMm = QSizeF(kPageWidthMm, kPageHeightMm);
    m_paper = QSizeF(mm(paperMm.width()), mm(paperMm.height()));
    const double innerWidth = m_paper.width() - 2 * margin;
    const double innerHeight = m_paper.height() - 2 * margin;
    // Narrower than A4: the A4 band drawn smaller to the paper's width. Shorter than the title, the
    // footer and one band with its first rows (or the heading and a line): drawn smaller until they fit,
    // which also keeps the breaks below from starting page after page with nothing on them.
    const double firstPage = titleHeight() + footerHeight +
                             (footer ? m_barHeight + kRowsWithBar * m_textLine : m_headingHeight + mm(3) + m_fixedLine);
    m_scale = std::min({1.0, innerWidth / (mm(kPageWidthMm) - 2 * margin), innerHeight / firstPage});
    m_pageWidth = m_scale < 1 ? innerWidth / m_scale + 2 * margin : m_paper.width();
    m_pageHeight = m_scale < 1 ? innerHeight / m_scale + 2 * margin : m_paper.height();
    m_bottom = m_pageHeight - margin - footerHeight;
    const double bottom = m_bottom;

    newPage();
    m_pages.back().items.push_back({Item::Kind::Title, -1, -1, 0, 1, -1, m_y});
    m_y += titleHeight();

    if (m_content.kind != ReportContent::Kind::Reference)
        return;
    m_pages.back().items.push_back({Item::Kind::Heading, -1, -1, 0, 1, -1, m_y});
    m_y += m_headingHeight + mm(3);
    for (int s = 0; s < static_cast<int>(m_content.fixedPages.size()); ++s) {
        if (s > 0)
            newPage();
        const QStringList& lines = m_content.fixedPages[s];
        m_sectionFits.push_back(static_cast<int>(m_fits.size()));
        for (int j = 0; j < lines.size(); ++j) {
            const int rows = measureLine(lines[j], m_width, kFixedPx);
            for (int k = 0; k < rows;) {
                const int fit = static_cast<int>(std::floor((bottom - m_y) / m_fixedLine + 1e-9));
                if (fit <= 0) {
                    newPage();
                    continue;
                }
                const int take = std::min(fit, rows - k);
                m_pages.back().items.push_back({Item::Kind::FixedLine, -1, j, k, take, s, m_y});
                m_y += take * m_fixedLine;
                k += take;
            }
        }
    }
}

void ReportLayout::addRecords(const ReportRecords& chunk)
{
    if (m_content.kind != ReportContent::Kind::Records || chunk.size() == 0)
        return;
    const std::size_t from = m_records.size();
    for (int i = 0; i < chunk.size(); ++i) {
        HeldRecord r;
        r.name = chunk.ReportNames[i];
        r.lines = recordLines(chunk.ReportTexts[i]);
        m_records.push_back(std::move(r));
    }
    measureRecords(from, m_records.size());
    for (std::size_t i = from; i < m_records.size(); ++i)
        placeRecord(m_firstRecord + static_cast<int>(i));
}

ReportLayout::Measurer::Measurer(const ReportLayout& layout)
    : m_device(layout.m_device), m_width(layout.m_width), m_face(makeFace(kTextPx, layout.m_device))
{
}

ReportLayout::MeasuredRecords ReportLayout::Measurer::measure(const ReportRecords& chunk) const
{
    MeasuredRecords measured;
    measured.m_records.reserve(static_cast<std::size_t>(chunk.size()));
    for (int i = 0; i < chunk.size(); ++i) {
        HeldRecord r;
        r.name = chunk.ReportNames[i];
        r.lines = recordLines(chunk.ReportTexts[i]);
        measureRecordWith(m_face, m_device, m_width, r);
        measured.m_records.push_back(std::move(r));
    }
    return measured;
}

void ReportLayout::addMeasured(MeasuredRecords records)
{
    if (m_content.kind != ReportContent::Kind::Records)
        return;
    for (HeldRecord& r : records.m_records) {
        m_records.push_back(std::move(r));
        placeRecord(recordCount() - 1);
    }
}

void ReportLayout::placeRecord(int record)
{
    const HeldRecord& r = held(record);
    const QStringList& lines = r.lines;
    const int* rows = r.rows.data();
    const double bottom = m_bottom;
    // The name bar goes to the next page unless the first rows of its text fit under it: a bar with
    // one line at the foot reads as a band of its own, its firm's text on the next page. The empty
    // lines that end a record are not text the bar needs beside it.
    int shown = 0;
    for (int j = 0; j < lines.size(); ++j)
        shown += rows[j];
    for (int j = static_cast<int>(lines.size()) - 1; j >= 0 && lines[j].isEmpty(); --j)
        shown -= rows[j];
    // Counted as the rows below count what fits, so the rows kept for the bar are there.
    const double belowBar = bottom - m_y - m_barHeight;
    const bool fits = belowBar >= 0 && std::floor(belowBar / m_textLine + 1e-9) >= std::min(shown, kRowsWithBar);
    if (!fits && m_y > m_top)
        newPage();
    m_pages.back().items.push_back({Item::Kind::NameBar, record, -1, 0, 1, -1, m_y});
    m_y += m_barHeight;
    for (int j = 0; j < lines.size(); ++j) {
        for (int k = 0; k < rows[j];) {
            const int fit = static_cast<int>(std::floor((bottom - m_y) / m_textLine + 1e-9));
            if (fit <= 0) {
                newPage();
                continue;
            }
            // A wrapped line takes the rows that fit here and goes on on the next page.
            const int take = std::min(fit, rows[j] - k);
            m_pages.back().items.push_back({Item::Kind::TextLine, record, j, k, take, -1, m_y});
            m_y += take * m_textLine;
            k += take;
        }
    }
}

void ReportLayout::dropPagesBefore(int page)
{
    const int drop = std::clamp(page - m_firstPage, 0, static_cast<int>(m_pages.size()));
    if (drop == 0)
        return;
    m_pages.erase(m_pages.begin(), m_pages.begin() + drop);
    m_firstPage += drop;
    // Records are placed in order, so the first record a held page shows is the first one still needed.
    int needed = recordCount();
    for (const Page& p : m_pages) {
        const auto shown = std::find_if(p.items.begin(), p.items.end(), [](const Item& i) { return i.record >= 0; });
        if (shown != p.items.end()) {
            needed = shown->record;
            break;
        }
    }
    const int forget = std::clamp(needed - m_firstRecord, 0, static_cast<int>(m_records.size()));
    m_records.erase(m_records.begin(), m_records.begin() + forget);
    m_firstRecord += forget;
}

void ReportLayout::paintPage(QPainter& painter, int page) const
{
    if (page < m_firstPage || page >= pageCount())
        return;
    painter.save();
    if (m_scale < 1)
        painter.setTransform(paperTransform(), true);
    const double margin = mm(m_content.marginMm);
    const double pageWidth = m_pageWidth;
    const double bandWidth = mm(kPageWidthMm) - 2 * margin;
    const double pad = mm(kPadMm);
    const double textWidth = bandWidth - 2 * pad;
    QPaintDevice* device = painter.device();
    // The painter resolves a font anew on every setFont: a line's font is set only when it changes.
    // Every other item sets its own font and forgets the line's.
    const QFont* lineFont = nullptr;
    const auto setLineFont = [&](const QFont& font) {
        if (lineFont != &font) {
            painter.setFont(font);
            lineFont = &font;
        }
    };
    const QFont nameFont = arial(kNamePx, true);
    const QFontMetricsF nameMetrics(nameFont, device);

    // Glyphs shaped for the layout's device are drawn only on it.
    const bool sameDevice = m_reuseShapes && device == m_device;
    const auto drawLine = [&](const Item& item, const QString& line, int px, double y, int firstRow, int rows,
                              double rowHeight) {
        if (line.isEmpty())
            return;
        const std::vector<TextRun> runs = markupRuns(line);
        const Face& f = face(px);
        // paginate measured the line; a layout not paginated measures it here.
        const FitRef ref = fitOf(item);
        const LineFit* fit = ref.fit;
        if (fit ? fit->oneRow : runsAdvance(runs, px) <= textWidth * kFitShare) {
            // One row: the runs side by side, each in its style.
            double x = margin + pad;
            const double baseline = y + f.plainMetrics->ascent();
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const TextRun& r = runs[i];
                if (const QGlyphRun* glyphs = sameDevice ? shapedRun(f, r) : nullptr) {
                    painter.drawGlyphRun(QPointF(x, baseline), *glyphs);
                } else {
                    setLineFont(r.italic ? f.italic : f.plain);
                    painter.drawText(QPointF(x, baseline), r.text);
                }
                if (i + 1 < runs.size())
                    x += fit && fit->firstAdvance >= 0 ? (*ref.advances)[static_cast<std::size_t>(fit->firstAdvance) + i]
                                                      : runAdvance(r, px);
            }
            return;
        }
        lineFont = nullptr;
        QString plain;
        const auto ranges = italicRanges(runs, plain);
        QTextLayout layout(plain, f.plain, device);
        layout.setFormats(ranges);
        layOut(layout, textWidth);
        for (int k = firstRow; k < std::min(layout.lineCount(), firstRow + rows); ++k) {
            QTextLine row = layout.lineAt(k);
            row.draw(&painter, QPointF(margin + pad, y + (k - firstRow) * rowHeight - row.y()));
        }
    };

    for (const Item& item : m_pages[static_cast<std::size_t>(page - m_firstPage)].items) {
        if (item.kind != Item::Kind::TextLine && item.kind != Item::Kind::FixedLine)
            lineFont = nullptr;
        switch (item.kind) {
        case Item::Kind::Title: {
            const ReportTitle& t = m_content.title;
            painter.setPen(Qt::black);
            const QRectF left(margin, item.y, mm(kTitleBlockMm), 1e6);
            QFont f = arial(kProductPx, true);
            painter.setFont(f);
            const double productHeight = QFontMetricsF(f, device).height();
            painter.drawText(QRectF(left.x(), left.y(), left.width(), productHeight), Qt::AlignHCenter | Qt::AlignTop,
                             t.product);
            f = arial(kTaglinePx, true);
            painter.setFont(f);
            painter.drawText(QRectF(left.x(), left.y() + productHeight, left.width(), QFontMetricsF(f, device).height()),
                             Qt::AlignHCenter | Qt::AlignTop, t.tagline);
            f = arial(kContactPx);
            painter.setFont(f);
            const QFontMetricsF fm(f, device);
            double y = item.y;
            QStringList right = t.contactLines;
            if (!t.dateLine.isEmpty())
                right << t.dateLine;
            const double x = margin + mm(kContactsFromMm);
            for (const QString& line : right) {
                painter.drawText(QPointF(x, y + fm.ascent()), line);
                y += fm.height();
            }
            break;
        }
        case Item::Kind::Heading: {
            const QRectF bar(margin, item.y, bandWidth, m_headingHeight);
            painter.setPen(QPen(kHeadingBorder, mm(0.2)));
            painter.setBrush(kHeadingColour);
            painter.drawRect(bar);
            painter.setPen(Qt::black);
            painter.setFont(arial(kHeadingPx));
            painter.drawText(bar, Qt::AlignCenter, m_content.heading);
            break;
        }
        case Item::Kind::NameBar: {
            const QRectF bar(margin, item.y, bandWidth, m_barHeight);
            painter.fillRect(bar, kBarColour);
            painter.setPen(Qt::black);
            painter.setFont(nameFont);
            const QFontMetricsF& fm = nameMetrics;
            const QString name = fm.elidedText(held(item.record).name, Qt::ElideRight, textWidth);
            painter.drawText(QPointF(margin + pad, item.y + (m_barHeight - fm.height()) / 2 + fm.ascent()), name);
            break;
        }
        case Item::Kind::TextLine:
            painter.setPen(Qt::black);
            drawLine(item, held(item.record).lines[item.line], kTextPx, item.y, item.firstSubLine, item.subLines, m_textLine);
            break;
        case Item::Kind::FixedLine:
            painter.setPen(Qt::black);
            drawLine(item, m_content.fixedPages[item.section][item.line], kFixedPx, item.y, item.firstSubLine,
                     item.subLines, m_fixedLine);
            break;
        }
    }

    if (m_content.kind == ReportContent::Kind::Records) {
        const QFont f = arial(kFooterPx);
        painter.setFont(f);
        painter.setPen(Qt::black);
        const QFontMetricsF fm(f, device);
        const double baseline = m_pageHeight - margin - fm.descent();
        const QString text = footerText(page + 1);
        painter.drawText(QPointF(pageWidth - margin - fm.horizontalAdvance(text), baseline), text);
    }
    painter.restore();
}

} // namespace tl
