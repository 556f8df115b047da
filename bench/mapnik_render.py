#!/usr/bin/env python3
"""Renders a program folder's buildings layer with Mapnik, as the map viewer draws it, and times it.

  mapnik_render.py --shapefile SHP --views VIEWS.json --out DIR [--runs N] [--opacity PERCENT]

VIEWS.json is bench_map's output: each of its full repaints names the part of the map it painted
(visibleRect: left, bottom, right, top in map units). Each view is rendered at 1920 x 1080 pixels on
this one thread, antialiased (Mapnik's AGG renderer), the buildings filled in #EA8C24 and outlined in
#CAA04A one pixel wide over the map's background, the layer laid at PERCENT opacity. Writes
DIR/mapnik-<view>.png and prints one JSON document with the milliseconds of each view (median, minimum
and maximum over the runs).
"""

import argparse
import json
import os
import statistics
import sys
import time

import mapnik

WIDTH, HEIGHT = 1920, 1080
BACKGROUND = "#FCFCFC"  # the map viewer's background
FILL = "#EA8C24"
OUTLINE = "#CAA04A"


def view_name(scale):
    return "full-extent" if scale == "full extent" else scale.replace(" ", "")


def make_map(shapefile, opacity, background):
    m = mapnik.Map(WIDTH, HEIGHT)
    m.background = mapnik.Color(background)
    style = mapnik.Style()
    style.opacity = opacity / 100.0
    rule = mapnik.Rule()
    fill = mapnik.PolygonSymbolizer()
    fill.fill = mapnik.Color(FILL)
    rule.symbols.append(fill)
    outline = mapnik.LineSymbolizer()
    outline.stroke = mapnik.Color(OUTLINE)
    outline.stroke_width = 1.0
    rule.symbols.append(outline)
    style.rules.append(rule)
    m.append_style("buildings", style)
    layer = mapnik.Layer("buildings")
    # The map and the layer share Mapnik's default spatial reference, so nothing is reprojected.
    layer.srs = m.srs
    layer.datasource = mapnik.Shapefile(file=shapefile)
    layer.styles.append("buildings")
    m.layers.append(layer)
    return m


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shapefile", required=True)
    parser.add_argument("--views", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--opacity", type=int, default=100)
    parser.add_argument("--background", default=BACKGROUND)
    args = parser.parse_args()

    with open(args.views, encoding="utf-8") as f:
        views = json.load(f)["fullRepaint"]
    m = make_map(args.shapefile, args.opacity, args.background)
    results = []
    for view in views:
        left, bottom, right, top = view["visibleRect"]
        m.zoom_to_box(mapnik.Box2d(left, bottom, right, top))
        times = []
        for _ in range(max(1, args.runs)):
            image = mapnik.Image(WIDTH, HEIGHT)
            start = time.perf_counter()
            mapnik.render(m, image)
            times.append((time.perf_counter() - start) * 1000.0)
        image.save(os.path.join(args.out, "mapnik-%s.png" % view_name(view["scale"])), "png32")
        results.append({
            "scale": view["scale"],
            "ms": {"median": round(statistics.median(times), 3), "min": round(min(times), 3),
                   "max": round(max(times), 3)},
        })
    json.dump({"mapnik": mapnik.mapnik_version(), "runs": args.runs, "views": results}, sys.stdout,
              indent=4)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
