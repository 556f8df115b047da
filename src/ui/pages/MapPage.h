// The city map sub-tab: the toolbar (fit, pan, rectangle zoom, zoom in and out, the street list and its
// search), the map view GIS painted from an off-screen image, and the credit line. The view keeps the
// marker state the firm card and the street search fill, and shows a building's address on a click. The
// view works by keyboard as well and frames itself while it has the keyboard focus.
#pragma once

#include "directory/MapQueries.h"
#include "map/MapOverlay.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPainter;
class QToolButton;

namespace tl {
class Database;
class ProgramFolder;
namespace map {
class MapViewer;
}
} // namespace tl

namespace tl::ui {

class ResultGrid;

class GisView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Pan, RectangleZoom };

    explicit GisView(QWidget* parent = nullptr);
    ~GisView() override;

    void setViewer(std::unique_ptr<map::MapViewer> viewer);
    map::MapViewer* viewer() const { return m_viewer.get(); }

    // The overlay the next paint draws; the page keeps it filled.
    map::MapOverlay overlay;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setModeCursors(std::optional<QCursor> zoom, std::optional<QCursor> move);

    // The layers, labels and overlay painted afresh into the off-screen image.
    void fullRepaint();
    // The layers without labels, then the overlay.
    void quickRepaint();
    const QImage& image() const { return m_image; }

Q_SIGNALS:
    // The pointer moved over the map and the map took the keyboard focus.
    void focusTaken();
    // A building click showed this callout.
    void buildingClicked(const QString& callout);
    // Keys the toolbar's buttons answer too: + and − (also on the keypad and with Ctrl), Home.
    void zoomInRequested();
    void zoomOutRequested();
    void fullExtentRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The arrows move the map by an eighth of the view; Enter clicks the building at its centre.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void GISMouseDown(QPoint pixel);
    // The keyboard focus frame over the picture.
    void paintFocusFrame(QPainter& p);
    void applyCursor();
    // Whether the off-screen image has the widget's size at its current device pixel ratio.
    bool imageFits() const;
    // The full paint into the off-screen image, made anew when it does not fit.
    void renderImage();

    std::unique_ptr<map::MapViewer> m_viewer;
    QImage m_image;
    Mode m_mode = Mode::Pan;
    std::optional<QCursor> m_zoomCursor, m_moveCursor;
    bool m_pressed = false;
    bool m_dragged = false;
    QPoint m_pressAt, m_pointer;
    int m_wheelRemainder = 0;
};

class MapPage : public QWidget {
    Q_OBJECT
public:
    explicit MapPage(QWidget* parent = nullptr);

    // Map set-up: the cursors from the program folder, the layers, the full extent, pan mode.
    void setUp(std::unique_ptr<map::MapViewer> viewer, const ProgramFolder& folder);
    // The street list: an empty first entry, then the own city's streets (read at start-up, see
    // mapStreetItems); the street search reads its points from `data`.
    void setStreets(Database* data, const std::vector<StreetItem>& streets);

    // The firm card's markers changed: they are taken into the overlay, and drawn at once when the map
    // is the page shown.
    void markersChanged(const std::vector<MapEntry>& markers, bool markersShown, bool mapShown);

    void btnFullExtentClick();
    void btnMoveMapClick();
    void btnZoomClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    // The street search toggle.
    void RzBitBtn1Click();
    void Streets_ComboSelect(int index);

    bool searchCancelState() const { return m_cancelState; }

    // Border of the map panel: the map has the focus, or the firm list took it back.
    void setMapFocused(bool focused);
    // The firm list takes the focus back from the map when the pointer moves over it.
    void watchList(ResultGrid* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSearchState(bool cancel);

    GisView* GIS = nullptr;
    QFrame* Panel_For_Map = nullptr;
    QWidget* Map_Toolbar_Panel = nullptr;
    QToolButton* btnFullExtent = nullptr;
    QToolButton* btnMoveMap = nullptr;
    QToolButton* btnZoom = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QComboBox* Streets_Combo = nullptr;
    QToolButton* Search_On_Map_Button = nullptr;
    QLabel* Label_Geo = nullptr;

    int LastStreetIndex = 0; // the street last chosen in the list; 0 is the empty entry
    Database* m_data = nullptr;
    ResultGrid* m_list = nullptr;
    bool m_cancelState = false;
};

} // namespace tl::ui
