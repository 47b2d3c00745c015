#!/bin/sh
# Runs the sample level through the toolchain and compiles the example menu.
# Called by `make demo` with the build directory as its argument.
set -e
BUILD=${1:-build}
ROOT=$(pwd)
BIN=$(cd "$BUILD/bin" && pwd)
OUT=$(mkdir -p "$BUILD/demo" && cd "$BUILD/demo" && pwd)

step() { printf '\n==== %s\n' "$*"; }

step "lixbake: light the sample level"
"$BIN/lixbake" "$ROOT/examples/sample.tn2" "$OUT/sample.tn3"

step "menuc: example menu"
(cd "$OUT" && "$BIN/menuc" "$ROOT/examples/menus/game.mtx")

step "Outputs"
ls -l "$OUT"
