#!/usr/bin/env bash
# The main window on a real X server with a window manager takes its designed size, 1145 x 773,
# on the patient page and on the settings page, with the template library shown.
# Usage: window_size_x11.sh VELMORA_REPORT_PROGRAM HOST_SCHEMA_SQL
set -euo pipefail
program=$1
host_schema=$2
. "$(dirname "$0")/../../tests/support/missing_peer.sh"
for tool in Xvfb openbox xdotool xwininfo sqlite3; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done

. "$(dirname "$0")/../../tests/support/x_display.sh"

mkdir -p "$work/app" "$work/registry"
export VELMORA_REGISTRY_ROOT=$work/registry
"$program" --init-db --app-path "$work/app"
sqlite3 "$work/app/db/DICOMdb.mdb" < "$host_schema"

start_x_display 1600x1000x24
QT_QPA_PLATFORM=xcb "$program" --app-path "$work/app" >"$work/app.log" 2>&1 &
pids+=($!)

window=
for _ in $(seq 600); do
  window=$(xdotool search --name "Velmora 报告系统1.0" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear"; cat "$work/app.log"; exit 1; }

size_of() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# The window is asked for its size and has to keep it; a slow machine gets a few seconds to
# settle before the size counts.
check() {
  xdotool windowsize --sync "$window" 1145 773 2>/dev/null || xdotool windowsize "$window" 1145 773
  local size
  for _ in $(seq 20); do
    sleep 0.25
    size=$(size_of)
    [ "$size" = "1145x773" ] && break
  done
  sleep 0.5
  size=$(size_of)
  [ "$size" = "1145x773" ] || { echo "$1: the window is $size, not 1145x773"; exit 1; }
}
sleep 1
check "patient page"
xdotool windowactivate --sync "$window" key alt+s
sleep 0.3
xdotool key Return  # "系统设置&S"
sleep 0.5
check "settings page"
# "术语模板库(&M)" at the top of the right dock bar shows the template library.
xdotool mousemove --window "$window" 1135 80 click 1
sleep 0.5
check "settings page with the template library"
echo "the window takes 1145x773"
