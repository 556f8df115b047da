#include "reports/ReportWriters.h"

#include "core/Parallel.h"
#include "core/Text.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace tl {
namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// Every line of the report in reading order, as the plain text and the RTF show them.
QStringList titleLines(const ReportTitle& t)
{
    // The date comes last, and an empty one adds no blank line.
    QStringList lines{t.product, t.tagline};
    lines += t.contactLines;
    if (!t.dateLine.isEmpty())
        lines << t.dateLine;
    return lines;
}

// A paint device with the given resolution whose metrics the layout takes; nothing is painted on it.
QImage metricsDevice(int dpi)
{
    QImage image(1, 1, QImage::Format_Mono);
    // QImage holds its resolution in dots per metre and an inch is 0.0254 m: 1440 dpi gives
    // 56692.9, rounded to 56693.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

// Windows-1251 byte of each character, 0 where the code page has none (above ASCII).
const std::array<quint8, 65536>& cp1251Bytes()
{
    // Built on the first call and shared afterwards. It inverts fromCp1251 by decoding each byte
    // and filing it under the resulting character: byte 0xC0 decodes to U+0410, so entry 0x0410
    // holds 0xC0.
    static const std::array<quint8, 65536> table = [] {
        std::array<quint8, 65536> t{};
        // Starting at 0x80 keeps 0 free as the mark of a missing character.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const QString c = fromCp1251(QByteArrayView(&byte, 1));
            if (c.size() == 1 && c[0] != QChar::ReplacementCharacter)
                t[c[0].unicode()] = static_cast<quint8>(b);
        }
        return t;
    }();
    return table;
}

// Escapes text so that it cannot open or close RTF groups or start control words; any outside
// string put into the document has to pass through here. U+0410 becomes \'c0.
void rtfText(QByteArray& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const auto& bytes = cp1251Bytes();
    // Works by UTF-16 unit, so a character beyond the basic plane becomes two numeric escapes. RTF
    // reads that number as signed 16-bit, hence the cast: U+FFFD is written as -3.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x20) {
            out += ' ';
        } else if (const quint8 b = bytes[u]) {
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            // Outside the code page: the character by its number, '?' for readers without Unicode.
            out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
        }
    }
}

// RTF measures are whole numbers: one millimetre, 56.69 twips, is written as 57.
QByteArray twips(double v)
{
    return QByteArray::number(static_cast<qint64>(std::lround(v)));
}

// Writes UTF-16 big-endian in hex after a byte order mark, which spares escaping brackets and
// backslashes. The extra high bit keeps leading zeros: 0x0410 becomes 10410, and dropping the
// first digit leaves 0410.
QByteArray pdfTextString(const QString& text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

} // namespace

namespace {

bool writeAll(QIODevice& out, const QByteArray& bytes)
{
    return out.write(bytes) == bytes.size();
}

// The bytes a writer puts into a QByteArray: the stream writer run on a buffer over it.
template <class Write>
QByteArray intoBytes(Write&& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    buffer.close();
    return bytes;
}

} // namespace

bool writeText(const ReportContent& content, RecordStream& records, QIODevice& out)
{
    QString text;
    for (const QString& line : titleLines(content.title))
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    if (content.kind == ReportContent::Kind::Reference) {
        text += content.heading + QStringLiteral("\r\n\r\n");
        for (const QStringList& page : content.fixedPages)
            for (const QString& line : page)
                text += line + QStringLiteral("\r\n");
        return writeAll(out, toCp1251(text));
    }
    if (!writeAll(out, toCp1251(text)))
        return false;
    ReportRecords chunk;
    while (records.next(chunk)) {
        text.clear();
        for (int i = 0; i < chunk.size(); ++i) {
            text += chunk.ReportNames[i] + QStringLiteral("\r\n");
            text += withoutMarkup(chunk.ReportTexts[i]);
        }
        if (!writeAll(out, toCp1251(text)))
            return false;
    }
    return true;
}

QByteArray textExport(const ReportContent& content)
{
    HeldRecordStream records(content.records);
    return intoBytes([&](QIODevice& out) { writeText(content, records, out); });
}

// Lays out the whole report just to count its pages, so the cost grows with the report. The
// exports can return the same kind of count through their pages argument without a second layout.
int reportPageCount(const ReportContent& content)
{
    const QImage device = metricsDevice(1200);
    ReportLayout layout(content);
    layout.paginate(&device);
    return layout.pageCount();
}

