// The report's pages: the title block, one band per record (the name on a grey bar, the record text
// under it, split across pages and grown with the text) and the page footer, or the two fixed pages of
// a reference report. The same layout paints the preview, the printer and the PDF, and tells the RTF
// writer where its pages break.
#pragma once

#include "reports/ReportProducer.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QSizeF>
#include <QTransform>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace tl {

struct EditionSettings;

// The title block of the first page. dateLine empty: no date line (the reference reports).
struct ReportTitle {
    QString product = QStringLiteral("Телмарис");
    QString tagline;
    QStringList contactLines;
    QString dateLine;

    static ReportTitle fromEdition(const EditionSettings& edition, const QDate& date);
};

// "Дата: " + the date as "mmmm dd, yyyy" with the full Russian month name ("Дата: Март 07, 2009").
QString reportDateLine(const QDate& date);

// The content of a report: records, or the fixed text of a reference report.
struct ReportContent {
    enum class Kind { Records, Reference };
    Kind kind = Kind::Records;
    ReportTitle title;
    double marginMm = 5;
    ReportRecords records;         // Records
    QString heading;               // Reference: the heading bar's title
    std::vector<QStringList> fixedPages; // Reference: each element starts a new page
};

class ReportLayout {
public:
    // The paper the report is made for (A4 portrait), and the paper of a device that has no page of its
    // own (an image measuring for the RTF writer or the page count).
    static constexpr double kPageWidthMm = 210;
    static constexpr double kPageHeightMm = 297;

    // One thing drawn on a page, at y (device units, from the paper's top edge).
    struct Item {
        enum class Kind { Title, Heading, NameBar, TextLine, FixedLine };
        Kind kind;
        int record = -1;   // NameBar, TextLine: the record (0-based)
        int line = -1;     // TextLine: the line of the record text; FixedLine: the line of its page
        int firstSubLine = 0; // the first wrapped row of the line on this page
        int subLines = 1;
        int section = -1;  // FixedLine: the fixed page
        double y = 0;
    };
    struct Page {
        std::vector<Item> items;
    };

    explicit ReportLayout(ReportContent content);

    // Lays the pages out for a device of the given resolution (dots per inch) and, when it has pages
    // (a printer, a PDF writer), for its paper; painting must then use a device of the same resolution
    // and paper whose origin is the paper's top-left corner.
    //
    // On paper as wide as A4 or wider the report keeps its A4 widths from the left margin, and the
    // paper's height decides where pages break, the footer at the paper's foot. On narrower paper the
    // whole page inside the margins is drawn smaller, in proportion, so that the A4 band fits the width:
    // every line, name and title keeps its A4 wrapping and stays on the paper. A page too short for the
    // title and one band is drawn smaller as well, so that pages always hold something.
    //
    // paginate lays out the content's records; begin, addRecords and finish lay out records that come a
    // chunk at a time (a writer that streams), the content then holding none. Where a band goes depends
    // only on its own record and on where the one before it ended, so the pages are the same however the
    // records are cut into chunks.
    void paginate(const QPaintDevice* device);
    void begin(const QPaintDevice* device);
    void addRecords(const ReportRecords& chunk);
    void finish() { m_finished = true; }
    // The pages no record added later can reach: all but the last until finish(), then all.
    int donePages() const { return m_finished ? pageCount() : std::max(0, pageCount() - 1); }
    // Forgets the pages before page (painted already) and the records no later page shows, so that a
    // long report holds only the pages and records it has still to paint.
    void dropPagesBefore(int page);
    // The first page still held (0 unless pages were dropped).
    int firstHeldPage() const { return m_firstPage; }

