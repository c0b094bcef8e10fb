#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing brelt need.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config \
  libboost-all-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev \
  libgtest-dev libgmock-dev googletest \
  p7zip-full curl ca-certificates \
  xvfb xauth xdotool xclip x11-apps imagemagick dbus-x11 dbus-daemon fonts-dejavu-core
# Locales that tests run the programs under, as a user's environment sets them:
# a Latin-1 one (7-Zip converts names to it) and Turkish ones (their "I" and
# "i" are no case pair; the 8-bit one gives the C library's texts in Latin-5).
$SUDO apt-get install -y --no-install-recommends locales
$SUDO localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1
$SUDO localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
$SUDO localedef -i tr_TR -f ISO-8859-9 tr_TR.ISO-8859-9
