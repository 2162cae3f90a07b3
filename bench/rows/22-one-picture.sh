# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 2. One 640×400 8-bit picture to a PNG snapshot against a C program doing
# the same encoding with no emulator around it (bench/peers/png_peer.c),
# each through a shell, in turn.
say "2: one 640×400 picture → PNG against the same encoding in C"
one_pixvu=(-- sh -c "rm -rf $work/one && exec $pixvu --display=none --snapshot=$work/one $work/pictures/8BIT.BMP < /dev/null > /dev/null")
one_c=(-- sh -c "rm -f $work/one.png && exec $tools/png_peer $work/pictures/8BIT.BMP $work/one.png")
{ read -r a; read -r b; } < <(alternate 41 one_pixvu one_c)
t1=$(field wall_s <<<"$a"); tc=$(field wall_s <<<"$b")
row "2 one 640×400 8-bit picture → PNG vs the same encoding in C" "$(printf '%.2f ms' "$(calc "$t1 * 1000")")" \
    "$(printf '%.2f ms' "$(calc "$tc * 1000")")" "$(printf %.2f "$(calc "$t1 / $tc")")" "≤ 1.1" "$(met "$t1 / $tc <= 1.1")"
