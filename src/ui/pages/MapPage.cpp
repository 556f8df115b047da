/*
 * Shows the city map with its toolbar, street search and markers. GisView paints the map and the
 * overlay into an image, and its paint event only copies that image to the screen, shifted or with
 * a rectangle while the mouse drags. MapPage changes the viewport or the overlay, then asks for a
 * full repaint when the view changed or a quick one when only markers did. The viewer arrives
 * late, through setUp, so the handlers check for it. Focus passes between the map and a watched
 * list as the pointer moves over them.
 */
#include "ui/pages/MapPage.h"

#include "core/ProgramFolder.h"
#include "directory/MapQueries.h"
#include "map/io/CursorFile.h"
#include "map/MapPictures.h"
#include "map/MapViewer.h"
#include "ui/Contrast.h"
#include "ui/Guard.h"
#include "ui/Pictures.h"
#include "ui/widgets/HoverFocus.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/ResultGrid.h"
#include "ui/widgets/SearchBar.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl::ui {
namespace {

constexpr QRgb kMapFocusBorder = 0xFFE27D;
// An arrow key moves the map by this part of the view's width or height.
constexpr int kPanKeyFraction = 8;
constexpr int kFocusFrameWidth = 2;
constexpr QRgb kListFocusBorder = 0xFFFFCC;

QToolButton* mapButton(QWidget* parent, const char* name, const QString& hint, Picture picture)
{
    return iconButton(parent, name, hint, picture, {24, QSize(20, 20), QSize(30, 29)});
}

// The credit line: cut with an ellipsis to the width the page gives it, so that the narrowest card
// pane shows its start rather than the middle of a centred line cut at both ends; the whole text is
// its tool tip. It asks for no width of its own.
class CreditLine : public QLabel {
public:
    CreditLine(const QString& text, QWidget* parent) : QLabel(parent), m_text(text)
    {
        setToolTip(text);
        // With the width ignored, the layout does not follow the text that elide() sets; otherwise
        // each shortening would change the size hint and ask for another layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        elide();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // The page sets the font after construction, and a new font changes how much text fits even
    // when the width stays the same.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    // Cuts from m_text rather than from text(), which may already be shortened, so that a line
    // made wider gets its lost words back.
    void elide() { setText(fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width())); }

    QString m_text;
};

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(24);
    return line;
}

} // namespace

GisView::GisView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GIS"));
    // Qt does not erase the background under this attribute, so each way through paintEvent has to
    // cover the whole widget itself, by a fill or by an image of the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and mouseMoveEvent could not
    // take the focus when the pointer merely passes over the map.
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(100, 100);
}

GisView::~GisView() = default;

// Takes ownership of the viewer, which must not be null, and gives its viewport the resolution and
// the present size before anything is painted. A resolution that is not positive is replaced by
// 96. Painting is left to the caller.
void GisView::setViewer(std::unique_ptr<map::MapViewer> viewer)
{
    m_viewer = std::move(viewer);
    m_viewer->viewport().setDpi(logicalDpiX() > 0 ? logicalDpiX() : 96);
    m_viewer->viewport().setSize(size());
}

void GisView::setMode(Mode mode)
{
    m_mode = mode;
    applyCursor();
}

void GisView::setModeCursors(std::optional<QCursor> zoom, std::optional<QCursor> move)
{
    m_zoomCursor = std::move(zoom);
    m_moveCursor = std::move(move);
    applyCursor();
}

void GisView::applyCursor()
{
    // A cursor file that could not be read leaves the arrow for its mode.
    const std::optional<QCursor>& c = m_mode == Mode::Pan ? m_moveCursor : m_zoomCursor;
    if (c)
        setCursor(*c);
    else
        unsetCursor();
}

// False for a missing image, and for one made for another widget size or pixel ratio. Such an
// image cannot be painted over; it has to be made anew.
bool GisView::imageFits() const
{
    const double ratio = devicePixelRatioF();
    return !m_image.isNull() && m_image.devicePixelRatio() == ratio &&
           m_image.size() == map::MapViewer::deviceSize(size(), ratio);
}

