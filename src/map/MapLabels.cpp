#include "MapLabels.h"

#include "core/Text.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace tl::map {
namespace {

// Laid-out texts kept per font before the cache starts over.
constexpr qsizetype kMaxCachedTexts = 20000;

} // namespace

qint16 labelAngle(const QString& rotation)
{
    QString text = trimBlanks(rotation);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double degrees = text.toDouble(&ok);
    if (!ok || !std::isfinite(degrees))
        return 0;
    // Far outside any angle, the value is only kept from overflowing before it is cut to 16 bits.
    const double tenths = std::round(std::clamp(degrees * 10, -1e15, 1e15));
    return static_cast<qint16>(static_cast<qint64>(tenths));
}

bool isNoHouseNumber(QStringView number)
{
    return number == u"0" || number == u"0 б/" || number == u"0  у";
}

std::optional<TextLabel> streetLabel(double z, const QString& tabLabel, const QString& rotation,
                                     QPoint anchor, quint8 height)
{
    if (!(z > kStreetLabelsAboveZ))
        return std::nullopt;
    const QString text = lowerCase(trimBlanks(tabLabel)).left(kStreetLabelLength);
    if (text.isEmpty())
        return std::nullopt;
    TextLabel label;
    label.text = text;
    label.angle = labelAngle(rotation);
    label.topLeft = QPoint(anchor.x() + (label.angle <= 2500 ? -1 : 1), anchor.y() - 7);
    label.colour = kStreetLabelColour;
    label.height = height;
    return label;
}

std::optional<TextLabel> houseLabel(double z, const QString& number, QPoint anchor, quint8 height)
{
    if (!(z > kHouseLabelsAboveZ))
        return std::nullopt;
    const QString n = trimBlanks(number);
    if (isNoHouseNumber(n))
        return std::nullopt;
    TextLabel label;
    label.text = lowerCase(n);
    label.topLeft = QPoint(anchor.x() - 7, anchor.y() - 4);
    label.colour = z > kDarkHouseNumbersAboveZ ? kHouseNumberDark : kHouseNumberLight;
    label.height = height;
    return label;
}

QFont labelFont(int cellHeight, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial CYR"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    int chosen = 1;
    for (int pixels = 1; pixels <= std::max(cellHeight, 1); ++pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() > cellHeight)
            break;
        chosen = pixels;
    }
    font.setPixelSize(chosen);
    return font;
}

LabelPainter::Face& LabelPainter::face(int cellHeight, int weight)
{
    auto it = m_faces.find({cellHeight, weight});
    if (it == m_faces.end())
        it = m_faces.emplace(std::pair{cellHeight, weight}, Face{labelFont(cellHeight, weight), {}}).first;
    return it->second;
}

const QFont& LabelPainter::font(int cellHeight, int weight)
{
    return face(cellHeight, weight).font;
}

void LabelPainter::draw(QPainter& painter, const TextLabel& label)
{
    Face& f = face(label.height, label.weight);
    auto it = f.texts.find(label.text);
    if (it == f.texts.end()) {
        if (f.texts.size() >= kMaxCachedTexts)
            f.texts.clear();
        QStaticText text(label.text);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), f.font);
        it = f.texts.insert(label.text, text);
    }
    painter.setFont(f.font);
    painter.setPen(QColor::fromRgb(label.colour));
    if (label.angle == 0) {
        painter.drawStaticText(label.topLeft, *it);
        return;
    }
    painter.save();
    painter.translate(label.topLeft);
    painter.rotate(-label.angle / 10.0); // counter-clockwise on a screen whose y grows downwards
    painter.drawStaticText(QPointF(0, 0), *it);
    painter.restore();
}

} // namespace tl::map
