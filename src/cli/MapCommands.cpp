// The map's commands: a painted view of the city with the window's markers, and the street search.
#include "cli/CliContext.h"

#include "directory/FirmCard.h"
#include "directory/MapQueries.h"
#include "map/io/CityMap.h"
#include "map/MapPictures.h"
#include "map/MapViewer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tl::cli {
namespace {

// The map render's bounds for numbers typed on the command line: the view's zoom in pixels per map unit
// (the window's buttons stop at 8), a map point, and the image side in pixels.
constexpr double kMaxZoom = 1000;
constexpr double kMaxMapCoordinate = 1e9;
constexpr int kMaxImageSide = 8192;

// "W,H" or "WxH" as two numbers.
std::optional<std::pair<double, double>> numberPair(const QString& text, QChar separator)
{
    // Splitting must give exactly two parts, so "5" and "1,2,3" both yield nothing. The separator
    // is matched exactly, which means "800X600" is refused when the caller passes a lower-case x.
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    bool a = false, b = false;
    const double x = parts[0].trimmed().toDouble(&a), y = parts[1].trimmed().toDouble(&b);
    if (!a || !b || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return std::pair{x, y};
}

// Writes all five fields even when the marker is not shown, so readers of the JSON must look at
// "shown" before using the point.
QJsonObject streetMarkerJson(const map::StreetMarkerState& m)
{
    return {{QStringLiteral("name"), m.StreetName},
            {QStringLiteral("type"), m.StreetType},
            {QStringLiteral("x"), m.X},
            {QStringLiteral("y"), m.Y},
            {QStringLiteral("shown"), m.Shown}};
}

// Runs in a fixed order: take the options, check each value, set up the view, paint, save, then
// print the state that was painted. Nothing is loaded or written until the checks on the typed
// values have passed.
int mapRender(Context& c)
{
    QString outFile, sizeText, dpiText, scaleText, zoomText, centreText, firmText, streetText, clickText;
    bool bad = false;
    // One bad flag serves all nine calls and is looked at once below. Any word still in c.args
    // after them is one the command does not know, and leads to the usage text.
    c.takeOption(QStringLiteral("--out"), outFile, bad);
    c.takeOption(QStringLiteral("--size"), sizeText, bad);
    c.takeOption(QStringLiteral("--dpi"), dpiText, bad);
    c.takeOption(QStringLiteral("--scale"), scaleText, bad);
    c.takeOption(QStringLiteral("--zoom"), zoomText, bad);
    c.takeOption(QStringLiteral("--center"), centreText, bad);
    c.takeOption(QStringLiteral("--firm"), firmText, bad);
    c.takeOption(QStringLiteral("--street"), streetText, bad);
    c.takeOption(QStringLiteral("--click"), clickText, bad);
    const bool antialiasing = !c.takeFlag(QStringLiteral("--aliased"));
    const QString usage = QStringLiteral(
        "map render takes --out FILE.png [--size WxH] [--dpi D] [--scale F] [--zoom Z --center X,Y] "
        "[--firm ID] [--street TEXT] [--click X,Y] [--aliased]");
    if (bad || !c.args.isEmpty() || outFile.isEmpty())
        return c.usage(usage);
    // The centre is applied only inside the --zoom branch below, so without this check a lone
    // --center would be silently ignored.
    if (!centreText.isEmpty() && zoomText.isEmpty())
        return c.usage(QStringLiteral("--center needs --zoom"));

    // Every number is checked to be finite and in its range before it reaches a conversion to pixels.
    const auto size =
        sizeText.isEmpty() ? std::optional(std::pair(1024.0, 768.0)) : numberPair(sizeText, QLatin1Char('x'));
    // Comparing with the floor refuses fractions such as 1024.5x768. The bounds are tested on the
    // doubles, before the casts to int, because casting a double that int cannot hold is
    // undefined.
    if (!size || size->first != std::floor(size->first) || size->second != std::floor(size->second) ||
        size->first < 1 || size->second < 1 || size->first > kMaxImageSide || size->second > kMaxImageSide)
        return c.usage(QStringLiteral("--size takes WxH, two whole numbers from 1 to %1").arg(kMaxImageSide));
    const int width = static_cast<int>(size->first), height = static_cast<int>(size->second);
    bool ok = true;
    // An option left out keeps ok true from its start value, and each failed parse returns at
    // once, so one flag can serve the conversions that follow.
    const double dpi = dpiText.isEmpty() ? 96 : dpiText.toDouble(&ok);
    // The range is written as a negated "inside" test because every comparison with NaN is false:
    // "nan" fails it and is refused, whereas "dpi < 10 || dpi > 2400" would let it through.
    if (!ok || !(dpi >= 10 && dpi <= 2400))
        return c.usage(QStringLiteral("--dpi takes a number from 10 to 2400"));
    // The device pixel ratio: the picture has WxH logical pixels, each of F × F device pixels.
    const double scale = scaleText.isEmpty() ? 1 : scaleText.toDouble(&ok);
    // The side limit is applied again to device pixels: a side of 8192 fits only at scale 1, since
    // at 1.25 it would need 10240. At four bytes a pixel, the largest square picture takes 256
    // MiB.
    if (!ok || !(scale >= 1 && scale <= map::kMaxDevicePixelRatio) ||
        std::max(width, height) * scale > kMaxImageSide)
        return c.usage(
            QStringLiteral("--scale takes a number from 1 to %1, the picture at most %2 pixels a side")
                .arg(map::kMaxDevicePixelRatio)
                .arg(kMaxImageSide));
    const double zoom = zoomText.isEmpty() ? 1 : zoomText.toDouble(&ok);
    if (!ok || !(zoom > 0 && zoom <= kMaxZoom))
        return c.usage(
            QStringLiteral("--zoom takes a number above 0, at most %1 pixels per map unit").arg(kMaxZoom));
    std::optional<std::pair<double, double>> centre;
    if (!centreText.isEmpty())
        centre = numberPair(centreText, QLatin1Char(','));
    // A missing value is tested before centre is dereferenced, so text that is not a pair gets the
    // same message as a point out of range.
    if (!centreText.isEmpty() && (!centre || std::abs(centre->first) > kMaxMapCoordinate ||
                                  std::abs(centre->second) > kMaxMapCoordinate))
        return c.usage(
            QStringLiteral("--center takes X,Y, two numbers from -%1 to %1").arg(kMaxMapCoordinate));
    std::optional<std::pair<double, double>> click;
    if (!clickText.isEmpty())
        click = numberPair(clickText, QLatin1Char(','));
    // The click is in logical pixels, counted from 0 with the far edge excluded: in a 1024x768
    // picture x = 1023.5 is accepted and x = 1024 is not. --scale does not change this range.
    if (!clickText.isEmpty() &&
        (!click || click->first < 0 || click->second < 0 || click->first >= width || click->second >= height))
        return c.usage(
            QStringLiteral("--click takes X,Y, a pixel inside the %1x%2 image").arg(width).arg(height));
    // Zero stands for "no firm", so --firm 0 paints the same picture as leaving the option out.
    const qint32 firm = firmText.isEmpty() ? 0 : firmText.toInt(&ok);
    if (!ok)
        return c.usage(QStringLiteral("--firm takes a firm id"));

    map::MapViewer viewer(map::loadCityMap(c.folder));
    viewer.setDevicePixelRatio(scale);
    viewer.setAntialiasing(antialiasing);
    // This is a reference to the viewer's own viewport, so the changes made through it below are
    // what viewer.paint draws with.
    map::MapViewport& view = viewer.viewport();
    view.setDpi(dpi);
    view.setSize(QSize(width, height));
    // The full extent is the starting view. --zoom then changes it, and without --center no new
    // centre is set here.
    view.showFullExtent();
    if (!zoomText.isEmpty()) {
        if (centre)
            view.setCentre(QPointF(centre->first, centre->second));
        view.setZoom(zoom);
    }

    map::MapOverlay overlay;
    // The pictures are made for the same scale as the viewer and the image; keep the three in step
    // when changing how the scale is chosen.
    overlay.addressMarker = map::addressMarkerPicture(scale);
    overlay.streetMarker = map::streetMarkerPicture(scale);
    overlay.emblem = map::mapEmblemPicture(scale);
    const auto data = c.directory();
    if (firm != 0) {
        // As the firm card places them: every address of the own city that the map links.
        FirmCardReader reader(*data);
        const FirmCard card = reader.read(firm, CardOptions::firmsTab(), 0);
        // A card without markers passes an empty list, so the overlay is still set through the
        // same call.
        showAddressMarkers(overlay, card.markers.value_or(std::vector<MapEntry>{}), card.markersShown);
    }
    if (!streetText.isEmpty()) {
        // The street search as its button runs it: the whole city when zoomed in beyond z = 0.2.
        if (view.z() > 0.2)
            view.showFullExtent();
        // The result is not tested because the marker's state goes into the printed JSON, where
        // "shown" tells the outcome. By now the view may have gone back to full extent, replacing
        // --zoom and --center.
        searchStreet(*data, streetText, overlay.StreetMarker);
    }

    QImage image(map::MapViewer::deviceSize(view.size(), scale), QImage::Format_ARGB32_Premultiplied);
    // The ratio has to be set before the painter is opened on the image, so that painting uses
    // logical coordinates while filling the larger device-pixel buffer.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    viewer.paint(painter, overlay);
    // Stays empty without --click. The click runs after the paint, with the same painter and
    // overlay, so anything it draws lies over the finished map.
    QString callout;
    if (click)
        callout = viewer.clickBuilding(painter, QPointF(click->first, click->second), true, overlay).callout;
    // The painter is closed before saving, so that all drawing has reached the image.
    painter.end();
    if (!image.save(outFile, "PNG"))
        return c.refuse(QStringLiteral("cannot write %1").arg(outFile));

    // Keyed by layer name, so two layers of the same name would leave only the later one's
    // opacity.
    QJsonObject opacity;
    for (int i = 0; i < viewer.layerCount(); ++i)
        opacity.insert(viewer.layer(i).name, viewer.opacity(i));
    // The view's values are read back from the viewport, not from the options, because the street
    // search may have changed them.
    return c.print({{QStringLiteral("z"), view.z()},
                    {QStringLiteral("zoom"), view.zoom()},
                    {QStringLiteral("center"), QJsonArray{view.centre().x(), view.centre().y()}},
                    {QStringLiteral("opacity"), opacity},
                    {QStringLiteral("streetLabelHeight"), viewer.StreetLabelHeight},
                    {QStringLiteral("houseLabelHeight"), viewer.HouseLabelHeight},
                    {QStringLiteral("addressMarkers"), int(overlay.AddressMarkerCount)},
                    {QStringLiteral("streetMarker"), streetMarkerJson(overlay.StreetMarker)},
                    {QStringLiteral("callout"), callout}});
}

int mapCommand(Context& c)
{
    if (c.args.isEmpty())
        return c.usage(QStringLiteral("map takes render ... or street TEXT"));
    // The action is removed from c.args, so mapRender can treat whatever is left after its options
    // as an error.
    const QString action = c.args.takeFirst();
    if (action == QLatin1String("render"))
        return mapRender(c);
    // The street text must be a single argument, so a name with spaces has to be quoted in the
    // shell.
    if (action != QLatin1String("street") || c.args.size() != 1)
        return c.usage(QStringLiteral("map takes render ... or street TEXT"));
    map::StreetMarkerState street;
    // Searches without a viewer or a picture; only the directory is needed.
    const bool found = searchStreet(*c.directory(), c.args[0], street);
    QJsonObject o{{QStringLiteral("name"), street.StreetName},
                  {QStringLiteral("type"), street.StreetType},
                  {QStringLiteral("found"), found}};
    // The point is added only when one was found, so a missing x and y cannot be mistaken for the
    // map point 0,0. Name and type are printed either way.
    if (found) {
        o.insert(QStringLiteral("x"), street.X);
        o.insert(QStringLiteral("y"), street.Y);
    }
    return c.print(o);
}

} // namespace

// Pairs the help text with the handler. Both actions go through the one "map" entry, so a new
// action belongs in mapCommand and in this text.
CommandGroup mapCommands()
{
    return {
        "  map render --out FILE.png [--size WxH] [--dpi D] [--scale F] [--zoom Z --center X,Y] [--firm ID]\n"
        "             [--street TEXT] [--click X,Y] [--aliased]\n"
        "                         paints the city map (full extent unless --zoom, in pixels per map unit) "
        "with\n"
        "                         the firm's address markers, the street search's marker, a building click;\n"
        "                         --aliased leaves the shapes' edges unsmoothed (the window smooths them)\n"
        "  map street TEXT        the street search's name and type for TEXT and the label point it finds\n",
        {{QStringLiteral("map"), mapCommand}}};
}

} // namespace tl::cli
