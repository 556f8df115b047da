// The street-name and house-number labels of the map: when a shape gets one, its text, place, angle
// and colour, and the fonts they and the callouts are drawn in. Text is drawn on the calling thread
// only: not every font engine may be used from worker threads.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QStaticText>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace tl::map {

inline constexpr double kStreetLabelsAboveZ = 3;
inline constexpr double kHouseLabelsAboveZ = 7;
inline constexpr double kDarkHouseNumbersAboveZ = 10;
inline constexpr int kStreetLabelLength = 100; // characters of a street name drawn

inline constexpr QRgb kStreetLabelColour = 0x818181;
inline constexpr QRgb kHouseNumberDark = 0x555555;  // z above 10
inline constexpr QRgb kHouseNumberLight = 0x9B9B9B; // z up to 10

// One label to draw: its text cell's top-left corner, about which an angled label is turned.
struct TextLabel {
    QString text;
    QPoint topLeft;
    qint16 angle = 0; // tenths of a degree, counter-clockwise
    QRgb colour = 0;
    quint8 height = 0; // font cell height in pixels
    int weight = 400;

    friend bool operator==(const TextLabel&, const TextLabel&) = default;
};

// ROTATION (degrees, possibly fractional) as tenths of a degree, rounded, kept in 16 bits as the
// label angle is. Text that is not a number reads 0.
qint16 labelAngle(const QString& rotation);

// The house numbers that stand for "no number": "0", "0 б/" and "0  у" (already trimmed).
bool isNoHouseNumber(QStringView number);

// The label of a "Street_Names" shape anchored at `anchor` (its centroid in viewer pixels): none at
// z ≤ 3 or for an empty name; the name trimmed and lower-cased, its first 100 characters, at
// (x − 1, y − 7), or (x + 1, y − 7) when the angle is above 2500.
std::optional<TextLabel> streetLabel(double z, const QString& tabLabel, const QString& rotation,
                                     QPoint anchor, quint8 height);

// The label of a "buildings" shape: none at z ≤ 7 or for a number meaning none; the number trimmed
// and lower-cased at (x − 7, y − 4), dark grey above z = 10, light grey up to it.
std::optional<TextLabel> houseLabel(double z, const QString& number, QPoint anchor, quint8 height);
// The two halves of houseLabel: the text of a number (none for a number meaning none), and the label
// of that text.
std::optional<QString> houseNumberText(const QString& number);
std::optional<TextLabel> houseNumberLabel(double z, const QString& text, QPoint anchor, quint8 height);

// The house-number texts of one layer's buildings, worked out the first time a building is labelled
// and kept from then on as an index into a table of the distinct texts: numbers repeat from street to
// street, so the table stays small, and a building costs 4 bytes. The layer's attributes never change
// while a viewer has it, so an entry never goes stale.
class HouseNumbers {
public:
    struct Text {
        QString text;
        QSizeF size;                  // laid out in the face below, as LabelPainter::size gives it
        int height = -1, weight = -1; // the face `size` is of; -1 while none
    };
    // The text of the building `shape`, whose number `number` gives the first time it is asked for
    // (and is not called again for it); nullptr when its number means none.
    template <typename Number> Text* of(int shape, int shapes, Number&& number)
    {
        if (m_index.size() != static_cast<size_t>(shapes))
            m_index.assign(static_cast<size_t>(shapes), kUnknown);
        quint32& index = m_index[static_cast<size_t>(shape)];
        if (index == kUnknown)
            index = intern(number());
        return index == kNone ? nullptr : &m_texts[index];
    }

private:
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    static constexpr quint32 kNone = 0xFFFFFFFE;
    quint32 intern(const QString& number);

    std::vector<quint32> m_index; // by building
    std::vector<Text> m_texts;
    QHash<QString, quint32> m_known; // text → index into m_texts
};

// The font of labels and callouts: "Arial CYR", or where that is not installed an Arial-compatible
// font with Cyrillic, antialiased, of the largest pixel size whose cell height (QFontMetrics::height())
// is not above `cellHeight`.
QFont labelFont(int cellHeight, int weight);

