#!/usr/bin/env bash
# Fills a corpus directory for bmp_fuzz: every BMP of the public corpus, the
# fuzz regressions under tests/fuzz_regressions, the BMP fixtures of tests/
# and the sample pictures in each SAMPLES_DIR (make_samples draws them),
# each with a few control bytes in front (the fuzz input's first byte picks
# the switches, see bmp_fuzz.cpp).
# Usage: fuzz/seed.sh CORPUS_DIR [SAMPLES_DIR...]
# PIXVU_CORPUS_DIR: the public corpus (as for the tests; by default the one
# beside the checkout). Without it the seeds are the rest alone.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 CORPUS_DIR [SAMPLES_DIR...]" >&2; exit 2; }
# The folders as given, before the move to the checkout.
out=$(realpath -m -- "$1")
shift
samples=()
for dir in "$@"; do samples+=("$(realpath -m -- "$dir")"); done
[ -n "${PIXVU_CORPUS_DIR:-}" ] && PIXVU_CORPUS_DIR=$(realpath -m -- "$PIXVU_CORPUS_DIR")
cd "$(dirname "$0")/.."
suite=${PIXVU_CORPUS_DIR:-../shared/testdata/bmpsuite}
mkdir -p "$out"

# top-left at 400 lines; /C /I; /T /V; /T /I with one chunk and a stream buffer
controls=(00 11 06 92)

sources=()
if [ -d "$suite" ]; then
  while IFS= read -r -d '' f; do sources+=("$f"); done < <(find "$suite" -type f -iname '*.bmp' -print0 | sort -z)
else
  echo "seed: no public corpus at $suite; seeding from the fixtures alone" >&2
fi
for dir in tests/fuzz_regressions ${samples[@]+"${samples[@]}"}; do
  if [ ! -d "$dir" ]; then
    echo "seed: no folder $dir" >&2
    exit 1
  fi
  while IFS= read -r -d '' f; do sources+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
done
while IFS= read -r -d '' f; do sources+=("$f"); done < <(find tests -maxdepth 1 -type f -iname '*.bmp' -print0 | sort -z)

count=0
for f in "${sources[@]}"; do
  name=$(printf '%s' "${f#"$PWD"/}" | tr '/ ' '__')
  for c in "${controls[@]}"; do
    { printf "\\x$c"; cat "$f"; } > "$out/seed-$c-$name"
    count=$((count + 1))
  done
done
echo "seed: $count inputs from ${#sources[@]} files in $out" >&2
