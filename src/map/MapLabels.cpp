/*
 * Turns the map's texts into labels, decides which of them fit, and draws them. The label
 * functions clean the text and apply the zoom thresholds, giving nothing where no label is due.
 * LabelBox works out a label's turned rectangle, and LabelPlacer accepts a box only if it overlaps
 * none accepted since the last reset, so labels offered earlier win. LabelPainter keeps fonts,
 * laid-out texts and finished pictures; draw() copies a picture where the painter allows it and
 * draws the text itself otherwise.
 */
#include "MapLabels.h"

#include "core/Text.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tl::map {
namespace {

// Laid-out texts kept per font before the cache starts over.
constexpr qsizetype kMaxCachedTexts = 20000;

} // namespace

// Reads degrees written with a comma or a point and returns tenths of a degree: "45,5" gives 455.
// Text that is not a finite number gives 0.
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
    // The cut keeps the low 16 bits: 4000 degrees are 40000 tenths, which become -25536.
    return static_cast<qint16>(static_cast<qint64>(tenths));
}

// The match is exact, inner blanks included, so the text has to be trimmed beforehand, as
// houseNumberText does.
bool isNoHouseNumber(QStringView number)
{
    return number == u"0" || number == u"0 б/" || number == u"0  у";
}

std::optional<TextLabel> streetLabel(double z, const QString& tabLabel, const QString& rotation,
                                     QPoint anchor, quint8 height)
{
    // Negated, so that a NaN z gives no label either.
    if (!(z > kStreetLabelsAboveZ))
        return std::nullopt;
    // Trimmed before it is cut, so that leading blanks use up none of the kStreetLabelLength
    // characters.
    const QString text = lowerCase(trimBlanks(tabLabel)).left(kStreetLabelLength);
    if (text.isEmpty())
        return std::nullopt;
    TextLabel label;
    label.text = text;
    label.angle = labelAngle(rotation);
    // Angles up to 250 degrees move the label one pixel left, larger ones one pixel right: the
    // anchor (100, 50) at angle 900 gives (99, 43).
    label.topLeft = QPoint(anchor.x() + (label.angle <= 2500 ? -1 : 1), anchor.y() - 7);
    label.colour = kStreetLabelColour;
    label.height = height;
    return label;
}

std::optional<QString> houseNumberText(const QString& number)
{
    const QString n = trimBlanks(number);
    if (isNoHouseNumber(n))
        return std::nullopt;
    return lowerCase(n);
}

// Expects text as houseNumberText returns it and tests only the zoom, so a text cleaned once can
// be labelled again and again.
std::optional<TextLabel> houseNumberLabel(double z, const QString& text, QPoint anchor, quint8 height)
{
    if (!(z > kHouseLabelsAboveZ))
        return std::nullopt;
    TextLabel label;
    label.text = text;
    label.topLeft = QPoint(anchor.x() - 7, anchor.y() - 4);
    label.colour = z > kDarkHouseNumbersAboveZ ? kHouseNumberDark : kHouseNumberLight;
    label.height = height;
    return label;
}

std::optional<TextLabel> houseLabel(double z, const QString& number, QPoint anchor, quint8 height)
{
    if (!(z > kHouseLabelsAboveZ))
        return std::nullopt;
    const std::optional<QString> text = houseNumberText(number);
    if (!text)
        return std::nullopt;
    return houseNumberLabel(z, *text, anchor, height);
}

// Gives equal numbers one index. The key is the cleaned text, so numbers that differ only in
// letter case or outer blanks share an entry; placeholders get kNone and are not stored.
quint32 HouseNumbers::intern(const QString& number)
{
    const std::optional<QString> text = houseNumberText(number);
    if (!text)
        return kNone;
    const auto it = m_known.constFind(*text);
    if (it != m_known.constEnd())
        return *it;
    const auto index = static_cast<quint32>(m_texts.size());
    m_texts.push_back(Text{*text, {}, -1, -1});
    m_known.insert(*text, index);
    return index;
}

