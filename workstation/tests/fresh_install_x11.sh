#!/usr/bin/env bash
# The README's installation steps, as written, on a clean folder: install the build, create the
# databases with --init-db, start the workstation. It shows its main window on a real X server
# without a message and keeps running. Then a start-up that fails (its host database gone) tells
# why and ends with a non-zero exit status.
# Usage: fresh_install_x11.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/../../tests/support/missing_peer.sh"
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done

. "$(dirname "$0")/../../tests/support/x_display.sh"

# Nothing of the user's: a private registry (HKLM included) and configuration.
export VELMORA_REGISTRY_ROOT=$work/registry
export XDG_CONFIG_HOME=$work/config
export HOME=$work/home
mkdir -p "$HOME"
unset VELMORA_APP_PATH

# The README's steps (its /opt/velmora is this clean folder).
prefix=$work/velmora
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
"$prefix/bin/VelmoraReport" --init-db
for db in report.mdb mod.mdb DICOMdb.mdb; do
  [ -s "$prefix/bin/db/$db" ] || { echo "--init-db did not create db/$db"; exit 1; }
done

start_x_display 1366x768x24

# Waits for a window named $1; prints its id.
window_named() {
  local window=
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

QT_QPA_PLATFORM=xcb "$prefix/bin/VelmoraReport" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
window=$(window_named "Velmora 报告系统1.0")
[ -n "$window" ] || { echo "the main window did not appear"; cat "$work/app.log"; exit 1; }
sleep 2
# No message box: the only window of the program is the main window.
if xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qv "^$window\$"; then
  echo "the workstation opened another window (a message box?)"
  for w in $(xdotool search --onlyvisible --pid "$app"); do xdotool getwindowname "$w"; done
  exit 1
fi
kill -0 "$app" || { echo "the workstation ended"; cat "$work/app.log"; exit 1; }
# Closed as a user does (the window manager's Alt+F4); windowclose would destroy the window
# under the program instead.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "the workstation did not end when closed"; exit 1; fi
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || { echo "closed normally, it exited with $status"; exit 1; }

# A start-up that fails: the message names the file, and the exit status is not 0.
rm "$prefix/bin/db/DICOMdb.mdb"
QT_QPA_PLATFORM=xcb "$prefix/bin/VelmoraReport" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
box=
for _ in $(seq 600); do
  box=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "no message at a failed start-up"; cat "$work/app.log"; exit 1; }
# Every message answered with Return until the program ends.
for _ in $(seq 20); do
  kill -0 "$app" 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xdotool windowactivate --sync "$w" key Return 2>/dev/null || true
  done
  sleep 0.5
done
kill -0 "$app" 2>/dev/null && { echo "the failed start-up did not end"; exit 1; }
status=0
wait "$app" || status=$?
[ "$status" -ne 0 ] || { echo "the failed start-up exited with status 0"; exit 1; }
echo "installed, created and started as the README says; a failed start-up exits with $status"
