#!/usr/bin/env bash
# Cross-builds pixvu and its tests for 64-bit ARM Linux into build-arm64/
# (cmake/aarch64-linux-gnu.cmake) and runs the tests under qemu-user.
# Installs what is missing: Debian's cross compiler, qemu-user and the arm64
# packages of the libraries whose headers the build uses (libpng, SDL2,
# libchafa; the tests also link libpng and GoogleTest).
# Usage: scripts/test-arm64.sh [CTEST ARGUMENTS...]
# PIXVU_JOBS: build and test jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
build=${PIXVU_ARM64_BUILD:-build-arm64}
start=$SECONDS

packages=(g++-aarch64-linux-gnu qemu-user
          libpng-dev:arm64 libdeflate-dev:arm64 libsdl2-dev:arm64 libchafa-dev:arm64 libgtest-dev:arm64
          libarchive-dev:arm64)
# The :arm64 packages need arm64 among dpkg's architectures (where all of
# them are installed, it is there already). Their maintainer scripts cannot
# run their arm64 helpers here (no binfmt_misc); what they would refresh is
# not used.
dpkg --print-foreign-architectures | grep -qx arm64 || as_root dpkg --add-architecture arm64
install_missing_packages "${packages[@]}"

jobs=${PIXVU_JOBS:-$(nproc)}
# Built to run the tests: -O2 as the usual build, without its debug
# information, which costs a fifth of the compile time.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$jobs"
readelf -h "$build/pixvu" | grep -q 'AArch64' || { echo "test-arm64: $build/pixvu is no arm64 program" >&2; exit 1; }
# What cannot hold under qemu-user, said and left out: the address-space
# limits those two tests set would bound the emulator, not the program it
# runs; a death test that starts the test program again is an arm64 program
# the kernel cannot start without binfmt_misc; the Wayland window's one
# second to show, and two terminal tests' moments to read the terminal, are
# not reached by the emulated program, many times slower (drawn by hand in
# tmux, the same runs show the picture and the panel as text).
skipped=('ViewerCommandLineTest\.CopyThatCannotBeHadEndsWithTheMemoryMessage'
         'HostileTest\.TooLittleMemoryIs70AndOneLine'
         'TerminationSignalsDeathTest\.ARunThatDoesNotEndIsEndedWithTheSignalsCode'
         'WindowFrontendTest\.OnWaylandTheWindowShowsThePicturesAndTakesKeys'
         'TerminalFrontendTest\.TheInformationPanelIsTextOverThePicture'
         'TerminalFrontend\.OnItsOwnTerminalTheTranscriptStopsAtThePicture')
for t in "${skipped[@]}"; do echo "test-arm64: skipped under qemu-user: ${t//\\/}" >&2; done
exclude=$(IFS='|'; echo "${skipped[*]}")
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E "^($exclude)\$" "$@"
echo "test-arm64: done in $((SECONDS - start)) s" >&2
