// The map viewer's labels: the street names, then the house numbers, each drawn where it overlaps none
// placed before it in this paint.
#include "MapViewer.h"

#include <QPainter>

#include <algorithm>

namespace tl::map {

// Both passes share one placer, which is emptied only here, so a house number also gives way to a
// street name already laid. The boxes stay in it afterwards for placedLabels().
void MapViewer::paintLabels(QPainter& painter)
{
    m_placer.reset(m_view.size());
    m_labels.beginFrame();
    const double z = m_view.z();
    if (z > kStreetLabelsAboveZ)
        paintLayerLabels(painter, m_streetNames, &MapViewer::PaintStreetLabel);
    if (z > kHouseLabelsAboveZ)
        paintLayerLabels(painter, m_buildings, &MapViewer::PaintHouseLabel);
}

void MapViewer::paintLayerLabels(QPainter& painter, int layer, void (MapViewer::*paintLabel)(QPainter&, int))
{
    // A missing layer is -1, which cast to size_t would index far past the vectors.
    if (layer < 0)
        return;
    painter.save();
    visibleShapes(m_layers[static_cast<size_t>(layer)], m_indexes[static_cast<size_t>(layer)],
                  m_view.visibleRect(), m_scratch);
    std::sort(m_scratch.begin(), m_scratch.end());
    // The loop walks the shared m_scratch, so a label painter must not refill it.
    for (int shape : m_scratch)
        (this->*paintLabel)(painter, shape);
    painter.restore();
}

void MapViewer::placeLabel(QPainter& painter, const TextLabel& label, std::optional<QSizeF> size)
{
    // The box is claimed before anything is drawn; a refused label leaves no ink.
    if (m_placer.place(
            LabelBox::of(QPointF(label.topLeft), size ? *size : m_labels.size(label), label.angle)))
        m_labels.draw(painter, label);
}

void MapViewer::PaintStreetLabel(QPainter& painter, int shape)
{
    // Callers may come here directly, without the check in paintLayerLabels.
    if (m_streetNames < 0)
        return;
    const MapLayer& l = layer(m_streetNames);
    const std::optional<TextLabel> label =
        streetLabel(m_view.z(), l.attribute(shape, m_tabLabelField), l.attribute(shape, m_rotationField),
                    m_view.toPixel(l.centroid(shape)), StreetLabelHeight);
    if (label)
        placeLabel(painter, *label);
}

void MapViewer::PaintHouseLabel(QPainter& painter, int shape)
{
    if (m_buildings < 0)
        return;
    const MapLayer& l = layer(m_buildings);
    // The text as houseLabel makes it, worked out once a building and kept.
    HouseNumbers::Text* number =
        m_houseNumbers.of(shape, l.shapeCount(), [&] { return l.attribute(shape, m_numberField); });
    if (!number)
        return;
    const std::optional<TextLabel> label =
        houseNumberLabel(m_view.z(), number->text, m_view.toPixel(l.centroid(shape)), HouseLabelHeight);
    if (!label)
        return;
    // The text of a building is kept, so its measured size holds until the height or weight
    // changes: going from height 11 to 14 measures once, and later paints at 14 reuse it. This
    // must come before placeLabel, which trusts the size it is given.
    if (number->height != label->height || number->weight != label->weight) {
        number->size = m_labels.size(*label);
        number->height = label->height;
        number->weight = label->weight;
    }
    placeLabel(painter, *label, number->size);
}

} // namespace tl::map
