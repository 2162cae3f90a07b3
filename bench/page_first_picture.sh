#!/usr/bin/env bash
# The page's figures: the size of its own files (raw and gzip -9) and the
# time from page load to the first picture (its key wait) in headless
# Chromium, beside the native window's time from exec to the same key wait
# (its snapshot appearing), under Xvfb when no display is reachable, the two
# alternating round by round. Builds with scripts/web.sh and into build/
# first. RUNS rounds (11); BASELINE=DIR also times another build's site
# folder in the same rounds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
runs=${RUNS:-11}
site=build-web/site

scripts/web.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${PIXVU_JOBS:-4}" --target pixvu samples >/dev/null
(cd web/tests && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)

# --- sizes --------------------------------------------------------------------
total=0
total_gz=0
printf '%-16s %10s %10s\n' file bytes gzip-9
for file in "$site"/*; do
  bytes=$(stat -c %s "$file")
  gz=$(gzip -9c "$file" | wc -c)
  total=$((total + bytes))
  total_gz=$((total_gz + gz))
  printf '%-16s %10d %10d\n' "$(basename "$file")" "$bytes" "$gz"
done
printf '%-16s %10d %10d   (limits 2097152 and 1048576)\n' total "$total" "$total_gz"

# --- timing -------------------------------------------------------------------
work=$(mktemp -d)
server=
xvfb=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ln -s "$root/$site" "$work/site"
cp build/samples/8BIT.BMP "$work/"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work" >"$work/.server" 2>/dev/null &
server=$!
for _ in $(seq 50); do grep -q 'port' "$work/.server" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/.server" | head -1)

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and says which on descriptor 3, once
  # it takes clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/.display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/.display" ] && break; sleep 0.1; done
  [ -s "$work/.display" ] || { echo "bench/page_first_picture.sh: Xvfb did not start" >&2; exit 1; }
  DISPLAY=:$(head -n 1 "$work/.display")
  export DISPLAY
fi
urls=("http://127.0.0.1:$port/site/?file=/8BIT.BMP")
if [ -n "${BASELINE:-}" ]; then
  ln -s "$(cd "$BASELINE" && pwd)" "$work/baseline"
  urls+=("http://127.0.0.1:$port/baseline/?file=/8BIT.BMP")
fi
node bench/web_first_picture.js "$runs" build/pixvu "$work/8BIT.BMP" "${urls[@]}"