bool writeRtf(const ReportContent& content, RecordStream& records, const ExportInfo& info, QIODevice& device,
              int* pages)
{
    // Laid out in twips, so the line heights and page breaks are those of the pages shown. Only the
    // records of the chunk being written are held, with the page the last of them ends on.
    const QImage metrics = metricsDevice(1440);
    ReportContent head = content;
    head.records.clear();
    ReportLayout layout(std::move(head));
    layout.begin(&metrics);
    if (pages)
        *pages = layout.pageCount();

    const double margin = content.marginMm * 1440 / 25.4;
    const double pageWidth = ReportLayout::kPageWidthMm * 1440 / 25.4;
    const double pad = 1440 / 25.4;
    const auto fs = [](int px) { return QByteArray::number(static_cast<int>(std::lround(px * 0.75 * 2))); };

    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\n";
    out += "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n";
    out += "{\\colortbl;\\red0\\green0\\blue0;\\red240\\green240\\blue240;\\red245\\green245\\blue245;"
           "\\red228\\green228\\blue228;}\n";
    out += "{\\*\\generator ";
    rtfText(out, info.creator);
    out += ";}\n{\\info{\\author ";
    rtfText(out, info.author);
    out += "}{\\subject ";
    rtfText(out, info.subject);
    out += "}{\\doccomm ";
    rtfText(out, info.creator);
    out += "}}\n";
    out += "\\paperw" + twips(pageWidth) + "\\paperh" + twips(ReportLayout::kPageHeightMm * 1440 / 25.4) +
           "\\margl" + twips(margin) + "\\margr" + twips(margin) + "\\margt" + twips(margin) + "\\margb" +
           twips(margin + layout.lineHeight()) + "\\footery" + twips(margin) + "\n";
    out += "\\sectd\\pgwsxn" + twips(pageWidth) + "\n";
    if (content.kind == ReportContent::Kind::Records) {
        out += "{\\footer\\pard\\plain\\qr\\f0\\fs" + fs(ReportLayout::kFooterPx) + " ";
        rtfText(out, QStringLiteral("Страница "));
        out += "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}  \\par}\n";
    }

    // The title block: the product and tagline centred on the left, the contact lines on the right.
    const ReportTitle& t = content.title;
    out += "\\trowd\\trgaph0\\cellx" + twips(91 * 1440 / 25.4) + "\\cellx" + twips(pageWidth - 2 * margin) + "\n";
    out += "\\pard\\plain\\intbl\\qc\\f0\\b\\fs" + fs(ReportLayout::kProductPx) + " ";
    rtfText(out, t.product);
    out += "\\par\\fs" + fs(ReportLayout::kTaglinePx) + " ";
    rtfText(out, t.tagline);
    out += "\\cell\\pard\\plain\\intbl\\ql\\f0\\fs" + fs(ReportLayout::kContactPx) + " ";
    QStringList right = t.contactLines;
    if (!t.dateLine.isEmpty())
        right << t.dateLine;
    for (qsizetype i = 0; i < right.size(); ++i) {
        if (i)
            out += "\\line ";
        rtfText(out, right[i]);
    }
    out += "\\cell\\row\n\\pard\\plain\\f0\\fs" + fs(ReportLayout::kTextPx) + "\\par\n";

    const auto lineParagraph = [&](const QString& line, int px, double height, bool pageBreak,
                                   const QByteArray& keep = {}) {
        out += "\\pard\\plain\\f0\\fs" + fs(px) + "\\sl-" + twips(height) + "\\slmult0\\li" + twips(pad) +
               "\\ri" + twips(pad);
        if (pageBreak)
            out += "\\pagebb";
        out += keep;
        out += ' ';
        for (const TextRun& run : markupRuns(line)) {
            if (run.italic)
                out += "{\\i ";
            rtfText(out, run.text);
            if (run.italic)
                out += '}';
        }
        out += "\\par\n";
    };

    if (content.kind == ReportContent::Kind::Reference) {
        out += "\\pard\\plain\\qc\\f0\\fs" + fs(ReportLayout::kHeadingPx) +
               "\\brdrt\\brdrs\\brdrw10\\brdrcf4\\brdrl\\brdrs\\brdrw10\\brdrcf4\\brdrb\\brdrs\\brdrw10\\brdrcf4"
               "\\brdrr\\brdrs\\brdrw10\\brdrcf4\\cbpat3\\shading10000\\cfpat3 ";
        rtfText(out, content.heading);
        out += "\\par\n\\pard\\plain\\f0\\fs" + fs(ReportLayout::kFixedPx) + "\\par\n";
        for (int s = 0; s < static_cast<int>(content.fixedPages.size()); ++s) {
            const QStringList& lines = content.fixedPages[s];
            for (int j = 0; j < lines.size(); ++j)
                lineParagraph(lines[j], ReportLayout::kFixedPx, layout.lineHeight() * 15 / 13, s > 0 && j == 0);
        }
        out += "}\n";
        return writeAll(device, out);
    }

    // The exact line heights of the layout make a reader break the pages where the layout does; forced
    // breaks on top of them would double the pages wherever a reader's break falls a line earlier.
    ReportRecords chunk;
    while (records.next(chunk)) {
        const int first = layout.recordCount();
        layout.addRecords(chunk);
        for (int r = first; r < layout.recordCount(); ++r) {
            out += "\\pard\\plain\\keepn\\f0\\b\\fs" + fs(ReportLayout::kNamePx) + "\\sl-" +
                   twips(layout.nameBarHeight()) + "\\slmult0\\li" + twips(pad) + "\\ri" + twips(pad) +
                   "\\cbpat2\\shading10000\\cfpat2";
            out += ' ';
            rtfText(out, chunk.ReportNames[r - first]);
            out += "\\par\n";
            // The bar keeps the first rows of its text beside it, as the layout does: a first line of one
            // row stays with the next line that shows text, a wrapped one keeps two of its rows together.
            const QStringList& lines = layout.lines(r);
            const bool moreText = std::any_of(lines.begin() + std::min<qsizetype>(1, lines.size()), lines.end(),
                                              [](const QString& l) { return !l.isEmpty(); });
            for (int j = 0; j < lines.size(); ++j) {
                QByteArray keep;
                if (j == 0 && !lines[0].isEmpty())
                    keep = layout.lineRows(r, 0) > 1 ? "\\widctlpar" : moreText ? "\\keepn" : "";
                lineParagraph(lines[j], ReportLayout::kTextPx, layout.lineHeight(), false, keep);
            }
        }
        layout.dropPagesBefore(layout.donePages());
        if (!writeAll(device, out))
            return false;
        out.clear();
    }
    layout.finish();
    if (pages)
        *pages = layout.pageCount();
    out += "}\n";
    return writeAll(device, out);
}

