#!/usr/bin/env bash
# Configures a build folder with Ninja, through ccache where it is installed. Every script
# configures this way, so a folder one of them made is not rebuilt whole by the next for a
# changed compiler launcher.
#   scripts/configure.sh BUILD-FOLDER [CMAKE-OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja "${launcher[@]}" "$@"
