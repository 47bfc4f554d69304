#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-multimedia-dev qt6-httpserver-dev qt6-svg-dev
    qt6-l10n-tools libqt6sql6-sqlite qt6-qpa-plugins libgl-dev
    qcoro-qt6-dev libmpg123-dev libssl-dev libpng-dev libfontconfig-dev
    espeak-ng lame
    fonts-dejavu-core fonts-noto-color-emoji
    xvfb x11-utils openbox xdotool imagemagick
    pulseaudio pulseaudio-utils dbus-daemon
    libargon2-dev libhiredis-dev libqt6sql6-psql libsoundtouch-dev
    postgresql-15 redis-server nginx wrk clang-format
    chromium nodejs
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm comes with some builds of nodejs and as a package of its own with Debian's.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# The servers among the packages (PostgreSQL, Redis, nginx) are started by the tests themselves in
# temporary folders on loopback ports; keep the package scripts from starting system services.
policy=/usr/sbin/policy-rc.d
placed=""
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && placed=1
fi
status=0
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
[ -n "$placed" ] && $sudo rm -f "$policy"
exit $status