QByteArray rtfExport(const ReportContent& content, const ExportInfo& info, int* pages)
{
    HeldRecordStream records(content.records);
    return intoBytes([&](QIODevice& out) { writeRtf(content, records, info, out, pages); });
}

namespace {

// The device the PDF writer writes through: the writer's many small writes are gathered and passed on to
// the target in large ones, and the file's first and last bytes are kept, where the writer's Info
// dictionary and the trailer are.
class PdfSink final : public QIODevice {
public:
    static constexpr qsizetype kKept = 64 * 1024;
    static constexpr qsizetype kGathered = 256 * 1024;
    explicit PdfSink(QIODevice& target) : m_target(target) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    QByteArray head, tail;
    qint64 written = 0;
    // Asked by the thread that feeds the writer, so that it stops once a write has failed.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    // Passes on what is gathered; false when a write to the target failed.
    bool pass()
    {
        if (!failed() && !m_gathered.isEmpty() && m_target.write(m_gathered) != m_gathered.size())
            m_failed.store(true, std::memory_order_relaxed);
        m_gathered.clear();
        return !failed();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failed())
            return -1;
        m_gathered.append(data, size);
        if (m_gathered.size() >= kGathered && !pass())
            return -1;
        if (head.size() < kKept)
            head.append(data, std::min<qsizetype>(size, kKept - head.size()));
        tail.append(data, size);
        if (tail.size() > 2 * kKept)
            tail.remove(0, tail.size() - kKept);
        written += size;
        return size;
    }

private:
    QIODevice& m_target;
    QByteArray m_gathered;
    std::atomic<bool> m_failed{false};
};

} // namespace

