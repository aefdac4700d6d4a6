#!/usr/bin/env bash
# The road of one report on a private X server (Xvfb with the openbox window manager), clicked
# with xdotool: start, capture a still, close the capture window, drag the still onto report
# slot 1, save, print into the preview. Screenshots go to DEMO-FOLDER/road/NN-step.png.
# A step that does not happen fails the road (exit status 1).
#   scripts/demo_road.sh PROGRAM-FOLDER DEMO-FOLDER [ROAD-PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
app=$1
demo=$2
road=${3:-./build/bin/velmora-demo-road}

rm -rf "$demo/road"
# xvfb-run picks a free display number; the road ends with the window manager. The road runs on
# that X server whatever Qt platform the caller chose (the tests run offscreen).
timeout 300 xvfb-run -a -s "-screen 0 1400x1050x24 -nolisten tcp" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done
  rc=0
  QT_QPA_PLATFORM=xcb "$3" --app-path "$1" "$2/road" || rc=$?
  kill "$wm"
  exit "$rc"' road "$app" "$demo" "$road"
