#!/usr/bin/env bash
# Shows the sample pictures of a build in the best frontend there is: a
# window when a display server is reachable, else this terminal, else PNG
# snapshots in a folder it names.
# Usage: scripts/show-samples.sh BUILD_DIR [PIXVU ARGUMENTS...]
# The arguments go to pixvu before the file names (--scale=1, /I, /T ...).
set -uo pipefail
build=${1:?usage: show-samples.sh BUILD_DIR [ARGS...]}
shift
samples=("$build"/samples/*.BMP)
# A build for another processor leaves beside pixvu the script that runs it
# in the emulator (tests/CMakeLists.txt).
program=$build/pixvu
[ -x "$build/pixvu-emulated" ] && program=$build/pixvu-emulated
code=0
show() {
  code=0
  "$program" "$@" || code=$?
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
# pixvu itself clears a series an earlier run left there, and only that.
show --display=none --snapshot=snapshots "$@" "${samples[@]}" </dev/null >/dev/null
[ "$code" = 0 ] && echo "No display and no terminal here: the screens are in $(pwd)/snapshots" \
  "(0001.png, 0002.png, ... at each picture's key wait, exit.png at the end)."
exit "$code"
