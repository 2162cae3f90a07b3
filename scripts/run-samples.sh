#!/usr/bin/env bash
# Shows the sample pictures. Sets up a Debian machine, builds pixvu and the
# samples (into build/, or PIXVU_BUILD_DIR; PIXVU_JOBS build jobs, all
# processors by default), then runs them in the best
# frontend there is: a window when a display server is reachable, else this
# terminal, else PNG snapshots in a folder it names. Arguments go to pixvu
# before the file names, for example --scale=1, /I or /T.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXVU_BUILD_DIR:-build}
scripts/setup-debian.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${PIXVU_JOBS:-$(nproc)}" --target pixvu samples >/dev/null

exec scripts/show-samples.sh "$build" "$@"
