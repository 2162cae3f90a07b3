#!/usr/bin/env bash
# pixvu side by side with what people would run instead, on files made here,
# in one run: every target of bench/README.md as target / measured / peer /
# ratio / limit / met, one row file after another (bench/rows/, in the order
# of their names).
#
#   bench/compare.sh [ROW...]   (from anywhere; builds into build-bench/)
#
# ROW names row files to run alone, without their folder and .sh (20-batch).
# Environment: PIXVU_JOBS (build jobs, default 4), REPS (benchmark repetitions,
# default 15), KEEP=1 keeps the folder of test files and prints its name.
# Peers come from Debian packages (imagemagick, chafa, libstb-dev,
# hyperfine, ffmpeg, netpbm, python3-pil, zopfli; lha, bsdtar, mkfs.fat and
# mtools for the drives' files), installed with apt-get when missing; the
# plain-C peers are built from bench/peers/. A window run needs a display or
# Xvfb; without either its row says so.
#
# A row file is sourced here: it measures, and calls `row` once a line of the
# table (bench/lib.sh has the helpers). Adding a row is adding a file.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-bench
jobs=${PIXVU_JOBS:-4}
reps=${REPS:-15}
# shellcheck source=bench/lib.sh
source "$here/lib.sh"

# --- peers --------------------------------------------------------------------
# shellcheck source=scripts/lib/packages.sh
source "$root/scripts/lib/packages.sh"
install_missing_packages --with-recommends imagemagick chafa libstb-dev hyperfine libbenchmark-dev libpng-dev \
    libdeflate-dev libsdl2-dev libchafa-dev libarchive-dev ffmpeg netpbm python3-pil libx11-dev libxext-dev zopfli xvfb \
    jlha-utils libarchive-tools dosfstools mtools

# --- pixvu, its benchmarks, helpers and peers, as released ---------------------
say "building pixvu (Release) in $build"
log=$(mktemp -t pixvu-compare-build.XXXXXX)
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXVU_BENCH=ON -DPIXVU_TESTS=OFF &&
       cmake --build "$build" -j"$jobs"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
rm -f "$log"
pixvu=$build/pixvu
tools=$build/bench
measure=$tools/measure_run

work=$(mktemp -d -t pixvu-compare.XXXXXX)
cleanup() {
    stop_display
    if [[ ${KEEP:-0} == 1 ]]; then say "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

say "making the test files in $work"
mkdir -p "$work/pictures" "$work/batch" "$work/natural" "$work/batch8"
"$tools/make_bench_files" pictures "$work/pictures"
"$tools/make_bench_files" batch "$work/batch" 100
"$tools/make_bench_files" natural "$work/natural" 50
for f in "$work"/batch/B*[13579].BMP; do ln -s "$f" "$work/batch8/"; done  # the 50 8-bit pictures

# --- the rows, in order ------------------------------------------------------------
if (($# > 0)); then
    files=()
    for name in "$@"; do files+=("$here/rows/$name.sh"); done
else
    files=("$here"/rows/*.sh)
fi
for file in "${files[@]}"; do
    [[ -f $file ]] || { say "no row file $file"; exit 2; }
    # shellcheck source=/dev/null
    source "$file"
done

{
    printf 'target\tmeasured\tpeer\tratio\tlimit\tmet?\n'
    printf '%s\n' "${rows[@]}"
} | column -t -s$'\t'