namespace {

// Values handed from one thread to another in order, at most capacity of them waiting: the giver waits
// while that many wait. close() ends the handover from either side: the taker still gets what waits,
// the giver's later values are refused.
template <class T>
class Handover {
public:
    explicit Handover(std::size_t capacity) : m_capacity(capacity) {}
    bool give(T value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || m_waiting.size() < m_capacity; });
        if (m_closed)
            return false;
        m_waiting.push_back(std::move(value));
        m_changed.notify_all();
        return true;
    }
    bool take(T& value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || !m_waiting.empty(); });
        if (m_waiting.empty())
            return false;
        value = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_changed.notify_all();
        return true;
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_waiting;
    std::size_t m_capacity;
    bool m_closed = false;
};

} // namespace

bool writePdf(const ReportContent& content, RecordStream& records, const ExportInfo& info, QIODevice& out,
              int* pages)
{
    // The pages are painted on a thread of their own while this one reads and measures the records that
    // follow: painting (the PDF writer's text and its compression) is the longest part, and the reads'
    // progress is reported on this thread. Everything of the PDF writer, its fonts among them, lives on
    // the painting thread; this one measures with fonts of its own. Pages are painted as soon as no later
    // record can reach them, and then dropped with their records.
    PdfSink sink(out);
    ReportContent head = content;
    head.records.clear();
    Handover<ReportLayout::MeasuredRecords> measured(2);
    std::promise<const ReportLayout*> begun;
    std::future<const ReportLayout*> layoutBegun = begun.get_future();
    std::future<int> painting = parallel::start([&]() -> int {
        bool started = false;
        try {
            QPdfWriter writer(&sink);
            // Text stays vector at any resolution; at 300 dpi the font engines work at sizes they are quick at.
            writer.setResolution(300);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            writer.setTitle(head.kind == ReportContent::Kind::Reference ? head.heading : head.title.product);
            writer.setCreator(info.creator);
            ReportLayout layout(std::move(head));
            layout.setReusesShapes(true);
            layout.begin(&writer);
            begun.set_value(&layout);
            started = true;
            QPainter painter(&writer);
            int painted = 0;
            const auto paintDone = [&] {
                for (; painted < layout.donePages() && !sink.failed(); ++painted) {
                    if (painted > 0 && !writer.newPage())
                        return;
                    layout.paintPage(painter, painted);
                }
                layout.dropPagesBefore(painted);
            };
            ReportLayout::MeasuredRecords chunk;
            while (measured.take(chunk)) {
                layout.addMeasured(std::move(chunk));
                paintDone();
            }
            layout.finish();
            paintDone();
            painter.end();
            return layout.pageCount();
        } catch (...) {
            measured.close();
            if (!started)
                begun.set_exception(std::current_exception());
            throw;
        }
    });
    try {
        const ReportLayout::Measurer measurer(*layoutBegun.get());
        ReportRecords chunk;
        while (!sink.failed() && records.next(chunk))
            if (!measured.give(measurer.measure(chunk)))
                break;
    } catch (...) {
        measured.close();
        painting.wait();
        throw;
    }
    measured.close();
    const int pageCount = painting.get();
    if (pages)
        *pages = pageCount;
    if (!sink.pass())
        return false;
    return writeAll(out, pdfInfoUpdate(sink.head, sink.tail, sink.written, info));
}

QByteArray pdfExport(const ReportContent& content, const ExportInfo& info, int* pages)
{
    HeldRecordStream records(content.records);
    return intoBytes([&](QIODevice& out) { writePdf(content, records, info, out, pages); });
}

QByteArray withPdfInfo(const QByteArray& pdf, const ExportInfo& info)
{
    return pdf + pdfInfoUpdate(pdf, pdf, pdf.size(), info);
}

