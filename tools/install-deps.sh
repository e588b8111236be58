#!/usr/bin/env bash
# Installs the Debian packages Zorvane builds, runs and tests with.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  # build
  g++ make cmake pkg-config ccache clang libclang-rt-14-dev lld
  # window, input, OpenGL through EGL/GLX on Mesa
  libsdl2-dev libx11-dev libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  # images, fonts
  libstb-dev libsquish-dev libfreetype-dev fonts-dejavu-core
  # sound, music and video
  libopenal-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # physics, scripts, XML
  libode-dev liblua5.1-0-dev libtinyxml-dev
  # the launcher's dialog
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests and tools
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  xvfb xauth xdotool x11-utils openbox imagemagick ffmpeg sox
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

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