// Fills m_image only and does not call update(), so that paintEvent can use it without scheduling
// another paint. The other callers go through fullRepaint.
void GisView::renderImage()
{
    // The image has the screen's pixels, so that the map is drawn at its resolution, not stretched;
    // everything is painted on it in logical pixels.
    const double ratio = devicePixelRatioF();
    if (!imageFits()) {
        m_image = QImage(map::MapViewer::deviceSize(size(), ratio), QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
    }
    // The markers and the emblem are drawn at the same resolution, again when the screen changes.
    if (overlay.emblem.devicePixelRatio() != ratio) {
        overlay.addressMarker = map::addressMarkerPicture(ratio);
        overlay.streetMarker = map::streetMarkerPicture(ratio);
        overlay.emblem = map::mapEmblemPicture(ratio);
    }
    if (!m_viewer) {
        m_image.fill(QColor(map::kMapBackground));
    } else {
        m_viewer->setDevicePixelRatio(ratio);
        QPainter p(&m_image);
        m_viewer->paint(p, overlay);
    }
}

void GisView::fullRepaint()
{
    renderImage();
    update();
}

// Paints over the existing image, so it needs a viewer and an image of the right size and ratio.
// Lacking either, it falls back to the full repaint, which makes the image first.
void GisView::quickRepaint()
{
    if (!m_viewer || !imageFits())
        return fullRepaint();
    QPainter p(&m_image);
    m_viewer->quickRepaint(p, overlay);
    update();
}

void GisView::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio, the window is painted again: the map follows.
    if (!m_image.isNull() && !imageFits())
        guarded(this, [this] { renderImage(); });
    QPainter p(this);
    if (m_image.isNull()) {
        p.fillRect(rect(), QColor(map::kMapBackground));
        return;
    }
    if (m_pressed && m_dragged && m_mode == Mode::Pan) {
        // The picture follows the pointer; it is painted afresh when the button is released.
        p.fillRect(rect(), QColor(map::kMapBackground));
        // The offset is the way the pointer has gone: pressed at (100, 80) and now at (130, 70),
        // the image is drawn at (30, -10). The strips it uncovers keep the background filled in
        // above.
        p.drawImage(m_pointer - m_pressAt, m_image);
        paintFocusFrame(p);
        return;
    }
    p.drawImage(0, 0, m_image);
    if (m_pressed && m_dragged && m_mode == Mode::RectangleZoom) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A drag up or to the left gives a rectangle of negative size, which normalized() turns
        // round: from (200, 150) to (120, 90) the corner becomes the upper left one.
        p.drawRect(QRect(m_pressAt, m_pointer).normalized());
    }
    paintFocusFrame(p);
}

void GisView::paintFocusFrame(QPainter& p)
{
    if (!hasFocus())
        return;
    // The palette's highlight, darkened or lightened where it would not stand out from the map.
    const QColor frame = withContrast(palette().color(QPalette::Active, QPalette::Highlight),
                                      QColor(map::kMapBackground), kFrameContrast);
    const QRect r = rect();
    const int w = kFocusFrameWidth;
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), frame);
    // QRect's bottom() is the last row inside the rectangle, hence the + 1: at a height of 100 it
    // is 99, and a frame 2 wide starts at 98 and covers rows 98 and 99. The right edge below works
    // the same way.
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), frame);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), frame);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), frame);
}

void GisView::resizeEvent(QResizeEvent*)
{
    // Whether the map was fitted has to be asked before setSize, while the zoom and the full
    // extent zoom both still belong to the old size.
    if (m_viewer) {
        // Until the user first zooms, the map keeps the whole city in view as the panel is sized.
        const bool fitted = qFuzzyCompare(m_viewer->viewport().zoom(), m_viewer->viewport().fullExtentZoom());
        m_viewer->viewport().setSize(size());
        if (fitted)
            m_viewer->viewport().showFullExtent();
    }
    fullRepaint();
}

void GisView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press point stays fixed until the release, while m_pointer follows the mouse. In pan
    // mode the press also asks for the building under it at once, without waiting to see whether a
    // drag follows.
    m_pressed = true;
    m_dragged = false;
    m_pressAt = m_pointer = event->position().toPoint();
    if (m_mode == Mode::Pan)
        GISMouseDown(m_pressAt);
}

// Serves both the mouse press in pan mode and the Enter key in either mode; the viewer is told
// which mode it is.
void GisView::GISMouseDown(QPoint pixel)
{
    if (!m_viewer)
        return;
    guarded(this, [&] {
        QPainter p(&m_image);
        const map::BuildingClick click = m_viewer->clickBuilding(p, pixel, m_mode == Mode::Pan, overlay);
        // The painter is ended before the signal goes out: Qt allows one active painter on an
        // image, and a slot that repaints the map would open a second.
        p.end();
        if (click.repainted)
            update();
        if (!click.callout.isEmpty())
            Q_EMIT buildingClicked(click.callout);
    });
}