// The pixels a label's text covers: its text cell turned with the text about the top-left corner.
struct LabelBox {
    std::array<QPointF, 4> corners; // top-left, top-right, bottom-right, bottom-left of the cell
    QRectF bounds;                  // the corners' bounding box
    bool turned = false;            // the cell is not axis-aligned

    static LabelBox of(QPointF topLeft, QSizeF cell, qint16 angle);
    // Whether the two share pixels; boxes that only touch do not.
    bool overlaps(const LabelBox& other) const;
};

// Keeps the labels of one frame apart: a label is placed only when its box overlaps none placed before
// it, so what is offered first wins. The boxes are filed in a grid of square cells over the frame,
// so that a test looks only at the boxes filed in the cells its bounds cover.
class LabelPlacer {
public:
    // Forgets every box and lays a grid over a frame of this size.
    void reset(QSize frame);
    // Places the box when it overlaps none placed; false when it is left out.
    bool place(const LabelBox& box);
    const std::vector<LabelBox>& placed() const { return m_placed; }

private:
    static constexpr int kCell = 32; // pixels

    // The grid cells the bounds cover; boxes beyond the frame are filed in its edge cells.
    QRect cellsOf(const QRectF& bounds) const;

    int m_columns = 0, m_rows = 0;
    std::vector<std::vector<int>> m_cells; // indexes into m_placed
    std::vector<LabelBox> m_placed;
};

// Draws labels, keeping the fonts and the laid-out texts between paints: house numbers repeat.
// On a raster painter a label is drawn once into a picture of its own and laid on the painter from then
// on: the font engine keeps the glyphs of only a few turns, so that a frame of street names at many
// angles would have every glyph rendered again at each paint, and the engine lays a picture's pixels
// several at a time where it blends a glyph's one by one.
class LabelPainter {
public:
    // Keeps pictures of up to `maxPictureBytes` in all.
    explicit LabelPainter(qsizetype maxPictureBytes = kMaxPictureBytes) : m_maxPictureBytes(maxPictureBytes)
    {
    }

    const QFont& font(int cellHeight, int weight);
    // The size of the label's laid-out text: its width and the font's line height.
    QSizeF size(const TextLabel& label);
    void draw(QPainter& painter, const TextLabel& label);

    // Begins the labels of another frame. A picture that would pass the bytes allowed lets go of those
    // not laid since the frame began; where the frame's own fill them, the label is drawn as text, so
    // that a frame of more labels than the pictures hold keeps the ones it has from paint to paint.
    void beginFrame() { ++m_frame; }
    // The bytes of the labels' pictures kept.
    qsizetype pictureBytes() const { return m_pictureBytes; }
    static constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024;

private:
    struct Face {
        QFont font;
        QHash<QString, QStaticText> texts;
    };
    // What a label's pixels depend on besides its text: the face, colour and angle, the device pixels
    // per logical one, the label's place within a device pixel (64ths) and the text hints.
    struct PictureKey {
        QString text;
        int height = 0;
        int weight = 0;
        QRgb colour = 0;
        qint16 angle = 0;
        qint16 fractionX = 0;
        qint16 fractionY = 0;
        bool textAntialiasing = true;
        double scale = 1;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
        friend size_t qHash(const PictureKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.height, key.weight, key.colour, key.angle, key.fractionX,
                              key.fractionY, key.textAntialiasing, key.scale);
        }
    };
    struct Picture {
        QImage picture;
        QPoint offset; // of the picture's top-left corner from the device pixel holding the label's origin
        quint32 frame = 0; // the frame that laid it last
    };
    Face& face(int cellHeight, int weight);
    const QStaticText& text(Face& face, const QString& text);
    // Lays the label's picture on a raster painter; false where the painter needs the text drawn.
    bool drawPicture(QPainter& painter, Face& face, const TextLabel& label);
    // Makes room for `bytes` more, letting go of the pictures not laid in this frame; false when the
    // frame's own leave no room.
    bool makeRoom(qsizetype bytes);

    std::map<std::pair<int, int>, Face> m_faces;
    QHash<PictureKey, Picture> m_pictures;
    qsizetype m_pictureBytes = 0;
    qsizetype m_maxPictureBytes;
    quint32 m_frame = 0;
    quint32 m_sweptIn = 0xFFFFFFFF; // the frame whose older pictures were last let go
};

} // namespace tl::map
