#!/usr/bin/env bash
# Makes the demo program folder: pydicom's samples as the host's studies, the hand-over file,
# fresh databases, and the report templates and placeholder pictures of the built program.
# VELMORA_REGISTRY_ROOT should point at the demo's own registry.
#   scripts/prepare_demo_app.sh PROGRAM-FOLDER BUILD-BIN-FOLDER
set -euo pipefail
app=$1
bin=$2

mkdir -p "$app"
/usr/bin/python3 "$(dirname "$0")/make_demo_folder.py" "$app"
"$bin/VelmoraReport" --app-path "$app" --init-db
mkdir -p "$app/rpt" "$app/img"
cp -n "$bin"/rpt/* "$app/rpt/"
cp -n "$bin"/img/* "$app/img/"
