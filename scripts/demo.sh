#!/usr/bin/env bash
# Installs what is missing, builds, and shows the report workstation VelmoraReport on a demo
# study: a program folder under build/demo/VelmoraReport with the workstation's databases, a host
# study database and image store made from pydicom's CT, MR and multi-frame samples, and a
# hand-over config.ini in GBK, the capture library's config.xml and a few findings templates.
# Where Xvfb, openbox and xdotool are installed it first runs the road of one report on a private
# X server, clicked as a user would (capture a still, put it into a slot, save, print preview),
# with screenshots in build/demo/road/; otherwise it shows the first image headless and writes the
# main window and what the viewer shows to build/demo/. Then it prints the demo case through the
# report template to build/demo/report.pdf, and on a display starts the workstation.
#   scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/configure.sh build
cmake --build build --target VelmoraReport SorvanePro velmora_print_files velmora-demo-road

demo=build/demo
app="$demo/VelmoraReport"
# The demo keeps its settings and the viewer's registration in a registry of its own.
export VELMORA_REGISTRY_ROOT="$PWD/$demo/registry"
./scripts/prepare_demo_app.sh "$app" build/bin

if command -v xvfb-run >/dev/null && command -v openbox >/dev/null && command -v xdotool >/dev/null; then
  ./scripts/demo_road.sh "$app" "$demo"
  echo "Wrote the screenshots of the road of one report to $demo/road/"
else
  echo "No Xvfb, openbox or xdotool: running the workstation offscreen on the demo study instead."
  QT_QPA_PLATFORM=offscreen ./build/bin/VelmoraReport --app-path "$app" --snapshot "$demo/workstation"
  echo "Wrote $demo/workstation-window.png and $demo/workstation-viewer.png"
fi
./scripts/demo_print.sh "$app" "$demo"
echo "Wrote the printed report $demo/report.pdf"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/VelmoraReport --app-path "$app"
fi
