#!/usr/bin/env bash
# The README's commands as a newcomer runs them on a clean checkout, headless (as on a machine
# without a display): the run command scripts/demo.sh (the road on a private Xvfb, the printed
# report), then the Installing steps into a temporary prefix: install, --init-db, a start on the
# demo study, the road and a print from the installed program folder, so the print module, the
# viewer control and the capture library are the installed ones. Says how long each step took.
#   scripts/ci-readme.sh
set -euo pipefail
cd "$(dirname "$0")/.."
unset DISPLAY WAYLAND_DISPLAY

last=$SECONDS
took() {
  echo "== $1: $((SECONDS - last)) s"
  last=$SECONDS
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# PDF FILE shows the demo patient's name.
shows_patient() {
  [ -s "$1" ] || fail "$1 was not written"
  local text
  text=$(pdftotext "$1" -) || fail "pdftotext could not read $1"
  [[ $text == *张三* ]] || fail "$1 does not show the demo patient 张三"
}

./scripts/demo.sh
shows_patient build/demo/report.pdf
took "README run command (scripts/demo.sh)"

# Kept when a step fails, for its screenshots and databases.
work=$(mktemp -d)
echo "Installing into $work/velmora"
prefix=$work/velmora
export VELMORA_REGISTRY_ROOT=$work/registry
export QT_QPA_PLATFORM=offscreen

./scripts/configure.sh build
cmake --install build --prefix "$prefix"
took "configure and cmake --install build --prefix $prefix"

"$prefix/bin/VelmoraReport" --init-db
for file in db/report.mdb db/mod.mdb db/DICOMdb.mdb RepImg; do
  [ -e "$prefix/bin/$file" ] || fail "--init-db made no $file"
done
took "VelmoraReport --init-db"

# The host's side: the demo study handed over into the installed program folder.
./scripts/prepare_demo_app.sh "$prefix/bin" "$prefix/bin"
# A start from the installed folder alone (the program folder is the executable's): the
# hand-over's first image shown, put into report slot 1 and the case saved.
"$prefix/bin/VelmoraReport" --snapshot "$work/start"
for shot in "$work/start-window.png" "$work/start-viewer.png"; do
  [ -s "$shot" ] || fail "the installed VelmoraReport wrote no $shot"
done
took "installed VelmoraReport started on the demo study"

# The road of one report, its print through the print module the install put into lib/.
cp build/bin/velmora-demo-road "$prefix/bin/"
./scripts/demo_road.sh "$prefix/bin" "$work" "$prefix/bin/velmora-demo-road"
rm "$prefix/bin/velmora-demo-road"
"$prefix/bin/velmora-report-pdf" "$prefix/bin" "$prefix/bin/db/report.mdb" - "$work/report.pdf"
shows_patient "$work/report.pdf"
took "road and print from the installed program folder"
rm -rf "$work"