void GisView::mouseMoveEvent(QMouseEvent* event)
{
    // The map takes the focus when the pointer moves over it, except while the user is in a text
    // field, whose typing would be cut off. The signal lets the page change the border.
    if (!hasFocus() && !focusIsInTextField()) {
        setFocus(Qt::MouseFocusReason);
        Q_EMIT focusTaken();
    }
    if (!m_pressed)
        return;
    m_pointer = event->position().toPoint();
    // Once set, the flag stays set until the next press, so a drag that returns to its start still
    // counts as a drag and pans by nothing.
    if (m_pointer != m_pressAt)
        m_dragged = true;
    update();
}

void GisView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared first, since paintEvent shifts the image or draws the rectangle only while the
    // button is down. The fresh image painted below must appear unshifted.
    m_pressed = false;
    m_pointer = event->position().toPoint();
    if (!m_viewer || !m_dragged) {
        update();
        return;
    }
    guarded(this, [&] {
        if (m_mode == Mode::Pan) {
            m_viewer->viewport().panBy(QPointF(m_pointer - m_pressAt));
            fullRepaint();
        } else if (m_viewer->viewport().zoomToRectangle(m_pressAt, m_pointer)) {
            fullRepaint();
        }
    });
    // Also needed when zoomToRectangle returns false: no new image is painted then, and this
    // removes the dotted rectangle from the screen.
    update();
}

void GisView::wheelEvent(QWheelEvent* event)
{
    if (!m_viewer)
        return;
    // A wheel notch is 120 units, and fine wheels and touchpads send less at a time, so the rest
    // is carried over. Three events of 50 add up to 150: the first two do nothing, the third gives
    // one notch and leaves 30. Division truncates towards zero, so -150 gives one notch down and
    // leaves -30.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    if (notches == 0)
        return;
    m_wheelRemainder -= notches * 120;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0)
            m_viewer->viewport().wheelUp();
        else
            m_viewer->viewport().wheelDown();
    }
    // One repaint after the loop, however many notches were turned.
    guarded(this, [this] { fullRepaint(); });
}

void GisView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Ctrl++ arrives as Ctrl and "=" on keyboards where "+" needs Shift.
    const bool zoomIn = key == Qt::Key_Plus || (key == Qt::Key_Equal && (event->modifiers() & Qt::ControlModifier));
    const bool zoomOut = key == Qt::Key_Minus || key == Qt::Key_Underscore;
    if (zoomIn || zoomOut || key == Qt::Key_Home) {
        // Shift and Ctrl may belong to typing the plus sign, and the keypad sets a flag of its
        // own. With another modifier, such as Alt, the key goes on to the base class. The accepted
        // keys leave as signals, which the page connects to the same handlers as its buttons.
        if (event->modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier))
            return QWidget::keyPressEvent(event);
        if (zoomIn)
            Q_EMIT zoomInRequested();
        else if (zoomOut)
            Q_EMIT zoomOutRequested();
        else
            Q_EMIT fullExtentRequested();
        return;
    }
    if (event->modifiers() & ~Qt::KeypadModifier)
        return QWidget::keyPressEvent(event);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // As a click there would: in pan mode, the building under the centre shows its address.
        GISMouseDown(rect().center());
        return;
    }
    // The map moves the way the arrow points: the centre goes that way.
    const double dx = width() / double(kPanKeyFraction);
    const double dy = height() / double(kPanKeyFraction);
    QPointF delta;
    switch (key) {
    case Qt::Key_Left: delta = {dx, 0}; break;
    case Qt::Key_Right: delta = {-dx, 0}; break;
    case Qt::Key_Up: delta = {0, dy}; break;
    case Qt::Key_Down: delta = {0, -dy}; break;
    default: return QWidget::keyPressEvent(event);
    }
    if (!m_viewer)
        return;
    guarded(this, [&] {
        m_viewer->viewport().panBy(delta);
        fullRepaint();
    });
}

// The focus frame is drawn in paintEvent from hasFocus(), so a gain and a loss of focus each need
// a paint. The map image itself is not touched.
void GisView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void GisView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

