#!/usr/bin/env bash
# Installs the Debian packages the build, the client and the tests need,
# when any of them is missing. Runs apt-get as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
  libssl-dev libcurl4-openssl-dev curl openssl
  qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-charts-dev libgl-dev
  libchm-dev fp-utils python3 fonts-wqy-zenhei
  dbus desktop-file-utils gsettings-desktop-schemas libglib2.0-dev
  libpci-dev pci.ids pciutils pppoe
  # The pppd backend: the real pppd and its PPPoE and password plugins.
  ppp
  adwaita-icon-theme
  # Record durations across a clock change.
  tzdata
  libxcb1-dev
  # The desktop tests: a display, a window manager, a panel with a tray.
  xvfb openbox tint2 xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