    // Pages count from 0 over the whole report, dropped ones included.
    int pageCount() const { return m_firstPage + static_cast<int>(m_pages.size()); }
    // The pages held, from firstHeldPage(): every page unless some were dropped.
    const std::vector<Page>& pages() const { return m_pages; }
    void paintPage(QPainter& painter, int page) const;
    // Every page, starting a new one on a printer-like device through newPage.
    template <typename Device>
    bool paintAll(Device& device, QPainter& painter) const
    {
        for (int p = m_firstPage; p < pageCount(); ++p) {
            if (p > m_firstPage && !device.newPage())
                return false;
            paintPage(painter, p);
        }
        return true;
    }

    // Texts painted more than once (rubrics, headings, ownership forms) are shaped once and then drawn
    // from their glyphs, at the positions drawing them as text gives: for a long run of pages on one
    // device that keeps no text of its own (a PDF writer). Off by default: a recording device (the
    // preview's pages) keeps the text it is given and would get glyphs without it.
    void setReusesShapes(bool reuse) { m_reuseShapes = reuse; }

    const ReportContent& content() const { return m_content; }
    // The lines of a record text (the CR LF after the last line ends it, it starts no line).
    static QStringList recordLines(const QString& text);
    // The records added so far, and those still held (from the first that a held page shows).
    int recordCount() const { return m_firstRecord + static_cast<int>(m_records.size()); }
    int firstHeldRecord() const { return m_firstRecord; }
    const QStringList& lines(int record) const { return held(record).lines; }
    // The rows a record's line wraps into, as the layout measured it.
    int lineRows(int record, int line) const { return held(record).rows[static_cast<std::size_t>(line)]; }

    // Sizes in pixels at 96 dpi, as the template gives them.
    static constexpr int kProductPx = 29, kTaglinePx = 13, kContactPx = 13, kNamePx = 12, kTextPx = 13,
                         kFooterPx = 12, kHeadingPx = 19, kFixedPx = 15;
    static QString footerText(int page); // "Страница " + page + "  " (page from 1)

    // A name bar is never left at a page's foot with fewer rows of its text under it than this (or
    // than the text has, when it has fewer).
    static constexpr int kRowsWithBar = 2;

    // Geometry in device units of the last paginate.
    double lineHeight() const { return m_textLine; }
    double nameBarHeight() const { return m_barHeight; }
    // How far down the page a band's rows may reach: above the footer on the pages of records.
    double bodyBottom() const { return m_bottom; }
    double dpi() const { return m_dpi; }
    // The paper in device units, and how the layout's coordinates (items, bodyBottom) are drawn on it:
    // drawn smaller by scale() about the top-left margin corner on narrow or very short paper, else as
    // they are.
    QSizeF paperSize() const { return m_paper; }
    double scale() const { return m_scale; }
    QTransform paperTransform() const;
    // The paper of a device in millimetres: its page layout's full page, or A4 portrait for a device
    // without pages.
    static QSizeF paperSizeMm(const QPaintDevice* device);

private:
    double mm(double v) const { return v * m_dpi / 25.4; }
    // How a line is drawn, found once when it is measured so painting measures nothing again: on one row
    // by its runs side by side (the advances of a line of several runs from its advances[firstAdvance]),
    // or through a text layout.
    struct LineFit {
        bool oneRow = true;
        int firstAdvance = -1;
    };
    // A record while a page that shows it is held: its name, its lines, and how each line is drawn.
    struct HeldRecord {
        QString name;
        QStringList lines;
        std::vector<LineFit> fits;   // per line
        std::vector<int> rows;       // per line: the rows it wraps into
        std::vector<double> advances; // the run advances of its lines of several runs
    };
    const HeldRecord& held(int record) const { return m_records[static_cast<std::size_t>(record - m_firstRecord)]; }
    // The rows a line wraps into; appends the line's fit to m_fits.
    int measureLine(const QString& line, double width, int px);
    // A long chunk's second half is measured on another thread with fonts of its own.
    static constexpr int kParallelRecords = 1000;
    void measureRecords(std::size_t from, std::size_t to);
    void placeRecord(int record);
    void newPage();
    double runsAdvance(const std::vector<TextRun>& runs, int px) const;
    double runAdvance(const TextRun& run, int px) const;
    double titleHeight() const;
    // The fit of a record's line or a fixed page's line, with the advances its firstAdvance indexes;
    // null before the line is measured.
    struct FitRef {
        const LineFit* fit = nullptr;
        const std::vector<double>* advances = nullptr;
    };
    FitRef fitOf(const Item& item) const;