MapPage::MapPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    Map_Toolbar_Panel = new QWidget(this);
    Map_Toolbar_Panel->setObjectName(QStringLiteral("Map_Toolbar_Panel"));
    Map_Toolbar_Panel->setFixedHeight(32);
    auto* bar = new QHBoxLayout(Map_Toolbar_Panel);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(1);
    btnFullExtent = mapButton(Map_Toolbar_Panel, "btnFullExtent", QStringLiteral("Отобразить всю карту"),
                              Picture::MapFullExtent);
    btnMoveMap =
        mapButton(Map_Toolbar_Panel, "btnMoveMap", QStringLiteral("Передвигать карту"), Picture::MapMove);
    btnZoom = mapButton(Map_Toolbar_Panel, "btnZoom", QStringLiteral("Увеличивать и уменьшать масштаб"),
                        Picture::MapZoom);
    btnZoomIn =
        mapButton(Map_Toolbar_Panel, "btnZoomIn", QStringLiteral("Увеличить масштаб"), Picture::MapZoomIn);
    btnZoomOut =
        mapButton(Map_Toolbar_Panel, "btnZoomOut", QStringLiteral("Уменьшить масштаб"), Picture::MapZoomOut);
    // Checkable buttons of one parent that are auto-exclusive act as a group: checking one
    // releases the other, so the toolbar shows a single mouse mode.
    for (QToolButton* b : {btnMoveMap, btnZoom}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    btnMoveMap->setChecked(true);
    // Held down, these two click again after 300 milliseconds and then every 100, each click being
    // a zoom step with its own repaint.
    for (QToolButton* b : {btnZoomIn, btnZoomOut}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(300);
        b->setAutoRepeatInterval(100);
    }
    Streets_Combo = new QComboBox(Map_Toolbar_Panel);
    Streets_Combo->setObjectName(QStringLiteral("Streets_Combo"));
    Streets_Combo->setEditable(false);
    Streets_Combo->setMaxVisibleItems(11);
    Streets_Combo->setToolTip(QStringLiteral("Укажите улицу"));
    Streets_Combo->setAccessibleName(QStringLiteral("Улица"));
    Streets_Combo->setAccessibleDescription(Streets_Combo->toolTip());
    // The list takes what the buttons leave of the toolbar, down to a few letters at the narrowest card
    // pane; it does not ask for the width of its longest street.
    Streets_Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Streets_Combo->setMinimumContentsLength(4);
    Streets_Combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A style sheet on a combo box makes Qt drop its list over the whole screen height, whatever the
    // visible rows are; combobox-popup: 0 keeps the list view of 11 rows under the box.
    // Its focused frame is the search fields' one.
    Streets_Combo->setStyleSheet(
        QStringLiteral("QComboBox#Streets_Combo { border: 1px solid #E6E600; padding: 1px 4px;"
                       " combobox-popup: 0; }"
                       "QComboBox#Streets_Combo:focus { border-color: %1; }")
            .arg(focusedFieldFrame(palette()).name()));
    // The filter sees the keys before the combo box does, which lets Enter start the street
    // search.
    Streets_Combo->installEventFilter(this);
    Search_On_Map_Button = mapButton(Map_Toolbar_Panel, "Search_On_Map_Button",
                                     QStringLiteral("Поиск на карте"), Picture::Search);
    // Off until Streets_ComboSelect sees a street chosen; the list starts without one.
    Search_On_Map_Button->setEnabled(false);

    bar->addWidget(btnFullExtent);
    bar->addWidget(separator(Map_Toolbar_Panel));
    bar->addWidget(btnMoveMap);
    bar->addWidget(btnZoom);
    bar->addWidget(separator(Map_Toolbar_Panel));
    bar->addWidget(btnZoomIn);
    bar->addWidget(btnZoomOut);
    bar->addWidget(separator(Map_Toolbar_Panel));
    bar->addWidget(Streets_Combo, 1);
    bar->addWidget(Search_On_Map_Button);
    column->addWidget(Map_Toolbar_Panel);

    Panel_For_Map = new QFrame(this);
    Panel_For_Map->setObjectName(QStringLiteral("Panel_For_Map"));
    auto* frame = new QVBoxLayout(Panel_For_Map);
    frame->setContentsMargins(1, 1, 1, 1);
    GIS = new GisView(Panel_For_Map);
    GIS->setAccessibleName(QStringLiteral("Карта города"));
    frame->addWidget(GIS);
    setMapFocused(false);
    column->addWidget(Panel_For_Map, 1);

    Label_Geo = new CreditLine(
        QStringLiteral("Картографическая основа: городской отдел архитектуры и градостроительства"), this);
    Label_Geo->setObjectName(QStringLiteral("Label_Geo"));
    Label_Geo->setAlignment(Qt::AlignCenter);
    QFont geo;
    geo.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    geo.setPointSizeF(6.75); // 9 pixels at 96 dots per inch
    Label_Geo->setFont(geo);
    column->addWidget(Label_Geo);

    connect(btnFullExtent, &QToolButton::clicked, this, &MapPage::btnFullExtentClick);
    connect(btnMoveMap, &QToolButton::clicked, this, &MapPage::btnMoveMapClick);
    connect(btnZoom, &QToolButton::clicked, this, &MapPage::btnZoomClick);
    connect(btnZoomIn, &QToolButton::clicked, this, &MapPage::btnZoomInClick);
    connect(btnZoomOut, &QToolButton::clicked, this, &MapPage::btnZoomOutClick);
    connect(Search_On_Map_Button, &QToolButton::clicked, this, &MapPage::RzBitBtn1Click);
    // activated comes from the user's choice only, not from setCurrentIndex, so filling the list
    // does not pass for choosing a street.
    connect(Streets_Combo, &QComboBox::activated, this, &MapPage::Streets_ComboSelect);
    connect(GIS, &GisView::focusTaken, this, [this] { setMapFocused(true); });
    connect(GIS, &GisView::zoomInRequested, this, &MapPage::btnZoomInClick);
    connect(GIS, &GisView::zoomOutRequested, this, &MapPage::btnZoomOutClick);
    connect(GIS, &GisView::fullExtentRequested, this, &MapPage::btnFullExtentClick);
}

