#!/usr/bin/env bash
# pixvu side by side with what people would run instead, on files made here,
# in one run: every target of "Speed and memory" as target / measured / peer /
# ratio / limit / met.
#
#   bench/compare.sh            (from anywhere; builds into build-bench/)
#
# Environment: PIXVU_JOBS (build jobs, default 4), REPS (benchmark repetitions,
# default 15), KEEP=1 keeps the folder of test files and prints its name.
# Peers come from Debian packages (imagemagick, chafa, libstb-dev, feh,
# hyperfine, ffmpeg, netpbm, python3-pil), installed with apt-get when missing. A window run needs a
# display or Xvfb; without either its row says so.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-bench
jobs=${PIXVU_JOBS:-4}
reps=${REPS:-15}

say() { printf '%s\n' "$*" >&2; }

# --- peers --------------------------------------------------------------------
# shellcheck source=scripts/lib/packages.sh
source "$root/scripts/lib/packages.sh"
install_missing_packages --with-recommends imagemagick chafa libstb-dev hyperfine libbenchmark-dev libpng-dev \
    libdeflate-dev libsdl2-dev libchafa-dev ffmpeg netpbm python3-pil feh libx11-dev libxext-dev

# --- pixvu, its benchmarks and helpers, as released ---------------------------
say "building pixvu (Release) in $build"
log=$(mktemp -t pixvu-compare-build.XXXXXX)
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXVU_BENCH=ON -DPIXVU_TESTS=OFF &&
       cmake --build "$build" -j"$jobs" --target pixvu pixvu_bench make_bench_files measure_run; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
rm -f "$log"
pixvu=$build/pixvu
measure=$build/bench/measure_run

