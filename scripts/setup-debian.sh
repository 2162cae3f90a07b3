#!/usr/bin/env bash
# Installs the Debian packages pixvu needs to build, test and show pictures.
# Only what is missing is installed; apt-get runs as root, or through sudo.
set -euo pipefail
# shellcheck source=scripts/lib/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

# The -dev packages give the build its headers and bring the libraries that
# pixvu opens at run time (libdeflate0, libsdl2-2.0-0, libchafa0, zlib1g for
# kitty images); libpng-dev is for the tests, which read the snapshots back.
# xterm, kitty, mlterm and foot are the real terminals the tests draw in
# (foot, and the window, on Weston); weston is the
# Wayland compositor the window tests show it on; mandoc lints the man page;
# dosfstools and mtools make the FAT disk images the disk-image tests read;
# lha, bsdtar and xorriso make the archives the drive tests mount
# (libarchive13 is opened at run time).
packages=(
  build-essential cmake pkg-config python3
  libpng-dev libdeflate-dev libsdl2-dev libchafa-dev unifont
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb x11-apps x11-utils xdotool tmux evilwm weston
  xterm kitty mlterm foot imagemagick zlib1g-dev mandoc
  dosfstools mtools
  libarchive-dev jlha-utils libarchive-tools xorriso
)

install_missing_packages "${packages[@]}"
