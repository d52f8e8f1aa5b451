#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing needs, when missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config git
      juce-modules-source libflac-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev
      libxrandr-dev libxcursor-dev libasound2-dev libgl-dev libpng-dev libjpeg-dev
      libgtest-dev googletest clang libclang-rt-14-dev
      clang-format flac sox xvfb xauth xdotool imagemagick x11-utils python3 ccache clang-format python3-fonttools python3-pil fonts-dejavu-core
      xdg-utils strace python3-fusepy)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