work=$(mktemp -d -t pixvu-compare.XXXXXX)
xvfb_pid=
cleanup() {
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [[ ${KEEP:-0} == 1 ]]; then say "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

say "making the test files in $work"
mkdir -p "$work/pictures" "$work/batch"
"$build/bench/make_bench_files" pictures "$work/pictures"
"$build/bench/make_bench_files" batch "$work/batch" 100
"$build/bench/make_bench_files" tall "$work/TALL.BMP" 20000 20000   # 1.2 GB, all but its bottom a hole
"$build/bench/make_bench_files" tall "$work/SHORT.BMP" 20000 2000
"$build/bench/make_bench_files" tall "$work/TINY.BMP" 1 1
"$build/bench/make_bench_files" tall "$work/T32.BMP" 32 32
mkdir -p "$work/batch8"
for f in "$work"/batch/B*[13579].BMP; do ln -s "$f" "$work/batch8/"; done  # the 50 8-bit pictures

# --- the table ----------------------------------------------------------------
rows=()
# row TARGET MEASURED PEER RATIO LIMIT MET
row() { rows+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s' "$@")"); }
calc() { awk "BEGIN { printf \"%.10g\", $1 }"; }
met() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
json_median() { grep -o '"median": *[0-9.e+-]*' "$1" | head -n 1 | sed 's/.*: *//'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# alternate N A B: the measure_run arguments in the arrays named A and B,
# run in turn, one run each, N times, so that a load that comes and goes on
# the machine falls on both. Prints each one's last measure_run line with
# the median of its wall times.
alternate() {
    local n=$1 i line_a line_b
    local -n args_a=$2 args_b=$3
    local walls_a=() walls_b=()
    for ((i = 0; i < n; i++)); do
        line_a=$("$measure" --runs 1 "${args_a[@]}")
        walls_a+=("$(field wall_s <<<"$line_a")")
        line_b=$("$measure" --runs 1 "${args_b[@]}")
        walls_b+=("$(field wall_s <<<"$line_b")")
    done
    sed "s/wall_s=[^ ]*/wall_s=$(median "${walls_a[@]}")/" <<<"$line_a"
    sed "s/wall_s=[^ ]*/wall_s=$(median "${walls_b[@]}")/" <<<"$line_b"
}

# 1. File to video memory, in-process (medians of REPS repetitions). The
# repetitions of pixvu and its peers run shuffled together, so that a load
# that comes and goes on the machine falls on both sides of a ratio.
say "1: file to video memory (Google Benchmark, $reps repetitions)"
"$build/bench/pixvu_bench" --benchmark_filter='BM_FileToVideoMemory|BM_ReadFileInPieces|BM_StbImage' \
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

# 2. Batch snapshots against mogrify, on the same 100 files.
say "2: 100 snapshots against mogrify -format png (hyperfine)"
batch="$work/batch/*.BMP"
hyperfine --style none --warmup 1 --runs 10 --prepare "rm -rf $work/shots" --export-json "$work/batch-pixvu.json" \
    "$pixvu --display=none --snapshot=$work/shots /V $batch < /dev/null > /dev/null" >/dev/null 2>&1
hyperfine --style none --runs 3 --prepare "rm -rf $work/mogrify && mkdir $work/mogrify" \
    --export-json "$work/batch-mogrify.json" "mogrify -path $work/mogrify -format png $batch" >/dev/null 2>&1
tp=$(json_median "$work/batch-pixvu.json")
tm=$(json_median "$work/batch-mogrify.json")
shots=$(find "$work/shots" -name '*.png' | wc -l)
r=$(calc "$tp / $tm")
row "2 100 files → PNG snapshots ($shots PNGs) vs mogrify" "$(printf '%.0f ms' "$(calc "$tp * 1000")")" \
    "$(printf '%.0f ms' "$(calc "$tm * 1000")")" "$(printf %.3f "$r")" "≤ 0.05 (20×)" "$(met "$r <= 0.05")"
# ffmpeg on the same 100 files as an image2 sequence, its threads as it sets them.
say "2: 100 snapshots against ffmpeg (hyperfine)"
hyperfine --style none --warmup 1 --runs 5 --prepare "rm -rf $work/ffmpeg && mkdir $work/ffmpeg" \
    --export-json "$work/batch-ffmpeg.json" \
    "ffmpeg -loglevel error -y -i $work/batch/B%03d.BMP $work/ffmpeg/%04d.png" >/dev/null 2>&1
tf=$(json_median "$work/batch-ffmpeg.json")
r=$(calc "$tp / $tf")
row "2 100 files → PNG snapshots vs ffmpeg (image2 sequence)" "$(printf '%.0f ms' "$(calc "$tp * 1000")")" \
    "$(printf '%.0f ms' "$(calc "$tf * 1000")")" "$(printf %.3f "$r")" "≤ 0.25 (4×)" "$(met "$r <= 0.25")"

# PNG bytes of the 50 8-bit 640×400 pictures: pixvu's snapshots of their
# screens (the same pixels) against the smallest of three converters at
# their defaults.
say "2: PNG bytes of the 50 8-bit pictures"
bytes() { cat "$@" | wc -c; }
rm -rf "$work/shots8"
"$pixvu" --display=none --snapshot="$work/shots8" "$work"/batch8/*.BMP </dev/null >/dev/null
bp=$(bytes "$work"/shots8/0*.png)
mkdir -p "$work/ffmpeg8" "$work/netpbm8" "$work/pil8"
for f in "$work"/batch8/*.BMP; do
    n=$(basename "$f" .BMP)
    ffmpeg -loglevel error -y -i "$f" "$work/ffmpeg8/$n.png"
    bmptopnm "$f" 2>/dev/null | pnmtopng >"$work/netpbm8/$n.png" 2>/dev/null
done
/usr/bin/python3 - "$work/batch8" "$work/pil8" <<'PY'  # Debian's, which python3-pil is for
import glob, os, sys
from PIL import Image
for f in glob.glob(os.path.join(sys.argv[1], "*.BMP")):
    Image.open(f).save(os.path.join(sys.argv[2], os.path.basename(f)[:-4] + ".png"))
PY
bf=$(bytes "$work"/ffmpeg8/*.png); bn=$(bytes "$work"/netpbm8/*.png); bl=$(bytes "$work"/pil8/*.png)
smallest=$bf; peer="ffmpeg"
if ((bn < smallest)); then smallest=$bn; peer="netpbm"; fi
if ((bl < smallest)); then smallest=$bl; peer="Pillow"; fi
r=$(calc "$bp / $smallest")
row "2 PNG bytes, 50 8-bit pictures, vs the smallest of ffmpeg, netpbm, Pillow" \
    "$(printf '%.2f MB' "$(calc "$bp / 1e6")")" \
    "$(printf '%.2f MB (%s; ffmpeg %.2f, netpbm %.2f, Pillow %.2f)' "$(calc "$smallest / 1e6")" "$peer" \
        "$(calc "$bf / 1e6")" "$(calc "$bn / 1e6")" "$(calc "$bl / 1e6")")" \
    "$(printf %.3f "$r")" "≤ 1.05" "$(met "$r <= 1.05")"

# One small picture: the cost of a snapshot run against the two netpbm tools,
# each through a shell, in turn (the load of the machine falls on both).
say "2: one 32×32 picture with --snapshot against bmptopnm | pnmtopng"
small_pixvu=(-- sh -c "rm -rf $work/shot32 && exec $pixvu --display=none --snapshot=$work/shot32 $work/T32.BMP < /dev/null > /dev/null")
small_netpbm=(-- sh -c "rm -f $work/T32.png && bmptopnm $work/T32.BMP 2>/dev/null | pnmtopng > $work/T32.png 2>/dev/null")
{ read -r small_a; read -r small_b; } < <(alternate 41 small_pixvu small_netpbm)
t32=$(field wall_s <<<"$small_a"); tnp=$(field wall_s <<<"$small_b")
r=$(calc "$t32 / $tnp")
row "2 one 32×32 picture with --snapshot vs bmptopnm | pnmtopng" "$(printf '%.2f ms' "$(calc "$t32 * 1000")")" \
    "$(printf '%.2f ms' "$(calc "$tnp * 1000")")" "$(printf %.2f "$r")" "≤ 1" "$(met "$r <= 1")"

# 4. Start-up: pixvu with no argument against a C program printing the same bytes.
say "4: start-up (hyperfine)"
status=0
"$pixvu" >"$work/banner.out" 2>"$work/banner.err" || status=$?
c_bytes() { od -An -v -tx1 "$1" | tr -s ' \n' ' ' | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1,/g'; }
cat >"$work/banner.c" <<EOF
#include <unistd.h>
static const unsigned char out[] = {$(c_bytes "$work/banner.out") 0};
static const unsigned char err[] = {$(c_bytes "$work/banner.err") 0};
int main(void) {
    if (write(1, out, sizeof out - 1) < 0 || write(2, err, sizeof err - 1) < 0) return 2;
    return $status;
}
EOF
cc -O2 -o "$work/banner" "$work/banner.c"
"$work/banner" >"$work/banner.check" 2>/dev/null || true
cmp -s "$work/banner.out" "$work/banner.check" || say "warning: the C program prints other bytes than pixvu"
# Eight rounds of 50 runs each, in turn, so that a load that comes and goes
# falls on both; the medians are over all 400 runs of each.
: >"$work/start-pixvu.times"; : >"$work/start-c.times"
for _ in $(seq 8); do
    hyperfine --style none -N -i --warmup 10 --runs 50 --export-json "$work/start.json" "$pixvu" "$work/banner" \
        >/dev/null 2>&1
    python3 - "$work/start.json" "$work/start-pixvu.times" "$work/start-c.times" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for result, path in zip(results, sys.argv[2:]):
    with open(path, "a") as out:
        out.writelines("%r\n" % t for t in result["times"])
PY
done
# shellcheck disable=SC2046
ts=$(median $(cat "$work/start-pixvu.times"))
# shellcheck disable=SC2046
tc=$(median $(cat "$work/start-c.times"))
r=$(calc "$ts / $tc")
row "4 start-up: pixvu, no argument, vs C printing the same bytes" "$(printf '%.2f ms' "$(calc "$ts * 1000")")" \
    "$(printf '%.2f ms' "$(calc "$tc * 1000")")" "$(printf %.2f "$r")" "≤ 1.5" "$(met "$r <= 1.5")"
if command -v strace >/dev/null; then
    strace -f -e trace=open,openat -o "$work/start.strace" "$pixvu" >/dev/null 2>&1 || true
    fonts=$(grep -c 'unifont' "$work/start.strace" || true)
    libraries=$(grep -v ENOENT "$work/start.strace" | grep -c '\.so' || true)
    row "4 start-up reads the font" "$fonts opens ($libraries libraries)" "-" "-" "0" "$(met "$fonts == 0")"
else
    row "4 start-up reads the font" "n/a (no strace)" "-" "-" "0" "n/a"
fi

# 5. Memory: peak resident size of the batch, and of a window run beside SDL's own.
say "5: peak resident size"
rss_batch=$("$measure" --runs 1 -- "$pixvu" --display=none --snapshot="$work/shots-rss" /V "$work"/batch/*.BMP | field maxrss_kib)
row "5 peak resident size, 100-file batch" "$(printf '%.1f MiB' "$(calc "$rss_batch / 1024")")" "-" "-" "≤ 24 MiB" \
    "$(met "$rss_batch <= 24576")"
display_ok=0
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    display_ok=1
elif command -v Xvfb >/dev/null; then
    # Xvfb picks a free display itself and says which on descriptor 3.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/xvfb.display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -s $work/xvfb.display ]] && break; sleep 0.1; done
    if [[ -s $work/xvfb.display ]]; then
        DISPLAY=":$(head -n 1 "$work/xvfb.display")"
        export DISPLAY
        unset WAYLAND_DISPLAY
        display_ok=1
    fi
fi
if ((display_ok)) && pkg-config --exists sdl2; then
    # What SDL itself takes for a software window of the screen's size, as
    # pixvu opens it at --scale=1.
    cat >"$work/sdl_window.c" <<'EOF'
#include <SDL.h>
int main(void) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 40, 80, 120));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
EOF
    # shellcheck disable=SC2046
    cc -O2 -o "$work/sdl_window" "$work/sdl_window.c" $(pkg-config --cflags --libs sdl2)
    rss_sdl=$("$measure" --runs 3 -- "$work/sdl_window" | field maxrss_kib)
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
    row "5 peak resident size, window run" "n/a (no display, no Xvfb)" "-" "-" "≤ +8 MiB" "n/a"
fi

# 7. The window's first picture: from exec until the picture is on the X
# screen, against feh on the same file, each as a user starts it (pixvu
# FILE at its default zoom, feh FILE at 1:1 in a window of its own), one run
# each in turn; and a bare SDL2 window of pixvu's size beside feh, for what
# SDL itself costs. first_picture grabs the root window through MIT-SHM
# until most of the one-colour picture shows; its grab period is the
# precision of each figure.
say "7: the window's first picture against feh ($reps runs each)"
first=$build/bench/first_picture
colour=3080C0
if ((display_ok)) && [[ -n ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && pkg-config --exists sdl2 &&
    cmake --build "$build" -j"$jobs" --target first_picture >/dev/null 2>&1; then
    "$build/bench/make_bench_files" solid "$work/SOLID.BMP" "$colour"
    # The screen a 1280×1024 desktop gives pixvu's window at its default zoom
    # of 2, drawn by SDL as pixvu draws it (software framebuffer, no Compose
    # table), until it is ended.
    cat >"$work/sdl_first.c" <<'C'
#include <SDL.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, atoi(argv[1]),
                                          atoi(argv[2]), SDL_WINDOW_RESIZABLE);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0x30, 0x80, 0xC0));
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT)
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window);
    SDL_Quit();
    return 0;
}
C
    # shellcheck disable=SC2046
    cc -O2 -o "$work/sdl_first" "$work/sdl_first.c" $(pkg-config --cflags --libs sdl2)
    enough=$((640 * 400 * 9 / 10))  # most of the picture, as feh shows it at 1:1
    shown() { "$first" "$colour" "$enough" -- "$@" 2>/dev/null || true; }
    t_pixvu=(); t_feh=(); t_sdl=(); t_feh2=(); periods=(); failed=""
    for ((i = 0; i < reps; i++)); do
        for who in pixvu feh sdl feh2; do
            case $who in
            pixvu) line=$(shown "$pixvu" --display=window "$work/SOLID.BMP") ;;
            feh | feh2) line=$(shown feh "$work/SOLID.BMP") ;;
            sdl) line=$(shown "$work/sdl_first" 1280 800) ;;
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
        ms() { printf '%.1f ms' "$(calc "$1 * 1000")"; }
        precision=$(printf 'grabs %.1f ms apart' "$(calc "$(median "${periods[@]}") * 1000")")
        tp=$(median "${t_pixvu[@]}"); tf=$(median "${t_feh[@]}")
        r=$(calc "$tp / $tf")
        row "7 window, exec → picture on screen (Xvfb), vs feh" "$(ms "$tp") ($precision)" "$(ms "$tf")" \
            "$(printf %.2f "$r")" "≤ 1" "$(met "$r <= 1")"
        ts=$(median "${t_sdl[@]}"); tf2=$(median "${t_feh2[@]}")
        row "7 bare SDL2 window 1280×800, exec → on screen, vs feh (SDL's own floor)" "$(ms "$ts") ($precision)" \
            "$(ms "$tf2")" "$(printf %.2f "$(calc "$ts / $tf2")")" "-" "-"
    else
        row "7 window, exec → picture on screen (Xvfb), vs feh" "n/a (runs failed:$failed)" "-" "-" "≤ 1" "n/a"
    fi
else
    row "7 window, exec → picture on screen, vs feh" "n/a (no X display, SDL2 or X11 headers)" "-" "-" "≤ 1" "n/a"
fi

# 6. A 20000 x 20000 picture: time and bytes read do not grow with the height.
say "6: 20000 x 20000 against 20000 x 2000"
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

# 3. Terminal, measured last: its frontend is the newest part.
say "3: one picture in the terminal against chafa"
if "$pixvu" --help 2>/dev/null | grep -q 'terminal-mode'; then
    export TERM=xterm-256color
    # Each mode as a user asks for it, on a terminal of 160×50 cells that
    # answers no queries: the same picture, the same size, the same pty.
    for mode in symbols kitty; do
        pixvu_terminal=(--pty 160x50 -- "$pixvu" --display=terminal --terminal-mode="$mode" /K /S "$work/pictures/8BIT.BMP")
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

# --- print, in the order of the targets -----------------------------------------
{
    printf 'target\tmeasured\tpeer\tratio\tlimit\tmet?\n'
    printf '%s\n' "${rows[@]}" | sort -s -t$'\t' -k1,1.1n
} | column -t -s$'\t'
