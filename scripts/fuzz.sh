#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, seeds their corpora
# and fuzzes for a bounded time: the bitmap reader most of it, the disk-image
# readers a sixth, the archive reader a sixth. Exits non-zero on any finding: a crash, a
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
disk_corpus=$build/disk-corpus
archive_corpus=$build/archive-corpus
findings=$build/findings
mkdir -p "$corpus" "$disk_corpus" "$archive_corpus" "$findings"
fuzz/seed.sh "$corpus" "$build/samples"
"$build/disk_seeds" "$disk_corpus"
"$build/archive_seeds" "$archive_corpus"
cp tests/fuzz_regressions/archives/* "$archive_corpus"/

disk_seconds=$((seconds / 6))
options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/")
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")

before=$(find "$findings" -type f | wc -l)
status=0
"$build/bmp_fuzz" -max_total_time=$((seconds - 2 * disk_seconds)) "${options[@]}" "$corpus" || status=$?
[ "$status" -eq 0 ] && { "$build/disk_fuzz" -max_total_time="$disk_seconds" "${options[@]}" "$disk_corpus" || status=$?; }
# libarchive asks for what a header says, up to 4 GiB at once, and touches
# only what the file holds (pixvu gives such an ISO one line and 6.5 MB);
# the resident limit still holds it to what it uses.
[ "$status" -eq 0 ] && { "$build/archive_fuzz" -max_total_time="$disk_seconds" "${options[@]}" -malloc_limit_mb=4097 \
  "$archive_corpus" || status=$?; }
after=$(find "$findings" -type f | wc -l)

if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
  echo "fuzz: finding (exit status $status); inputs in $findings:" >&2
  find "$findings" -type f -newer "$corpus" >&2 || true
  exit 1
fi
echo "fuzz: no finding in $seconds s" >&2
