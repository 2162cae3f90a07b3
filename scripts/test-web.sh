#!/usr/bin/env bash
# The page's tests: builds the native pixvu and its samples (build/, or
# PIXVU_BUILD_DIR) and the page (build-web/, or PIXVU_WEB_BUILD_DIR), then
# drives the page in Debian's headless Chromium through playwright-core
# (web/tests), comparing every screen with the native --snapshot of the same
# run. The tests serve the page themselves, on a free port. PIXVU_JOBS: build
# jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
build=${PIXVU_BUILD_DIR:-build}
web_build=${PIXVU_WEB_BUILD_DIR:-build-web}

scripts/setup-debian.sh
# Debian's npm only where there is no npm at all.
packages=(chromium)
command -v npm >/dev/null || packages+=(npm)
install_missing_packages "${packages[@]}"
jobs=${PIXVU_JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target pixvu samples >/dev/null
PIXVU_JOBS=$jobs PIXVU_WEB_BUILD_DIR=$web_build scripts/web.sh --build-only

# playwright-core only: the browser is the system's, nothing is downloaded.
(cd web/tests && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)

export PIXVU_SITE=$PWD/$web_build/site
export PIXVU_NATIVE=$PWD/$build/pixvu
export PIXVU_SAMPLES=$PWD/$build/samples
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}
cd web/tests
exec node --test --test-concurrency=1 "$@"
