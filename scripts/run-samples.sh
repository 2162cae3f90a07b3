#!/usr/bin/env bash
# Shows the sample pictures. Sets up a Debian machine, builds pixvu and the
# samples (into build/, or PIXVU_BUILD_DIR), then runs them in the best
# frontend there is: a window when a display server is reachable, else this
# terminal, else PNG snapshots in a folder it names. Arguments go to pixvu
# before the file names, for example --scale=1, /I or /T.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXVU_BUILD_DIR:-build}
scripts/setup-debian.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pixvu samples >/dev/null

samples=("$build"/samples/*.BMP)
code=0
show() {
  code=0
  "$build/pixvu" "$@" || code=$?
}
# Exit code 2 here is a display that cannot start, before anything ran: the next one is tried.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  show --display=window "$@" "${samples[@]}"
  [ "$code" = 2 ] || exit "$code"
fi
if [ -t 0 ] && [ -t 1 ]; then
  show --display=terminal "$@" "${samples[@]}"
  [ "$code" = 2 ] || exit "$code"
fi
rm -rf snapshots
show --display=none --snapshot=snapshots "$@" "${samples[@]}" </dev/null >/dev/null
echo "No display and no terminal here: the screens are in $(pwd)/snapshots" \
  "(0001.png, 0002.png, ... at each picture's key wait, exit.png at the end)."
exit "$code"
