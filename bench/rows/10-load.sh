# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 1. File to video memory, in-process (medians of REPS repetitions). The
# repetitions of pixvu and its peers run shuffled together, so that a load
# that comes and goes on the machine falls on both sides of a ratio.
say "1: file to video memory (Google Benchmark, $reps repetitions)"
"$tools/pixvu_bench" --benchmark_filter='BM_FileToVideoMemory|BM_ReadFileInPieces|BM_StbImage' \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv 2>/dev/null >"$work/bench.csv"
median_us() { awk -F, -v n="\"$1_median\"" '$1 == n { print $3 }' "$work/bench.csv"; }
us() { printf '%.1f µs' "$1"; }
# The floor is the file read as the program reads it: its first 4 KiB, then
# one read per 30000-byte chunk, into a buffer of its own.
picture() { if [[ $1 == 24 ]]; then echo "24-bit 640×480"; else echo "$1-bit 640×400"; fi; }
# The target is for the 8- and 24-bit pictures; a 1- or 4-bit one fills the
# same 256 KB screen (cleared, then drawn) from a file of 32 or 128 KB, so
# its reads are no floor for it, and its rows are shown without a limit.
for depth in 1 4 8 24; do
    loaded=$(median_us "BM_FileToVideoMemory/depth:$depth/layout:1")
    floor=$(median_us "BM_ReadFileInPieces/depth:$depth")
    r=$(calc "$loaded / $floor")
    if ((depth >= 8)); then
        row "1 file→video memory, $(picture "$depth"), vs the program's own reads of it" "$(us "$loaded")" \
            "$(us "$floor")" "$(printf %.2f "$r")" "≤ 2" "$(met "$r <= 2")"
    else
        row "1 file→video memory, $(picture "$depth") (a 256 KB screen), vs its reads" "$(us "$loaded")" \
            "$(us "$floor")" "$(printf %.2f "$r")" "-" "-"
    fi
done
# stb_row LABEL BENCHMARK DEPTH: the benchmark's median against 20× stb_image
# decoding the same picture.
stb_row() {
    local stb measured r
    stb=$(median_us "BM_StbImage/depth:$3")
    measured=$(median_us "$2")
    r=$(calc "$measured / $stb")
    row "$1" "$(us "$measured")" "$(us "$stb")" "$(printf %.3f "$r")" "≤ 0.05 (20×)" "$(met "$r <= 0.05")"
}
# The 24-bit picture is left out: reading its 922 KB in the program's own
# reads is already most of 20× stb_image, and the row above holds it instead.
layouts=(x normal centre tile)
for depth in 1 4 8; do
    for layout in 1 2 3; do
        stb_row "1 $depth-bit ${layouts[$layout]} vs stb_image decoding it" \
            "BM_FileToVideoMemory/depth:$depth/layout:$layout" "$depth"
    done
done
