#!/usr/bin/env bash
# Runs each libFuzzer target of a built fuzz folder once over its saved inputs (seed corpus and
# fixed failures, as listed in BUILD/fuzz_inputs.txt), without fuzzing. An input that fails again,
# a target without inputs or a listed folder that is gone fails this script.
#   scripts/replay-fuzz-inputs.sh BUILD-FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1

export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"
failed=0
targets=0
while IFS=$'\t' read -r -a fields; do
  target=${fields[0]}
  inputs=()
  for folder in "${fields[@]:1}"; do
    if [ ! -d "$folder" ]; then
      echo "$target: FAILED: its input folder $folder is missing"
      failed=1
      continue
    fi
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$folder" -type f -print0 | sort -z)
  done
  targets=$((targets + 1))
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "$target: FAILED: no saved inputs in ${fields[*]:1}"
    failed=1
    continue
  fi
  # Files (not folders) as arguments: each is run once, nothing is fuzzed or written.
  if "$build/bin/$target" "${inputs[@]}" </dev/null >"$build/$target.replay.log" 2>&1; then
    echo "$target: ${#inputs[@]} inputs replayed"
  else
    echo "$target: FAILED (log: $build/$target.replay.log)"
    tail -n 30 "$build/$target.replay.log"
    failed=1
  fi
done <"$build/fuzz_inputs.txt"
echo "fuzz targets: $targets replayed"
exit "$failed"
