# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 5. Memory: peak resident size of the batch, and of a window run beside a
# bare SDL2 window of its size (bench/peers/sdl_window.c).
say "5: peak resident size"
rss_batch=$("$measure" --runs 3 -- sh -c "$(batch_run "$work/shots-rss")" | field maxrss_kib)
row "5 peak resident size, 100-file batch" "$(printf '%.1f MiB' "$(calc "$rss_batch / 1024")")" "-" "-" "≤ 24 MiB" \
    "$(met "$rss_batch <= 24576")"
if need_display && [[ -x $tools/sdl_window ]]; then
    rss_sdl=$("$measure" --runs 3 -- "$tools/sdl_window" 640 400 once | field maxrss_kib)
    window=$("$measure" --runs 3 -- "$pixvu" --display=window --scale=1 /K "$work/pictures/8BIT.BMP")
    rss_window=$(field maxrss_kib <<<"$window")
    if [[ $(field status <<<"$window") == 0 ]]; then
        extra=$(calc "($rss_window - $rss_sdl) / 1024")
        row "5 peak resident size, window run, over SDL's own" "$(printf '%.1f MiB' "$(calc "$rss_window / 1024")")" \
            "$(printf '%.1f MiB' "$(calc "$rss_sdl / 1024")")" "$(printf '+%.1f MiB' "$extra")" "≤ +8 MiB" \
            "$(met "$extra <= 8")"
    else
        row "5 peak resident size, window run" "n/a (the window frontend did not run)" "-" "-" "≤ +8 MiB" "n/a"
    fi
else
    row "5 peak resident size, window run" "n/a (no display, no Xvfb, or no SDL2)" "-" "-" "≤ +8 MiB" "n/a"
fi
