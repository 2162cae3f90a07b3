#!/usr/bin/env bash
# Sets up a Debian machine, builds pixvu twice (optimised, and with address
# and undefined-behaviour sanitizers) and runs every test in both builds.
# PIXVU_JOBS: build and test jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
jobs=${PIXVU_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPIXVU_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
