#!/usr/bin/env bash
# The demo's last step: the newest case of the demo program folder printed through the report
# template of its paper to a PDF in the demo folder (the road of one report, headless).
#   scripts/demo_print.sh PROGRAM-FOLDER DEMO-FOLDER [PAPER [HOSPITAL-NAME]]
set -euo pipefail
cd "$(dirname "$0")/.."
app=$1
demo=$2
paper=${3:-A4}
host=${4:-样例医院}

cmake --build build --target velmora_print_files velmora-report-pdf
# The program folder's report and Word templates and the placeholder pictures.
mkdir -p "$app/rpt" "$app/img"
cp -n build/bin/rpt/* "$app/rpt/"
cp -n build/bin/img/* "$app/img/"
QT_QPA_PLATFORM=offscreen ./build/bin/velmora-report-pdf "$app" "$app/db/report.mdb" - "$demo/report.pdf" "$paper" "$host"
