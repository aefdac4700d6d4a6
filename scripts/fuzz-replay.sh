#!/usr/bin/env bash
# Builds every libFuzzer target with clang under ASan+UBSan (the README's fuzz build) in its own
# folder and runs each once over its saved inputs (scripts/replay-fuzz-inputs.sh), without
# fuzzing: a target that no longer compiles, or an input that fails again, fails this script.
#   scripts/fuzz-replay.sh [BUILD-FOLDER]     (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}

./scripts/install-deps.sh
CC=clang CXX=clang++ ./scripts/configure.sh "$build" -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON \
  -DVELMORA_BENCH=OFF
cmake --build "$build" --target velmora_fuzz_targets

exec ./scripts/replay-fuzz-inputs.sh "$build"
