#!/usr/bin/env bash
# Installs what is missing, builds, and shows the demo: the viewer control, hosted by its class
# identifier, showing a CT image. Without a display it renders the image to build/demo/ instead.
#   scripts/demo.sh [DICOM-FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

file=${1:-/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm}
demo=build/demo
mkdir -p "$demo"
# The demo registers the control in a registry of its own, not the user's.
export VELMORA_REGISTRY_ROOT="$PWD/$demo/registry"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/sorvane-demo "$file"
fi
echo "No display: rendering $file through the control into $demo/ instead."
./build/bin/sorvane-render "$file" "$demo/image.pnm"
convert "$demo/image.pnm" "$demo/image.png"
echo "Wrote $demo/image.png"
