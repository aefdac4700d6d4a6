#!/usr/bin/env bash
# Builds every libFuzzer target with clang under ASan+UBSan (the README's fuzz build) in its own
# folder and runs each once over its saved inputs (seed corpus and fixed failures, as listed in
# BUILD/fuzz_inputs.txt), without fuzzing: a target that no longer compiles, or an input that
# fails again, fails this script.
#   scripts/fuzz-replay.sh [BUILD-FOLDER]     (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}

./scripts/install-deps.sh
CC=clang CXX=clang++ ./scripts/configure.sh "$build" -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON \
  -DVELMORA_BENCH=OFF
cmake --build "$build" --target velmora_fuzz_targets

export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
failed=0
targets=0
while IFS=$'\t' read -r -a fields; do
  target=${fields[0]}
  inputs=()
  for folder in "${fields[@]:1}"; do
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$folder" -type f -print0 | sort -z)
  done
  targets=$((targets + 1))
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "$target: no saved inputs in ${fields[*]:1}"
    failed=1
    continue
  fi
  # Files (not folders) as arguments: each is run once, nothing is fuzzed or written.
  if "$build/bin/$target" "${inputs[@]}" >"$build/$target.replay.log" 2>&1; then
    echo "$target: ${#inputs[@]} inputs replayed"
  else
    echo "$target: FAILED (log: $build/$target.replay.log)"
    tail -n 30 "$build/$target.replay.log"
    failed=1
  fi
done <"$build/fuzz_inputs.txt"
echo "fuzz targets: $targets built and replayed"
exit "$failed"
