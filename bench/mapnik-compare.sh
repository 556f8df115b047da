#!/usr/bin/env bash
# Compares the map viewer with Mapnik on a program folder's buildings layer: the same shapes, 1920 × 1080
# pixels, fill and one-pixel outline in the viewer's colours, antialiased, one thread each, at the full
# extent, z 8 and z 30 over the city centre. Both draw every building in view, fully opaque (the viewer
# with bench_map's --opacity 100 --any-size, as Mapnik knows neither its opacities by scale nor its
# minimum size). Writes both pictures of each view and the two side by side, and prints the times and
# the ratios.
#   bench/mapnik-compare.sh --folder DIR [--out DIR] [--runs N] [--rounds R] [--z Z,...]
# Each of R rounds (3 unless given) times N runs of each view in the viewer and then in Mapnik; a view's
# figure is the least of its rounds' medians, so that a busy spell of the machine in one round weighs
# on neither side.
# Needs Mapnik's Python binding (Debian: python3-mapnik; shapeindex from mapnik-utils gives Mapnik its
# spatial index, as it would be set up to serve a map) and ImageMagick for the side-by-side pictures. It
# is a benchmark tool: the program itself never uses Mapnik. PYTHON names the interpreter (python3).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TELMARIS_BUILD:-build}
folder="" out="" runs=5 rounds=3 zs="0,8,30"
while [ $# -gt 0 ]; do
    case "$1" in
    --folder) folder=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --z) zs=$2; shift 2 ;;
    *) echo "Unknown option $1" >&2; exit 2 ;;
    esac
done
if [ -z "$folder" ]; then
    echo "Usage: $0 --folder DIR [--out DIR] [--runs N] [--rounds R] [--z Z,...]" >&2
    exit 2
fi
python=${PYTHON:-python3}
if ! "$python" -c 'import mapnik' 2>/dev/null; then
    echo "$python cannot import mapnik: install python3-mapnik (or set PYTHON)" >&2
    exit 1
fi
out=${out:-$build/mapnik-compare}
mkdir -p "$out"

# Mapnik reads shapefiles by their .shp name; the program folder names them .dat.
shapes="$out/shapes"
mkdir -p "$shapes"
for ext in dat:shp shx:shx dbf:dbf; do
    ln -sf "$(realpath "$folder/Map/buildings.${ext%%:*}")" "$shapes/buildings.${ext##*:}"
done
if command -v shapeindex >/dev/null && [ ! -e "$shapes/buildings.index" ]; then
    # shapeindex writes beside the .shp it is given.
    shapeindex --shape_files "$shapes/buildings.shp" >/dev/null 2>&1
fi

taskset_cmd=()
command -v taskset >/dev/null && taskset_cmd=(taskset -c "${CORE:-0}")
for round in $(seq "$rounds"); do
    echo "Round $round of $rounds: the viewer, then Mapnik, one thread each..." >&2
    "${taskset_cmd[@]}" "$build/bin/bench_map" --folder "$folder" --only buildings --threads 1 --z "$zs" \
        --runs "$((runs + 1))" --opacity 100 --any-size --save "$out" >"$out/viewer-$round.json" 2>/dev/null
    "${taskset_cmd[@]}" "$python" bench/mapnik_render.py --shapefile "$shapes/buildings.shp" \
        --views "$out/viewer-$round.json" --out "$out" --runs "$runs" >"$out/mapnik-$round.json"
done

"$python" - "$out" "$rounds" <<'PY'
import json, os, subprocess, sys
out, rounds = sys.argv[1], int(sys.argv[2])
load = lambda name: json.load(open(os.path.join(out, name)))
viewers = [load("viewer-%d.json" % r)["fullRepaint"] for r in range(1, rounds + 1)]
mapniks = [load("mapnik-%d.json" % r)["views"] for r in range(1, rounds + 1)]
rows = []
for i, v in enumerate(viewers[0]):
    name = "full-extent" if v["scale"] == "full extent" else v["scale"].replace(" ", "")
    ours = min(r[i]["layersMs"]["median"] for r in viewers)
    theirs = min(r[i]["ms"]["median"] for r in mapniks)
    rows.append({"view": v["scale"], "z": v["z"], "buildingsInView": v["visibleBuildings"],
                 "viewerMs": ours, "mapnikMs": theirs, "ratio": round(theirs / ours, 2) if ours else None})
    # Left the viewer, right Mapnik.
    try:
        subprocess.run(["montage", os.path.join(out, "frame-%s.png" % name),
                        os.path.join(out, "mapnik-%s.png" % name), "-tile", "2x1", "-geometry", "+8+0",
                        os.path.join(out, "side-by-side-%s.png" % name)], check=True)
    except (OSError, subprocess.CalledProcessError):
        print("montage (ImageMagick) failed: the side-by-side picture of %s is missing" % name,
              file=sys.stderr)
json.dump({"buildings": load("viewer-1.json")["buildings"], "rounds": rounds, "views": rows},
          sys.stdout, indent=4)
print()
PY
