/*
 * Builds the borderless about box: a title, a white panel of scrolling credits, and the edition's
 * contact lines below, two of them links. The credits are painted by hand at an offset that a
 * timer advances, so each tick moves the offset and asks for a repaint. The timer runs only
 * between the box's show and hide events, and each showing starts the scroll afresh. Positions are
 * computed without layouts, again at each showing, because the font decides the line height and
 * the size of the box.
 */
#include "ui/dialogs/AboutBox.h"

#include "ui/Contrast.h"
#include "ui/Pictures.h"

#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QUrl>

namespace tl::ui {
namespace {

// The credits' gold, taken down to the nearest shade that reaches AA on their white panel.
QColor creditsColour()
{
    return withContrast(QColor(0xC6, 0x8F, 0x00), Qt::white, kTextContrast);
}

QFont creditsFont()
{
    QFont font(QStringLiteral("Arial CYR"));
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

QString link(const QString& href, const QString& text)
{
    // Both texts go into one arg() call, so a percent sequence inside the address is not taken for
    // a place marker. Escaping keeps quotes and angle brackets from ending the attribute or the
    // tag.
    return QStringLiteral("<a href=\"%1\" style=\"color:#1f4e79\">%2</a>")
        .arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

QString siteUrl(const QString& site)
{
    // Without a scheme the link would be a relative address, which the system's browser cannot
    // open.
    return site.contains(QLatin1String("://")) ? site : QStringLiteral("http://") + site;
}

} // namespace

// The scroll's line count is read from m_lines because the parameter has been moved from by then;
// m_lines must stay declared before m_scroll.
CreditsPanel::CreditsPanel(QStringList lines, QWidget* parent)
    : QWidget(parent), m_lines(std::move(lines)), m_scroll(static_cast<int>(m_lines.size()))
{
    setObjectName(QStringLiteral("Credits_Panel"));
    setFixedSize(352, 173);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Measured with the font that paintEvent() draws with; a different one would make the rows
    // overlap or drift apart.
    m_scroll.setLineHeight(QFontMetrics(creditsFont()).height());
}

void CreditsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(creditsFont());
    painter.setPen(creditsColour());
    const int h = m_scroll.lineHeight();
    for (int i = 0; i < m_lines.size(); ++i) {
        // Rows wholly outside the panel are skipped. With a row height of 14 and an offset of -30,
        // rows 0 and 1 end at -16 and -2 and are passed over, while row 2 starts at -2 and is
        // drawn cut off at the top.
        const int y = m_scroll.y0() + h * i;
        if (y + h < 0 || y > height())
            continue;
        painter.drawText(QRect(0, y, width(), h), Qt::AlignHCenter | Qt::AlignVCenter, m_lines[i]);
    }
}

TAboutBox::TAboutBox(const EditionSettings& edition, QWidget* parent)
    : BorderlessDialog("AboutBox", QSize(397, 322), parent)
{
    // "Arial CYR" is the Cyrillic face of Arial on the systems the editions come from.
    QFont::insertSubstitution(QStringLiteral("Arial CYR"), QStringLiteral("Arial"));
    setWindowTitle(QStringLiteral("О программе"));
    // The box paints its own light face, so its text is dark on every desktop.
    QPalette face = palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        face.setColor(role, Qt::black);
    setPalette(face);

    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSizeF(16.5);
    titleFont.setBold(true);
    auto* title = label(this, "ProductName", QStringLiteral("Телмарис 2009"),
                        QRect(22, 10, 300, std::max(30, QFontMetrics(titleFont).height())));
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color:#1f4e79"));

    Close_Button = new QToolButton(this);
    Close_Button->setObjectName(QStringLiteral("Close_Button"));
    Close_Button->setToolTip(QStringLiteral("Закрыть форму"));
    Close_Button->setAccessibleName(Close_Button->toolTip());
    Close_Button->setIcon(icon(Picture::CloseForm, 16));
    Close_Button->setIconSize(QSize(16, 16));
    Close_Button->setAutoRaise(true);
    Close_Button->setGeometry(width() - 30, 8, 22, 22);
    connect(Close_Button, &QToolButton::clicked, this, &QDialog::reject);

    Credits_Panel = new CreditsPanel(edition.creditLines, this);
    Credits_Panel->move(22, 44);

    // Each line starts at the same place; the order of these calls is the order from top to bottom
    // that layOutLines() gives them.
    const auto line = [&](const char* name, const QString& text) {
        QLabel* l = label(this, name, text, QRect(22, 222, 352, 15));
        m_editionLines.push_back(l);
        return l;
    };
    line("Publisher_Label", edition.aboutPublisher);
    line("Map_Label", edition.aboutMapCredit);
    line("Programmer_Label", edition.aboutProgrammer);
    line("Phone_Label", edition.aboutPhone);
    Email_Label =
        line("Email_Label", link(QStringLiteral("mailto:") + edition.aboutEmail, edition.aboutEmail));
    Email_Label->setToolTip(QStringLiteral("Отправить письмо"));
    Site_Label = line("Site_Label", link(siteUrl(edition.aboutSite), edition.aboutSite));
    Site_Label->setToolTip(QStringLiteral("Открыть сайт"));
    for (QLabel* l : {Email_Label, Site_Label}) {
        l->setTextFormat(Qt::RichText);
        l->setOpenExternalLinks(true);
        // Tab reaches the link and Enter opens it, as a click does.
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        l->setFocusPolicy(Qt::StrongFocus);
    }
    layOutLines();

    // Only the interval is set here, about 48 steps a second; showEvent() starts the timer.
    CreditsTimer.setInterval(21);
    connect(&CreditsTimer, &QTimer::timeout, this, &TAboutBox::Timer_Credits);
}

void TAboutBox::layOutLines()
{
    // Lines of 15 pixels a 16-pixel step, taller with a larger font; the box grows to hold them whole.
    const int lineHeight = std::max(15, fontMetrics().height());
    int widest = 352;
    for (const QLabel* l : m_editionLines)
        widest = std::max(widest, l->sizeHint().width());
    // At the least line height of 15 the six lines start at 222, 238 and so on to 302, and y ends
    // at 318, which gives the base height of 322. At 18 the step is 19, y ends at 336 and the box
    // is 340 high.
    int y = 222;
    for (QLabel* l : m_editionLines) {
        l->setGeometry(22, y, widest, lineHeight);
        y += lineHeight + 1;
    }
    setFixedSize(std::max(397, 22 + widest + 23), std::max(322, y + 4));
    // The button keeps its distance from the right edge, so it moves after the box has its new
    // width.
    Close_Button->move(width() - 30, 8);
}

void TAboutBox::Timer_Credits()
{
    Credits_Panel->scroll().tick();
    Credits_Panel->update();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // The desktop's font may have come after the box was made.
    layOutLines();
    BorderlessDialog::showEvent(event);
    Credits_Panel->scroll().reset();
    CreditsTimer.start();
}

void TAboutBox::hideEvent(QHideEvent* event)
{
    // However the box closes (Esc, the button, its owner closing), the credits stop.
    CreditsTimer.stop();
    BorderlessDialog::hideEvent(event);
}

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 233, 216));
    p.setPen(QColor(120, 120, 120));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the shrinking its right and bottom sides would fall outside the box.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(200, 196, 170));
    // This outline lies just outside the panel, from 21 to 374 across and 43 to 217 down; any
    // closer, the child panel would cover it.
    p.drawRect(Credits_Panel->geometry().adjusted(-1, -1, 0, 0));
}

} // namespace tl::ui
