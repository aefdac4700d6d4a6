#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
#   scripts/test.sh            normal build in build/
#   SANITIZE=1 scripts/test.sh ASan+UBSan build in build-asan/ (the viewer loops that the
#                              normal build also builds for AVX2 only in their baseline build)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build
flags=()
if [ "${SANITIZE:-0}" = 1 ]; then
  build=build-asan
  flags+=(-DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF)
fi

export QT_QPA_PLATFORM=offscreen
./scripts/configure.sh "$build" "${flags[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
