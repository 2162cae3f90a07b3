#!/usr/bin/env bash
# Cross-builds pixvu and its tests for 64-bit ARM Linux into build-arm64/
# (cmake/aarch64-linux-gnu.cmake) and runs the tests under qemu-user.
# Installs what is missing: Debian's cross compiler, qemu-user and the arm64
# packages of the libraries whose headers the build uses (libpng, SDL2,
# libchafa; the tests also link libpng and GoogleTest).
# Usage: scripts/test-arm64.sh [CTEST ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXVU_ARM64_BUILD:-build-arm64}
start=$SECONDS

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
packages=(g++-aarch64-linux-gnu qemu-user
          libpng-dev:arm64 libdeflate-dev:arm64 libsdl2-dev:arm64 libchafa-dev:arm64 libgtest-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "test-arm64: installing ${missing[*]}" >&2
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo[@]}" dpkg --add-architecture arm64
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  # The arm64 packages' maintainer scripts cannot run their arm64 helpers
  # here (no binfmt_misc); what they would refresh is not used.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
# Built to run the tests: -O2 as the usual build, without its debug
# information, which costs a fifth of the compile time.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$jobs"
readelf -h "$build/pixvu" | grep -q 'AArch64' || { echo "test-arm64: $build/pixvu is no arm64 program" >&2; exit 1; }
# What cannot hold under qemu-user, said and left out: the address-space
# limit that test sets would bound the emulator, not the program it runs; and
# two terminal tests read the terminal at moments that the emulated program,
# many times slower, has not reached yet (drawn by hand in tmux, the same
# runs show the picture and the panel as text).
skipped=('CommandLineTest\.CopyThatCannotBeHadEndsWithTheMemoryMessage'
         'TerminalFrontendTest\.TheInformationPanelIsTextOverThePicture'
         'TerminalFrontend\.OnItsOwnTerminalTheTranscriptStopsAtThePicture')
for t in "${skipped[@]}"; do echo "test-arm64: skipped under qemu-user: ${t//\\/}" >&2; done
exclude=$(IFS='|'; echo "${skipped[*]}")
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E "^($exclude)\$" "$@"
echo "test-arm64: done in $((SECONDS - start)) s" >&2