// Finds the largest pixel size whose line height fits cellHeight, trying sizes upwards until one
// is too tall. Where not even one pixel fits, or cellHeight is zero or negative, the size is 1.
QFont labelFont(int cellHeight, int weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial CYR"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Qt's font weights run from 1 to 1000; a value outside is brought to the nearer end.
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

// Makes the font on first use and keeps it, since labelFont measures size after size to find it.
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

// The returned reference is for immediate use: a later call for the same face may clear the cache
// it points into.
const QStaticText& LabelPainter::text(Face& f, const QString& text)
{
    auto it = f.texts.find(text);
    if (it == f.texts.end()) {
        if (f.texts.size() >= kMaxCachedTexts)
            f.texts.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out now with the face's font, so that size() is right before anything is drawn;
        // unprepared, the text would be measured in the default font.
        laidOut.prepare(QTransform(), f.font);
        it = f.texts.insert(text, laidOut);
    }
    return *it;
}

// The size is that of the unturned cell; LabelBox::of applies the angle.
QSizeF LabelPainter::size(const TextLabel& label)
{
    return text(face(label.height, label.weight), label.text).size();
}

// Returns false, with the painter's transform as it was, when the picture route does not apply or
// there is no room; draw() then draws the text itself.
bool LabelPainter::drawPicture(QPainter& painter, Face& face, const TextLabel& label)
{
    // Only where the painter lays a picture pixel for pixel as the font engine would draw the glyphs:
    // a raster device, turned and scaled by the label alone, blending over what is there. The text is
    // laid out only for a picture not yet kept.
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !painter.device() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    const QTransform device = painter.deviceTransform();
    // One equal, positive scale on both axes lets m11 alone stand for the scale in the key.
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || !(device.m11() > 0))
        return false;
    const QPointF origin = device.map(QPointF(label.topLeft));
    // Keeps the casts to int further down within range; a NaN fails the test too.
    if (!(std::abs(origin.x()) < 1e9 && std::abs(origin.y()) < 1e9))
        return false;
    const double ratio = painter.device()->devicePixelRatio();
    const QTransform logical = painter.worldTransform();
    // Cancels the device pixel ratio so that one unit is one device pixel: at ratio 2 the scale is
    // 0.5. If any transform remains, the picture would be shifted or resampled, so this route is
    // given up.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    if (painter.deviceTransform().type() != QTransform::TxNone) {
        painter.setWorldTransform(logical);
        return false;
    }

    const double left = std::floor(origin.x()), top = std::floor(origin.y());
    // The place within the pixel is kept in 64ths, so labels alike in all else share a picture: x
    // = 10.25 gives left 10 and fraction 16. A fraction may round up to 64, which moves the text a
    // whole pixel, as it should.
    PictureKey key{label.text,
                   label.height,
                   label.weight,
                   label.colour,
                   label.angle,
                   static_cast<qint16>(std::lround((origin.x() - left) * 64)),
                   static_cast<qint16>(std::lround((origin.y() - top) * 64)),
                   painter.testRenderHint(QPainter::TextAntialiasing),
                   device.m11()};
    auto it = m_pictures.find(key);
    if (it == m_pictures.end()) {
        const QStaticText& laidOut = text(face, label.text);
        // The label's turn and scale, placed within its device pixel as it is on the painter.
        QTransform turn;
        // Qt applies the factors from left to right: the text is turned about its top-left, then
        // scaled, then shifted by the fraction.
        turn.rotate(-label.angle / 10.0);
        turn *= QTransform::fromScale(key.scale, key.scale);
        turn *= QTransform::fromTranslate(key.fractionX / 64.0, key.fractionY / 64.0);
        // A margin around the text cell for the glyphs' antialiased edges and any ink beyond the cell;
        // a pixel's more where the cell is turned.
        const double margin = label.angle == 0 ? 2 : 3;
        // The margin is in the label's units, ahead of the scale. A 40 × 12 cell at angle 0, scale
        // 1 and fraction 0 gives bounds of 44 × 16 from (-2, -2), or 2816 bytes.
        const QRectF cell(QPointF(-margin, -margin), laidOut.size() + QSizeF(2 * margin, 2 * margin));
        const QRect bounds = turn.mapRect(cell).toAlignedRect();
        const qsizetype bytes = qsizetype(bounds.width()) * bounds.height() * 4;
        if (!makeRoom(bytes)) {
            painter.setWorldTransform(logical);
            return false;
        }
        Picture picture{QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied), bounds.topLeft(),
                        m_frame};
        picture.picture.fill(Qt::transparent);
        {
            // The scope ends this painter before the image is moved into the cache.
            QPainter p(&picture.picture);
            p.setRenderHints(painter.renderHints());
            p.setFont(face.font);
            p.setPen(QColor::fromRgb(label.colour));
            // Brings the top-left of bounds to the image's (0, 0); the offset kept with the
            // picture puts it back when drawn.
            p.setTransform(turn * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
            p.drawStaticText(QPointF(0, 0), laidOut);
        }
        m_pictureBytes += picture.picture.sizeInBytes();
        it = m_pictures.insert(std::move(key), std::move(picture));
    }
    // Marks the picture as used in this frame, so that makeRoom does not drop it.
    it->frame = m_frame;
    painter.drawImage(QPoint(static_cast<int>(left), static_cast<int>(top)) + it->offset, it->picture);
    painter.setWorldTransform(logical);
    return true;
}