void MapPage::setUp(std::unique_ptr<map::MapViewer> viewer, const ProgramFolder& folder)
{
    GIS->setModeCursors(map::loadCursorFile(folder.file(QStringLiteral("Cursors/zoom.cur"))),
                        map::loadCursorFile(folder.file(QStringLiteral("Cursors/move.cur"))));
    const qreal ratio = GIS->devicePixelRatioF();
    // Loaded at the ratio of the present screen. renderImage loads them again only when the
    // emblem's ratio differs from the screen's.
    GIS->overlay.addressMarker = map::addressMarkerPicture(ratio);
    GIS->overlay.streetMarker = map::streetMarkerPicture(ratio);
    GIS->overlay.emblem = map::mapEmblemPicture(ratio);
    GIS->setViewer(std::move(viewer));
    // Starting at the full extent also makes resizeEvent treat the map as fitted, so it goes on
    // showing the whole city as the panel gets its size.
    GIS->viewer()->viewport().showFullExtent();
    GIS->setMode(GisView::Mode::Pan);
    // Painted when the map is first shown and laid out; a map shown before its layers were read, with
    // whatever markers it was given meanwhile, is painted now.
    if (GIS->isVisible())
        GIS->fullRepaint();
}

// The pointer to the database is kept for later searches, so the database must outlive them. The
// empty first entry stands for no street: it has index 0, the first street index 1, and
// LastStreetIndex is set to match it.
void MapPage::setStreets(Database* data, const std::vector<StreetItem>& streets)
{
    m_data = data;
    const QSignalBlocker block(Streets_Combo);
    Streets_Combo->clear();
    Streets_Combo->addItem(QString(), 0);
    for (const StreetItem& s : streets)
        Streets_Combo->addItem(s.name, s.id);
    Streets_Combo->setCurrentIndex(0);
    LastStreetIndex = 0;
}

void MapPage::setMapFocused(bool focused)
{
    // The map's border stands out from the window while the map has the focus; the faint one says the
    // list has it.
    const QColor border = focused ? withContrast(QColor(kMapFocusBorder), palette().color(QPalette::Window),
                                                 kFrameContrast)
                                  : QColor(kListFocusBorder);
    Panel_For_Map->setStyleSheet(QStringLiteral("QFrame#Panel_For_Map { border: 1px solid %1; }").arg(border.name()));
}

void MapPage::markersChanged(const std::vector<MapEntry>& markers, bool markersShown, bool mapShown)
{
    // The overlay is updated even when nothing is painted now, so that markers set before the
    // viewer arrives are there for the first paint.
    showAddressMarkers(GIS->overlay, markers, markersShown);
    if (mapShown && GIS->viewer())
        GIS->quickRepaint();
}

