#!/usr/bin/env bash
# The ThreadSanitizer build (build-tsan/) of the test programs whose code runs on more than one
# thread: the video core and capture window, the network transport, server and association, the
# workstation core. Each program runs once, one after another; any report of ThreadSanitizer
# fails its program (exit code 66) and the run. Suppressions: tests/support/tsan.supp, which names
# only Debian's uninstrumented libraries.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=(video_core_tests video_widget_tests network_transport_tests network_server_tests
  network_association_tests workstation_core_tests)

flags=(-DVELMORA_TSAN=ON -DVELMORA_BENCH=OFF)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan -G Ninja "${flags[@]}"
cmake --build build-tsan --target "${programs[@]}"

export TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp"
export QT_QPA_PLATFORM=offscreen
logs=${TSAN_LOG_DIR:-build-tsan}  # each program's output
mkdir -p "$logs"
failed=0
for program in "${programs[@]}"; do
  status=0
  "build-tsan/bin/$program" >"$logs/$program.log" 2>&1 || status=$?
  reports=$(grep -c 'WARNING: ThreadSanitizer' "$logs/$program.log" || true)
  echo "== $program: exit $status, $reports ThreadSanitizer reports"
  if [ "$status" != 0 ]; then
    cat "$logs/$program.log"
    failed=1
  fi
done
exit "$failed"
