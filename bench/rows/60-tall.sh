# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 6. A 20000 × 20000 picture: time and bytes read do not grow with the height.
say "6: 20000 x 20000 against 20000 x 2000"
"$tools/make_bench_files" tall "$work/TALL.BMP" 20000 20000   # 1.2 GB, all but its bottom a hole
"$tools/make_bench_files" tall "$work/SHORT.BMP" 20000 2000
"$tools/make_bench_files" tall "$work/TINY.BMP" 1 1
tall_run=(-- "$pixvu" --display=none /K "$work/TALL.BMP")
short_run=(-- "$pixvu" --display=none /K "$work/SHORT.BMP")
{ read -r tall; read -r short; } < <(alternate 7 tall_run short_run)
tiny=$("$measure" --runs 1 -- "$pixvu" --display=none /K "$work/TINY.BMP")
t_tall=$(field wall_s <<<"$tall"); t_short=$(field wall_s <<<"$short")
r=$(calc "$t_tall / $t_short")
row "6 20000×20000 24-bit (1.2 GB) vs 20000×2000: time" "$(printf '%.1f ms' "$(calc "$t_tall * 1000")")" \
    "$(printf '%.1f ms' "$(calc "$t_short * 1000")")" "$(printf %.2f "$r")" "≤ 1.2" "$(met "$r <= 1.2")"
read_tall=$(calc "$(field rchar <<<"$tall") - $(field rchar <<<"$tiny")")
read_short=$(calc "$(field rchar <<<"$short") - $(field rchar <<<"$tiny")")
shown=$((54 + 400 * 60000))  # headers and the 400 rows the screen shows
cycle=$((16 * 30000))        # one load cycle: the most read past them
r=$(calc "$read_tall / $shown")
row "6 20000×20000: file bytes read vs the rows shown" "$(printf '%.2f MB' "$(calc "$read_tall / 1e6")")" \
    "$(printf '%.2f MB' "$(calc "$shown / 1e6")")" "$(printf %.3f "$r")" "≤ shown + 1 cycle" \
    "$(met "$read_tall <= $shown + $cycle")"
row "6 bytes read, 20000×20000 vs 20000×2000" "$(printf '%.2f MB' "$(calc "$read_tall / 1e6")")" \
    "$(printf '%.2f MB' "$(calc "$read_short / 1e6")")" "$(printf %.3f "$(calc "$read_tall / $read_short")")" "= 1" \
    "$(met "$read_tall == $read_short")"
rm -f "$work/TALL.BMP" "$work/SHORT.BMP"
