/*
 * Builds HTML pages as Unicode strings and converts each to Windows-1251 just before it is
 * written. Firm pages combine a firm's own data with randomly chosen services and prices;
 * reference pages turn compact group strings into tables and fill the gaps with generated phones
 * and addresses. The write functions take the generator by value but pass it on by reference, so
 * successive pages continue one sequence of draws, and a change to one page's draws alters the
 * pages after it.
 */
#include "Pages.h"

#include "core/Text.h"
#include "Directory.h"
#include "Files.h"
#include "Random.h"
#include "Words.h"

#include <QStringList>

namespace tl::demo {

namespace {

// The meta tag comes first in the head: a viewer that guesses the charset reads only the first bytes.
QString pageStart(const QString& title)
{
    // The title is escaped here, so callers pass plain text. The declared charset has to agree
    // with the toCp1251 conversion done when the page is written.
    return QStringLiteral("<html>\n<head>\n"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
                          "<title>%1</title>\n"
                          "<style type=\"text/css\">\n"
                          "body { font-family: Arial, sans-serif; font-size: 10pt; color: #202020; "
                          "background: #ffffff; }\n"
                          "h1 { font-size: 14pt; color: #1f4e79; margin-bottom: 4px; }\n"
                          "h2 { font-size: 11pt; color: #1f4e79; margin-top: 14px; }\n"
                          "p.full { color: #606060; font-style: italic; margin-top: 0; }\n"
                          "table { border-collapse: collapse; }\n"
                          "td, th { border: 1px solid #c8c8c8; padding: 3px 8px; }\n"
                          "th { background: #faf7e4; text-align: left; }\n"
                          "</style>\n</head>\n<body>\n")
        .arg(title.toHtmlEscaped());
}

// Closes the body and html elements that pageStart leaves open, so every page needs both.
const QString kPageEnd = QStringLiteral("</body>\n</html>\n");

QString cityPhone(const QString& code, Random& r)
{
    // The last two groups are padded with zeros to two digits: draws of 45, 7 and 30 give 45-07-30
    // after the code.
    return QStringLiteral("(%1) %2-%3-%4")
        .arg(code)
        .arg(r.between(20, 69))
        .arg(r.below(100), 2, 10, QLatin1Char('0'))
        .arg(r.below(100), 2, 10, QLatin1Char('0'));
}

QString firmPage(const FirmPage& f, const QString& city, Random& r)
{
    QString html = pageStart(f.firm);
    html += QStringLiteral("<h1>%1</h1>\n").arg(f.firm.toHtmlEscaped());
    if (!f.fullName.isEmpty())
        html += QStringLiteral("<p class=\"full\">%1</p>\n").arg(f.fullName.toHtmlEscaped());
    html += QStringLiteral("<p>Мы работаем в городе %1 с %2 года. Основное направление нашей работы: %3. "
                           "Будем рады видеть вас среди наших клиентов!</p>\n")
                .arg(city)
                .arg(r.between(1991, 2008))
                .arg(lowerCase(f.rubric).toHtmlEscaped());

    html += QStringLiteral("<h2>Наши услуги</h2>\n<ul>\n");
    const auto services = words::pageServices();
    // Takes a run of neighbouring entries from a random start, wrapping at the end: with 10
    // services, start 8 and count 4 pick entries 8, 9, 0 and 1. No service repeats as long as the
    // list holds at least count entries; an empty list would make the modulo divide by zero.
    const int count = r.between(3, 6);
    const int start = r.below(static_cast<int>(services.size()));
    for (int k = 0; k < count; ++k)
        html += QStringLiteral("<li>%1</li>\n")
                    .arg(QString::fromUtf8(services[static_cast<size_t>(start + k) % services.size()]));
    html += QStringLiteral("</ul>\n");

    html += QStringLiteral("<h2>Цены</h2>\n<table>\n<tr><th>Услуга</th><th>Цена, руб.</th></tr>\n");
    const auto prices = words::priceItems();
    const int first = r.below(static_cast<int>(prices.size()));
    // Uses the same wrapping run as the services. Prices are multiples of 50, starting at 2 * 50 =
    // 100 and reaching at most 400 * 50 = 20000.
    for (int k = 0; k < 3; ++k)
        html += QStringLiteral("<tr><td>%1</td><td>от %2</td></tr>\n")
                    .arg(QString::fromUtf8(prices[static_cast<size_t>(first + k) % prices.size()]))
                    .arg(r.between(2, 400) * 50);
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Контакты</h2>\n<p>");
    // Collected in a list so that line breaks fall only between the details the firm really has;
    // empty fields leave no blank line.
    QStringList lines;
    if (!f.address.isEmpty())
        lines << QStringLiteral("Адрес: ") + f.address.toHtmlEscaped();
    if (!f.phone.isEmpty())
        lines << QStringLiteral("Телефон: ") + f.phone.toHtmlEscaped();
    if (!f.email.isEmpty())
        lines << QStringLiteral("E-mail: <a href=\"mailto:%1\">%1</a>").arg(f.email.toHtmlEscaped());
    // A link without a scheme would be taken as relative to the page, so one is added to the
    // target, while the visible text stays as stored.
    if (!f.site.isEmpty()) {
        const QString link =
            f.site.startsWith(QLatin1String("http")) ? f.site : QStringLiteral("http://") + f.site;
        // Passing both values in one arg call substitutes them in a single pass, so a percent
        // sequence inside the link is not taken for a placeholder.
        lines << QStringLiteral("Сайт: <a href=\"%1\">%2</a>")
                     .arg(link.toHtmlEscaped(), f.site.toHtmlEscaped());
    }
    html += lines.join(QStringLiteral("<br>\n")) + QStringLiteral("</p>\n") + kPageEnd;
    return html;
}

// groups: "Heading|entry|entry=phone"; an entry without a phone gets a city number, and with
// withAddress a street address of the city.
QString referencePage(const QString& title, words::List groups, const Directory& d, bool withAddress,
                      Random& r)
{
    QString html = pageStart(title);
    html += QStringLiteral("<h1>%1</h1>\n<p class=\"full\">г. %2</p>\n").arg(title, d.city);
    for (const char* group : groups) {
        // For "A|B|C=01" the heading is A, B gets a generated number and C shows 01.
        const QStringList parts = QString::fromUtf8(group).split(QLatin1Char('|'));
        // The percent sign in the width is left alone by arg, which replaces only a % followed by
        // a number.
        html += QStringLiteral("<h2>%1</h2>\n<table width=\"100%\">\n<tr><th>Наименование</th>")
                    .arg(parts.front());
        // The same flag adds the address cell to each row below, so header and rows keep equal
        // column counts.
        if (withAddress)
            html += QStringLiteral("<th>Адрес</th>");
        html += QStringLiteral("<th>Телефон</th></tr>\n");
        // Starts at 1 because part 0 is the heading.
        for (qsizetype k = 1; k < parts.size(); ++k) {
            const QStringList entry = parts[k].split(QLatin1Char('='));
            QString phone = entry.size() > 1 ? entry[1] : cityPhone(d.cityCode, r);
            // Some entries without a fixed phone get a second number. The size test comes first,
            // so entries with a fixed phone use up no draws here.
            if (entry.size() == 1 && r.percent(30))
                phone += QStringLiteral(", ") + cityPhone(d.cityCode, r);
            html += QStringLiteral("<tr><td>%1</td>").arg(entry[0].toHtmlEscaped());
            if (withAddress)
                html += QStringLiteral("<td>%1, %2</td>")
                            .arg(r.pick(d.streets).toHtmlEscaped())
                            .arg(r.between(1, 120));
            html += QStringLiteral("<td>%1</td></tr>\n").arg(phone);
        }
        html += QStringLiteral("</table>\n");
    }
    return html + kPageEnd;
}

} // namespace

void writeFirmPages(const QString& htmlDir, const Directory& directory, Random random)
{
    // The order of directory.pages decides which draws each firm gets, so reordering it changes
    // the page contents.
    for (const FirmPage& page : directory.pages)
        writeFile(htmlDir + QLatin1Char('/') + page.fileName,
                  toCp1251(firmPage(page, directory.city, random)));
}

void writeReferencePages(const QString& slujbiDir, const Directory& directory, Random random)
{
    // This page is built first and without addresses; the second page carries on from wherever its
    // draws end.
    writeFile(slujbiDir + QStringLiteral("/Spravka.html"),
              toCp1251(referencePage(QStringLiteral("Справочные службы"), words::referenceGroups(), directory,
                                     false, random)));
    writeFile(slujbiDir + QStringLiteral("/Gosorgany.html"),
              toCp1251(referencePage(QStringLiteral("Государственные органы"), words::governmentGroups(),
                                     directory, true, random)));
}

} // namespace tl::demo
