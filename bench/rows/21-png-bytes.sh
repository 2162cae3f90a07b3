# shellcheck shell=bash disable=SC2034,SC2154  # sourced by compare.sh, with its variables
# 2. PNG bytes and time: pixvu's snapshots of the pictures' screens (the same
# pixels) against ffmpeg, netpbm, Pillow and ImageMagick at their defaults,
# each as it is run on a folder, and against zopflipng's recompression of
# pixvu's own, the smallest there is. On the bench set's 50 8-bit pictures,
# whose palettes are ramps, and on the natural set's 50, whose palettes are
# in no order of colour.
# png_peers SET IN_DIR: each peer's PNGs of IN_DIR in $work/SET-PEER, timed
# (one run); sets peer_names, peer_bytes and peer_times.
png_peers() {
    local set=$1 in=$2 peer start
    peer_names=(ffmpeg netpbm Pillow ImageMagick); peer_bytes=(); peer_times=()
    for peer in "${peer_names[@]}"; do
        rm -rf "$work/$set-$peer"; mkdir -p "$work/$set-$peer"
        start=$(date +%s.%N)
        case $peer in
        ffmpeg)
            # One image2 sequence: the pictures are all of one size.
            local n=0 f
            mkdir -p "$work/$set-seq"
            for f in "$in"/*.BMP; do n=$((n + 1)); ln -sf "$(realpath "$f")" "$work/$set-seq/$(printf %03d $n).BMP"; done
            start=$(date +%s.%N)
            ffmpeg -loglevel error -y -i "$work/$set-seq/%03d.BMP" "$work/$set-$peer/%03d.png" ;;
        netpbm)
            for f in "$in"/*.BMP; do bmptopnm "$f" 2>/dev/null | pnmtopng >"$work/$set-$peer/$(basename "$f" .BMP).png" 2>/dev/null; done ;;
        Pillow) /usr/bin/python3 "$here/peers/pil_to_png.py" "$in" "$work/$set-$peer" ;;  # Debian's, which python3-pil is for
        ImageMagick) mogrify -path "$work/$set-$peer" -format png "$in"/*.BMP ;;
        esac
        peer_times+=("$(calc "$(date +%s.%N) - $start")")
        peer_bytes+=("$(bytes "$work/$set-$peer"/*.png)")
    done
}
# png_rows SET IN_DIR LABEL: the bytes row (and the time row for the natural set).
png_rows() {
    local set=$1 in=$2 label=$3 i smallest=0 peer="" list="" start tp bp
    rm -rf "$work/$set-pixvu"
    start=$(date +%s.%N)
    "$pixvu" --display=none --snapshot="$work/$set-pixvu" "$in"/*.BMP </dev/null >/dev/null
    tp=$(calc "$(date +%s.%N) - $start")
    bp=$(bytes "$work/$set-pixvu"/0*.png)
    png_peers "$set" "$in"
    for i in "${!peer_names[@]}"; do
        list+="${list:+, }${peer_names[$i]} $(printf %.2f "$(calc "${peer_bytes[$i]} / 1e6")")"
        if ((smallest == 0 || peer_bytes[i] < smallest)); then smallest=${peer_bytes[$i]}; peer=${peer_names[$i]}; fi
    done
    row "2 PNG bytes, $label, vs the smallest of ffmpeg, netpbm, Pillow, ImageMagick" "$(mb "$bp")" \
        "$(mb "$smallest") ($peer; $list)" "$(ratio "$bp" "$smallest")" "≤ 1.0" "$(met "$bp <= $smallest")"
    # zopflipng on pixvu's own PNGs, six at a time.
    rm -rf "$work/$set-zopfli"; mkdir -p "$work/$set-zopfli"
    find "$work/$set-pixvu" -name '0*.png' -print0 |
        xargs -0 -P 6 -I{} sh -c 'zopflipng -y -q "$1" "$2/$(basename "$1")" >/dev/null 2>&1' _ {} "$work/$set-zopfli"
    local bz
    bz=$(bytes "$work/$set-zopfli"/*.png)
    row "2 PNG bytes, $label, vs zopflipng of the same PNGs" "$(mb "$bp")" "$(mb "$bz")" "$(ratio "$bp" "$bz")" \
        "≤ 1.10" "$(met "$bp / $bz <= 1.10")"
    if [[ $set == natural ]]; then
        local fastest=0 name="" times=""
        for i in "${!peer_names[@]}"; do
            times+="${times:+, }${peer_names[$i]} $(printf '%.0f' "$(calc "${peer_times[$i]} * 1000")")"
            if [[ $fastest == 0 ]] || awk "BEGIN { exit !(${peer_times[$i]} < $fastest) }"; then
                fastest=${peer_times[$i]}; name=${peer_names[$i]}
            fi
        done
        row "2 time, $label → PNG, vs the quickest of the four (one run each)" "$(ms "$tp")" \
            "$(ms "$fastest") ($name; $times ms)" "$(ratio "$tp" "$fastest")" "-" "-"
    fi
}
say "2: PNG bytes of the bench set's and the natural set's 8-bit pictures"
png_rows bench "$work/batch8" "bench set (50 8-bit 640×400)"
png_rows natural "$work/natural" "natural set (50 8-bit 640×400)"