// Tells whether `bytes` more fit the limit, dropping pictures not used in this frame if need be.
// With a limit of 100, 95 held and 40 of those stale, a request for 10 sweeps down to 55 and fits.
bool LabelPainter::makeRoom(qsizetype bytes)
{
    if (m_pictureBytes + bytes <= m_maxPictureBytes)
        return true;
    // Once a frame at most: a frame of more labels than fit leaves the rest to be drawn as text.
    if (m_sweptIn != m_frame) {
        m_sweptIn = m_frame;
        for (auto it = m_pictures.begin(); it != m_pictures.end();) {
            if (it->frame != m_frame) {
                m_pictureBytes -= it->picture.sizeInBytes();
                it = m_pictures.erase(it);
            } else {
                ++it;
            }
        }
    }
    return m_pictureBytes + bytes <= m_maxPictureBytes;
}

void LabelPainter::draw(QPainter& painter, const TextLabel& label)
{
    Face& f = face(label.height, label.weight);
    if (drawPicture(painter, f, label))
        return;
    const QStaticText& laidOut = text(f, label.text);
    // The font and pen stay set on the painter afterwards; save and restore enclose only the turn.
    painter.setFont(f.font);
    painter.setPen(QColor::fromRgb(label.colour));
    if (label.angle == 0) {
        painter.drawStaticText(label.topLeft, laidOut);
        return;
    }
    painter.save();
    painter.translate(label.topLeft);
    painter.rotate(-label.angle / 10.0); // counter-clockwise on a screen whose y grows downwards
    painter.drawStaticText(QPointF(0, 0), laidOut);
    painter.restore();
}

