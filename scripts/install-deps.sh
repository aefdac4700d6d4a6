#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the test peers need.
# Idempotent: packages already present are skipped.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # libraries
  qt6-base-dev libqt6sql6-sqlite qt6-serialport-dev libjpeg62-turbo-dev libgdcm-dev
  libsqlite3-dev libfontconfig-dev libdcmtk-dev libpugixml-dev libzip-dev zipcmp zipmerge ziptool
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  libreoffice-writer-nogui cups-client fonts-noto-cjk sqlite3 qt6-translations-l10n
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei xvfb xauth time
  openbox xdotool x11-utils
  # test peers
  dcmtk libgdcm-tools python3-pydicom libjpeg-turbo-progs poppler-utils imagemagick
  python3-numpy python3-scipy orthanc unrtf docx2txt libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
