# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 7. The window's first picture: from exec until the picture is on the X
# screen, against a bare SDL2 window of the same size and settings
# (bench/peers/sdl_window.c: software framebuffer, no Compose table,
# resizable), one run each in turn. pixvu opens FILE at its default zoom of
# 2 on a 1280×1024 desktop: 1280×800. first_picture grabs the root window
# through MIT-SHM until most of the one-colour picture shows; its grab
# period is the precision of each figure.
say "7: the window's first picture against a bare SDL2 window ($reps runs each)"
first=$tools/first_picture
colour=3080C0
if need_display && [[ -x $first && -x $tools/sdl_window ]]; then
    "$tools/make_bench_files" solid "$work/SOLID.BMP" "$colour"
    enough=$((640 * 400 * 9 / 10))  # most of the picture
    shown() { "$first" "$colour" "$enough" -- "$@" 2>/dev/null || true; }
    t_pixvu=(); t_sdl=(); periods=(); failed=""
    for ((i = 0; i < reps; i++)); do
        for who in pixvu sdl; do
            case $who in
            pixvu) line=$(shown "$pixvu" --display=window "$work/SOLID.BMP") ;;
            sdl) line=$(shown "$tools/sdl_window" 1280 800 wait) ;;
            esac
            if [[ $(field status <<<"$line") != ok ]]; then
                failed+=" $who:$(field status <<<"$line")"
                continue
            fi
            declare -n times="t_$who"
            times+=("$(field picture_s <<<"$line")")
            unset -n times
            periods+=("$(field period_s <<<"$line")")
        done
    done
    if [[ -z $failed ]]; then
        precision=$(printf 'grabs %.1f ms apart' "$(calc "$(median "${periods[@]}") * 1000")")
        tp=$(median "${t_pixvu[@]}"); ts=$(median "${t_sdl[@]}")
        row "7 window, exec → picture on screen (Xvfb), vs a bare SDL2 window 1280×800" "$(ms "$tp") ($precision)" \
            "$(ms "$ts")" "$(printf %.2f "$(calc "$tp / $ts")")" "≤ 1.05" "$(met "$tp / $ts <= 1.05")"
    else
        row "7 window, exec → picture on screen (Xvfb), vs a bare SDL2 window" "n/a (runs failed:$failed)" "-" "-" \
            "≤ 1.05" "n/a"
    fi
else
    row "7 window, exec → picture on screen, vs a bare SDL2 window" "n/a (no X display, SDL2 or X11 headers)" "-" "-" \
        "≤ 1.05" "n/a"
fi