LabelBox LabelBox::of(QPointF topLeft, QSizeF cell, qint16 angle)
{
    LabelBox box;
    const QRectF local(QPointF(0, 0), cell);
    // Whole turns skip the trigonometry, so the bounds are exact.
    if (angle % 3600 == 0) {
        box.bounds = local.translated(topLeft);
        box.corners = {box.bounds.topLeft(), box.bounds.topRight(), box.bounds.bottomRight(),
                       box.bounds.bottomLeft()};
        return box;
    }
    // The turn the label is drawn with (LabelPainter::draw).
    QTransform turn;
    turn.translate(topLeft.x(), topLeft.y());
    turn.rotate(-angle / 10.0);
    // The corners go round in order, as apartOn takes neighbouring ones for an edge.
    box.corners = {turn.map(local.topLeft()), turn.map(local.topRight()), turn.map(local.bottomRight()),
                   turn.map(local.bottomLeft())};
    double left = box.corners[0].x(), right = left, top = box.corners[0].y(), bottom = top;
    for (const QPointF& c : box.corners) {
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    box.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    // At a right angle the box fills its bounds, so they alone decide an overlap: a 40 × 12 cell
    // at angle 900 spans 12 across and 40 upwards from topLeft. At 450 the corners are needed.
    box.turned = angle % 900 != 0;
    return box;
}

namespace {

// Whether the corners of two rectangles, projected on the normal of one edge of `a`, lie apart.
bool apartOn(const std::array<QPointF, 4>& a, const std::array<QPointF, 4>& b, int edge)
{
    const QPointF d = a[static_cast<size_t>(edge + 1)] - a[static_cast<size_t>(edge)];
    // The normal is not brought to unit length: both projections are stretched alike, and the
    // slack follows the extent of `a`. An edge of no length projects everything to 0 and counts as
    // apart.
    const QPointF n(-d.y(), d.x());
    const auto project = [&](const std::array<QPointF, 4>& r, double& lo, double& hi) {
        lo = hi = QPointF::dotProduct(r[0], n);
        for (size_t i = 1; i < 4; ++i) {
            const double v = QPointF::dotProduct(r[i], n);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    double aLo, aHi, bLo, bHi;
    project(a, aLo, aHi);
    project(b, bLo, bHi);
    // A hair of slack, so that boxes that only touch, turned, are not taken for overlapping.
    const double slack = 1e-6 * std::max(1.0, std::abs(aHi - aLo));
    return aHi <= bLo + slack || bHi <= aLo + slack;
}

bool boundsOverlap(const QRectF& a, const QRectF& b)
{
    // Strict comparisons: boxes that only share a side, such as 0..10 and 10..20, do not overlap.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

bool LabelBox::overlaps(const LabelBox& other) const
{
    if (!boundsOverlap(bounds, other.bounds))
        return false;
    if (!turned && !other.turned)
        return true;
    // Two rectangles are apart when the projections of their corners on the normal of one of their
    // edges lie apart (the separating axis test); each has two edge directions.
    for (int edge = 0; edge < 2; ++edge)
        if (apartOn(corners, other.corners, edge) || apartOn(other.corners, corners, edge))
            return false;
    return true;
}

void LabelPlacer::reset(QSize frame)
{
    // Rounded up so that a part cell at the right or bottom counts; an empty frame still gets one
    // cell.
    m_columns = std::max(1, (frame.width() + kCell - 1) / kCell);
    m_rows = std::max(1, (frame.height() + kCell - 1) / kCell);
    m_cells.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
    // Cells are emptied rather than rebuilt, which keeps their memory for the next frame.
    for (std::vector<int>& cell : m_cells)
        cell.clear();
    m_placed.clear();
}

// Limiting to the grid keeps the order of positions, so two overlapping boxes share a cell even
// when both lie outside the frame. place() relies on this when it tests only the boxes in its own
// cells.
QRect LabelPlacer::cellsOf(const QRectF& bounds) const
{
    // Kept within the grid in floating point, so that a far-off label converts to int without overflow.
    const auto cell = [](double v, int count) {
        const double c = std::floor(v / kCell);
        // Catches NaN as well as positions left of or above the frame.
        if (!(c >= 0))
            return 0;
        return c >= count - 1 ? count - 1 : static_cast<int>(c);
    };
    return QRect(QPoint(cell(bounds.left(), m_columns), cell(bounds.top(), m_rows)),
                 QPoint(cell(bounds.right(), m_columns), cell(bounds.bottom(), m_rows)));
}

// A refused box is not recorded, so it cannot block a later one.
bool LabelPlacer::place(const LabelBox& box)
{
    // Before any reset, a single cell takes every box, so placing still works, only without the
    // grid's saving.
    if (m_cells.empty())
        reset(QSize(1, 1));
    const QRect cells = cellsOf(box.bounds);
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int column = cells.left(); column <= cells.right(); ++column)
            for (int i : m_cells[static_cast<size_t>(row * m_columns + column)])
                if (m_placed[static_cast<size_t>(i)].overlaps(box))
                    return false;
    // The box is stored once, and each cell it touches holds its index.
    const int index = static_cast<int>(m_placed.size());
    m_placed.push_back(box);
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int column = cells.left(); column <= cells.right(); ++column)
            m_cells[static_cast<size_t>(row * m_columns + column)].push_back(index);
    return true;
}

} // namespace tl::map
