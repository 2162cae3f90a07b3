#!/usr/bin/env bash
# The viewer in the browser: installs Debian's emscripten when it is missing,
# builds the page into build-web/site (or PIXVU_WEB_BUILD_DIR) and serves it
# on http://127.0.0.1:8098/ (PIXVU_WEB_PORT) until Ctrl+C. JOBS: build jobs.
# Usage: scripts/web.sh [--build-only]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXVU_WEB_BUILD_DIR:-build-web}
port=${PIXVU_WEB_PORT:-8098}
build_only=0
case "${1:-}" in
  --build-only) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac

# emscripten, its acorn, and the font the page's font ROM is made from.
packages=(emscripten node-acorn unifont cmake python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Debian keeps its node modules (acorn, for emcc's JavaScript passes) where a
# node that is not Debian's own does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
  { emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release; exit 1; }
cmake --build "$build" -j"${JOBS:-$(nproc)}" >/dev/null
echo "The page is in $build/site" >&2
[ "$build_only" = 1 ] && exit 0

echo "Serving it on http://127.0.0.1:$port/ (Ctrl+C ends)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/site"
