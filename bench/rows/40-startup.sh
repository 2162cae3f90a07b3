# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 4. Start-up: pixvu with no argument against a C program printing the same
# bytes (bench/peers/banner.c, its bytes taken from pixvu at build time).
say "4: start-up (hyperfine)"
status=0
"$pixvu" >"$work/banner.out" 2>/dev/null || status=$?
"$tools/banner" >"$work/banner.check" 2>/dev/null || true
cmp -s "$work/banner.out" "$work/banner.check" || say "warning: the C program prints other bytes than pixvu"
# Eight rounds of 50 runs each, in turn, so that a load that comes and goes
# falls on both; the figures are the medians of the rounds' medians.
start_pixvu=(); start_c=()
for _ in $(seq 8); do
    hyperfine --style none -N -i --warmup 10 --runs 50 --export-json "$work/start.json" "$pixvu" "$tools/banner" \
        >/dev/null 2>&1
    mapfile -t medians < <(grep -o '"median": *[0-9.e+-]*' "$work/start.json" | sed 's/.*: *//')
    start_pixvu+=("${medians[0]}"); start_c+=("${medians[1]}")
done
ts=$(median "${start_pixvu[@]}"); tc=$(median "${start_c[@]}")
r=$(calc "$ts / $tc")
row "4 start-up: pixvu, no argument, vs C printing the same bytes" "$(printf '%.2f ms' "$(calc "$ts * 1000")")" \
    "$(printf '%.2f ms' "$(calc "$tc * 1000")")" "$(printf %.2f "$r")" "≤ 1.3" "$(met "$r <= 1.3")"
if command -v strace >/dev/null; then
    strace -f -e trace=open,openat -o "$work/start.strace" "$pixvu" >/dev/null 2>&1 || true
    fonts=$(grep -c 'unifont' "$work/start.strace" || true)
    libraries=$(grep -v ENOENT "$work/start.strace" | grep -c '\.so' || true)
    row "4 start-up reads the font" "$fonts opens ($libraries libraries)" "-" "-" "0" "$(met "$fonts == 0")"
else
    row "4 start-up reads the font" "n/a (no strace)" "-" "-" "0" "n/a"
fi