void MapPage::btnFullExtentClick()
{
    if (!GIS->viewer())
        return;
    guarded(this, [this] {
        map::MapViewer& v = *GIS->viewer();
        const int buildings = v.layerIndex(u"buildings");
        // A negative index means the map has no such layer, and then only the view is reset.
        if (buildings >= 0)
            v.setOpacity(buildings, 0);
        v.viewport().showFullExtent();
        GIS->fullRepaint();
    });
}

void MapPage::btnMoveMapClick()
{
    btnMoveMap->setChecked(true);
    GIS->setMode(GisView::Mode::Pan);
}

void MapPage::btnZoomClick()
{
    btnZoom->setChecked(true);
    GIS->setMode(GisView::Mode::RectangleZoom);
}

void MapPage::btnZoomInClick()
{
    if (!GIS->viewer())
        return;
    guarded(this, [this] {
        GIS->viewer()->viewport().zoomIn();
        GIS->fullRepaint();
    });
}

void MapPage::btnZoomOutClick()
{
    if (!GIS->viewer())
        return;
    guarded(this, [this] {
        // The zoom is compared because zoomOut may leave it unchanged, and then the full repaint
        // is spared. The result of zoomOut asks separately for a quick repaint; when both are due,
        // the full one goes first.
        const double before = GIS->viewer()->viewport().zoom();
        const bool quick = GIS->viewer()->viewport().zoomOut();
        if (GIS->viewer()->viewport().zoom() != before)
            GIS->fullRepaint();
        if (quick)
            GIS->quickRepaint();
    });
}

// Changes the picture and the tool tip together with m_cancelState, which decides what the next
// click of the button does.
void MapPage::setSearchState(bool cancel)
{
    m_cancelState = cancel;
    Search_On_Map_Button->setIcon(icon(cancel ? Picture::Cancel : Picture::Search, 24));
    Search_On_Map_Button->setToolTip(cancel ? QStringLiteral("Отменить поиск улицы")
                                            : QStringLiteral("Поиск улицы на карте"));
}

void MapPage::RzBitBtn1Click()
{
    guarded(this, [this] {
        map::StreetMarkerState& street = GIS->overlay.StreetMarker;
        if (m_cancelState) {
            setSearchState(false);
            street = {};
            GIS->quickRepaint();
            return;
        }
        // Set before the lookup, so the button offers a cancel even when the street is not found
        // or there is no database to ask. The next click then clears the marker state.
        setSearchState(true);
        if (GIS->viewer() && GIS->viewer()->viewport().z() > 0.2) {
            GIS->viewer()->viewport().showFullExtent();
            GIS->fullRepaint();
        }
        // The old name and type are dropped before the early return and before the lookup, which
        // fills the state again.
        street.StreetName.clear();
        street.StreetType.clear();
        if (Streets_Combo->currentText().isEmpty() || !m_data)
            return;
        if (searchStreet(*m_data, Streets_Combo->currentText(), street))
            GIS->quickRepaint();
    });
}

void MapPage::Streets_ComboSelect(int index)
{
    // Choosing the same entry again changes nothing: with street 3 found and marked, picking entry
    // 3 once more keeps its marker and the cancel button. Another entry ends the search, and the
    // empty one also turns the button off.
    if (index == LastStreetIndex)
        return;
    LastStreetIndex = index;
    Search_On_Map_Button->setEnabled(!Streets_Combo->currentText().isEmpty());
    setSearchState(false);
    map::StreetMarkerState& street = GIS->overlay.StreetMarker;
    if (street.Shown) {
        street.StreetName.clear();
        street.StreetType.clear();
        street.Shown = false;
        GIS->quickRepaint();
    }
}

void MapPage::watchList(ResultGrid* grid)
{
    m_list = grid;
    // A list's mouse moves go to its viewport, not to the list widget, so both the tracking and
    // the filter belong there.
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->installEventFilter(this);
}

bool MapPage::eventFilter(QObject* watched, QEvent* event)
{
    // Grid_TLMouseMove: the wheel scrolls the list again once the pointer is back over it.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseMove &&
        !m_list->hasFocus() && GIS->hasFocus() && !focusIsInTextField() && m_list->model() &&
        m_list->model()->rowCount() > 0) {
        m_list->setFocus(Qt::MouseFocusReason);
        setMapFocused(false);
    }
    // Enter on a chosen street acts as a click on the search button, including its cancel when a
    // search is on, and the key is consumed. With the empty entry the key goes on to the combo
    // box.
    if (watched == Streets_Combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Streets_Combo->currentText().isEmpty()) {
            Search_On_Map_Button->setFocus();
            RzBitBtn1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::ui
