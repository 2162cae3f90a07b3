#!/usr/bin/env bash
# Fills a corpus directory for bmp_fuzz: every BMP of the public corpus and
# every fixture file under tests/ and samples/, each with a few control bytes
# in front (the fuzz input's first byte picks the switches, see bmp_fuzz.cpp).
# Usage: fuzz/seed.sh CORPUS_DIR     (PIXVU_TESTDATA overrides the corpus root)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 CORPUS_DIR" >&2; exit 2; }
out=$1
suite=${PIXVU_TESTDATA:-../shared/testdata}/bmpsuite
mkdir -p "$out"

# top-left at 400 lines; /C /I; /T /V; /T /I with one chunk and a stream buffer
controls=(00 11 06 92)

sources=()
if [ -d "$suite" ]; then
  while IFS= read -r -d '' f; do sources+=("$f"); done < <(find "$suite" -type f -iname '*.bmp' -print0 | sort -z)
else
  echo "seed: no public corpus at $suite; seeding from the fixtures alone" >&2
fi
for dir in tests/fuzz_regressions samples; do
  [ -d "$dir" ] || continue
  while IFS= read -r -d '' f; do sources+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
done
while IFS= read -r -d '' f; do sources+=("$f"); done < <(find tests -maxdepth 1 -type f -iname '*.bmp' -print0 | sort -z)

count=0
for f in "${sources[@]}"; do
  name=$(printf '%s' "$f" | tr '/ ' '__')
  for c in "${controls[@]}"; do
    { printf "\\x$c"; cat "$f"; } > "$out/seed-$c-$name"
    count=$((count + 1))
  done
done
echo "seed: $count inputs from ${#sources[@]} files in $out" >&2
