#!/bin/sh
# Runs the sample level through the toolchain. Called by `make demo`.
set -e
BUILD=${1:-build}
BIN=$BUILD/bin
OUT=$BUILD/demo
mkdir -p "$OUT"
echo "Demo outputs go to $OUT"
