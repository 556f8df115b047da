// The layer picture of the map viewer: for each frame, the shapes of every layer the view shows (the
// plan), the wide lines cut once for all the bands, and the bands painted on their threads, each layer
// laid over the last with its opacity. The picture is kept until the view or a layer's look changes.
#pragma once

#include "MapLayer.h"
#include "MapStyle.h"
#include "MapViewport.h"
#include "SpatialIndex.h"

#include "core/Parallel.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace tl::map {

struct LayerPens;

inline constexpr QRgb kMapBackground = 0xFCFCFC;

class FrameRenderer {
public:
    // The layers with their indexes, each layer's style and opacity, and the view: the viewer's own,
    // which it keeps for the renderer's life and changes between frames.
    FrameRenderer(const std::vector<MapLayer>& layers, const std::vector<SpatialIndex>& indexes,
                  const std::vector<LayerStyle>& styles, const std::vector<int>& opacity,
                  const MapViewport& view);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // The layers as the view shows them, in the device pixels of `ratio` and carrying that ratio;
    // painted afresh only when the view, its size, the ratio, an opacity, a style or the antialiasing
    // differ from the last frame's.
    const QImage& render(double ratio, bool antialiasing);

    // The device pixels of a view of `logical` pixels at `ratio`: each side rounded up.
    static QSize deviceSize(QSize logical, double ratio);

    // Threads that paint the layers in horizontal bands; 1 paints on the calling thread alone.
    void setThreadCount(int threads);
    int threadCount() const { return m_threads; }

private:
    struct Plan;
    struct BandCoverage;
    struct FrameKey {
        double zoom = 0;
        QPointF centre;
        QSize size;
        double ratio = 1;
        std::vector<int> opacity;
        std::vector<LayerStyle> styles;
        bool antialiasing = false;
        friend bool operator==(const FrameKey&, const FrameKey&) = default;
    };

    void planLayers();
    // Cuts the wide solid lines that go to the coverage to the frame once, listed for each of the
    // frame's `bands` they reach.
    void cutWideLines(int bands);
    // Paints band `index`, the rows top..bottom − 1 of the frame, with the calling thread's own pens, one
    // per layer, and its own buffers for the coverage of wide strokes and of areas.
    void renderBand(int index, int top, int bottom, const std::vector<LayerPens>& pens, BandCoverage& own);

    const std::vector<MapLayer>& m_layers;
    const std::vector<SpatialIndex>& m_indexes;
    const std::vector<LayerStyle>& m_styles;
    const std::vector<int>& m_opacity;
    const MapViewport& m_view;

    // Of the frame being painted.
    double m_ratio = 1;
    bool m_antialiasing = true;

    QImage m_frame;  // the layers as last painted
    QImage m_buffer; // one layer at a time, composited onto m_frame with its opacity
    uchar* m_frameBits = nullptr;
    uchar* m_bufferBits = nullptr;
    std::optional<FrameKey> m_frameKey;
    std::vector<Plan> m_plans;
    std::vector<int> m_scratch;
    std::vector<std::unique_ptr<BandCoverage>> m_bandCoverage; // one for each band thread, kept

    int m_threads = 1;
    parallel::Workers m_bandThreads;
};

// The pixel of the map point (0, 0) in the view's logical pixels: the map point (x, y) is painted at
// (ox + x × zoom, oy − y × zoom).
QPointF pixelOrigin(const MapViewport& view);

// The shapes of the layer whose boxes meet `rect`, into `out`: all of them, in order, when the rectangle
// holds the layer's extent, else the index's answer.
void visibleShapes(const MapLayer& layer, const SpatialIndex& index, const QRectF& rect,
                   std::vector<int>& out);

} // namespace tl::map