QByteArray pdfInfoUpdate(QByteArrayView head, QByteArrayView tail, qint64 size, const ExportInfo& info)
{
    const QByteArrayView pdf = tail;
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt)
        return {};
    const QString trailer = QString::fromLatin1(pdf.sliced(trailerAt, startAt - trailerAt));
    const auto objects = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(trailer);
    const auto infoRef = QRegularExpression(QStringLiteral("/Info\\s+(\\d+)\\s+(\\d+)\\s+R")).match(trailer);
    const auto prev = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)"))
                          .match(QString::fromLatin1(pdf.sliced(startAt, std::min<qsizetype>(64, pdf.size() - startAt))));
    if (!objects.hasMatch() || !root.hasMatch() || !prev.hasMatch())
        return {};

    // The entries the writer put into its own Info dictionary (among its first objects) are kept.
    QByteArray entries;
    if (infoRef.hasMatch()) {
        const QByteArray object = infoRef.captured(1).toLatin1() + ' ' + infoRef.captured(2).toLatin1() + " obj";
        qsizetype at = head.indexOf(QByteArray("\n" + object));
        if (at >= 0) {
            const qsizetype open = head.indexOf("<<", at);
            const qsizetype end = head.indexOf("endobj", at);
            const qsizetype close = end < 0 ? -1 : head.first(end).lastIndexOf(">>");
            if (open >= 0 && close > open && end > close)
                entries = head.sliced(open + 2, close - open - 2).toByteArray().trimmed();
        }
    }
    // An entry of the same name given twice would leave a reader to choose; the writer's goes.
    QString kept = QString::fromLatin1(entries);
    kept.remove(QRegularExpression(QStringLiteral("/(Author|Subject)\\s*(\\((?:\\\\.|[^\\\\)])*\\)|<[^>]*>)")));
    entries = kept.toLatin1();

    const int object = objects.captured(1).toInt();
    QByteArray out;
    if (!pdf.endsWith('\n'))
        out += '\n';
    const qint64 objectAt = size + out.size();
    out += QByteArray::number(object) + " 0 obj\n<<\n" + entries + "\n/Author " + pdfTextString(info.author) +
           "\n/Subject " + pdfTextString(info.subject) + "\n>>\nendobj\n";
    const qint64 xrefAt = size + out.size();
    out += "xref\n" + QByteArray::number(object) + " 1\n" +
           QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root.captured(1).toLatin1() +
           "\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + prev.captured(1).toLatin1() + "\n>>\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

// The order has to match the rows built in csvExport; nothing checks one against the other.
QStringList csvHeader()
{
    return {QStringLiteral("Наименование"), QStringLiteral("Полное наименование"), QStringLiteral("Адрес"),
            QStringLiteral("Телефоны"), QStringLiteral("E-mail"), QStringLiteral("Сайты"),
            QStringLiteral("Форма собственности"), QStringLiteral("Дополнительная информация"),
            QStringLiteral("Виды деятельности")};
}

// The separator is a semicolon, so a comma alone needs no quotes. The value a"b;c becomes
// "a""b;c".
QString csvField(const QString& value)
{
    const bool quote = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!quote)
        return value;
    QString v = value;
    // Doubling comes before the outer quotes are added, or those would be doubled too.
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

namespace {

// Empty fields still get their separators, so later values stay in their columns.
QString csvRow(const QStringList& fields)
{
    QString text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            text += QLatin1Char(';');
        text += csvField(fields[i]);
    }
    return text + QStringLiteral("\r\n");
}

} // namespace

// The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
// encoding. Rows may differ in length from the header; they are written as given.
QByteArray csvTable(const QStringList& header, const std::vector<QStringList>& rows)
{
    QString text = csvRow(header);
    for (const QStringList& fields : rows)
        text += csvRow(fields);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray csvStart()
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + csvRow(csvHeader()).toUtf8();
}

QByteArray csvRows(const std::vector<FirmRecord>& firms)
{
    QString text;
    const auto row = [&text](const QStringList& fields) { text += csvRow(fields); };
    const QString listSeparator = QStringLiteral(", ");
    for (const FirmRecord& f : firms) {
        const QString emails = f.emails.join(listSeparator);
        const QString sites = f.sites.join(listSeparator);
        if (f.addresses.empty()) {
            row({f.name, f.fullName, {}, {}, emails, sites, f.ownership, f.note, f.rubrics.join(listSeparator)});
            continue;
        }
        for (const RecordAddress& a : f.addresses) {
            QStringList phones;
            for (const RecordPhone& p : a.phones)
                phones << (p.note.isEmpty() ? p.number : p.number + QStringLiteral(" (") + p.note + QLatin1Char(')'));
            row({f.name, f.fullName, a.line, phones.join(listSeparator), emails, sites, f.ownership, f.note,
                 a.rubrics.join(listSeparator)});
        }
    }
    return text.toUtf8();
}

QByteArray csvExport(const std::vector<FirmRecord>& firms)
{
    return csvStart() + csvRows(firms);
}

} // namespace tl