    ReportContent m_content;
    std::deque<HeldRecord> m_records; // from m_firstRecord
    int m_firstRecord = 0;
    std::vector<Page> m_pages;        // from m_firstPage
    int m_firstPage = 0;
    bool m_finished = false;
    bool m_reuseShapes = false;
    const QPaintDevice* m_device = nullptr;
    double m_dpi = 96;
    // A text painted before: whether it was seen twice and shaped then, and into one run of glyphs.
    struct Shaped {
        bool shaped = false;
        bool usable = false;
        QGlyphRun glyphs;
    };
    // Fonts and their metrics on the device, by pixel size and style (plain, italic).
    struct Face {
        QFont plain, italic;
        std::unique_ptr<QFontMetricsF> plainMetrics, italicMetrics;
        // Advances of texts met before (rubric lines, headings, notes recur from firm to firm), kept to
        // a bounded number: emptied when full, so the recurring ones come back at once.
        mutable QHash<QString, double> plainAdvances, italicAdvances;
        // The glyphs of texts painted more than once, bounded in number as the advances are.
        mutable QHash<QString, Shaped> plainRuns, italicRuns;
    };
    static constexpr qsizetype kShapedCacheSize = 4096;
    // The glyphs a text of the face is drawn with, or null to draw it as text.
    const QGlyphRun* shapedRun(const Face& f, const TextRun& run) const;
    static constexpr qsizetype kAdvanceCacheSize = 4096;
    static Face makeFace(int px, const QPaintDevice* device);
    static double cachedAdvance(const Face& f, const TextRun& run);
    static int measureLineWith(const Face& f, const QPaintDevice* device, const QString& line, double width,
                               std::vector<LineFit>& fits, std::vector<double>& advances);
    static void measureRecordWith(const Face& f, const QPaintDevice* device, double width, HeldRecord& record);
    const Face& face(int px) const;
    mutable std::map<int, Face> m_faces;
    // The fixed pages' lines (a reference report).
    std::vector<LineFit> m_fits;
    std::vector<double> m_runAdvances;
    std::vector<int> m_sectionFits; // per fixed page: the index in m_fits of its first line
    double m_textLine = 0, m_barHeight = 0, m_fixedLine = 0, m_headingHeight = 0, m_bottom = 0;
    // Where the records are placed: the text's width, the pages' top, and how far down the last page the
    // last band reaches.
    double m_width = 0, m_top = 0, m_y = 0;
    // The paper in device units; the layout's page (the paper inside the margins grown by 1 / m_scale,
    // with the margins around it), on which items are placed and the footer drawn.
    QSizeF m_paper;
    double m_scale = 1, m_pageWidth = 0, m_pageHeight = 0;

public:
    // Records measured for the layout away from it: on the thread that reads them, while the layout
    // places and paints the records before them on another. A Measurer is made after begin, on the thread
    // it measures on (its fonts are its own), and asks the layout's device only for its resolution.
    class MeasuredRecords {
    public:
        int size() const { return static_cast<int>(m_records.size()); }

    private:
        friend class ReportLayout;
        std::vector<HeldRecord> m_records;
    };
    class Measurer {
    public:
        explicit Measurer(const ReportLayout& layout);
        MeasuredRecords measure(const ReportRecords& chunk) const;

    private:
        const QPaintDevice* m_device;
        double m_width;
        Face m_face;
    };
    // Places records a Measurer measured, as addRecords places its chunk.
    void addMeasured(MeasuredRecords records);
};

} // namespace tl
