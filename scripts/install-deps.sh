#!/usr/bin/env bash
# install-deps.sh -- installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(
  cmake g++ pkg-config make ninja-build
  libsdl2-dev libpng-dev libjpeg-dev zlib1g-dev libogg-dev libvorbis-dev libtheora-dev libmpg123-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  xvfb xauth libgl1-mesa-dri libegl-dev libgl-dev
  libpixman-1-dev libbenchmark-dev libgtest-dev
  libsndfile1 libmp3lame0   # independent encoders/decoders the sound tests compare with
  libfluidsynth-dev timgm6mb-soundfont   # MIDI music: the synthesiser and a General MIDI sound font
  clang-14 libfuzzer-14-dev  # the fuzz targets (libFuzzer with ASan+UBSan); the ordinary build stays g++
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
