# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 2. The 100-file batch (50 8-bit 640×400, 50 24-bit 640×480) to PNG
# snapshots at /V: against mogrify, against ffmpeg doing the same work, and
# against its I/O floor (the same files read and 101 files of its sizes
# written, in plain C).
say "2: the 100-file batch against mogrify, ffmpeg and its I/O floor"
hyperfine --style none --warmup 1 --runs 10 --prepare "rm -rf $work/shots" --export-json "$work/batch-pixvu.json" \
    "$(batch_run "$work/shots")" >/dev/null 2>&1
hyperfine --style none --runs 3 --prepare "rm -rf $work/mogrify && mkdir $work/mogrify" \
    --export-json "$work/batch-mogrify.json" "mogrify -path $work/mogrify -format png $work/batch/*.BMP" >/dev/null 2>&1
tp=$(json_median "$work/batch-pixvu.json")
tm=$(json_median "$work/batch-mogrify.json")
shots=$(find "$work/shots" -name '*.png' | wc -l)
row "2 100 files → PNG snapshots ($shots PNGs) vs mogrify" "$(ms "$tp")" "$(ms "$tm")" "$(ratio "$tp" "$tm")" \
    "≤ 0.05 (20×)" "$(met "$tp / $tm <= 0.05")"

# ffmpeg as two image2 sequences, one a size: as one over mixed sizes it
# would scale the 24-bit frames to the first's size and to its palette.
mkdir -p "$work/seq8" "$work/seq24"
n8=0; n24=0
for f in "$work"/batch/B*.BMP; do
    if [[ $f == *[13579].BMP ]]; then n8=$((n8 + 1)); ln -sf "$f" "$work/seq8/$(printf %03d $n8).BMP"
    else n24=$((n24 + 1)); ln -sf "$f" "$work/seq24/$(printf %03d $n24).BMP"; fi
done
ffmpeg_batch="ffmpeg -loglevel error -y -i $work/seq8/%03d.BMP $work/ffmpeg/8-%03d.png &&"
ffmpeg_batch+=" ffmpeg -loglevel error -y -i $work/seq24/%03d.BMP $work/ffmpeg/24-%03d.png"
pixvu_batch=(-- sh -c "$(batch_run "$work/shots")")
ffmpeg_run=(-- sh -c "rm -rf $work/ffmpeg && mkdir $work/ffmpeg && $ffmpeg_batch")
floor_run=(-- sh -c "rm -rf $work/floor && exec $tools/io_floor $work/floor $work/shots-ref $work/batch/*.BMP")
rm -rf "$work/shots-ref"; cp -r "$work/shots" "$work/shots-ref"
{ read -r a; read -r f; read -r io; } < <(alternate 11 pixvu_batch ffmpeg_run floor_run)
tp=$(field wall_s <<<"$a"); tf=$(field wall_s <<<"$f"); ti=$(field wall_s <<<"$io")
row "2 100 files → PNG snapshots vs ffmpeg (two image2 sequences, one a size)" "$(ms "$tp")" "$(ms "$tf")" \
    "$(ratio "$tp" "$tf")" "≤ 0.1 (10×)" "$(met "$tp / $tf <= 0.1")"
row "2 100 files → PNG snapshots vs their I/O floor (read 100, write 101 of the sizes)" \
    "$(ms "$tp") ($(printf '%.0f' "$(calc "$(field cpu_s <<<"$a") * 1000")") ms CPU)" "$(ms "$ti")" \
    "$(printf %.2f "$(calc "$tp / $ti")")" "≤ 3" "$(met "$tp / $ti <= 3")"
