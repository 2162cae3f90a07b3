#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz/, seeds its corpus and
# fuzzes for a bounded time. Exits non-zero on any finding: a crash, a
# sanitizer report, a leak, a timeout or a broken invariant; the input that
# did it is left in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [SECONDS]   (default 180)
# PIXVU_FUZZ_BUILD: another build directory; PIXVU_JOBS: build jobs and
# parallel fuzzing processes (libFuzzer's -fork; all processors);
# PIXVU_CORPUS_DIR: the public BMP corpus the seeds come from (fuzz/seed.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
build=${PIXVU_FUZZ_BUILD:-build-fuzz}
jobs=${PIXVU_JOBS:-$(nproc)}

# The fuzz target and the sample pictures, which join the seeds.
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXVU_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs"

corpus=$build/corpus
findings=$build/findings
mkdir -p "$corpus" "$findings"
fuzz/seed.sh "$corpus" "$build/samples"

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$findings/")
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

before=$(find "$findings" -type f | wc -l)
status=0
"$build/bmp_fuzz" "${options[@]}" "$corpus" || status=$?
after=$(find "$findings" -type f | wc -l)

if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
  echo "fuzz: finding (exit status $status); inputs in $findings:" >&2
  find "$findings" -type f -newer "$corpus" >&2 || true
  exit 1
fi
echo "fuzz: no finding in $seconds s" >&2
