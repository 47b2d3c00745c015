#!/bin/sh
# Runs the sample level through the toolchain and compiles the example menu.
# Called by `make demo` with the build directory as its argument.
set -e
BUILD=${1:-build}
ROOT=$(pwd)
BIN=$(cd "$BUILD/bin" && pwd)
OUT=$(mkdir -p "$BUILD/demo/overview" && cd "$BUILD/demo" && pwd)

step() { printf '\n==== %s\n' "$*"; }

step "levelgen: the sample level as a TN1 world"
"$BIN/levelgen" -p sample "$OUT/sample.tn1"

step "bspbuild: TN1 world to BSP table file"
"$BIN/bspbuild" "$OUT/sample.tn1" "$OUT/sample.tn2"

step "lixbake: light the level"
"$BIN/lixbake" "$OUT/sample.tn2" "$OUT/sample.tn3"

step "mapcook: lit world to OBM binary map"
"$BIN/mapcook" "$OUT/sample.tn3" "$OUT/sample.obm"

step "levelgen -> meshout: the sample level as a glTF scene, exported as a TN1 world"
"$BIN/levelgen" -p sample "$OUT/scene.gltf"
"$BIN/meshout" "$OUT/scene.gltf" "$OUT/scene.tn1"

step "bspbuild, lixbake, mapcook: the scene's TN1 world to an OBM map"
"$BIN/bspbuild" "$OUT/scene.tn1" "$OUT/scene.tn2"
"$BIN/lixbake" "$OUT/scene.tn2" "$OUT/scene.tn3"
"$BIN/mapcook" "$OUT/scene.tn3" "$OUT/scene.obm"
if cmp -s "$OUT/scene.obm" "$OUT/sample.obm"; then
  echo "scene.obm is the same map as sample.obm"
else
  echo "scene.obm differs from sample.obm"
fi

step "lixview: light-map sheets, views, glTF and viewer page of the lit level"
"$BIN/lixview" --labels "$OUT/sample.tn3" "$OUT"
"$BIN/lixview" --only view --auto-view "$OUT/sample.tn3" "$OUT/overview"

step "menuc: example menu"
(cd "$OUT" && "$BIN/menuc" "$ROOT/examples/menus/game.mtx")

step "stash: pack the level's outputs and list the pack"
rm -rf "$OUT/stash" && mkdir -p "$OUT/stash/level/maps" "$OUT/stash/level/menus"
for f in sample.tn3 sample.tb3 sample.obm; do
  [ -f "$OUT/$f" ] && cp "$OUT/$f" "$OUT/stash/level/maps/"
done
cp "$OUT/game.mnu" "$OUT/stash/level/menus/"
(cd "$OUT/stash" && "$BIN/stash" level -a -q -t Sample Level && "$BIN/stash" level -l)

step "Where the files are"
for f in sample.tn1 sample.tn2 sample.tn3 sample.tb3 sample.obm scene.gltf scene.tn1 scene.obm \
  sample-atlas.png sample-dimmers.png sample-view.png sample-plan.png sample.glb sample.html \
  overview/sample-view.png game.mnu stash/LEVEL.OPK; do
  [ -f "$OUT/$f" ] && printf '%-24s %10d bytes  %s\n' "$f" "$(wc -c < "$OUT/$f")" "$OUT/$f"
done
