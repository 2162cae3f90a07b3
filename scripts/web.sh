#!/usr/bin/env bash
# The viewer in the browser: installs Debian's emscripten when it is missing,
# builds the page into build-web/site (or PIXVU_WEB_BUILD_DIR) and serves it
# on http://127.0.0.1:8098/ (PIXVU_WEB_PORT) until Ctrl+C. PIXVU_JOBS: build
# jobs (all processors). With --build-only it only builds: the whole page, or
# the targets named (scripts/check-emscripten.sh builds the core's alone).
# Usage: scripts/web.sh [--build-only [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/packages.sh
source scripts/lib/packages.sh
build=${PIXVU_WEB_BUILD_DIR:-build-web}
port=${PIXVU_WEB_PORT:-8098}
build_only=0
targets=()
case "${1:-}" in
  --build-only) build_only=1; shift; for t in "$@"; do targets+=(--target "$t"); done ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build-only [TARGET...]]" >&2; exit 2 ;;
esac

# emscripten, its acorn, and the font the page's font ROM is made from.
packages=(emscripten node-acorn unifont cmake python3)
install_missing_packages "${packages[@]}"

# Debian keeps its node modules (acorn, for emcc's JavaScript passes) where a
# node that is not Debian's own does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
  { emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release; exit 1; }
cmake --build "$build" -j"${PIXVU_JOBS:-$(nproc)}" "${targets[@]}" >/dev/null ||
  { cmake --build "$build" -j1 "${targets[@]}"; exit 1; }
[ ${#targets[@]} -gt 0 ] && exit 0
echo "The page is in $build/site" >&2
[ "$build_only" = 1 ] && exit 0

echo "Serving it on http://127.0.0.1:$port/ (Ctrl+C ends)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/site"
