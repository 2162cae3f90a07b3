# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 3. One picture in the terminal against chafa.
say "3: one picture in the terminal against chafa"
if "$pixvu" --help 2>/dev/null | grep -q 'terminal-mode'; then
    export TERM=xterm-256color
    # Each mode as a user asks for it, on a terminal of 160×50 cells that
    # answers pixvu's queries at once, as the terminal of that mode would
    # (chafa, told the mode, asks nothing): the same picture, the same size.
    for mode in symbols kitty; do
        answer=vt220
        [[ $mode == kitty ]] && answer=kitty
        pixvu_terminal=(--pty 160x50 --answer "$answer" -- "$pixvu" --display=terminal --terminal-mode="$mode" /K /S "$work/pictures/8BIT.BMP")
        chafa_terminal=(--pty 160x50 -- chafa -f "$mode" "$work/pictures/8BIT.BMP")
        { read -r terminal; read -r chafa_run; } < <(alternate 9 pixvu_terminal chafa_terminal)
        if [[ $(field status <<<"$terminal") == 0 ]]; then
            tt=$(field wall_s <<<"$terminal"); tc=$(field wall_s <<<"$chafa_run")
            r=$(calc "$tt / $tc")
            row "3 terminal, $mode, 160×50, 8-bit 640×400, vs chafa -f $mode" \
                "$(printf '%.1f ms (%.0f KB)' "$(calc "$tt * 1000")" "$(calc "$(field output_bytes <<<"$terminal") / 1000")")" \
                "$(printf '%.1f ms (%.0f KB)' "$(calc "$tc * 1000")" "$(calc "$(field output_bytes <<<"$chafa_run") / 1000")")" \
                "$(printf %.2f "$r")" "≤ 1" "$(met "$r <= 1")"
        else
            row "3 terminal, $mode, vs chafa" "n/a (the terminal frontend did not run)" "-" "-" "≤ 1" "n/a"
        fi
    done
else
    row "3 terminal vs chafa" "n/a (no terminal frontend in this build)" "-" "-" "≤ 1" "n/a"
fi
