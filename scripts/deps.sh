#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the command to run.
set -e
need=""
for pkg in g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libstb-dev \
  libassimp-dev assimp-testmodels time nodejs npm chromium \
  clang libfuzzer-14-dev libclang-rt-14-dev libjemalloc-dev; do
  # Some node builds bring their own npm instead of Debian's package.
  [ "$pkg" = npm ] && command -v npm > /dev/null 2>&1 && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
[ -z "$need" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $need
else
  echo "Missing packages:$need" >&2
  echo "Run: sudo apt-get install$need" >&2
  exit 1
fi
