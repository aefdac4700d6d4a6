#!/usr/bin/env bash
# Installs what is missing, builds, and shows the report workstation VelmoraReport on a demo
# study: a program folder under build/demo/VelmoraReport with the workstation's databases, a host
# study database and image store made from pydicom's CT, MR and multi-frame samples, and a
# hand-over config.ini in GBK. Without a display it runs the same road headless and writes the
# main window and what the viewer shows to build/demo/, then prints the demo case through the
# report template to build/demo/report.pdf.
#   scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target VelmoraReport SorvanePro

demo=build/demo
app="$demo/VelmoraReport"
mkdir -p "$app"
# The demo keeps its settings and the viewer's registration in a registry of its own.
export VELMORA_REGISTRY_ROOT="$PWD/$demo/registry"

/usr/bin/python3 scripts/make_demo_folder.py "$app"
./build/bin/VelmoraReport --app-path "$app" --init-db

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/VelmoraReport --app-path "$app"
fi
echo "No display: running the workstation offscreen on the demo study instead."
QT_QPA_PLATFORM=offscreen ./build/bin/VelmoraReport --app-path "$app" --snapshot "$demo/workstation"
./scripts/demo_print.sh "$app" "$demo"
echo "Wrote $demo/workstation-window.png, $demo/workstation-viewer.png and the printed report $demo/report.pdf"
