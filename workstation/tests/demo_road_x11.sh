#!/usr/bin/env bash
# The road of one report clicked as a user would on a private X server (start, capture a still,
# close the capture window, open the stills, drag one onto slot 1, save, print preview) in a demo
# program folder made as scripts/demo.sh makes it; a step that does not happen fails the test.
# Usage: demo_road_x11.sh SOURCE-FOLDER BUILD-BIN-FOLDER
set -euo pipefail
src=$1
bin=$2
. "$src/tests/support/missing_peer.sh"
for tool in xvfb-run Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
/usr/bin/python3 -c "import pydicom" 2>/dev/null || missing "no pydicom"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELMORA_REGISTRY_ROOT=$work/registry
"$src/scripts/prepare_demo_app.sh" "$work/app" "$bin" >/dev/null
"$src/scripts/demo_road.sh" "$work/app" "$work" "$bin/velmora-demo-road"
